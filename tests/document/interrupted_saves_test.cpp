// Saves that are killed, interrupted by a signal, raced by a second writer, or that meet odd
// targets: the target always holds whole bytes or names the copy that holds the old ones, and
// nothing else is left behind for long.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "base/file_faults.h"
#include "support/sprite_builder.h"
#include "system_calls.h"

namespace fenwo::document {

using base::arm_file_fault;
using base::BackupCopy;
using base::disarm_file_faults;
using base::file_calls;
using base::FileFault;
using base::FileOp;
using base::find_backup_copies_of;
using base::IoError;
using base::kill_process;
using base::read_file_prefix;
using base::read_whole_file;
using base::remove_temporaries_on_signals;
using base::reset_file_calls;
using base::SafeWriter;
using base::set_file_trace;
using base::set_leftover_age;
using base::write_file_safely;
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TempDir;

Bytes pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 4093);
  return bytes;
}

bool is_temporary(const std::string& name) {
  return name.starts_with(".fenwo-") && name.ends_with(".tmp");
}

#ifndef _WIN32
// Runs action in a child process; returns its wait status.
int in_child(const std::function<void()>& action) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      action();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}
#endif

// Every save here keeps its backup copies in a cache folder of its own.
class Interrupted : public ::testing::Test {
 protected:
  void SetUp() override { testing::set_cache_folder(cache.root()); }
  void TearDown() override {
    disarm_file_faults();
    set_leftover_age(-1);
    set_file_trace(nullptr);
  }
  TempDir cache;
  TempDir dir;
};

struct KillRoute {
  const char* name;
  bool twin;                      // a second hard link: the target is written in place
  std::vector<FileFault> forced;  // armed for the whole save, to take this way
};

const KillRoute kill_routes[] = {
#ifdef _WIN32
    {"replace, temporary marked for removal", false, {}},
#else
    {"replace, unnamed temporary", false, {}},
    {"replace, named temporary", false, {{FileOp::create, 1, EOPNOTSUPP}}},
#endif
    {"in place, copy beside", true, {}},
    {"in place, copy in the cache", true, {{FileOp::create, 1, EACCES}}},
};

struct KillPoint {
  const char* name;
  FileOp op;
  bool middle;  // the middle call of op, else the first
};

const KillPoint kill_points[] = {
    {"after link", FileOp::rename, false},
    {"mid-write", FileOp::write, true},
    {"before truncate", FileOp::truncate, false},
};

// The saves a child process makes and is killed in: new_bytes to a target, with faults armed.
const Bytes new_bytes = pattern(5u << 20, 2);

void save_with_faults(const std::string& target, const std::vector<FileFault>& faults) {
  for (const FileFault& f : faults) arm_file_fault(f);
  write_file_safely(target, new_bytes);
}

#ifdef _WIN32
// The parent tells the child what to do through the environment: the target on the first
// line, then one fault a line.
constexpr const char* child_save_variable = "FENWO_TEST_CHILD_SAVE";

TEST(ChildSave, DISABLED_Run) {
  const char* job = std::getenv(child_save_variable);
  ASSERT_NE(job, nullptr);
  std::istringstream lines(job);
  std::string target;
  std::getline(lines, target);
  std::vector<FileFault> faults;
  for (int op = 0, error = 0; lines >> op;) {
    long nth = 0;
    lines >> nth >> error;
    faults.push_back({FileOp(op), nth, error});
  }
  save_with_faults(target, faults);
}

// Saves in a child process; returns its exit code.
int save_in_child(const std::string& target, const std::vector<FileFault>& faults) {
  std::ostringstream job;
  job << target << "\n";
  for (const FileFault& f : faults) job << int(f.op) << " " << f.nth << " " << f.error << "\n";
  testing::set_environment(child_save_variable, job.str().c_str());
  return testing::run_test_in_child("ChildSave.DISABLED_Run");
}
#else
// Saves in a child process; returns its wait status.
int save_in_child(const std::string& target, const std::vector<FileFault>& faults) {
  return in_child([&] { save_with_faults(target, faults); });
}
#endif

