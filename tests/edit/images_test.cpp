// The edits that bring raw images into an image, alone or with the palette their name gives.

#include "edit/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/paths.h"
#include "imaging/exchange.h"
#include "support/sprite_builder.h"

namespace fenwo {
namespace {

using Bytes = std::vector<uint8_t>;
using document::TFrameImage;
using document::TPalette;
using imaging::export_image;
using testing::distinct_palette;
using testing::palette_file;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

Bytes run_bytes(const TFrameImage& image) {
  // Copies the bytes out, so a snapshot keeps the old runs even after an import has replaced the
  // image's data.
  return Bytes(image.begin_data(), image.begin_data() + image.data_size);
}

// What an image and a palette hold, to show that a failed edit changed nothing.
struct Snapshot {
  int32_t width, height;
  Bytes runs;
  TPalette palette;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(const TFrameImage& image, const TPalette& palette) {
  return {image.width, image.height, run_bytes(image), palette};
}

// A sprite of one collection with one image, 7 x 5, and a palette of distinct colours.
std::unique_ptr<document::Workspace> fresh_sprite() {
  auto workspace = testing::make_workspace();
  testing::add_collection(workspace->sprite, "c", 1, 1);
  workspace->sprite.collections[0].palettes[0] = distinct_palette(3);
  return workspace;
}

class ImageImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0x09 is 2 << 2 | 1, two opaque pixels with indexes 1 and 2; 0x04 is 1 << 2, one transparent
    // pixel. These runs differ from what the tests expect after an import, so an import that did
    // nothing would show.
    testing::set_runs(image_, 7, 5, Bytes{0x09, 0x01, 0x02, 0x04});
    image_.source_file.assign("hero.spr");
    palette_ = distinct_palette(11);
  }
  void import_raw(const std::string& path) {
    // The edit is first built and then made; a test that expects a throw accepts it from either
    // step.
    edit::import_raw_image(sprite_, 0, 0, path).make(sprite_);
  }

