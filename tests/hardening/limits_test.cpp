// The largest documents and the most demanding files. A file that claims more than it holds
// fails at once with the memory it needs staying near its own size; frame and direction
// counts whose product leaves 32 bits are refused; a sprite at every capacity at once opens,
// shows, saves and reopens to the same bytes.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/errors.h"
#include "document/sprite_io.h"
#include "peak_memory.h"
#include "support/spr_bytes.h"
#include "support/sprite_builder.h"

#ifdef FENWO_HAVE_UI
#include "support/memory_toolkit.h"
#include "ui/form.h"
#endif

namespace fenwo {
namespace {

using document::Workspace;
using SprBytes = testing::Bytes;
using Bytes = std::vector<uint8_t>;

std::string open_error(const std::string& path, Workspace& ws) {
  try {
    document::read_sprite(path, ws);
  } catch (const document::Error& e) {
    return e.what();
  }
  return "";
}

// A file of one collection, its header present with the first `bounds` bounds.
SprBytes one_collection(int32_t frames, int32_t directions, size_t bounds) {
  SprBytes b;
  b.header(0).i32(1).collection(frames, directions, bounds);
  return b;
}

struct HostileFile {
  const char* name;
  Bytes bytes;
  std::string error;
};

std::vector<HostileFile> hostile_files() {
  const std::string short_read = "Read beyond end of file";
  const std::string damaged = "Damaged sprite file: ";
  SprBytes megabytes = one_collection(1, 64, 64);
  megabytes.image_block(0).image(1 << 20).zeros((1 << 20) + 3);
  for (int k = 1; k < 64; ++k) megabytes.image(1 << 20);
  return {
      // Counts within the tables that ask for more bytes than the file has.
      {"image_data_of_2_to_the_31_less_1",
       one_collection(1, 1, 1).image_block(0).image(INT32_MAX).zeros(100).bytes(), short_read},
      {"image_data_just_below_2_to_the_31",
       one_collection(1, 1, 1).image_block(0).image(INT32_MAX - 15).zeros(100).bytes(), short_read},
      {"every_image_claims_a_megabyte", megabytes.bytes(), short_read},
      {"3840_images_with_one_entry",
       one_collection(3840, 1, 3840).image_block(0).image(0).zeros(3).bytes(), short_read},
      {"3840_bounds_with_ten_present", one_collection(480, 8, 10).bytes(), short_read},
      {"50_collections_in_a_few_bytes", SprBytes().header(0).i32(50).collection(3840, 1, 1).bytes(),
       short_read},
      {"50_sequences_in_a_few_bytes", SprBytes().header(50).i32(100).zeros(10).bytes(), short_read},
      {"full_palettes_with_four_entries",
       one_collection(1, 1, 1).block_lead().i32(256).zeros(16).bytes(), short_read},
      // The largest counts of all, beyond every table.
      {"sequences_2_to_the_31_less_1", SprBytes().header(INT32_MAX).zeros(100).bytes(),
       damaged + "there are 2147483647 sequences, at most 50"},
      {"collections_2_to_the_31_less_1", SprBytes().header(0).i32(INT32_MAX).zeros(100).bytes(),
       damaged + "there are 2147483647 collections, at most 50"},
      {"sequence_frames_2_to_the_31_less_1", SprBytes().header(1).i32(INT32_MAX).zeros(100).bytes(),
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
  };
}

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

// The reader may hold the file's bytes twice (read, then moved into the images) and a small
// fixed amount besides; never what the counts claim, whether they fit the tables and ask for
// more bytes than the file has, or are beyond every table.
TEST_P(HostileFiles, FailWithinTheirOwnSize) {
  testing::TempDir dir;
  const Bytes& bytes = GetParam().bytes;
  testing::write_bytes(dir.path("hostile.spr"), bytes);
  auto ws = testing::make_workspace();

  testing::start_counting_memory();
  const std::string error = open_error(dir.path("hostile.spr"), *ws);
  const size_t peak = testing::stop_counting_memory();
  EXPECT_EQ(error, GetParam().error);
  EXPECT_LE(peak, 2 * bytes.size() + (size_t{1} << 20)) << bytes.size() << " bytes in the file";
  EXPECT_EQ(ws->sprite.collection_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Claims, HostileFiles, ::testing::ValuesIn(hostile_files()),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames times directions is taken in full: a product that wraps to a small or negative
// number in 32 bits is refused like any product beyond 3840, and a product of 0 reads nothing
// whatever the other count.
TEST(ImageProducts, AreTakenWithoutOverflow) {
  struct Case {
    int32_t frames;
    int32_t directions;
    const char* error;
  };
  const Case cases[] = {
      {0, INT32_MAX, ""},
      {INT32_MAX, 0, ""},
      {INT32_MAX, 2,
       "Damaged sprite file: collection 0 has 2147483647 frames x 2 directions = 4294967294 "
       "images, at most 3840"},
      {65537, 65535,
       "Damaged sprite file: collection 0 has 65537 frames x 65535 directions = 4294967295 "
       "images, at most 3840"},
      {3, 1431655766,
       "Damaged sprite file: collection 0 has 3 frames x 1431655766 directions = 4294967298 "
       "images, at most 3840"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    testing::write_bytes(
        dir.path("p.spr"),
        SprBytes().header(0).i32(1).collection(c.frames, c.directions, 0).image_block(0).bytes());
    auto ws = testing::make_workspace();
    EXPECT_EQ(open_error(dir.path("p.spr"), *ws), c.error) << c.frames << " x " << c.directions;
  }
}

// Every table full at once: 50 sequences of 100 frames with names of 40 bytes, 50 collections
// with names of 43 bytes, the first of them with 3840 images.
std::unique_ptr<Workspace> full_sprite() {
  auto ws = testing::make_workspace();
  auto& sprite = ws->sprite;
  std::vector<std::pair<int16_t, int32_t>> frames;
  for (int f = 0; f < document::max_sequence_frames; ++f) frames.emplace_back(f % 480, 10 + f);
  for (int s = 0; s < document::max_sequences; ++s) {
    std::string name = "sequence \xe9 " + std::to_string(s);
    name.resize(document::max_sequence_name, '.');
    testing::add_sequence(sprite, name, static_cast<uint16_t>(s), frames);
  }
  for (int c = 0; c < document::max_collections; ++c) {
    std::string name = "collection \xe9 " + std::to_string(c);
    name.resize(document::max_collection_name, '-');
    if (c == 0) {
      testing::add_collection(sprite, name, 480, 8);
    } else {
      testing::add_collection(sprite, name, 1 + c % 3, 1 + c % 4);
    }
  }
  sprite.depth = 200;
  sprite.center_x = -100000;
  sprite.material = 65535;
  return ws;
}

TEST(FullSprite, OpensSavesAndReopensToTheSameBytes) {
  testing::TempDir first;
  testing::TempDir second;
  auto source = full_sprite();
  testing::save(source->sprite, first.path("full.spr"));

  auto ws = testing::make_workspace();
  ws->current_file = first.path("full.spr");
  ASSERT_EQ(document::read_sprite(ws->current_file, *ws), document::ReadMessage::none);
  EXPECT_TRUE(ws->images_loaded);
  document::write_sprite(second.path("full.spr"), ws->sprite, document::header_texts(ws->sprite));
  EXPECT_EQ(testing::read_bytes(second.path("full.spr")),
            testing::read_bytes(first.path("full.spr")));

  auto again = testing::make_workspace();
  again->current_file = second.path("full.spr");
  ASSERT_EQ(document::read_sprite(again->current_file, *again), document::ReadMessage::none);
  EXPECT_EQ(testing::compare_documents(ws->sprite, again->sprite), "");
}

#ifdef FENWO_HAVE_UI
// The window over the same document: open through the menu, every list filled to its
// capacity, the last image of the largest collection shown, and saved through the menu.
TEST(FullSprite, TheWindowShowsItAllAndSavesTheSameBytes) {
  testing::TempDir dir;
  testing::save(full_sprite()->sprite, dir.path("full.spr"));
  auto ws = testing::make_workspace();
  ui::MemoryToolkit kit;
  ui::TForm1 form(kit, *ws);

  kit.dialog("OpenDialog1").answer(dir.path("full.spr"));
  ASSERT_TRUE(kit.item("Open1").click());
  EXPECT_EQ(kit.status().text(), "Sprite loaded");
  EXPECT_EQ(kit.list("ListBox1").count(), document::max_sequences);
  EXPECT_EQ(kit.list("ListBox3").count(), document::max_collections);
  kit.list("ListBox1").user_select(document::max_sequences - 1);
  EXPECT_EQ(kit.list("ListBox2").count(), document::max_sequence_frames);
  kit.list("ListBox3").user_select(0);
  ASSERT_EQ(kit.list("ListBox4").count(), 480);
  kit.list("ListBox4").user_select(479);
  ASSERT_EQ(kit.list("ListBox5").count(), 8);
  kit.list("ListBox5").user_select(7);
  EXPECT_EQ(kit.field("Edit20").text(),
            std::to_string(ws->sprite.collections[0].images[3839].width));
  EXPECT_NE(kit.preview().drawn(), nullptr);

  kit.dialog("SaveDialog1").answer(dir.path("saved.spr"));
  ASSERT_TRUE(kit.item("Save1").click());
  EXPECT_EQ(kit.status().text(), "Sprite saved");
  EXPECT_EQ(testing::read_bytes(dir.path("saved.spr")), testing::read_bytes(dir.path("full.spr")));
  EXPECT_TRUE(kit.errors().shown().empty());
}

// A collection of no frames may claim any number of directions: the window lists what
// there is and nothing more.
TEST(ImageProducts, TheWindowShowsNoFramesOfTwoBillionDirections) {
  testing::TempDir dir;
  testing::write_bytes(
      dir.path("wide.spr"),
      SprBytes().header(0).i32(1).collection(0, INT32_MAX, 0).image_block(0).bytes());
  auto ws = testing::make_workspace();
  ui::MemoryToolkit kit;
  ui::TForm1 form(kit, *ws);
  kit.dialog("OpenDialog1").answer(dir.path("wide.spr"));
  ASSERT_TRUE(kit.item("Open1").click());
  EXPECT_EQ(kit.status().text(), "Sprite loaded");
  kit.list("ListBox3").user_select(0);
  EXPECT_EQ(kit.list("ListBox4").count(), 0);
  EXPECT_EQ(kit.list("ListBox5").count(), 0);
  EXPECT_TRUE(kit.errors().shown().empty());
}
#endif

}  // namespace
}  // namespace fenwo