TEST_F(Interrupted, AKilledSaveLeavesOldOrNewBytesOrANamedCopyOfTheOld) {
  const Bytes old_bytes = pattern(3u << 20, 1);
  const std::string target = dir.path("hero.spr");
  for (const KillRoute& route : kill_routes) {
    for (const KillPoint& point : kill_points) {
      const std::string context = std::string(route.name) + ", " + point.name;
      const auto prepare = [&] {
        for (const std::string& name : dir.entries()) std::remove(dir.path(name).c_str());
        testing::write_bytes(target, old_bytes);
        if (route.twin) {
          ASSERT_TRUE(testing::hard_link(target, dir.path("twin.spr")));
        }
      };
      // A clean run counts the calls; a route without the call has no such kill point.
      prepare();
      reset_file_calls();
      save_with_faults(target, route.forced);
      disarm_file_faults();
      const long calls = file_calls(point.op);
      if (calls == 0) continue;
      prepare();
      reset_file_calls();
      const long nth = point.middle ? calls / 2 + 1 : 1;
      std::vector<FileFault> faults = route.forced;
      faults.push_back({point.op, nth, kill_process});
      const int status = save_in_child(target, faults);
      ASSERT_TRUE(testing::killed(status)) << context << ": " << status;

      const Bytes now = testing::read_bytes(target);
      const std::vector<BackupCopy> copies = find_backup_copies_of(target);
      if (now != old_bytes && now != new_bytes) {
        ASSERT_EQ(copies.size(), 1u) << context << ": a damaged target names its copy";
        EXPECT_EQ(testing::read_bytes(copies.front().copy), old_bytes) << context;
      }
#ifdef _WIN32
      // Marked for removal while it is written, a temporary goes with its process.
      if (point.op == FileOp::write) {
        for (const std::string& name : dir.entries()) {
          EXPECT_FALSE(is_temporary(name)) << context << ": " << name << " outlived its writer";
        }
      }
#endif
      // What is left beside the target is a named copy or a temporary that the next save
      // there removes.
      set_leftover_age(0);
      write_file_safely(dir.path("other.spr"), new_bytes);
      for (const std::string& name : dir.entries()) {
        if (name == "hero.spr" || name == "twin.spr" || name == "other.spr") continue;
        const bool named = std::any_of(copies.begin(), copies.end(), [&](const BackupCopy& c) {
          return c.copy == dir.path(name);
        });
        EXPECT_TRUE(named) << context << ": " << name << " is left";
      }
      for (const std::string& name : cache.entries()) {
        EXPECT_EQ(name, "fenwo") << context;
      }
      set_leftover_age(-1);
    }
  }
}

#ifdef _WIN32
// A save prepared, its bytes waiting under a temporary name, when a console's event comes:
// the clean-up runs, then the process ends.
TEST(ChildSave, DISABLED_PrepareThenEnd) {
  const char* target = std::getenv("FENWO_TEST_CHILD_TARGET");
  ASSERT_NE(target, nullptr);
  SafeWriter writer(target);
  writer.write(pattern(3u << 20, 2));
  writer.prepare();
  base::remove_pending_temporaries();
  ::TerminateProcess(::GetCurrentProcess(), 9);
}

TEST_F(Interrupted, AConsoleEventRemovesTheTemporariesOfTheSaveUnderWay) {
  const Bytes old_bytes = pattern(100, 1);
  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, old_bytes);
  testing::set_environment("FENWO_TEST_CHILD_TARGET", target.c_str());
  EXPECT_TRUE(testing::killed(testing::run_test_in_child("ChildSave.DISABLED_PrepareThenEnd")));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
  EXPECT_EQ(testing::read_bytes(target), old_bytes);
}
#else

TEST_F(Interrupted, ASignalRemovesTheTemporariesOfTheSaveUnderWay) {
  const Bytes old_bytes = pattern(100, 1);
  const std::string target = dir.path("hero.spr");
  for (const bool named : {false, true}) {
    testing::write_bytes(target, old_bytes);
    const int status = in_child([&] {
      remove_temporaries_on_signals();
      if (named) arm_file_fault({FileOp::create, 1, EOPNOTSUPP});
      SafeWriter writer(target);
      writer.write(pattern(3u << 20, 2));
      writer.prepare();  // the new bytes wait under a temporary name
      ::raise(SIGTERM);
      ::_exit(0);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << named;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"}) << named;
    EXPECT_EQ(testing::read_bytes(target), old_bytes) << named;
  }
}

#endif

TEST_F(Interrupted, ASaveRemovesLeftoversOfWritersGoneButNotOfALiveOne) {
  const std::string dead = dir.path(".fenwo-0123456789ab.tmp");
  const std::string live = dir.path(".fenwo-ba9876543210.tmp");
  const std::string lookalike = dir.path(".fenwo-notours.tmp");
  for (const std::string& path : {dead, live, lookalike}) testing::write_bytes(path, "x");
#ifdef _WIN32
  // A live writer holds its temporary open.
  const HANDLE held = ::CreateFileW(base::wide(live).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
  // A live writer holds its temporary's lock.
  const int held = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
#endif

  write_file_safely(dir.path("young.spr"), pattern(10, 1));  // a just-made leftover stays
  EXPECT_EQ(dir.entries().size(), 4u);
  set_leftover_age(0);
  write_file_safely(dir.path("a.spr"), pattern(10, 1));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".fenwo-ba9876543210.tmp",
                                                     ".fenwo-notours.tmp", "a.spr", "young.spr"}));
#ifdef _WIN32
  ::CloseHandle(held);
#else
  ::close(held);
#endif
}

