// Editing sequences, their frames and the selected image's geometry from the window.

#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

// The tests fill the sprite directly and then call show(), which brings the window's lists and
// fields in line with it. After that they work through the controls and check both the sprite and
// what the window displays.
class EditingTest : public WindowTest {};

TEST_F(EditingTest, AddAtStartUpGivesAnEmptyNewSequence) {
  click(controls::add_sequence_button);
  // A row is the sequence's name and its collection index; the name "<new_sequence>" is 14
  // characters long.
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"<new_sequence> / 0"}));
  EXPECT_EQ(sprite.sequences[0].name_length, 14);
  EXPECT_EQ(sprite.sequences[0].frame_count, 0);
  EXPECT_EQ(status(), "");
}

TEST_F(EditingTest, SequenceTableHoldsFifty) {
  // One short of full, so the first click takes the last free slot and the second has to be
  // refused with the count unchanged.
  for (int i = 0; i < 49; ++i) add_sequence(sprite, "s", 0);
  show();
  click(controls::add_sequence_button);
  EXPECT_EQ(sprite.sequence_count, 50);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(selected(controls::sequence_list),
            0);  // the selection does not follow the new sequence
  click(controls::add_sequence_button);
  EXPECT_EQ(sprite.sequence_count, 50);
  EXPECT_EQ(status(), "Sequence table to small. Upgrade or contact the author");
}

TEST_F(EditingTest, FrameTableHoldsAHundred) {
  // With 99 frames in use, index 99 is the last slot. It is filled with 8 and 9 behind the count,
  // so that the zeros expected later can only come from the add itself.
  add_sequence(sprite, "s", 0, std::vector<std::pair<int16_t, int32_t>>(99, {5, 6}));
  sprite.sequences[0].frame_image[99] = 8;
  sprite.sequences[0].frame_step[99] = 9;
  show();
  click(controls::add_frame_button);
  ASSERT_EQ(sprite.sequences[0].frame_count, 100);
  EXPECT_EQ(sprite.sequences[0].frame_image[99], 0);
  EXPECT_EQ(sprite.sequences[0].frame_step[99], 0);
  EXPECT_EQ(list(controls::sequence_frame_list).row(99), "0 / 0");
  click(controls::add_frame_button);
  EXPECT_EQ(sprite.sequences[0].frame_count, 100);
  EXPECT_EQ(status(), "Frame table to small. Upgrade or contact the author");
}

// Deleting only lowers the count, so the slot keeps its old contents. Adding then sets a new name
// and a frame count of 0 but leaves the rest, which is why the new sequence shows the 7 of the
// deleted C.
TEST_F(EditingTest, DeleteRemovesTheLastWhateverIsSelectedAndAddReusesTheSlot) {
  add_sequence(sprite, "A", 1, {{1, 1}});
  add_sequence(sprite, "B", 2);
  add_sequence(sprite, "C", 7, {{3, 30}, {4, 40}});
  show();
  click(controls::delete_sequence_button);
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"A / 1", "B / 2"}));
  // Row 0 was selected, yet C, the last one, went; the selection still fits and stays.
  EXPECT_EQ(selected(controls::sequence_list), 0);
  click(controls::add_sequence_button);
  EXPECT_EQ(list(controls::sequence_list).row(2), "<new_sequence> / 7");
  EXPECT_EQ(sprite.sequences[2].frame_count, 0);
  EXPECT_EQ(sprite.sequences[2].frame_step[1], 40);  // kept behind the count

  list(controls::sequence_list).user_select(2);
  click(controls::delete_sequence_button);
  // Row 2 is gone, so the selection falls back from 2 to 1.
  EXPECT_EQ(selected(controls::sequence_list), 1);  // the new last sequence
  click(controls::delete_sequence_button);
  click(controls::delete_sequence_button);
  // Three deletes since the add have emptied the table without a message; only the next one, with
  // nothing left, is refused.
  EXPECT_EQ(status(), "");
  click(controls::delete_sequence_button);
  EXPECT_EQ(status(), "Cannot delete nothing");
  EXPECT_EQ(sprite.sequence_count, 0);
}

// As with sequences, the last frame goes whichever is selected, and the selection moves only when
// its own row is gone.
TEST_F(EditingTest, FrameDeleteRemovesTheLastFrame) {
  add_sequence(sprite, "s", 0, {{1, 10}, {2, 20}, {3, 30}});
  add_sequence(sprite, "bare", 0);
  show();
  EXPECT_EQ(selected(controls::sequence_frame_list), 0);
  click(controls::delete_frame_button);
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"1 / 10", "2 / 20"}));
  EXPECT_EQ(selected(controls::sequence_frame_list), 0);
  list(controls::sequence_frame_list).user_select(1);
  click(controls::delete_frame_button);
  EXPECT_EQ(selected(controls::sequence_frame_list), 0);  // clamped to the new last frame
  // This sequence has no frames. Here the delete reports that there is nothing to remove, whereas
  // without a sequence at all it stays silent.
  list(controls::sequence_list).user_select(1);
  click(controls::delete_frame_button);
  EXPECT_EQ(status(), "Cannot delete nothing");
}

