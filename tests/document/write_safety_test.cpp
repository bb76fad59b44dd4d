// Saving never destroys the file it replaces: a failure at any file call leaves the old
// bytes (or no file) and no temporary file; links are written through; permission bits stay.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "base/errors.h"
#include "base/file.h"
#include "base/file_faults.h"
#include "document/sprite_writer.h"
#include "support/sprite_builder.h"
#include "system_calls.h"

namespace fenwo::document {

using base::arm_file_fault;
using base::ConversionError;
using base::disarm_file_faults;
using base::Error;
using base::file_calls;
using base::FileFault;
using base::FileOp;
using base::partial;
using base::reset_file_calls;
using base::write_file_safely;
namespace faults = base::faults;
namespace {

using testing::TempDir;

class SafeSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_cache_folder(cache.root());
    ws = testing::make_workspace();
    testing::add_sequence(ws->sprite, "walk", 0, {{0, 1}});
    // One frame in four directions makes the four images, 0 to 3, filled below.
    testing::add_collection(ws->sprite, "big", 1, 4);
    // About 3 MB, so that the file goes down in several write calls.
    for (int k = 0; k < 4; ++k) {
      // Each image has its own seed, so the four don't hold the same runs.
      testing::set_runs(ws->sprite.collections[0].images[static_cast<size_t>(k)], 700, 700,
                        testing::realistic_runs(700, 700, static_cast<uint32_t>(k)));
    }
    // Taken once the sprite is complete, since the texts are made from it.
    texts = header_texts(ws->sprite);
  }
  // Armed faults live outside the fixture. Without this, a test ended early by a failed assertion
  // would pass its faults on to the next one.
  void TearDown() override { disarm_file_faults(); }