// Two processes save whole, different files into one target, round after round, while a
// third reads it: every read and the end show one writer's whole output.
constexpr int rounds = 20;
const Bytes first_rounds = pattern(1u << 20, 10);
const Bytes second_rounds = pattern(1u << 20, 20);
const Bytes before_rounds = pattern(1u << 19, 30);

// What one of the three does: "first" or "second" writes its bytes, "read" reads; false when
// the reader saw a damaged file.
bool take_part(const std::string& role, const std::string& target) {
  if (role == "read") {
    for (int r = 0; r < 4 * rounds; ++r) {
      const Bytes seen = read_whole_file(target);
      if (seen != first_rounds && seen != second_rounds && seen != before_rounds) return false;
    }
    return true;
  }
  for (int r = 0; r < rounds; ++r) {
    write_file_safely(target, role == "first" ? first_rounds : second_rounds);
  }
  return true;
}

#ifdef _WIN32
constexpr const char* child_part_variable = "FENWO_TEST_CHILD_PART";

TEST(ChildSave, DISABLED_TakePart) {
  const char* job = std::getenv(child_part_variable);
  ASSERT_NE(job, nullptr);
  std::istringstream lines(job);
  std::string role;
  std::string target;
  std::getline(lines, role);
  std::getline(lines, target);
  EXPECT_TRUE(take_part(role, target)) << "the reader saw a damaged file";
}

using Child = HANDLE;
Child start_part(const std::string& role, const std::string& target) {
  testing::set_environment(child_part_variable, (role + "\n" + target + "\n").c_str());
  return testing::start_test_in_child("ChildSave.DISABLED_TakePart");
}
int finish(Child child) {
  return testing::wait_for_child(child);
}
#else
using Child = pid_t;
Child start_part(const std::string& role, const std::string& target) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(take_part(role, target) ? 0 : 1);
  return child;
}
int finish(Child child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}
#endif

TEST_F(Interrupted, TwoWritersAndAReaderNeverMeetHalfAFile) {
  for (const bool in_place : {true, false}) {
    if (!in_place && testing::running_under_wine()) {
      GTEST_SKIP() << "wine's ReplaceFileW moves the old file away before the new one takes its "
                      "name, so a reader may find none";
    }
    const std::string target = dir.path(in_place ? "linked.spr" : "plain.spr");
    testing::write_bytes(target, before_rounds);
    if (in_place) {
      ASSERT_TRUE(testing::hard_link(target, dir.path("twin.spr")));
    }
    const std::vector<Child> writers = {start_part("first", target), start_part("second", target)};
    const Child reader = start_part("read", target);
    for (const Child child : writers) {
      EXPECT_EQ(finish(child), 0) << in_place;
    }
    EXPECT_EQ(finish(reader), 0) << in_place << ": the reader saw a damaged file";
    const Bytes end = testing::read_bytes(target);
    EXPECT_TRUE(end == first_rounds || end == second_rounds) << in_place;
    for (const std::string& name : dir.entries()) {
      EXPECT_FALSE(is_temporary(name) || name.find(".fenwo-backup-") != std::string::npos) << name;
    }
    if (in_place) {
      EXPECT_EQ(testing::read_bytes(dir.path("twin.spr")), end);
    }
  }
}

// The order of writes and flushes an in-place save makes.
std::vector<std::pair<FileOp, unsigned long long>> trace_events;
void record(FileOp op, unsigned long long inode) {
  trace_events.emplace_back(op, inode);
}

TEST_F(Interrupted, InPlaceTheCopyIsOnTheDiskBeforeTheTargetChanges) {
  const std::string target = dir.path("hero.spr");
  const Bytes old_bytes = pattern(1u << 20, 1);
  testing::write_bytes(target, old_bytes);
  ASSERT_TRUE(testing::hard_link(target, dir.path("twin.spr")));
  const unsigned long long identity = testing::file_identity(target);
  ASSERT_NE(identity, 0u);
  trace_events.clear();
  set_file_trace(record);
  write_file_safely(target, pattern(100, 2));
  set_file_trace(nullptr);
  const auto first_target_write =
      std::find_if(trace_events.begin(), trace_events.end(),
                   [&](const auto& e) { return e.first == FileOp::write && e.second == identity; });
  ASSERT_NE(first_target_write, trace_events.end());
  // Some other file was written and then flushed before the target was first written.
  bool copy_synced = false;
  for (auto e = trace_events.begin(); e != first_target_write; ++e) {
    const bool written_before = std::any_of(trace_events.begin(), e, [&](const auto& w) {
      return w.first == FileOp::write && w.second == e->second;
    });
    if (e->first == FileOp::sync && e->second != identity && written_before) copy_synced = true;
  }
  EXPECT_TRUE(copy_synced);
  // A shorter file leaves nothing of the longer old one.
  EXPECT_EQ(testing::read_bytes(target), pattern(100, 2));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"hero.spr", "twin.spr"}));
}