TEST_F(EditingTest, FrameCommandsWithoutASequenceDoNothing) {
  click(controls::add_frame_button);
  click(controls::delete_frame_button);
  EXPECT_EQ(status(), "");
  // The count of sequences is 0, but slot 0 of the table can still be read; an add that ignored
  // the missing selection would have raised its frame count.
  EXPECT_EQ(sprite.sequences[0].frame_count, 0);
  EXPECT_TRUE(errors().empty());
}

// The first two cases are at the ends of the list, where there is no neighbour to change places
// with: order and selection stay as they are.
TEST_F(EditingTest, UpAndDownExchangeWholeSequencesAndFollowThem) {
  struct Case {
    const char* button;
    int selected;
    std::vector<std::string> order;
    int then_selected;
  };
  const Case cases[] = {
      {controls::sequence_up_button, 0, {"A / 1", "B / 2", "C / 3"}, 0},
      {controls::sequence_down_button, 2, {"A / 1", "B / 2", "C / 3"}, 2},
      {controls::sequence_up_button, 1, {"B / 2", "A / 1", "C / 3"}, 0},
      {controls::sequence_down_button, 1, {"A / 1", "C / 3", "B / 2"}, 2},
  };
  for (const auto& c : cases) {
    // Setting the count to 0 empties the table, so each case starts again from A, B, C.
    sprite.sequence_count = 0;
    // A, B and C get one, two and three frames, so the number of frames shown tells which sequence
    // is selected.
    add_sequence(sprite, "A", 1, {{1, 1}});
    add_sequence(sprite, "B", 2, {{2, 2}, {2, 2}});
    add_sequence(sprite, "C", 3, {{3, 3}, {3, 3}, {3, 3}});
    show();
    list(controls::sequence_list).user_select(c.selected);
    click(c.button);
    EXPECT_EQ(rows(controls::sequence_list), c.order) << c.button << " at " << c.selected;
    EXPECT_EQ(selected(controls::sequence_list), c.then_selected)
        << c.button << " at " << c.selected;
    // The frames moved with their sequence.
    const int frames = c.order[c.then_selected][0] - 'A' + 1;
    // The expected number comes from the name's letter: 'B' - 'A' + 1 is 2. A swap of names and
    // indexes alone would show the wrong number of frames.
    EXPECT_EQ(list(controls::sequence_frame_list).count(), frames)
        << c.button << " at " << c.selected;
  }
}

// The name holds forty characters and the rest is cut without an error. The field is then refilled
// with what was stored and no longer counts as modified.
TEST_F(EditingTest, RenameKeepsFortyCharacters) {
  add_sequence(sprite, "old name", 0);
  show();
  const std::string fifty(50, 'n');
  enter(controls::sequence_name_field, fifty);
  EXPECT_EQ(sprite.sequences[0].name_text(), fifty.substr(0, 40));
  EXPECT_EQ(text(controls::sequence_name_field), fifty.substr(0, 40));
  EXPECT_FALSE(field(controls::sequence_name_field).modified());
  // An empty name is accepted, so the row begins with the separator.
  enter(controls::sequence_name_field, "");
  EXPECT_EQ(sprite.sequences[0].name_length, 0);
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{" / 0"}));
}