  // An empty result means the save succeeded. Exceptions of other kinds are not caught here, so
  // they fail the test.
  std::string save_error(const std::string& path) {
    try {
      write_sprite(path, ws->sprite, texts);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  // Targets alone go here, so a listing of the folder shows at once any temporary file left
  // behind.
  TempDir dir;
  TempDir cache;  // for backup copies
  std::unique_ptr<Workspace> ws;
  std::array<std::string, 7> texts;
};

// The names stand in the order of FileOp, because an index into this list is cast to the
// operation.
constexpr const char* op_names[] = {"open",  "create", "read",     "write",   "size", "position",
                                    "seek",  "sync",   "close",    "rename",  "stat", "chmod",
                                    "chown", "link",   "readlink", "truncate"};
// This also bounds the loops over operations: one missing from the names would not be counted or
// made to fail.
constexpr size_t op_count = std::size(op_names);
using Calls = std::array<long, op_count>;

// The counts run from the last reset_file_calls, so a caller resets them just before the save it
// measures.
Calls calls_now() {
  Calls calls{};
  for (size_t op = 0; op < op_count; ++op) calls[op] = file_calls(FileOp(op));
  return calls;
}

// The ways a save can go: a new file, a rename over the old one (given its owner where the
// test may give it), and the target's own bytes replaced, with the old ones kept in a copy
// beside it or, where the folder takes no copy, in the user's cache.
struct Route {
  const char* name;
  // Whether the target is there before the save. If not, a failed save must leave no file at all.
  bool existing;
  bool twin;                      // a second hard link to the target
  bool other_owner;               // the target belongs to nobody (where the test runs as root)
  std::vector<FileFault> forced;  // armed for the whole run, to take this way
  // Checked against the number of renames counted, to show that the save really went this way.
  bool renames;
};

// Refusing the first create keeps the copy from being made beside the target, which leads to the
// cache. Refusing chown rules out the rename, since the new file couldn't get the old one's owner.
const Route routes[] = {
    {"new", false, false, false, {}, true},
    {"rename", true, false, false, {}, true},
    {"rename giving the owner", true, false, true, {}, true},
    {"in place with a copy", true, true, false, {}, false},
    {"in place with the copy in the cache",
     true,
     true,
     false,
     {{FileOp::create, 1, EACCES}},
     false},
    {"in place, owner not given", true, false, true, {{FileOp::chown, 1, EPERM}}, false},
};

TEST_F(SafeSaving, FailureAtEveryFileCallKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string target = dir.path("hero.spr");
  const std::string twin = dir.path("twin.spr");
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd', ' ', 'c', 'o',
                                          'n', 't', 'e', 'n', 't', 's'};
  // Filled by the first route and compared with the others: whichever way a save goes, the bytes
  // must be the same.
  std::vector<uint8_t> expected;
  for (const Route& route : routes) {
    // Giving a file to another owner takes administrator rights, so these routes are left out
    // without them.
    if (route.other_owner && !testing::running_as_administrator()) continue;
    auto prepare = [&] {
      // Both names are removed first, whether there or not, so that no bytes, link or owner of an
      // earlier run carry over.
      std::remove(target.c_str());
      std::remove(twin.c_str());
      if (!route.existing) return;
      testing::write_bytes(target, old_bytes);
      // With two names on one file, a rename would part them and leave the twin with the old
      // bytes. This is what sends the save in place.
      if (route.twin) {
        ASSERT_TRUE(testing::hard_link(target, twin));
      }
#ifndef _WIN32
      if (route.other_owner) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      }
#endif
    };
    auto arm_forced = [&] {
      // Disarming clears these along with the fault under test, so they are armed again for each
      // run.
      for (const FileFault& f : route.forced) arm_file_fault(f);
    };
    const std::vector<std::string> names = !route.existing ? std::vector<std::string>{}
                                           : route.twin
                                               ? std::vector<std::string>{"hero.spr", "twin.spr"}
                                               : std::vector<std::string>{"hero.spr"};

    // A clean run counts the calls and gives the expected bytes.
    prepare();
    // Reset after the preparation, so that the counts, and the n of a fault, start with the save's
    // first call.
    reset_file_calls();
    arm_forced();
    // The forced faults turn the save onto another way but must not make it fail.
    ASSERT_EQ(save_error(target), "") << route.name;
    disarm_file_faults();
    // Taken before the target is read back, so that they cover the save and nothing after it.
    const Calls calls = calls_now();
    if (expected.empty()) expected = testing::read_bytes(target);
    ASSERT_EQ(testing::read_bytes(target), expected) << route.name;
    ASSERT_EQ(calls[size_t(FileOp::rename)], route.renames ? 1 : 0) << route.name;
    // With three writes or more, a failure can strike at the start, in the middle and at the end
    // of the data.
    ASSERT_GE(calls[size_t(FileOp::write)], 3) << route.name;

    struct Failure {
      int error;
      const char* text;
    };
    for (size_t op = 0; op < op_count; ++op) {
      // If the clean run made 3 writes, n goes through 1, 2 and 3. An operation the route doesn't
      // use has a count of 0 and is passed over.
      for (long n = 1; n <= calls[op]; ++n) {
        const auto forced_here = [&](const FileFault& f) {
          return f.op == FileOp(op) && f.nth == n;
        };
        // This call already fails to force the route, and another fault on it would change the way
        // taken.
        if (std::any_of(route.forced.begin(), route.forced.end(), forced_here)) continue;
        const bool transfer = FileOp(op) == FileOp::read || FileOp(op) == FileOp::write;
        // EIO is 5 and has no text of its own, so the number is shown.
        std::vector<Failure> failures = {{EIO, "I/O error 5"}};
        if (transfer) {
          // A transfer that moves nothing and gives no error code must still end the save: the
          // file ended too soon, or the disk is full.
          failures.push_back(
              {0, FileOp(op) == FileOp::read ? "Read beyond end of file" : "Disk full"});
          failures.push_back({partial, ""});  // no failure: the rest follows
        }
        if (FileOp(op) == FileOp::write) failures.push_back({ENOSPC, "Disk full"});
        for (const Failure& failure : failures) {
          const std::string context = std::string(route.name) + ": " + op_names[op] + " call " +
                                      std::to_string(n) + " error " + std::to_string(failure.error);
          prepare();
          reset_file_calls();
          arm_forced();
          // Added to the route's forced faults, so that the save goes the same way as in the clean
          // run until this call.
          arm_file_fault({FileOp(op), n, failure.error});
          EXPECT_EQ(save_error(target), failure.text) << context;
          disarm_file_faults();
#ifdef _WIN32
          const bool renamed = false;  // the rename is written through: no call follows it
#else
          // Flushing the folder comes after the rename: the new bytes stand, but the save
          // is not reported as done.
          const bool renamed = route.renames && ((FileOp(op) == FileOp::open && n == calls[op]) ||
                                                 (FileOp(op) == FileOp::sync && n == calls[op]));
#endif
          if (failure.error == partial || renamed) {
            // The new route has no names before the save, so after a successful one hero.spr is
            // expected. The others keep the names they had.
            EXPECT_EQ(dir.entries(), names.empty() ? std::vector<std::string>{"hero.spr"} : names)
                << context;
            EXPECT_EQ(testing::read_bytes(target), expected) << context;
          } else {
            EXPECT_EQ(dir.entries(), names) << context;
            // The twin is checked as well, since a write in place shows through both names. For a
            // new file the list is empty, and the listing above is the whole check.
            for (const std::string& name : names) {
              EXPECT_EQ(testing::read_bytes(dir.path(name)), old_bytes) << context << " " << name;
            }
          }
        }
      }
    }
  }
}

TEST_F(SafeSaving, NameCollisionsAreDrawnAgain) {
  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, "old");
