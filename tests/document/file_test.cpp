// The file layer: the runtime's error texts, exact reads, and the fault hooks that the other
// tests use to fail any call.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "base/file_faults.h"
#include "support/sprite_builder.h"
#include "system_calls.h"

namespace fenwo::document {

using base::arm_file_fault;
using base::disarm_file_faults;
using base::File;
using base::file_calls;
using base::FileOp;
using base::IoError;
using base::OutOfMemory;
using base::read_file_prefix;
using base::read_whole_file;
using base::reset_file_calls;
using base::write_file_safely;
namespace {

using testing::TempDir;

// Gives each test a folder of its own and clears the fault hooks afterwards. Armed faults live
// outside the File objects, so one left unfired by a failed test would otherwise hit a later
// test's calls.
class FileLayer : public ::testing::Test {
 protected:
  void TearDown() override { disarm_file_faults(); }
  TempDir dir;
};

using testing::error_of;

// A few errno values have a text of their own, and EACCES and EPERM share one; the others here
// fall back to their number. A short write carries no errno and reads the same as ENOSPC.
TEST(IoErrors, UseTheRuntimeTexts) {
  EXPECT_STREQ(IoError::from_errno(ENOENT).what(), "File not found");
  EXPECT_STREQ(IoError::from_errno(EACCES).what(), "File access denied");
  EXPECT_STREQ(IoError::from_errno(EPERM).what(), "File access denied");
  EXPECT_STREQ(IoError::from_errno(ENOSPC).what(), "Disk full");
  EXPECT_STREQ(IoError::from_errno(EIO).what(), "I/O error 5");
  EXPECT_STREQ(IoError::from_errno(EISDIR).what(), "I/O error 21");
  EXPECT_STREQ(IoError::short_read().what(), "Read beyond end of file");
  EXPECT_STREQ(IoError::short_write().what(), "Disk full");
  EXPECT_STREQ(OutOfMemory().what(), "Out of memory");
}

TEST_F(FileLayer, MissingFileAndFolderAreRefused) {
  EXPECT_EQ(error_of([&] { File::open_read(dir.path("absent.spr")); }), "File not found");
  // A folder is reported as denied access, not with the "I/O error 21" that EISDIR would give.
  EXPECT_EQ(error_of([&] { read_whole_file(dir.root()); }), "File access denied");
}

TEST_F(FileLayer, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes and device files in folders are POSIX's; Windows device names "
                  "have a test of their own";
#else
  // A pipe with no writer would block a reader for ever; a device never ends.
  ASSERT_EQ(::mkfifo(dir.path("pipe").c_str(), 0600), 0);
  // /dev/null shows that the type itself is checked: by reads alone it would pass for an empty
  // file, and the prefix read would fail with the end-of-file text instead.
  for (const std::string& path : {dir.path("pipe"), std::string("/dev/null")}) {
    EXPECT_EQ(error_of([&] { read_whole_file(path); }), "Not a regular file") << path;
    EXPECT_EQ(error_of([&] { read_file_prefix(path, 1); }), "Not a regular file") << path;
  }
#endif
}

TEST_F(FileLayer, ErrorsNameTheirFile) {
  testing::write_bytes(dir.path("short"), "ab");
  // Three different ways to fail: opening a missing file, asking 3 bytes of a 2-byte file, and
  // writing into a folder that doesn't exist. In each the error must carry the path the caller
  // passed.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {dir.path("absent"), [&] { read_whole_file(dir.path("absent")); }},
      {dir.path("short"), [&] { read_file_prefix(dir.path("short"), 3); }},
      {dir.path("none/out"), [&] { write_file_safely(dir.path("none/out"), {}); }},
  };
  for (const auto& [path, action] : cases) {
    try {
      action();
      // Unlike FAIL, this doesn't leave the test, so the remaining cases still run.
      ADD_FAILURE() << path << " did not fail";
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), path);
    }
  }
}