// A number is read as 32 bits and cut to the width of its field. The collection index is 16 bits
// unsigned, so -1 becomes 65535 and 65536 becomes 0; the frame's image is 16 bits signed, so 65535
// becomes -1; the step keeps all 32 bits. A leading $ means hexadecimal, and a leading blank is
// allowed.
TEST_F(EditingTest, NumbersAreStoredWithTheFieldsWidth) {
  struct Case {
    const char* edit;
    const char* typed;
    int32_t stored;
  };
  const Case cases[] = {
      {controls::sequence_collection_field, "-1", 65535},
      {controls::sequence_collection_field, "65535", 65535},
      {controls::sequence_collection_field, "65536", 0},
      {controls::sequence_collection_field, "$10", 16},
      {controls::frame_image_field, "-1", -1},
      {controls::frame_image_field, "65535", -1},
      {controls::frame_image_field, "65536", 0},
      {controls::frame_image_field, "$10", 16},
      {controls::frame_step_field, "-1", -1},
      {controls::frame_step_field, "65536", 65536},
      {controls::frame_step_field, "$10", 16},
      {controls::frame_step_field, "3", 3},
      {controls::frame_step_field, "$FFFFFFFF", -1},
      {controls::frame_step_field, " 7", 7},
  };
  add_sequence(sprite, "s", 0, {{1, 1}});
  show();
  const auto& sequence = sprite.sequences[0];
  for (const auto& c : cases) {
    enter(c.edit, c.typed);
    // A string_view compares the characters of the names; two plain pointers would compare
    // addresses.
    const std::string_view edit = c.edit;
    const int32_t stored = edit == controls::sequence_collection_field ? sequence.collection_index
                           : edit == controls::frame_image_field       ? sequence.frame_image[0]
                                                                       : sequence.frame_step[0];
    EXPECT_EQ(stored, c.stored) << c.edit << " " << c.typed;
    // The field shows the stored number in decimal, not the text typed: "$10" turns into "16" and
    // "65536" into "0" for the collection.
    EXPECT_EQ(text(c.edit), std::to_string(c.stored)) << c.edit << " " << c.typed;
  }
  EXPECT_TRUE(errors().empty());
}

// A trailing blank is refused, although a leading one is accepted. The field keeps the text and
// stays modified, so the user can correct it, and leaving it again tries once more.
TEST_F(EditingTest, ABadNumberStoresNothingAndTheFieldKeepsItsText) {
  add_sequence(sprite, "s", 4, {{1, 2}});
  show();
  for (const char* edit : {controls::sequence_collection_field, controls::frame_image_field,
                           controls::frame_step_field}) {
    for (const char* typed : {"1.5", "", "12 ", "x"}) {
      // Earlier messages are cleared, so that error() speaks of this entry alone.
      kit.errors().forget();
      enter(edit, typed);
      EXPECT_EQ(error(), "'" + std::string(typed) + "' is not a valid integer value.");
      EXPECT_EQ(text(edit), typed);
      EXPECT_TRUE(field(edit).modified());
    }
  }
  EXPECT_EQ(sprite.sequences[0].collection_index, 4);
  EXPECT_EQ(sprite.sequences[0].frame_image[0], 1);
  EXPECT_EQ(sprite.sequences[0].frame_step[0], 2);
  EXPECT_EQ(errors().front().title, "Fenwo v1.1");
}

// These four fields store on leaving only when the user has typed. If set_text counted as typing,
// "junk" would rename the sequence and raise an error in each number field.
TEST_F(EditingTest, LeavingAFieldWithoutTypingStoresNothing) {
  add_sequence(sprite, "s", 4, {{1, 2}});
  show();
  for (const char* edit : {controls::sequence_name_field, controls::sequence_collection_field,
                           controls::frame_image_field, controls::frame_step_field}) {
    field(edit).set_text("junk");  // put there by the program, not typed
    field(edit).leave();
  }
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(sprite.sequences[0].name_text(), "s");
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"1 / 2"}));
}

// Works on the last of the 2 x 2 images, index 3. image() and bounds() read the sprite itself,
// whatever the window has selected.
class GeometryTest : public WindowTest {
 protected:
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    show();
    list(controls::collection_frame_list).user_select(1);
    list(controls::direction_list).user_select(1);  // image 3
  }
  document::TFrameImage& image() { return sprite.collections[0].images[3]; }
  document::TFrameBounds& bounds() { return sprite.collections[0].bounds[3]; }
};

// Leaving any of the six fields stores them all, in the order width, height, left, top, right,
// bottom. The first bad text stops the run: what came before it stays stored and what follows is
// not reached.
TEST_F(GeometryTest, SixFieldsAreStoredInOrderUpToABadOne) {
  const auto before = bounds();
  const uint8_t* runs = image().data.get();
  field(controls::image_width_field).type("200");
  field(controls::image_height_field).type("-7");
  field(controls::left_field).type("$10");
  field(controls::top_field).type("top");
  field(controls::right_field).type("1");
  field(controls::bottom_field).type("2");
  field(controls::bottom_field).leave();
  EXPECT_EQ(error(), "'top' is not a valid integer value.");
  EXPECT_EQ(image().width, 200);
  // The sizes are not checked for range, so a negative height is stored as typed.
  EXPECT_EQ(image().height, -7);
  EXPECT_EQ(bounds().left, 16);
  EXPECT_EQ(bounds().top, before.top);
  // "1" is a good number, but right comes after the bad top and so keeps its old value.
  EXPECT_EQ(bounds().right, before.right);
  EXPECT_EQ(bounds().bottom, before.bottom);
  // The same pointer as before: a new width or height does not touch the run data.
  EXPECT_EQ(image().data.get(), runs);

  kit.errors().forget();
  const int repaints = kit.preview().repaints();
  field(controls::top_field).type("-3");
  // A click stores too, and again all six: the 1 and 2 typed earlier for right and bottom get in
  // now that top can be read.
  field(controls::right_field).click();
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(bounds(), (document::TFrameBounds{16, -3, 1, 2}));
  // The six values together cause one repaint, not one each.
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
  EXPECT_EQ(text(controls::left_field), "$10");  // the fields keep the texts as typed
}

