// One session of editing on the real widgets: sequences and frames, an image halved, another
// imported by name and exported, the sprite saved and opened again.

#include <QPushButton>

#include "document/sprite.h"
#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

using qt_testing::answer_file_dialog;

// Each step relies on the selection and document left by the one before, so steps can't be
// reordered freely. Sizes and pixels noted along the way are compared again after the reload.
TEST_F(WindowTest, EditsMadeInTheWindowSurviveSavingAndOpeningAgain) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);

  // A new sequence, renamed, pointed at "horse", with two frames, the second one edited.
  click(controls::add_sequence_button);
  // Fatal on mismatch, because the steps below select and index row 2, which exists only if the
  // new sequence was appended.
  ASSERT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{"walk / 0", "run / 1", "<new_sequence> / 0"}));
  click_row(controls::sequence_list, 2);
  EXPECT_EQ(line(controls::sequence_name_field)->text(), "<new_sequence>");
  retype(controls::sequence_name_field, "ogre");
  retype(controls::sequence_collection_field, "1");
  EXPECT_EQ(rows(controls::sequence_list)[2], "ogre / 1");
  EXPECT_EQ(list_box(controls::collection_list)->selected(), 1);  // the sequence's collection
  click(controls::add_frame_button);
  click(controls::add_frame_button);
  ASSERT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / 0", "0 / 0"}));
  click_row(controls::sequence_frame_list, 1);
  retype(controls::frame_image_field, "1");
  retype(controls::frame_step_field, "250");
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / 0", "1 / 250"}));
  // The edits rewrite the row's text, and the selection has to stay on it through that.
  EXPECT_EQ(list_box(controls::sequence_frame_list)->selected(), 1);

  // Image 6 of "knight" (frame 1, direction 2) halved.
  click_row(controls::collection_list, 0);
  // Images are numbered frame by frame with four directions each, so frame 1, direction 2 is 1 * 4
  // + 2 = 6, and direction 3 below is image 7.
  click_row(controls::collection_frame_list, 1);
  click_row(controls::direction_list, 2);
  const document::TImageCollection& knight = workspace_->sprite.collections[0];
  // Worked out before Ctrl+H, since knight refers to the live document and its sizes change with
  // the key. Halving rounds up: a width of 5 gives 3, and 1 stays 1.
  const int halved_width = (knight.images[6].width + 1) / 2;
  const int halved_height = (knight.images[6].height + 1) / 2;
  press_ctrl(Qt::Key_H);
  EXPECT_EQ(status(), "Image size halved");
  EXPECT_EQ(line(controls::image_width_field)->text(), QString::number(halved_width));
  EXPECT_EQ(line(controls::image_height_field)->text(), QString::number(halved_height));

  // Image 7 imported by name, with its palette, then exported.
  std::vector<uint8_t> pixels;
  // Two bytes for each of the 4 x 3 pixels, 24 in all; the first runs from 1 to 78, so it never
  // wraps.
  for (int i = 0; i < 12; ++i) {
    pixels.push_back(static_cast<uint8_t>(i * 7 + 1));
    pixels.push_back(i % 2 == 0 ? 255 : 128);
  }
  testing::write_bytes(dir_.path("shield_4x3.raw"), pixels);
  std::vector<uint8_t> palette(768);
  // Bytes fall from 255 to 0 and start over every 256, so the first colour is 255, 254, 253 and
  // the last, from bytes 765 to 767, is 2, 1, 0.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i % 256);
  testing::write_bytes(dir_.path("shield.act"), palette);
  click_row(controls::direction_list, 3);
  // The answer is set up before the key, which opens the dialog. Only the .raw path is given; the
  // palette beside it is found by the name without its size.
  auto seen = answer_file_dialog(dir_.path("shield_4x3.raw"));
  press_ctrl(Qt::Key_N);
  EXPECT_TRUE(seen->opened);
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(line(controls::image_width_field)->text(), "4");
  EXPECT_EQ(line(controls::image_height_field)->text(), "3");
  expect_preview_shows_its_surface();
  EXPECT_EQ(kit_.widget(controls::preview_image)->size(), QSize(4, 3));

  // A bare name: the export adds the extension, hence out.raw below.
  seen = answer_file_dialog(dir_.path("out"));
  press_ctrl(Qt::Key_E);
  EXPECT_EQ(seen->name, controls::raw_image_save_dialog);
  EXPECT_EQ(status(), "Image exported");
  EXPECT_EQ(testing::read_bytes(dir_.path("out.raw")), pixels);

  press_ctrl(Qt::Key_S);
  EXPECT_EQ(status(), "Sprite saved");

  // Everything is back after opening the file again, in the window and in the document.
  open(path);
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{"walk / 0", "run / 1", "ogre / 1"}));
  click_row(controls::sequence_list, 2);
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / 0", "1 / 250"}));
  // Looked up again, as the knight reference was bound before the reload and may not outlive it.
  const document::TSprite& sprite = workspace_->sprite;
  EXPECT_EQ(sprite.sequences[2].name_length, 4);
  EXPECT_EQ(sprite.sequences[2].collection_index, 1);
  EXPECT_EQ(sprite.collections[0].images[6].width, halved_width);
  EXPECT_EQ(sprite.collections[0].images[6].height, halved_height);
  EXPECT_EQ(sprite.collections[0].images[7].width, 4);
  EXPECT_EQ(sprite.collections[0].images[7].height, 3);
  // The first byte of each palette triple ends up in the highest of the three colour bytes.
  EXPECT_EQ(sprite.collections[0].palettes[0][0], 0xfffefdu);
  EXPECT_EQ(sprite.collections[0].palettes[0][255], (0x02u << 16) | (0x01u << 8) | 0x00u);

  click_row(controls::collection_list, 0);
  click_row(controls::collection_frame_list, 1);
  click_row(controls::direction_list, 3);
  // Exporting once more compares the reloaded pixels byte for byte, where the checks above cover
  // only sizes and colours.
  seen = answer_file_dialog(dir_.path("again.raw"));
  press_ctrl(Qt::Key_E);
  EXPECT_EQ(testing::read_bytes(dir_.path("again.raw")), pixels);
  expect_preview_shows_its_surface();
}

}  // namespace
}  // namespace fenwo::ui::qt