// Symbolic links, modes and owners, descriptors, extended attributes: POSIX's.
#ifndef _WIN32

TEST_F(Interrupted, AFailedSaveThroughADanglingLinkLeavesNoFileWhereItPoints) {
  ASSERT_EQ(::mkdir(dir.path("real").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("real/absent", dir.path("d").c_str()), 0);
  for (const FileFault fault :
       {FileFault{FileOp::write, 1, ENOSPC}, FileFault{FileOp::sync, 1, EIO},
        FileFault{FileOp::rename, 1, EIO}}) {
    arm_file_fault(fault);
    EXPECT_NE(testing::error_of([&] { write_file_safely(dir.path("d"), pattern(10, 1)); }), "");
    disarm_file_faults();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d", "real"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("real")));
  }
}

TEST_F(Interrupted, AModeOrOwnerTheFileSystemCannotKeepDoesNotFailTheSave) {
  for (const int error : {ENOSYS, EPERM, ENOTSUP}) {
    for (const FileOp op : {FileOp::chmod, FileOp::chown}) {
      const std::string target = dir.path("hero.spr");
      testing::write_bytes(target, "old");
      // The owner is given only where the new file's differs from the old one's.
      if (op == FileOp::chown && ::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 1, 1), 0);
      }
      arm_file_fault({op, 1, error});
      EXPECT_EQ(testing::error_of([&] { write_file_safely(target, pattern(10, 1)); }), "") << error;
      disarm_file_faults();
      EXPECT_EQ(testing::read_bytes(target), pattern(10, 1));
    }
  }
}

TEST_F(Interrupted, AStreamTargetIsWrittenAtItsPosition) {
  const std::string log = dir.path("log.txt");
  const std::vector<std::string> targets = {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1",
                                            log};
  for (const std::string& target : targets) {
    testing::write_bytes(log, "earlier\n");
    const int status = in_child([&] {
      const int out = ::open(log.c_str(), O_WRONLY | O_APPEND);
      ::dup2(out, 1);
      write_file_safely(target, std::span(reinterpret_cast<const uint8_t*>("new\n"), 4));
    });
    EXPECT_EQ(status, 0) << target;
    EXPECT_EQ(testing::read_bytes(log),
              Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n', 'n', 'e', 'w', '\n'}))
        << target;
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"log.txt"});
}

TEST_F(Interrupted, StandardInputReadsAsAFile) {
  const std::string input = dir.path("in");
  testing::write_bytes(input, pattern(70000, 3));
  const int status = in_child([&] {
    const int in = ::open(input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    // Read twice: each opening gets the whole of it.
    const Bytes whole = pattern(70000, 3);
    if (read_whole_file("-") != whole) ::_exit(1);
    if (read_file_prefix("-", 10) != Bytes(whole.begin(), whole.begin() + 10)) ::_exit(2);
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Interrupted, AttributesAndAccessListsStay) {
  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, "old");
  if (::setxattr(target.c_str(), "user.fenwo-test", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
  }
  const bool acl = std::system(("setfacl -m u:65534:r " + target + " 2>/dev/null").c_str()) == 0;
  write_file_safely(target, pattern(10, 1));
  char value[16] = {};
  EXPECT_EQ(::getxattr(target.c_str(), "user.fenwo-test", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "kept");
  if (!acl) GTEST_SKIP() << "setfacl is missing or this file system keeps no access lists";
  EXPECT_GT(::getxattr(target.c_str(), "system.posix_acl_access", nullptr, 0), 0);
}

TEST_F(Interrupted, MessagesSayWhatHappened) {
  ASSERT_EQ(::symlink("l2", dir.path("l1").c_str()), 0);
  ASSERT_EQ(::symlink("l1", dir.path("l2").c_str()), 0);
  const std::string long_name(256, 'n');
  const auto described = [](const std::string& path) {
    try {
      write_file_safely(path, pattern(10, 1));
    } catch (const IoError& e) {
      return std::string(e.what()) + " | " + e.described();
    }
    return std::string();
  };
  EXPECT_EQ(described(dir.path("l1")),
            "I/O error 40 | Too many levels of symbolic links (I/O error 40)");
  EXPECT_EQ(described(dir.path(long_name)), "I/O error 36 | File name too long (I/O error 36)");
  EXPECT_EQ(described(dir.path("absent/x")), "File not found | File not found");
  IoError full = IoError::from_errno(ENOSPC);
  EXPECT_EQ(full.described(), "Disk full");
  EXPECT_EQ(full.out_of_inodes().described(), "No free inodes");
  EXPECT_STREQ(full.what(), "Disk full");  // the window's text stays
}

#endif

}  // namespace
}  // namespace fenwo::document
