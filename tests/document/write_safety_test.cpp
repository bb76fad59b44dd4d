// Saving never destroys the file it replaces: a failure at any file call leaves the old
// bytes (or no file) and no temporary file; links are written through; permission bits stay.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "document/errors.h"
#include "document/file.h"
#include "document/sprite_io.h"
#include "support/sprite_builder.h"

namespace fenwo::document {
namespace {

using testing::TempDir;

class SafeSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = testing::make_workspace();
    testing::add_sequence(ws->sprite, "walk", 0, {{0, 1}});
    testing::add_collection(ws->sprite, "big", 1, 4);
    // About 3 MB, so that the file goes down in several write calls.
    for (int k = 0; k < 4; ++k) {
      testing::set_runs(ws->sprite.collections[0].images[static_cast<size_t>(k)], 700, 700,
                        testing::realistic_runs(700, 700, static_cast<uint32_t>(k)));
    }
    texts = header_texts(ws->sprite);
  }
  void TearDown() override { disarm_file_faults(); }

  std::string save_error(const std::string& path) {
    try {
      write_sprite(path, ws->sprite, texts);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir;
  std::unique_ptr<Workspace> ws;
  std::array<std::string, 7> texts;
};

TEST_F(SafeSaving, FailureAtEveryFileCallKeepsTheOldFileAndLeavesNoTemporary) {
  // A first save counts the calls and gives the expected bytes.
  reset_file_calls();
  write_sprite(dir.path("expected.spr"), ws->sprite, texts);
  const auto expected = testing::read_bytes(dir.path("expected.spr"));
  const long writes = file_calls(FileOp::write);
  ASSERT_GE(writes, 3);
  ASSERT_EQ(file_calls(FileOp::create), 1);
  ASSERT_EQ(file_calls(FileOp::sync), 1);
  ASSERT_EQ(file_calls(FileOp::rename), 1);
  ::unlink(dir.path("expected.spr").c_str());

  const std::string target = dir.path("hero.spr");
  testing::write_bytes(target, "old contents");
  struct Case {
    FileOp op;
    long count;
    int error;
    const char* text;
  };
  const Case cases[] = {
      {FileOp::create, 1, EACCES, "File access denied"},
      {FileOp::write, writes, 0, "Disk full"},
      {FileOp::write, writes, ENOSPC, "Disk full"},
      {FileOp::write, writes, EIO, "I/O error 5"},
      {FileOp::sync, 1, EIO, "I/O error 5"},
      {FileOp::close, 1, EIO, "I/O error 5"},
      {FileOp::rename, 1, EACCES, "File access denied"},
  };
  for (const bool existing : {true, false}) {
    if (!existing) ::unlink(target.c_str());
    for (const Case& c : cases) {
      for (long n = 1; n <= c.count; ++n) {
        const std::string context = std::to_string(static_cast<int>(c.op)) + " call " +
                                    std::to_string(n) + " error " + std::to_string(c.error);
        arm_file_fault({c.op, n, c.error});
        EXPECT_EQ(save_error(target), c.text) << context;
        disarm_file_faults();
        if (existing) {
          EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"}) << context;
          EXPECT_EQ(
              testing::read_bytes(target),
              std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}))
              << context;
        } else {
          EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << context;
        }
      }
    }
  }
  EXPECT_EQ(save_error(target), "");
  EXPECT_EQ(testing::read_bytes(target), expected);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
}

TEST_F(SafeSaving, BadHeaderTextCreatesNothingAndNamesTheFirstBadText) {
  testing::write_bytes(dir.path("kept.spr"), "old");
  for (size_t i = 0; i < texts.size(); ++i) {
    auto bad = texts;
    bad[i] = "x" + std::to_string(i);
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
    EXPECT_EQ(file_calls(FileOp::create), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.spr"});
    EXPECT_EQ(testing::read_bytes(dir.path("kept.spr")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

TEST_F(SafeSaving, SymbolicLinkIsWrittenThroughAndStays) {
  ASSERT_EQ(::mkdir(dir.path("real").c_str(), 0777), 0);
  testing::write_bytes(dir.path("real/hero.spr"), "old");
  ASSERT_EQ(::symlink("real/hero.spr", dir.path("link.spr").c_str()), 0);
  ASSERT_EQ(::symlink("real/absent.spr", dir.path("dangling.spr").c_str()), 0);
  write_sprite(dir.path("link.spr"), ws->sprite, texts);
  write_sprite(dir.path("dangling.spr"), ws->sprite, texts);

  struct stat st;
  ASSERT_EQ(::lstat(dir.path("link.spr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(dir.path("dangling.spr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const auto written = testing::read_bytes(dir.path("real/hero.spr"));
  EXPECT_GT(written.size(), 1000000u);
  EXPECT_EQ(testing::read_bytes(dir.path("real/absent.spr")), written);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling.spr", "link.spr", "real"}));
  std::vector<std::string> real;
  for (const auto& e : std::filesystem::directory_iterator(dir.path("real"))) {
    real.push_back(e.path().filename().string());
  }
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"absent.spr", "hero.spr"}));
}

TEST_F(SafeSaving, ExistingTargetKeepsItsPermissionBits) {
  const std::string path = dir.path("p.spr");
  testing::write_bytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  write_sprite(path, ws->sprite, texts);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  const mode_t mask = ::umask(0);
  ::umask(mask);
  write_sprite(dir.path("fresh.spr"), ws->sprite, texts);
  ASSERT_EQ(::stat(dir.path("fresh.spr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(SafeSaving, WriteFileSafelyReplacesTheWholeFile) {
  const std::string path = dir.path("f.raw");
  testing::write_bytes(path, "a much longer old content");
  const std::vector<uint8_t> bytes = {1, 2, 3};
  write_file_safely(path, bytes);
  EXPECT_EQ(testing::read_bytes(path), bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.raw"});
}

}  // namespace
}  // namespace fenwo::document
