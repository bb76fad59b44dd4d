// Saving onto every kind of target a real file system holds: pipes and devices are written,
// not replaced; owners, bits and hard links stay; what may not be written is refused; links
// are followed by the system. Each case checks the bytes of every name it made. Cases for an
// ordinary user run in a child process as nobody, where the test may become nobody.

// Pipes, device nodes, owners, permission bits, symbolic links and fork are POSIX's: the
// Windows targets have tests of their own.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "support/sprite_builder.h"

namespace fenwo::document {

using base::SafeWriter;
using base::write_file_safely;
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TempDir;

// Given as numbers, so no lookup in the user database is needed.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The two differ in length, 3 bytes against 11, and the new ones end in 0 and 255, so a save that
// stops at a zero byte or treats the bytes as text shows up.
const Bytes old_bytes = {'o', 'l', 'd'};
const Bytes new_bytes = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's', 0, 255};

bool is_root() {
  return ::geteuid() == 0;
}

// The error of a save of new_bytes to path, "" for none; in a child process as nobody when
// as_nobody is set. "skip" where the child cannot become nobody.
std::string save_error(const std::string& path, bool as_nobody) {
  // Both ways of saving run this same call, so an expected error reads the same whoever saves.
  const auto save = [&] { return testing::error_of([&] { write_file_safely(path, new_bytes); }); };
  if (!as_nobody) return save();
  // After fork the child's memory is its own, so its error text comes back through this pipe.
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  // The child ends by _exit on its only path, so it never returns into the test program to run
  // further tests or flush output buffers copied from the parent.
  if (child == 0) {
    ::close(channel[0]);
    // Stays "skip" unless all three changes of identity below succeed.
    std::string result = "skip";
    // An ordinary user's cache, where an in-place save keeps the old bytes when the target's
    // folder takes no copy.
    char cache[] = "/tmp/fenwo-cache-XXXXXX";
    // mkdtemp makes a folder only its creator may enter, so it is handed to nobody while the
    // process still has the right to do so. If either call fails, the environment stays as it was.
    if (::mkdtemp(cache) != nullptr && ::chown(cache, nobody, nogroup) == 0) {
      ::setenv("XDG_CACHE_HOME", cache, 1);
    }
    // The order matters: once setuid has given up the administrator's rights, the process could no
    // longer drop its groups or change its group.
    if (::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0) {
      result = save();
    }
    (void)!::write(channel[1], result.data(), result.size());
    // With an error code, a removal that fails does not throw, and the child still reaches its
    // _exit.
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);  // as nobody: what it may remove
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char part[256];
  // Reads to the end of the pipe, which comes only when every writing end is closed; that is why
  // the parent closes its own first. Reading before waitpid also means the child cannot wait on a
  // full pipe while the parent waits for it.
  for (ssize_t n; (n = ::read(channel[0], part, sizeof part)) > 0;) result.append(part, n);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return result;
}

