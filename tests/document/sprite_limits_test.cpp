// The reader refuses counts beyond the document's tables, naming the field, its value and
// the limit, and refuses counts that ask for more bytes than the file has left before it
// allocates anything of that size: whatever a file claims, the memory it needs stays near its
// own size and the document is left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "document/sprite_reader.h"
#include "support/allocation_hook.h"
#include "support/spr_bytes.h"
#include "support/sprite_builder.h"

namespace fenwo::document {

using base::DamagedFile;
using base::Error;
namespace {

using testing::Bytes;

// The counts of a file of one sequence and one collection, each open to change.
struct Counts {
  int32_t sequence_count = 1;
  int32_t sequence_frames = 2;
  int32_t sequence_name = 3;
  int32_t collection_count = 1;
  int32_t collection_name = 4;
  int32_t frames = 2;
  int32_t directions = 1;
  int32_t palette_entries = 256;
  int32_t data_size = 5;
};

// A file of these counts in which what follows each count matches it, so that a count is
// judged on its own; cut to `keep` bytes when keep is not 0. In the default counts the
// sequence record ends at 54, collection_count at 58, and the collection's bounds start at
// 90.
std::vector<uint8_t> counts_file(const Counts& n, size_t keep = 0) {
  Bytes b;
  b.header(n.sequence_count);
  for (int32_t s = 0; s < n.sequence_count; ++s) b.sequence(n.sequence_frames, n.sequence_name);
  b.i32(n.collection_count);
  // Beyond the tables nothing after the counts matters: the reader stops at them.
  const int64_t product = int64_t{n.frames} * n.directions;
  const size_t images =
      n.frames > 0 && n.directions > 0 && product <= 4000 ? static_cast<size_t>(product) : 0;
  for (int32_t c = 0; c < n.collection_count; ++c) {
    b.collection(n.frames, n.directions, images, n.collection_name);
  }
  // A data size too large to write ends the file after its field.
  const int32_t written = n.data_size <= (1 << 20) ? n.data_size : 0;
  for (int32_t c = 0; c < n.collection_count; ++c) {
    b.image_block(n.palette_entries);
    for (size_t k = 0; k < images; ++k) b.image_entry(2, 2, n.data_size, written);
  }
  std::vector<uint8_t> bytes = b.bytes();
  if (keep > 0) bytes.resize(keep);
  return bytes;
}

// A file of one collection, its header present with the first `bounds` bounds.
Bytes one_collection(int32_t frames, int32_t directions, size_t bounds) {
  Bytes b;
  b.header(0).i32(1).collection(frames, directions, bounds);
  return b;
}

struct RefusedFile {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string error;
};

void PrintTo(const RefusedFile& file, std::ostream* out) {
  *out << file.name << ", " << file.bytes.size() << " bytes";
}

std::vector<RefusedFile> refused_files() {
  const std::string damaged = "Damaged sprite file: ";
  const std::string short_read = "Read beyond end of file";
  Bytes megabytes = one_collection(1, 64, 64);
  megabytes.image_block(0).image(1 << 20).zeros((1 << 20) + 3);
  for (int k = 1; k < 64; ++k) megabytes.image(1 << 20);
  return {
      // Each count one beyond its table, or below 0.
      {"sequence_count", counts_file({.sequence_count = 51}),
       damaged + "there are 51 sequences, at most 50"},
      {"collection_count", counts_file({.collection_count = 51}),
       damaged + "there are 51 collections, at most 50"},
      {"sequence_frames", counts_file({.sequence_frames = 101}),
       damaged + "sequence 0 has 101 frames, at most 100"},
      {"sequence_frames_negative", counts_file({.sequence_frames = -1}),
       damaged + "sequence 0 has -1 frames, at least 0"},
      {"sequence_name", counts_file({.sequence_name = 41}),
       damaged + "sequence 0 has a name of 41 characters, at most 40"},
      {"sequence_name_negative", counts_file({.sequence_name = -1}),
       damaged + "sequence 0 has a name of -1 characters, at least 0"},
      {"collection_name", counts_file({.collection_name = 44}),
       damaged + "collection 0 has a name of 44 characters, at most 43"},
      {"collection_name_negative", counts_file({.collection_name = -1}),
       damaged + "collection 0 has a name of -1 characters, at least 0"},
      {"collection_frames_negative", counts_file({.frames = -1}),
       damaged + "collection 0 has -1 frames, at least 0"},
      {"directions_negative", counts_file({.frames = 0, .directions = -1}),
       damaged + "collection 0 has -1 directions, at least 0"},
      {"images", counts_file({.frames = 1, .directions = 3841}),
       damaged + "collection 0 has 1 frames x 3841 directions = 3841 images, at most 3840"},
      {"palette_entries", counts_file({.palette_entries = 257}),
       damaged + "collection 0 palette 0 has 257 entries, at most 256"},
      {"palette_entries_negative", counts_file({.palette_entries = -1}),
       damaged + "collection 0 palette 0 has -1 entries, at least 0"},
      {"data_size_negative", counts_file({.data_size = -1}),
       damaged + "collection 0 image 0 has -1 bytes of data, at least 0"},

      // The largest counts of all, beyond every table.
      {"sequences_2_to_the_31_less_1", Bytes().header(INT32_MAX).zeros(100).bytes(),
       damaged + "there are 2147483647 sequences, at most 50"},
      {"collections_2_to_the_31_less_1", Bytes().header(0).i32(INT32_MAX).zeros(100).bytes(),
       damaged + "there are 2147483647 collections, at most 50"},
      {"sequence_frames_2_to_the_31_less_1", Bytes().header(1).i32(INT32_MAX).zeros(100).bytes(),
       damaged + "sequence 0 has 2147483647 frames, at most 100"},
      {"images_near_2_to_the_62", one_collection(INT32_MAX, INT32_MAX, 0).zeros(100).bytes(),
       damaged + "collection 0 has 2147483647 frames x 2147483647 directions = " +
           "4611686014132420609 images, at most 3840"},
      {"palette_entries_2_to_the_31_less_1",
       one_collection(1, 1, 1).block_lead().i32(INT32_MAX).zeros(100).bytes(),
       damaged + "collection 0 palette 0 has 2147483647 entries, at most 256"},
      {"image_data_of_minus_2_to_the_31",
       one_collection(1, 1, 1).image_block(0).image(INT32_MIN).zeros(100).bytes(),
       damaged + "collection 0 image 0 has -2147483648 bytes of data, at least 0"},

      // Frames times directions is taken in full: a product that wraps to a small or negative
      // number in 32 bits is refused like any product beyond 3840.
      {"images_wrapping_32_bits", counts_file({.frames = 65536, .directions = 65536}),
       damaged + "collection 0 has 65536 frames x 65536 directions = 4294967296 images, " +
           "at most 3840"},
      {"images_wrapping_to_minus_2", one_collection(INT32_MAX, 2, 0).image_block(0).bytes(),
       damaged + "collection 0 has 2147483647 frames x 2 directions = 4294967294 images, " +
           "at most 3840"},
      {"images_wrapping_to_minus_1", one_collection(65537, 65535, 0).image_block(0).bytes(),
       damaged + "collection 0 has 65537 frames x 65535 directions = 4294967295 images, " +
           "at most 3840"},
      {"images_wrapping_to_2", one_collection(3, 1431655766, 0).image_block(0).bytes(),
       damaged + "collection 0 has 3 frames x 1431655766 directions = 4294967298 images, " +
           "at most 3840"},

      // Counts within the tables that ask for more bytes than the file has.
      {"huge_image", counts_file({.data_size = INT32_MAX}), short_read},
      {"many_images", counts_file({.frames = 3840, .directions = 1}, 90 + 3840 * 16 + 4128 + 1000),
       short_read},
      {"many_bounds", counts_file({.frames = 3840, .directions = 1}, 90 + 100), short_read},
      {"many_sequences", counts_file({.sequence_count = 50}, 40), short_read},
      {"many_collections", counts_file({.collection_count = 50}, 70), short_read},
      {"image_data_of_2_to_the_31_less_1",
       one_collection(1, 1, 1).image_block(0).image(INT32_MAX).zeros(100).bytes(), short_read},
      {"image_data_just_below_2_to_the_31",
       one_collection(1, 1, 1).image_block(0).image(INT32_MAX - 15).zeros(100).bytes(), short_read},
      {"every_image_claims_a_megabyte", megabytes.bytes(), short_read},
      {"3840_images_with_one_entry",
       one_collection(3840, 1, 3840).image_block(0).image(0).zeros(3).bytes(), short_read},
      {"3840_bounds_with_ten_present", one_collection(480, 8, 10).bytes(), short_read},
      {"50_collections_in_a_few_bytes", Bytes().header(0).i32(50).collection(3840, 1, 1).bytes(),
       short_read},
      {"50_sequences_in_a_few_bytes", Bytes().header(50).i32(100).zeros(10).bytes(), short_read},
      {"full_palettes_with_four_entries",
       one_collection(1, 1, 1).block_lead().i32(256).zeros(16).bytes(), short_read},
  };
}

// The text of the error that action raises, and whether it came as a damaged file.
template <typename Action>
std::pair<std::string, bool> failure_of(Action&& action) {
  try {
    action();
  } catch (const DamagedFile& e) {
    return {e.what(), true};
  } catch (const Error& e) {
    return {e.what(), false};
  }
  return {"", false};
}

class RefusedFiles : public ::testing::TestWithParam<RefusedFile> {};

// The reader may hold the file's bytes twice (read, then moved into the images) and a small
// fixed amount besides, and asks for no block much larger than the file: never what the
// counts claim. Checking the file fails the same way.
TEST_P(RefusedFiles, FailWithinTheirOwnSizeAndChangeNothing) {
  const RefusedFile& file = GetParam();
  const bool damaged = file.error.starts_with("Damaged sprite file: ");
  auto ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "before", 1);
  ws->images_loaded = true;