#ifdef _WIN32
  // The temporary file's name taken.
  const std::vector<std::vector<FileFault>> collisions = {
      {{FileOp::create, 1, EEXIST}, {FileOp::create, 2, EEXIST}},
  };
#else
  // The unnamed temporary file's name taken, and, on a file system without unnamed files,
  // the named one's.
  const std::vector<std::vector<FileFault>> collisions = {
      {{FileOp::link, 1, EEXIST}, {FileOp::link, 2, EEXIST}},
      {{FileOp::create, 1, EOPNOTSUPP}, {FileOp::create, 2, EEXIST}, {FileOp::create, 3, EEXIST}},
  };
#endif
  for (const auto& faults : collisions) {
    // Both lists count their calls from 1, so the second needs the counts cleared after the first.
    reset_file_calls();
    for (const FileFault& f : faults) arm_file_fault(f);
    EXPECT_EQ(save_error(target), "");
    disarm_file_faults();
    // The old file has 3 bytes, so a size above a million shows that the sprite took its place.
    EXPECT_GT(testing::read_bytes(target).size(), 1000000u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
  }
}

TEST_F(SafeSaving, BadHeaderTextCreatesNothingAndNamesTheFirstBadText) {
  testing::write_bytes(dir.path("kept.spr"), "old");
  for (size_t i = 0; i < texts.size(); ++i) {
    auto bad = texts;
    bad[i] = "x" + std::to_string(i);
    // A second bad text follows the first: with i = 2 the texts hold "x2" and then "later", and
    // the message must name "x2". The last text has none after it.
    if (i + 1 < bad.size()) bad[i + 1] = "later";
    reset_file_calls();
    for (const char* name : {"kept.spr", "new.spr"}) {
      try {
        write_sprite(dir.path(name), ws->sprite, bad);
        FAIL() << "saved with a bad text";
      } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'x" + std::to_string(i) + "' is not a valid integer value");
      }
    }
    // The count covers both saves, over an old file and to a new name: the texts are turned into
    // numbers before any file is created.
    EXPECT_EQ(file_calls(FileOp::create), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.spr"});
    EXPECT_EQ(testing::read_bytes(dir.path("kept.spr")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

#ifndef _WIN32  // symbolic links and permission bits are POSIX's

TEST_F(SafeSaving, SymbolicLinkIsWrittenThroughAndStays) {
  ASSERT_EQ(::mkdir(dir.path("real").c_str(), 0777), 0);
  testing::write_bytes(dir.path("real/hero.spr"), "old");
  // A relative link is resolved from the folder that holds it, so "real/hero.spr" lies under dir
  // whatever the current folder is.
  ASSERT_EQ(::symlink("real/hero.spr", dir.path("link.spr").c_str()), 0);
  ASSERT_EQ(::symlink("real/absent.spr", dir.path("dangling.spr").c_str()), 0);
  write_sprite(dir.path("link.spr"), ws->sprite, texts);
  write_sprite(dir.path("dangling.spr"), ws->sprite, texts);

  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report a regular file.
  ASSERT_EQ(::lstat(dir.path("link.spr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(dir.path("dangling.spr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const auto written = testing::read_bytes(dir.path("real/hero.spr"));
  EXPECT_GT(written.size(), 1000000u);
  EXPECT_EQ(testing::read_bytes(dir.path("real/absent.spr")), written);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling.spr", "link.spr", "real"}));
  std::vector<std::string> real;
  // A temporary file belongs beside the real target and not beside the link, so this folder is
  // listed too. The iterator gives no fixed order, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(dir.path("real"))) {
    real.push_back(e.path().filename().string());
  }
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"absent.spr", "hero.spr"}));
}

TEST_F(SafeSaving, ExistingTargetKeepsItsPermissionBits) {
  const std::string path = dir.path("p.spr");
  testing::write_bytes(path, "old");
  // With the common mask 022 a new file gets 0644, so 0604 shows whether the old bits were carried
  // over.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  write_sprite(path, ws->sprite, texts);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // The mask can be read only by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  write_sprite(dir.path("fresh.spr"), ws->sprite, texts);
  ASSERT_EQ(::stat(dir.path("fresh.spr").c_str(), &st), 0);
  // With a mask of 022 this is 0644. A temporary file's private mode, such as 0600, left on the
  // result would fail here.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

#endif

TEST_F(SafeSaving, WriteFileSafelyReplacesTheWholeFile) {
  const std::string path = dir.path("f.raw");
  testing::write_bytes(path, "a much longer old content");
  const std::vector<uint8_t> bytes = {1, 2, 3};
  write_file_safely(path, bytes);
  // The old content has 25 bytes. Writing 3 over it without cutting the file would leave 22 of
  // them behind.
  EXPECT_EQ(testing::read_bytes(path), bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.raw"});
}

}  // namespace
}  // namespace fenwo::document