// Uses lstat, so a symbolic link is described itself and not what it points to. A failure is
// recorded against the test and yields a zeroed status.
struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The text stored in the link, unresolved; "" for a path that is no link or does not exist.
std::string link_of(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

// Sorted, since a directory is listed in no particular order and the cases compare whole lists.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One target, run in the order prepare, save, check. The check runs after an expected refusal too,
// to show that the target was left alone.
struct TargetCase {
  const char* name;
  bool as_nobody;   // saved by an ordinary user
  bool needs_root;  // prepared with an administrator's rights
  std::function<void(const TempDir&)> prepare;
  std::string target;  // in the folder
  std::string error;   // "" for a save that succeeds
  std::function<void(const TempDir&)> check;
};

// 255 bytes is the usual limit for one name, so a temporary name formed by adding to the target's
// own would be refused.
const std::string long_name(255, 'n');
// Opened by that case's preparation and read and closed by its check, which are separate functions
// and share no locals.
int reader = -1;           // the pipe case's reading end
bool unavailable = false;  // set by a preparation that cannot be made here

// Built once, on the first call. The tests know their case by its index here, so the order must
// hold through the run.
const std::vector<TargetCase>& target_cases() {
  static const std::vector<TargetCase> cases = {
      {"pipe with a reader", false, false,
       [&](const TempDir& d) {
         // The test itself reads, without waiting: the bytes are in the pipe once written.
         ASSERT_EQ(::mkfifo(d.path("pipe").c_str(), 0600), 0);
         // The reading end is open before the save, because opening a pipe to write waits for a
         // reader, and this save runs in the same process. O_NONBLOCK keeps this open from waiting
         // for a writer in turn.
         reader = ::open(d.path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(reader, 0);
       },
       "pipe", "",
       [&](const TempDir& d) {
         // Room for more than the 11 bytes expected, so surplus bytes would be seen. A failed read
         // gives a negative count and becomes an empty result.
         Bytes piped(64);
         const ssize_t n = ::read(reader, piped.data(), piped.size());
         piped.resize(n > 0 ? static_cast<size_t>(n) : 0);
         ::close(reader);
         EXPECT_EQ(piped, new_bytes);
         // A save that renamed a new file over the pipe would leave a regular file here.
         EXPECT_TRUE(S_ISFIFO(status_of(d.path("pipe")).st_mode));
         EXPECT_EQ(d.entries(), std::vector<std::string>{"pipe"});
       }},
      {"device node", false, true,
       [&](const TempDir& d) {
         // Device 1, 3 is the null device on Linux. Even an administrator may be refused mknod, in
         // a container for example, and then the case is skipped.
         unavailable = ::mknod(d.path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0;
       },
       "null", "",
       [](const TempDir& d) {
         const struct stat st = status_of(d.path("null"));
         EXPECT_TRUE(S_ISCHR(st.st_mode));
         EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
         EXPECT_EQ(d.entries(), std::vector<std::string>{"null"});
       }},
      {"read-only file in a folder anyone may write", true, false,
       [](const TempDir& d) {
         // Since anyone may create and rename files here, only the file's own mode 0444 stands in
         // the way, and the save is expected to respect it rather than replace the file.
         ASSERT_EQ(::chmod(d.root().c_str(), 0777), 0);
         testing::write_bytes(d.path("ro"), old_bytes);
         ASSERT_EQ(::chown(d.path("ro").c_str(), nobody, nogroup), 0);
         ASSERT_EQ(::chmod(d.path("ro").c_str(), 0444), 0);
       },
       "ro", "File access denied",
       [](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path("ro")), old_bytes);
         // The mask keeps the permission, set-ID and sticky bits and drops the file type.
         EXPECT_EQ(status_of(d.path("ro")).st_mode & 07777, 0444u);
         EXPECT_EQ(d.entries(), std::vector<std::string>{"ro"});
       }},
      {"another owner's file with a set-user-ID bit", false, true,
       [](const TempDir& d) {
         testing::write_bytes(d.path("theirs"), old_bytes);
         ASSERT_EQ(::chown(d.path("theirs").c_str(), nobody, nogroup), 0);
         // Set after the owner, because a change of owner can clear the set-user-ID bit.
         ASSERT_EQ(::chmod(d.path("theirs").c_str(), 04640), 0);
       },
       "theirs", "",
       [](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path("theirs")), new_bytes);
         const struct stat st = status_of(d.path("theirs"));
         EXPECT_EQ(st.st_uid, nobody);
         EXPECT_EQ(st.st_gid, nogroup);
         EXPECT_EQ(st.st_mode & 07777, 04640u);
         EXPECT_EQ(d.entries(), std::vector<std::string>{"theirs"});
       }},
      {"hard link", false, false,
       [](const TempDir& d) {
         testing::write_bytes(d.path("a"), old_bytes);
         ASSERT_EQ(::link(d.path("a").c_str(), d.path("b").c_str()), 0);
       },
       "a", "",
       [](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path("a")), new_bytes);
         EXPECT_EQ(testing::read_bytes(d.path("b")), new_bytes);
         // Replacing "a" by rename would give it a new inode and leave "b" with the old bytes.
         EXPECT_EQ(status_of(d.path("a")).st_ino, status_of(d.path("b")).st_ino);
         EXPECT_EQ(status_of(d.path("a")).st_nlink, 2u);
         EXPECT_EQ(d.entries(), (std::vector<std::string>{"a", "b"}));
       }},
      {"writable file in a folder the user may not write", true, false,
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir(d.path("shut").c_str(), 0755), 0);
         testing::write_bytes(d.path("shut/f"), old_bytes);
         ASSERT_EQ(::chown(d.path("shut/f").c_str(), nobody, nogroup), 0);
         // The file is nobody's and writable, but its folder, mode 0755 and made by the test's
         // user, takes no new file from nobody. The bytes can therefore only be written in place.
         ASSERT_EQ(::chmod(d.path("shut/f").c_str(), 0604), 0);
       },
       "shut/f", "",
       [](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path("shut/f")), new_bytes);
         EXPECT_EQ(status_of(d.path("shut/f")).st_uid, nobody);
         EXPECT_EQ(status_of(d.path("shut/f")).st_mode & 07777, 0604u);
         EXPECT_EQ(entries_of(d.path("shut")), std::vector<std::string>{"f"});
       }},
      {"hard link to a longer file", false, false,
       [](const TempDir& d) {
         // Longer than the new bytes on purpose: written in place without shortening the file, the
         // 11 new bytes would be followed by 89 old ones.
         testing::write_bytes(d.path("a"), Bytes(100, 'o'));
         ASSERT_EQ(::link(d.path("a").c_str(), d.path("b").c_str()), 0);
       },
       "a", "",
       [](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path("a")), new_bytes);
         EXPECT_EQ(testing::read_bytes(d.path("b")), new_bytes);
         EXPECT_EQ(d.entries(), (std::vector<std::string>{"a", "b"}));
       }},
      {"255-byte name", false, false,
       [&](const TempDir& d) { testing::write_bytes(d.path(long_name), old_bytes); }, long_name, "",
       [&](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path(long_name)), new_bytes);
         EXPECT_EQ(d.entries(), std::vector<std::string>{long_name});
       }},
      {"new 255-byte name", false, false, [](const TempDir&) {}, long_name, "",
       [&](const TempDir& d) {
         EXPECT_EQ(testing::read_bytes(d.path(long_name)), new_bytes);
         EXPECT_EQ(d.entries(), std::vector<std::string>{long_name});
       }},
      {"link loop", false, false,
       [](const TempDir& d) {
         // Each link leads to the other, so the system gives up following them with ELOOP, which
         // is the 40 in the expected error on Linux.
         ASSERT_EQ(::symlink("l2", d.path("l1").c_str()), 0);
         ASSERT_EQ(::symlink("l1", d.path("l2").c_str()), 0);
       },
       "l1", "I/O error 40",
       [](const TempDir& d) {
         EXPECT_EQ(link_of(d.path("l1")), "l2");
         EXPECT_EQ(link_of(d.path("l2")), "l1");
         EXPECT_EQ(d.entries(), (std::vector<std::string>{"l1", "l2"}));
       }},
      {"dangling link", false, false,
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir(d.path("real").c_str(), 0755), 0);
         // A relative link is resolved from the folder that holds it, so the save should create
         // "absent" inside "real" and keep the link.
         ASSERT_EQ(::symlink("real/absent", d.path("d").c_str()), 0);
       },
       "d", "",
       [](const TempDir& d) {
         EXPECT_EQ(link_of(d.path("d")), "real/absent");
         EXPECT_EQ(testing::read_bytes(d.path("real/absent")), new_bytes);
         EXPECT_EQ(d.entries(), (std::vector<std::string>{"d", "real"}));
         EXPECT_EQ(entries_of(d.path("real")), std::vector<std::string>{"absent"});
       }},
      {"link to a file in another folder", false, false,
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir(d.path("real").c_str(), 0755), 0);
         testing::write_bytes(d.path("real/f"), old_bytes);
         // An uncommon mode, so that keeping it cannot be mistaken for the default of a new file.
         ASSERT_EQ(::chmod(d.path("real/f").c_str(), 0640), 0);
         ASSERT_EQ(::symlink("real/f", d.path("l").c_str()), 0);
       },
       "l", "",
       [](const TempDir& d) {
         EXPECT_EQ(link_of(d.path("l")), "real/f");
         EXPECT_EQ(testing::read_bytes(d.path("real/f")), new_bytes);
         EXPECT_EQ(status_of(d.path("real/f")).st_mode & 07777, 0640u);
         EXPECT_EQ(entries_of(d.path("real")), std::vector<std::string>{"f"});
       }},
      {"folder", false, false,
       [](const TempDir& d) { ASSERT_EQ(::mkdir(d.path("f").c_str(), 0755), 0); }, "f",
       "File access denied",
       [](const TempDir& d) {
         EXPECT_TRUE(S_ISDIR(status_of(d.path("f")).st_mode));
         EXPECT_EQ(entries_of(d.path("f")), std::vector<std::string>{});
       }},
  };
  return cases;
}