// Unlike the sequence's fields, these do not ask whether anything was typed. Each click and each
// exit writes all the texts back, so a value changed only in the sprite is overwritten.
TEST_F(GeometryTest, EverySixFieldStoresOnClickAndExitEvenWithoutTyping) {
  const auto expected_bounds = bounds();
  const int width = image().width;
  const char* fields[] = {controls::left_field,        controls::top_field,
                          controls::right_field,       controls::bottom_field,
                          controls::image_width_field, controls::image_height_field};
  int repaints = kit.preview().repaints();
  for (const char* name : fields) {
    image().width = 999;  // changed behind the window: the field's text goes back in
    field(name).click();
    EXPECT_EQ(image().width, width) << name;
    image().width = 999;
    field(name).leave();
    EXPECT_EQ(image().width, width) << name;
    // One repaint for the click and one for the exit, even though the texts are unchanged.
    repaints += 2;
    EXPECT_EQ(kit.preview().repaints(), repaints) << name;
  }
  EXPECT_EQ(bounds(), expected_bounds);
}

// For the big box the left is (130 - width) / 2 and the top (54 - height) / 2, rounded towards
// zero: width 101 gives 14, and width 133 gives -1, not -2. For the small box the left is (65 -
// width) / 2, so 64, 65 and 66 all give 0. Right and bottom are left plus width and top plus
// height; an empty image shrinks to the point (65, 27).
TEST_F(GeometryTest, AlignCentresInTheBigAndSmallBoxes) {
  struct Case {
    const char* item;
    int32_t width, height;
    document::TFrameBounds bounds;
  };
  const Case cases[] = {
      {controls::align_big_item, 100, 40, {15, 7, 115, 47}},
      {controls::align_big_item, 101, 41, {14, 6, 115, 47}},
      {controls::align_big_item, 133, 60, {-1, -3, 132, 57}},
      {controls::align_small_item, 64, 32, {0, -2, 64, 30}},
      {controls::align_small_item, 66, 28, {0, 0, 66, 28}},
      {controls::align_small_item, 65, 27, {0, 0, 65, 27}},
      {controls::align_big_item, 0, 0, {65, 27, 65, 27}},
  };
  for (const auto& c : cases) {
    // The size is set in the sprite only, so the fields still show the old one when the command
    // runs.
    image().width = c.width;
    image().height = c.height;
    choose(c.item);
    EXPECT_EQ(bounds(), c.bounds) << c.item << " " << c.width << " x " << c.height;
    EXPECT_EQ(text(controls::left_field) + " " + text(controls::top_field) + " " +
                  text(controls::right_field) + " " + text(controls::bottom_field),
              std::to_string(c.bounds.left) + " " + std::to_string(c.bounds.top) + " " +
                  std::to_string(c.bounds.right) + " " + std::to_string(c.bounds.bottom));
    // Aligning takes the image's own size and refreshes the fields from it. Had it stored the
    // fields first, the old width would have gone back into the image.
    EXPECT_EQ(text(controls::image_width_field), std::to_string(c.width));
    EXPECT_EQ(image().width, c.width);
  }
}

TEST_F(GeometryTest, WithoutACollectionFrameNothingIsStoredOrAligned) {
  // Takes the selection away, so the fields and both align commands have no image to work on. They
  // have to do nothing, without an error, instead of writing to the image selected before.
  list(controls::collection_frame_list).select(-1);
  const auto before = bounds();
  field(controls::left_field).type("1234");
  field(controls::left_field).leave();
  choose(controls::align_big_item);
  choose(controls::align_small_item);
  EXPECT_EQ(bounds(), before);
  EXPECT_TRUE(errors().empty());
}

// The clicks are sent although the buttons are hidden; neither the geometry nor the status line
// may change.
TEST_F(GeometryTest, HiddenButtonsDoNothing) {
  const auto before = bounds();
  click(controls::hidden_load_button);
  click(controls::hidden_save_button);
  EXPECT_EQ(bounds(), before);
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace fenwo::ui
