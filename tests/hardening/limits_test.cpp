// The largest documents: a sprite at every capacity at once opens, shows, saves and reopens
// to the same bytes, and the window lists a collection of no frames whatever its directions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "support/spr_bytes.h"
#include "support/sprite_builder.h"

#ifdef FENWO_HAVE_UI
#include "support/memory_toolkit.h"
#include "ui/control_names.h"
#include "ui/form.h"

namespace controls = fenwo::ui::controls;
#endif

namespace fenwo {
namespace {

using document::Workspace;
using SprBytes = testing::Bytes;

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

  kit.dialog(controls::sprite_open_dialog).answer(dir.path("full.spr"));
  ASSERT_TRUE(kit.item(controls::open_item).click());
  EXPECT_EQ(kit.status().text(), "Sprite loaded");
  EXPECT_EQ(kit.list(controls::sequence_list).count(), document::max_sequences);
  EXPECT_EQ(kit.list(controls::collection_list).count(), document::max_collections);
  kit.list(controls::sequence_list).user_select(document::max_sequences - 1);
  EXPECT_EQ(kit.list(controls::sequence_frame_list).count(), document::max_sequence_frames);
  kit.list(controls::collection_list).user_select(0);
  ASSERT_EQ(kit.list(controls::collection_frame_list).count(), 480);
  kit.list(controls::collection_frame_list).user_select(479);
  ASSERT_EQ(kit.list(controls::direction_list).count(), 8);
  kit.list(controls::direction_list).user_select(7);
  EXPECT_EQ(kit.field(controls::image_width_field).text(),
            std::to_string(ws->sprite.collections[0].images[3839].width));
  EXPECT_NE(kit.preview().drawn(), nullptr);

  kit.dialog(controls::sprite_save_dialog).answer(dir.path("saved.spr"));
  ASSERT_TRUE(kit.item(controls::save_as_item).click());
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
  kit.dialog(controls::sprite_open_dialog).answer(dir.path("wide.spr"));
  ASSERT_TRUE(kit.item(controls::open_item).click());
  EXPECT_EQ(kit.status().text(), "Sprite loaded");
  kit.list(controls::collection_list).user_select(0);
  EXPECT_EQ(kit.list(controls::collection_frame_list).count(), 0);
  EXPECT_EQ(kit.list(controls::direction_list).count(), 0);
  EXPECT_TRUE(kit.errors().shown().empty());
}
#endif

}  // namespace
}  // namespace fenwo