// The parameter is an index into target_cases().
class TargetKinds : public ::testing::TestWithParam<size_t> {};

TEST_P(TargetKinds, AreWrittenOrRefusedAsTheirKindAsks) {
  const TargetCase& c = target_cases()[GetParam()];
  if (c.needs_root && !is_root()) GTEST_SKIP() << "preparing it needs an administrator";
  TempDir dir;
  if (c.as_nobody) {
    // Others may pass through the folder but not write in it; a case that needs more widens it in
    // its own preparation.
    ASSERT_EQ(::chmod(dir.root().c_str(), 0755), 0);
  }
  // Cleared for each test, since an earlier case in the same process may have set it.
  unavailable = false;
  c.prepare(dir);
  if (unavailable) GTEST_SKIP() << "this system cannot make it here";
  const std::string error = save_error(dir.path(c.target), c.as_nobody);
  if (error == "skip") GTEST_SKIP() << "the test cannot become nobody here";
  EXPECT_EQ(error, c.error);
  c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetKinds, ::testing::Range(size_t{0}, target_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Test names may hold no spaces or hyphens, so only letters and digits
                           // are kept: "255-byte name" becomes "255bytename". The names must still
                           // differ after this.
                           std::string name;
                           for (char ch : std::string(target_cases()[info.param].name)) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

TEST(Targets, SystemDeviceStaysADevice) {
  if (!is_root()) GTEST_SKIP() << "only an administrator could replace it";
  const struct stat before = status_of("/dev/null");
  EXPECT_EQ(save_error("/dev/null", false), "");
  const struct stat after = status_of("/dev/null");
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // A node made anew with the same device number would still have another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(Targets, ALinkPlantedInAStickyFolderIsNotFollowed) {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int protect = 0;
  // A setting that is missing or unreadable counts as no protection. Root is needed to give the
  // link to another owner.
  if (!(setting >> protect) || protect == 0 || !is_root()) {
    GTEST_SKIP() << "the system does not protect links in sticky folders here";
  }
  TempDir dir;
  ASSERT_EQ(::chmod(dir.root().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.path("sticky").c_str(), 01777), 0);
  testing::write_bytes(dir.path("victim"), old_bytes);
  ASSERT_EQ(::symlink("../victim", dir.path("sticky/planted").c_str()), 0);
  // lchown changes the link and not the victim. The link's owner now differs from both the user
  // who saves and the folder's owner, which is when the system refuses to follow it.
  ASSERT_EQ(::lchown(dir.path("sticky/planted").c_str(), nobody, nogroup), 0);
  EXPECT_EQ(save_error(dir.path("sticky/planted"), false), "File access denied");
  EXPECT_EQ(testing::read_bytes(dir.path("victim")), old_bytes);
  EXPECT_EQ(link_of(dir.path("sticky/planted")), "../victim");
}

TEST(Targets, AKilledSaveLeavesNothingBehind) {
  TempDir dir;
  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, old_bytes);
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Writes 8 MB, tells the parent, and waits to be killed before the commit.
    SafeWriter writer(target);
    const Bytes block(size_t{8} << 20, 7);
    writer.write(block);
    (void)!::write(started[1], "w", 1);
    // pause returns after a handled signal, hence the loop. SIGKILL runs no destructor, so the
    // writer gets no chance to clean up after itself.
    for (;;) ::pause();
  }
  ::close(started[1]);
  char signal_byte = 0;
  // Waits until the child has written its block. With the parent's writing end closed, a child
  // that died early gives 0 here instead of a test that hangs.
  ASSERT_EQ(::read(started[0], &signal_byte, 1), 1);
  ::close(started[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Shows that the child was killed and did not end by itself.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
  EXPECT_EQ(testing::read_bytes(target), old_bytes);
}

TEST(Targets, TheTemporaryFileIsReadableByItsCreatorOnly) {
  TempDir dir;
  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, old_bytes);
  // Wider than the 0600 expected of the temporary file, so the two modes cannot be confused.
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  SafeWriter writer(target);
  writer.write(new_bytes);
  // The open file being written, as the system lists it among the process's descriptors.
  bool seen = false;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const std::string link = link_of(e.path().string());
    // Keeps only descriptors whose path begins with the test's folder, and passes over the target
    // itself.
    if (link.find(dir.root()) != 0 || link == target) continue;
    // stat on the descriptor's entry reaches the open file even if it has no name in the folder.
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) continue;  // the folder, held open to rename in
    EXPECT_EQ(st.st_mode & 07777, 0600u) << link;
    seen = true;
  }
  // Without this the test would pass when the loop found no file to judge.
  EXPECT_TRUE(seen);
  writer.commit();
  // The commit gives the new file the mode of the one it replaces, not the 0600 it was written
  // under.
  EXPECT_EQ(status_of(target).st_mode & 07777, 0644u);
  EXPECT_EQ(testing::read_bytes(target), new_bytes);
}

}  // namespace
}  // namespace fenwo::document

#endif
