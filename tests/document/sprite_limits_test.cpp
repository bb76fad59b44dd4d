// The reader refuses counts beyond the document's tables, naming the field, its value and
// the limit, and refuses counts that ask for more bytes than the file has left before it
// allocates anything of that size.

#include <gtest/gtest.h>

#include <string>

#include "allocation_hook.h"
#include "document/errors.h"
#include "document/sprite_io.h"
#include "support/spr_bytes.h"
#include "support/sprite_builder.h"

namespace fenwo::document {
namespace {

using testing::FileShape;

struct LimitCase {
  const char* name;
  FileShape shape;
  const char* error;  // after "Damaged sprite file: "
};

FileShape with(void (*change)(FileShape&)) {
  FileShape s;
  change(s);
  return s;
}

class Limits : public ::testing::TestWithParam<LimitCase> {
 protected:
  testing::TempDir dir;
};

TEST_P(Limits, CountBeyondItsTableIsRefusedAndChangesNothing) {
  const LimitCase& c = GetParam();
  const std::string path = dir.path("limit.spr");
  testing::write_bytes(path, testing::shaped_file(c.shape));

  auto ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "before", 1);
  ws->images_loaded = true;
  try {
    read_sprite(path, *ws);
    FAIL() << "no error";
  } catch (const DamagedFile& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Damaged sprite file: ") + c.error);
  }
  try {
    check_sprite(path);
    ADD_FAILURE() << "no error from checking";
  } catch (const DamagedFile& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Damaged sprite file: ") + c.error);
  }
  EXPECT_EQ(ws->sprite.sequence_count, 1);
  EXPECT_EQ(ws->sprite.sequences[0].name_text(), "before");
  EXPECT_EQ(ws->sprite.collection_count, 0);
  EXPECT_EQ(ws->sprite.depth, 0);
  EXPECT_TRUE(ws->images_loaded);
}

TEST(LimitsAtTheirEdge, CountsAtTheLimitAreRead) {
  testing::TempDir dir;
  FileShape at_limit;
  at_limit.sequence_count = 50;
  at_limit.sequence_frames = 100;
  at_limit.sequence_name = 40;
  at_limit.collection_name = 43;
  at_limit.frames = 1920;
  at_limit.directions = 2;
  at_limit.data_size = 0;
  testing::write_bytes(dir.path("edge.spr"), testing::shaped_file(at_limit));
  auto ws = testing::make_workspace();
  EXPECT_EQ(read_sprite(dir.path("edge.spr"), *ws), ReadMessage::none);
  EXPECT_EQ(ws->sprite.sequences[49].frame_count, 100);
  EXPECT_EQ(ws->sprite.collections[0].name_length, 43);
  EXPECT_EQ(ws->sprite.collections[0].images[3839].width, 2);
}

INSTANTIATE_TEST_SUITE_P(
    BrokenByOne, Limits,
    ::testing::Values(
        LimitCase{"sequence_count", with([](FileShape& s) { s.sequence_count = 51; }),
                  "there are 51 sequences, at most 50"},
        LimitCase{"collection_count", with([](FileShape& s) { s.collection_count = 51; }),
                  "there are 51 collections, at most 50"},
        LimitCase{"sequence_frames", with([](FileShape& s) { s.sequence_frames = 101; }),
                  "sequence 0 has 101 frames, at most 100"},
        LimitCase{"sequence_frames_negative", with([](FileShape& s) { s.sequence_frames = -1; }),
                  "sequence 0 has -1 frames, at least 0"},
        LimitCase{"sequence_name", with([](FileShape& s) { s.sequence_name = 41; }),
                  "sequence 0 has a name of 41 characters, at most 40"},
        LimitCase{"sequence_name_negative", with([](FileShape& s) { s.sequence_name = -1; }),
                  "sequence 0 has a name of -1 characters, at least 0"},
        LimitCase{"collection_name", with([](FileShape& s) { s.collection_name = 44; }),
                  "collection 0 has a name of 44 characters, at most 43"},
        LimitCase{"collection_name_negative", with([](FileShape& s) { s.collection_name = -1; }),
                  "collection 0 has a name of -1 characters, at least 0"},
        LimitCase{"collection_frames_negative", with([](FileShape& s) { s.frames = -1; }),
                  "collection 0 has -1 frames, at least 0"},
        LimitCase{"directions_negative", with([](FileShape& s) {
                    s.frames = 0;
                    s.directions = -1;
                  }),
                  "collection 0 has -1 directions, at least 0"},
        LimitCase{"images", with([](FileShape& s) {
                    s.frames = 1;
                    s.directions = 3841;
                  }),
                  "collection 0 has 1 frames x 3841 directions = 3841 images, at most 3840"},
        LimitCase{"images_wrapping_32_bits", with([](FileShape& s) {
                    s.frames = 65536;
                    s.directions = 65536;
                  }),
                  "collection 0 has 65536 frames x 65536 directions = 4294967296 images, "
                  "at most 3840"},
        LimitCase{"palette_entries", with([](FileShape& s) { s.palette_entries = 257; }),
                  "collection 0 palette 0 has 257 entries, at most 256"},
        LimitCase{"palette_entries_negative", with([](FileShape& s) { s.palette_entries = -1; }),
                  "collection 0 palette 0 has -1 entries, at least 0"},
        LimitCase{"data_size_negative", with([](FileShape& s) { s.data_size = -1; }),
                  "collection 0 image 0 has -1 bytes of data, at least 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts within the tables whose bytes are not in the file: the read fails as a short read,
// and nothing much larger than the file is ever allocated.
struct HostileCase {
  const char* name;
  FileShape shape;
  size_t keep;  // the file is cut to this many bytes; 0 keeps it whole
};

class HostileCounts : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCounts, FailAsShortReadWithoutLargeAllocations) {
  testing::TempDir dir;
  auto bytes = testing::shaped_file(GetParam().shape);
  if (GetParam().keep > 0) bytes.resize(GetParam().keep);
  testing::write_bytes(dir.path("h.spr"), bytes);
  auto ws = testing::make_workspace();

  testing::watch_allocations();
  std::string error;
  try {
    read_sprite(dir.path("h.spr"), *ws);
  } catch (const Error& e) {
    error = e.what();
  }
  const size_t largest = testing::stop_watching_allocations().largest;
  EXPECT_EQ(error, "Read beyond end of file");
  EXPECT_LE(largest, std::max<size_t>(bytes.size(), 64 << 10));
}

// In the default shape the sequence record ends at 54, collection_count at 58, and the
// collection's bounds start at 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCounts,
    ::testing::Values(
        HostileCase{"huge_image", with([](FileShape& s) { s.data_size = INT32_MAX; }), 0},
        HostileCase{"many_images", with([](FileShape& s) {
                      s.frames = 3840;
                      s.directions = 1;
                    }),
                    90 + 3840 * 16 + 4128 + 1000},
        HostileCase{"many_bounds", with([](FileShape& s) {
                      s.frames = 3840;
                      s.directions = 1;
                    }),
                    90 + 100},
        HostileCase{"many_sequences", with([](FileShape& s) { s.sequence_count = 50; }), 40},
        HostileCase{"many_collections", with([](FileShape& s) { s.collection_count = 50; }), 70}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fenwo::document