TEST_F(FileLayer, ExactReadsFailShortAtTheEnd) {
  testing::write_bytes(dir.path("f"), "abcdef");
  EXPECT_EQ(read_whole_file(dir.path("f")), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(read_file_prefix(dir.path("f"), 2), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(error_of([&] { read_file_prefix(dir.path("f"), 7); }), "Read beyond end of file");

  File f = File::open_read(dir.path("f"));
  EXPECT_EQ(f.size(), 6);
  f.seek(4);
  EXPECT_EQ(f.position(), 4);
  char two[2];
  f.read_exact(two, 2);
  // Position 4 plus 2 bytes is the end of the 6-byte file. There read_some reports 0 without an
  // error, while read_exact throws for even one byte.
  EXPECT_EQ(f.read_some(two, 2), 0u);
  EXPECT_EQ(error_of([&] { f.read_exact(two, 1); }), "Read beyond end of file");
}

TEST_F(FileLayer, CreateNewRefusesAnExistingFile) {
  testing::write_bytes(dir.path("f"), "x");
#ifdef _WIN32
  // The number is the platform's own code for an existing file, so the expected text differs
  // between Windows and POSIX.
  EXPECT_EQ(error_of([&] { File::create_new(dir.path("f")); }), "I/O error 80");
#else
  EXPECT_EQ(error_of([&] { File::create_new(dir.path("f")); }), "I/O error 17");
#endif
}

TEST_F(FileLayer, ArmedFaultsFailTheNthCallOfTheirOperation) {
  testing::write_bytes(dir.path("f"), "abcdef");
  File f = File::open_read(dir.path("f"));
  char c;
  // A fault names the operation, which call to fail, counted from the arming, and the error. Error
  // 0 stands for a short transfer rather than an errno. Here the first read gets 'a', the second
  // fails, and the third gets 'b'.
  arm_file_fault({FileOp::read, 2, 0});
  f.read_exact(&c, 1);
  EXPECT_EQ(error_of([&] { f.read_exact(&c, 1); }), "Read beyond end of file");
  f.read_exact(&c, 1);  // fires once, and the short read took nothing
  EXPECT_EQ(c, 'b');

  arm_file_fault({FileOp::read, 1, EIO});
  EXPECT_EQ(error_of([&] { f.read_some(&c, 1); }), "I/O error 5");
  arm_file_fault({FileOp::open, 1, EACCES});
  EXPECT_EQ(error_of([&] { File::open_read(dir.path("f")); }), "File access denied");
  arm_file_fault({FileOp::size, 1, EIO});
  EXPECT_EQ(error_of([&] { f.size(); }), "I/O error 5");

  // Clears the counts of the calls made so far, so that the totals below cover only the work on g.
  reset_file_calls();
  File g = File::create_new(dir.path("g"));
  arm_file_fault({FileOp::write, 1, 0});
  EXPECT_EQ(error_of([&] { g.write_exact("abcd", 4); }), "Disk full");
  arm_file_fault({FileOp::write, 1, ENOSPC});
  EXPECT_EQ(error_of([&] { g.write_exact("abcd", 4); }), "Disk full");
  // Failed calls count too, and arming a fault doesn't reset the counters: one short write and one
  // ENOSPC make 2.
  EXPECT_EQ(file_calls(FileOp::write), 2);
  EXPECT_EQ(file_calls(FileOp::create), 1);
}

}  // namespace
}  // namespace fenwo::document

namespace fenwo::document {
namespace {

// Files written all or nothing into one folder are each flushed, and the folder once, when
// every name is in place; a second folder is flushed once too.
TEST(CommitAll, FlushesEachFileAndEachFolderOnce) {
  testing::TempDir dir;
  testing::make_folder(dir.path("other"));
  std::vector<std::unique_ptr<base::SafeWriter>> writers;
  for (const std::string name : {"a", "b", "c", "other/d"}) {
    writers.push_back(std::make_unique<base::SafeWriter>(dir.path(name)));
    // Each file holds its own name as its content, so the check at the end would notice bytes
    // committed under the wrong name.
    writers.back()->write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  }
  // Only borrowed pointers go to commit_all; writers keeps ownership and must outlive the call.
  std::vector<base::SafeWriter*> all;
  for (auto& writer : writers) all.push_back(writer.get());
  // Reset after the writing, so that only the flushes made by commit_all are counted.
  base::reset_file_calls();
  base::commit_all(all);
#ifdef _WIN32
  EXPECT_EQ(base::file_calls(base::FileOp::sync), 4);  // each rename is written through
#else
  // Four files plus two folders: a, b and c share one folder and so cost a single folder flush,
  // and other adds the second.
  EXPECT_EQ(base::file_calls(base::FileOp::sync), 4 + 2);
#endif
  for (const std::string name : {"a", "b", "c", "other/d"}) {
    const std::vector<uint8_t> bytes = testing::read_bytes(dir.path(name));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), name);
  }
}

}  // namespace
}  // namespace fenwo::document