  testing::watch_allocations();
  const auto read = failure_of([&] { read_sprite_bytes(file.bytes, *ws); });
  const testing::AllocationReport report = testing::stop_watching_allocations();
  EXPECT_EQ(read, std::pair(file.error, damaged));
  EXPECT_LE(report.peak, 2 * file.bytes.size() + (size_t{1} << 20))
      << file.bytes.size() << " bytes in the file";
  EXPECT_LE(report.largest, std::max<size_t>(file.bytes.size(), 64 << 10));

  EXPECT_EQ(ws->sprite.sequence_count, 1);
  EXPECT_EQ(ws->sprite.sequences[0].name_text(), "before");
  EXPECT_EQ(ws->sprite.collection_count, 0);
  EXPECT_EQ(ws->sprite.depth, 0);
  EXPECT_TRUE(ws->images_loaded);

  testing::TempDir dir;
  const std::string path = dir.path("refused.spr");
  testing::write_bytes(path, file.bytes);
  EXPECT_EQ(failure_of([&] { check_sprite(path); }), std::pair(file.error, damaged));
  // The reads of the one-image commands and of thumbnails, which keep some images' runs and
  // pass over the others, refuse it the same way, within the same memory.
  testing::watch_allocations();
  EXPECT_EQ(failure_of([&] { read_sprite_image(path, *ws, 0, 0, 0); }),
            std::pair(file.error, damaged));
  EXPECT_EQ(failure_of([&] { read_sprite_first_images(path, *ws); }),
            std::pair(file.error, damaged));
  const testing::AllocationReport partial = testing::stop_watching_allocations();
  EXPECT_LE(partial.peak, 2 * file.bytes.size() + (size_t{1} << 20));
  EXPECT_EQ(ws->sprite.sequences[0].name_text(), "before");
}

INSTANTIATE_TEST_SUITE_P(Claims, RefusedFiles, ::testing::ValuesIn(refused_files()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LimitsAtTheirEdge, CountsAtTheLimitAreRead) {
  auto ws = testing::make_workspace();
  EXPECT_EQ(read_sprite_bytes(counts_file({.sequence_count = 50,
                                           .sequence_frames = 100,
                                           .sequence_name = 40,
                                           .collection_name = 43,
                                           .frames = 1920,
                                           .directions = 2,
                                           .data_size = 0}),
                              *ws),
            ReadMessage::none);
  EXPECT_EQ(ws->sprite.sequences[49].frame_count, 100);
  EXPECT_EQ(ws->sprite.collections[0].name_length, 43);
  EXPECT_EQ(ws->sprite.collections[0].images[3839].width, 2);
}

// A product of 0 images reads nothing whatever the other count.
TEST(LimitsAtTheirEdge, NoFramesOrNoDirectionsReadNoImages) {
  for (const auto& counts : {std::pair{0, INT32_MAX}, std::pair{INT32_MAX, 0}}) {
    const Bytes file = one_collection(counts.first, counts.second, 0).image_block(0);
    auto ws = testing::make_workspace();
    EXPECT_EQ(testing::error_of([&] { read_sprite_bytes(file.bytes(), *ws); }), "")
        << counts.first << " x " << counts.second;
  }
}

}  // namespace
}  // namespace fenwo::document
