// Every file call that a command makes, failed in turn through the file layer's fault hooks:
// the command ends with the runtime's text, the document keeps exactly what it held, and a
// file being replaced keeps its old bytes (or stays absent) with no temporary file beside it.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "base/file_faults.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "edit/images.h"
#include "imaging/exchange.h"
#include "support/sprite_builder.h"

namespace fenwo {
namespace {

using base::FileOp;
using document::TFrameImage;
using document::TPalette;
using document::Workspace;
using Bytes = std::vector<uint8_t>;

constexpr const char* op_names[] = {"open",  "create", "read",     "write",   "size", "position",
                                    "seek",  "sync",   "close",    "rename",  "stat", "chmod",
                                    "chown", "link",   "readlink", "truncate"};
constexpr size_t op_count = std::size(op_names);

struct Fault {
  FileOp op;
  int error;  // 0: a short read or write
  const char* text;
};

constexpr Fault read_faults[] = {
    {FileOp::open, ENOENT, "File not found"}, {FileOp::open, EACCES, "File access denied"},
    {FileOp::size, EIO, "I/O error 5"},       {FileOp::read, 0, "Read beyond end of file"},
    {FileOp::read, EIO, "I/O error 5"},       {FileOp::close, EIO, "I/O error 5"},
    {FileOp::stat, EIO, "I/O error 5"},       {FileOp::seek, EIO, "I/O error 5"},
};

constexpr Fault write_faults[] = {
    {FileOp::open, EACCES, "File access denied"}, {FileOp::create, EIO, "I/O error 5"},
    {FileOp::create, ENOSPC, "Disk full"},        {FileOp::stat, EIO, "I/O error 5"},
    {FileOp::chmod, EIO, "I/O error 5"},          {FileOp::link, EIO, "I/O error 5"},
    {FileOp::readlink, EIO, "I/O error 5"},       {FileOp::write, 0, "Disk full"},
    {FileOp::write, EIO, "I/O error 5"},          {FileOp::sync, EIO, "I/O error 5"},
    {FileOp::close, EIO, "I/O error 5"},          {FileOp::rename, EACCES, "File access denied"},
    {FileOp::rename, EXDEV, "I/O error 18"},
};

using Calls = std::array<long, op_count>;

using testing::error_of;

// The file calls of each kind that a clean run of action makes.
Calls count_calls(const std::function<void()>& action) {
  base::reset_file_calls();
  action();
  Calls calls{};
  for (size_t op = 0; op < op_count; ++op) calls[op] = base::file_calls(FileOp(op));
  return calls;
}

// Runs action once for every fault at every call of its operation that a clean run makes;
// unchanged(context, renamed) checks what the failure left behind. On POSIX systems a
// writer's last open and last sync flush the folder after the rename (renamed is then true):
// the new file stands, but the failure is still reported.
template <size_t N>
void fail_every_call(const Fault (&faults)[N], const Calls& calls,
                     const std::function<void()>& action,
                     const std::function<void(const std::string&, bool)>& unchanged) {
  for (const Fault& fault : faults) {
    const long count = calls[static_cast<size_t>(fault.op)];
    for (long n = 1; n <= count; ++n) {
      const std::string context = std::string(op_names[static_cast<size_t>(fault.op)]) + " call " +
                                  std::to_string(n) + " of " + std::to_string(count) + ", error " +
                                  std::to_string(fault.error);
      base::arm_file_fault({fault.op, n, fault.error});
      const std::string error = error_of(action);
      base::disarm_file_faults();
      EXPECT_EQ(error, fault.text) << context;
#ifdef _WIN32
      const bool renamed = false;  // the rename is written through: no call follows it
#else
      const bool renamed = calls[static_cast<size_t>(FileOp::rename)] > 0 && n == count &&
                           (fault.op == FileOp::open || fault.op == FileOp::sync);
#endif
      unchanged(context, renamed);
    }
  }
}

// A sprite of several collections, one of them with an image of about 1.5 MB of runs, so
// that reading and writing it take several file calls.
std::unique_ptr<Workspace> sample_sprite() {
  auto ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "walk", 0, {{0, 100}, {1, 100}});
  testing::add_sequence(ws->sprite, "fly", 1, {{0, 50}});
  testing::add_collection(ws->sprite, "walker", 2, 4);
  testing::add_collection(ws->sprite, "flyer", 1, 2);
  testing::add_collection(ws->sprite, "shadow", 3, 1);
  testing::set_runs(ws->sprite.collections[1].images[1], 1100, 1100,
                    testing::realistic_runs(1100, 1100, 7));
  return ws;
}

class FileFaults : public ::testing::Test {
 protected:
  void TearDown() override { base::disarm_file_faults(); }
  testing::TempDir dir;
};

TEST_F(FileFaults, OpeningAtEveryFailingCallKeepsThePreviousDocument) {
  const std::string path = dir.path("sample.spr");
  testing::save(sample_sprite()->sprite, path);

  // The document open before: other sequences and collections, and images_loaded set (which
  // a failed read must not clear) or clear (which a successful read of the sample would set).
  auto previous = testing::make_workspace();
  testing::add_sequence(previous->sprite, "idle", 0, {{0, 10}, {0, 20}, {0, 30}});
  testing::add_collection(previous->sprite, "idler", 1, 1);
  testing::save(previous->sprite, dir.path("previous.spr"));
  auto ws = testing::make_workspace();
  auto reference = testing::make_workspace();
  for (Workspace* w : {ws.get(), reference.get()}) {
    w->current_file = dir.path("previous.spr");
    document::read_sprite(w->current_file, *w);
  }

  auto clean = testing::make_workspace();
  const Calls calls = count_calls([&] { document::read_sprite(path, *clean); });
  ASSERT_GE(calls[static_cast<size_t>(FileOp::read)], 2);
  for (const bool loaded : {true, false}) {
    ws->images_loaded = loaded;
    fail_every_call(
        read_faults, calls, [&] { document::read_sprite(path, *ws); },
        [&](const std::string& context, bool) {
          EXPECT_EQ(testing::compare_documents(reference->sprite, ws->sprite), "") << context;
          EXPECT_EQ(ws->images_loaded, loaded) << context;
          EXPECT_EQ(ws->current_file, reference->current_file) << context;
        });
  }

  // With nothing armed, the same workspace opens the file.
  document::read_sprite(path, *ws);
  EXPECT_EQ(testing::compare_documents(clean->sprite, ws->sprite), "");
  EXPECT_TRUE(ws->images_loaded);
}

TEST_F(FileFaults, WritersAtEveryFailingCallKeepTheOldFileAndLeaveNoTemporary) {
  auto sample = sample_sprite();
  const auto& sprite = sample->sprite;
  const TFrameImage& image = sprite.collections[1].images[1];
  const TPalette& palette = sprite.collections[2].palettes[0];
  struct Writer {
    const char* name;
    std::function<void(const std::string&)> write;
  };
  const Writer writers[] = {
      {"sprite.spr",
       [&](const std::string& p) {
         document::write_sprite(p, sprite, document::header_texts(sprite));
       }},
      {"image.raw", [&](const std::string& p) { imaging::export_image(image, true, p); }},
      {"palette.act", [&](const std::string& p) { imaging::export_palette(palette, p); }},
  };
  const Bytes old_bytes = {'o', 'l', 'd'};
  for (const Writer& writer : writers) {
    testing::TempDir counting;
    const Calls calls = count_calls([&] { writer.write(counting.path(writer.name)); });
    const Bytes expected = testing::read_bytes(counting.path(writer.name));
    ASSERT_EQ(calls[static_cast<size_t>(FileOp::rename)], 1) << writer.name;

    const std::string target = dir.path(writer.name);
    for (const bool existing : {true, false}) {
      if (existing) testing::write_bytes(target, old_bytes);
      fail_every_call(
          write_faults, calls, [&] { writer.write(target); },
          [&](const std::string& context, bool renamed) {
            const std::string where =
                std::string(writer.name) + (existing ? "" : " (new), ") + ": " + context;
            if (renamed) {
              EXPECT_EQ(dir.entries(), std::vector<std::string>{writer.name}) << where;
              EXPECT_EQ(testing::read_bytes(target), expected) << where;
              if (existing) testing::write_bytes(target, old_bytes);
              if (!existing) std::remove(target.c_str());
            } else if (existing) {
              EXPECT_EQ(dir.entries(), std::vector<std::string>{writer.name}) << where;
              EXPECT_EQ(testing::read_bytes(target), old_bytes) << where;
            } else {
              EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << where;
            }
          });
      // With nothing armed the file is written whole.
      writer.write(target);
      EXPECT_EQ(testing::read_bytes(target), expected) << writer.name;
      EXPECT_EQ(dir.entries(), std::vector<std::string>{writer.name}) << writer.name;
      std::remove(target.c_str());
    }
  }
}

TEST_F(FileFaults, CheckingAtEveryFailingCallReportsTheFailure) {
  // Checking skips the pixel data by seeking over it.
  const std::string path = dir.path("sample.spr");
  testing::save(sample_sprite()->sprite, path);
  const Calls calls = count_calls([&] { document::check_sprite(path); });
  ASSERT_GE(calls[static_cast<size_t>(FileOp::seek)], 1);
  fail_every_call(
      read_faults, calls, [&] { document::check_sprite(path); }, [](const std::string&, bool) {});
}

TEST_F(FileFaults, PartialTransfersAtEveryCallChangeNoByte) {
  // The system may move fewer bytes than asked at any read or write; the rest must follow.
  auto sample = sample_sprite();
  const std::string path = dir.path("sample.spr");
  const std::string copy = dir.path("copy.spr");
  testing::save(sample->sprite, path);
  const Bytes saved = testing::read_bytes(path);
  auto clean = testing::make_workspace();
  const Calls reads = count_calls([&] { document::read_sprite(path, *clean); });
  for (long n = 1; n <= reads[static_cast<size_t>(FileOp::read)]; ++n) {
    auto ws = testing::make_workspace();
    base::arm_file_fault({FileOp::read, n, base::partial});
    EXPECT_EQ(document::read_sprite(path, *ws), document::ReadMessage::none) << "read " << n;
    base::disarm_file_faults();
    EXPECT_EQ(testing::compare_documents(clean->sprite, ws->sprite), "") << "read " << n;
  }
  const auto save = [&] {
    document::write_sprite(copy, sample->sprite, document::header_texts(sample->sprite));
  };
  const Calls writes = count_calls(save);
  for (long n = 1; n <= writes[static_cast<size_t>(FileOp::write)]; ++n) {
    base::arm_file_fault({FileOp::write, n, base::partial});
    EXPECT_EQ(error_of(save), "") << "write " << n;
    base::disarm_file_faults();
    EXPECT_EQ(testing::read_bytes(copy), saved) << "write " << n;
  }
}

// What an import may change: the image's size and runs, and the palette.
struct ImageState {
  int32_t width;
  int32_t height;
  Bytes runs;
  TPalette palette;
  bool operator==(const ImageState&) const = default;
};

ImageState state_of(const TFrameImage& image, const TPalette& palette) {
  return {image.width, image.height,
          Bytes(image.data.get(), image.data.get() + std::max(image.data_size, 0)), palette};
}

TEST_F(FileFaults, ImportsAtEveryFailingCallChangeNothing) {
  auto sample = sample_sprite();
  auto& collection = sample->sprite.collections[0];
  TFrameImage& image = collection.images[3];
  TPalette& palette = collection.palettes[0];

  Bytes colours(800);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 7);
  testing::write_bytes(dir.path("colours.act"), colours);
  testing::write_bytes(dir.path("knight.act"), colours);
  const Bytes pixels = {1, 255, 2, 0, 3, 128, 4, 64, 5, 255, 6, 1};
  testing::write_bytes(dir.path("pixels.raw"), pixels);
  testing::write_bytes(dir.path("knight_3x2.raw"), pixels);

  // Each import is worked out, then made on the sprite it is given.
  struct Import {
    const char* name;
    std::function<void(document::TSprite&)> run;
  };
  const Import imports[] = {
      {"palette",
       [&](document::TSprite& s) {
         edit::import_palette(s, 0, 0, dir.path("colours.act"), edit::PlainPalette::first_768_bytes)
             .change.make(s);
       }},
      {"raw image",
       [&](document::TSprite& s) {
         edit::import_raw_image(s, 0, 3, dir.path("pixels.raw")).make(s);
       }},
      {"by name",
       [&](document::TSprite& s) {
         edit::import_by_name(s, 0, 3, dir.path("knight_3x2.raw")).make(s);
       }},
  };
  for (const Import& import : imports) {
    auto scratch = sample_sprite();
    const Calls calls = count_calls([&] { import.run(scratch->sprite); });
    const ImageState before = state_of(image, palette);
    fail_every_call(
        read_faults, calls, [&] { import.run(sample->sprite); },
        [&](const std::string& context, bool) {
          EXPECT_TRUE(state_of(image, palette) == before) << import.name << ": " << context;
        });
  }
}

}  // namespace
}  // namespace fenwo