  TempDir dir_;
  // Members are initialised in the order declared: workspace_ must come before the references,
  // since sprite_ binds into it and image_ and palette_ bind through sprite_.
  std::unique_ptr<document::Workspace> workspace_ = fresh_sprite();
  document::TSprite& sprite_ = workspace_->sprite;
  TFrameImage& image_ = sprite_.collections[0].images[0];
  TPalette& palette_ = sprite_.collections[0].palettes[0];
};

TEST_F(ImageImportTest, ImportRawImageEncodesPairsAndKeepsSizeAndSourceName) {
  // Five bytes: two pairs and an index without its alpha, which is ignored.
  write_bytes(dir_.path("in.raw"), Bytes{0x05, 0xFF, 0x33, 0x00, 0x09});
  import_raw(dir_.path("in.raw"));
  // 0x06 is 1 << 2 | 2, a run of one index and alpha pair, so even alpha 255 stays a pair here.
  // The second pair has alpha 0 and becomes 0x04, one transparent pixel, which loses its index
  // 0x33.
  EXPECT_EQ(run_bytes(image_), (Bytes{0x06, 0x05, 0xFF, 0x04}));
  EXPECT_EQ(image_.width, 7);
  EXPECT_EQ(image_.height, 5);
  EXPECT_EQ(image_.source_file.view(), "hero.spr");

  // The transparent pair comes back as 00 00 whatever its index was.
  image_.width = 2;
  image_.height = 1;
  // Cut to 2 x 1, the image has just the two pixels its runs hold, and the export is four bytes.
  export_image(image_, true, dir_.path("out.raw"));
  EXPECT_EQ(read_bytes(dir_.path("out.raw")), (Bytes{0x05, 0xFF, 0x00, 0x00}));
}

TEST_F(ImageImportTest, ImportRawImageFromMissingFileChangesNothing) {
  const Snapshot before = snapshot(image_, palette_);
  EXPECT_THROW(
      {
        try {
          import_raw(dir_.path("missing.raw"));
        } catch (const base::IoError& e) {
          EXPECT_STREQ(e.what(), "File not found");
          // Rethrown so that the outer check still sees the IoError; swallowed here, it would
          // count as no throw.
          throw;
        }
      },
      base::IoError);
  EXPECT_EQ(snapshot(image_, palette_), before);
}

TEST_F(ImageImportTest, ImportByNameSetsRunsSizeAndPaletteFromTheNamedFiles) {
  struct Case {
    const char* name;
    const char* palette_name;
  };
  // The name counts up to its first dot, so .old is dropped, and what stands before the underscore
  // names the palette. Without an underscore that part is empty, which leaves .act alone.
  for (const Case& c : {Case{"knight_64x48.raw", "knight.act"}, Case{"64x48.raw", ".act"},
                        Case{"knight_64x48.old.raw", "knight.act"}}) {
    // A folder for each case, so that the knight.act of one case cannot serve another.
    TempDir dir;
    // One pair for an image of 64 x 48: the size comes from the name, and the file's length need
    // not match it.
    write_bytes(dir.path(c.name), Bytes{0x05, 0x80});
    write_bytes(dir.path(c.palette_name), palette_file(768));
    const auto fresh = fresh_sprite();
    TFrameImage& image = fresh->sprite.collections[0].images[0];
    const TPalette& palette = fresh->sprite.collections[0].palettes[0];
    edit::import_by_name(fresh->sprite, 0, 0, dir.path(c.name)).make(fresh->sprite);
    EXPECT_EQ(image.width, 64) << c.name;
    EXPECT_EQ(image.height, 48) << c.name;
    EXPECT_EQ(run_bytes(image), (Bytes{0x06, 0x05, 0x80})) << c.name;
    EXPECT_EQ(palette[1], 1u << 16 | 254u << 8 | 0u) << c.name;
  }
}

#ifdef _WIN32
// On Windows a path may come with backslashes: the palette is looked for beside the image
// all the same, in a folder with a name of other scripts.
TEST_F(ImageImportTest, ImportByNameFindsThePaletteBesideABackslashedPath) {
  TempDir dir;
  // The bytes C3 A9 are one letter in UTF-8. The second escape ends at the r, which is not a hex
  // digit.
  const std::string folder = dir.path("h\xc3\xa9ros");
  std::filesystem::create_directory(base::native_path(folder));
  write_bytes(folder + "/knight_64x48.raw", Bytes{0x05, 0x80});
  write_bytes(folder + "/knight.act", palette_file(768));
  std::string path = folder + "/knight_64x48.raw";
  std::replace(path.begin(), path.end(), '/', '\\');
  edit::import_by_name(sprite_, 0, 0, path).make(sprite_);
  EXPECT_EQ(image_.width, 64);
  EXPECT_EQ(palette_[1], 1u << 16 | 254u << 8 | 0u);
}
#endif

TEST_F(ImageImportTest, ImportByNameFailureChangesNothing) {
  write_bytes(dir_.path("knight.act"), palette_file(768));
  // A full palette is 256 entries of 3 bytes, 768 in all, so 700 bytes end too early.
  write_bytes(dir_.path("short.act"), palette_file(700));
  struct Case {
    const char* name;
    bool write_raw;
    const char* message;
  };
  // The palette name ends at the first underscore, which leaves walk_64 as a width. Only a small x
  // parts width from height, so 64X48 is taken whole. In a.b_64x48 the first dot leaves just a,
  // with no size at all.
  for (const Case& c : {
           Case{"knight_walk_64x48.raw", true, "'walk_64' is not a valid integer value"},
           Case{"knight_64X48.raw", true, "'64X48' is not a valid integer value"},
           Case{"a.b_64x48.raw", true, "'' is not a valid integer value"},
           Case{"knight_64xabc.raw", true, "'abc' is not a valid integer value"},
           Case{"elf_64x48.raw", true, "File not found"},  // no elf.act
           Case{"knight_32x16.raw", false, "File not found"},
           Case{"short_64x48.raw", true, "Read beyond end of file"},
       }) {
    if (c.write_raw) write_bytes(dir_.path(c.name), Bytes{0x05, 0x80, 0x06, 0x81});
    // Taken anew for each row, so one row that does change something does not fail the rows after
    // it.
    const Snapshot before = snapshot(image_, palette_);
    try {
      edit::import_by_name(sprite_, 0, 0, dir_.path(c.name)).make(sprite_);
      // Reached only when nothing was thrown, as the message check in the handler would then be
      // skipped.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const base::Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(snapshot(image_, palette_), before) << c.name;
  }
}

}  // namespace
}  // namespace fenwo
