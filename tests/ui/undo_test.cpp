// Undo and redo from the Edit menu: every command that changes the document is one step,
// undoing and redoing restore it exactly and show the entry changed, and the menu names the
// steps and tells whether the document differs from the file last opened or saved.

#include <string>
#include <vector>

#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;
using fenwo::testing::read_bytes;
using fenwo::testing::TempDir;
using fenwo::testing::write_bytes;

// Drives the form through its widgets and checks the history by captions, status texts, selections
// and the bytes that Save as writes. Each test starts from a sprite with two collections and three
// sequences that was saved and then opened through the dialog, so it begins with an empty history
// on an unchanged document. Edits act on whatever is selected at that moment, which makes the
// order of selecting, editing and undoing part of each test. The helpers here produce contents for
// the palette and image files that the import commands read.
std::vector<uint8_t> palette_bytes(int shift) {
  std::vector<uint8_t> bytes(768);
  // The cast wraps modulo 256: with shift 3, entry 37 is 262 and becomes 6. Another shift changes
  // every byte.
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + shift);
  return bytes;
}

// Gives two bytes per pixel, the second being 0 for every third pixel. Seed 1 starts 1, 0, 2, 201,
// 3, 201, 4, 0.
std::vector<uint8_t> pixel_pairs(int pixels, int seed) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < pixels; ++i) {
    bytes.push_back(static_cast<uint8_t>(i + seed));
    bytes.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : 200 + seed));
  }
  return bytes;
}

// Keeps the prepared sprite in a workspace of its own, so the window receives it only by opening
// the file. That path also resets the history and the clean point.
class UndoTest : public WindowTest {
 protected:
  void SetUp() override {
    auto& s = source->sprite;
    s.depth = 3;
    s.center_x = -7;
    s.material = 1234;
    add_collection(s, "knight", 3, 2);
    add_collection(s, "horse", 2, 4);
    // The tests count on these rows: "walk" with three frames, "run" with one frame on collection
    // 1, and "idle" without frames.
    add_sequence(s, "walk", 0, {{1, 10}, {2, 20}, {0, 30}});
    add_sequence(s, "run", 1, {{1, -5}});
    add_sequence(s, "idle", 0);
    fenwo::testing::save(s, original);
    // What Save as writes right after Open: the file's own bytes but for the source names
    // that opening stamps.
    open(original);
    // Written before any edit, this is the baseline that an undone document is compared with.
    save_as(opened);
  }

  // The caption carries the name of the next step to take back, or is plain "Undo" when there is
  // none.
  std::string undo_caption() { return kit.item(controls::undo_item).caption(); }
  std::string redo_caption() { return kit.item(controls::redo_item).caption(); }
  bool can_undo() { return kit.item(controls::undo_item).enabled(); }
  bool can_redo() { return kit.item(controls::redo_item).enabled(); }
  std::string clean_state() { return kit.item(controls::clean_state_item).caption(); }
  // Selects from the outer list to the inner, because each choice refills the lists below it. The
  // image reached is f * direction_count + d.
  void select_image(int c, int f, int d) {
    list(controls::collection_list).user_select(c);
    list(controls::collection_frame_list).user_select(f);
    list(controls::direction_list).user_select(d);
  }
  // Imports through a dialog of the Image or Palette menu.
  void import(std::string_view item, std::string_view dialog, const std::string& path) {
    // The answer has to be ready first, since choosing the item runs the command together with its
    // dialog.
    kit.dialog(dialog).answer(path);
    choose(item);
  }

  // Declared before the two paths because members are initialised in declaration order and both
  // paths are built from it.
  TempDir dir;
  std::unique_ptr<document::Workspace> source = fenwo::testing::make_workspace();
  const std::string original = dir.path("a.spr");
  const std::string opened = dir.path("opened.spr");
};

// Twenty edits of every kind, all taken back, then all done again.
TEST_F(UndoTest, TwentyEditsUndoneAndRedoneSaveTheSameBytes) {
  write_bytes(dir.path("plain.raw"), pixel_pairs(9, 1));
  // The 12 pixels match the 4x3 in the name, and the name's first part leads to knight.act, which
  // Import by name needs beside it.
  write_bytes(dir.path("knight_4x3.raw"), pixel_pairs(12, 2));
  write_bytes(dir.path("knight.act"), palette_bytes(3));
  write_bytes(dir.path("colours.act"), palette_bytes(4));

  // Each entry pairs the step name expected in the menu with the action that makes it. The actions
  // build on each other's selection and results, so they cannot be reordered freely: one deletes a
  // sequence and the next adds one, which keeps three rows for the last rename.
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"Rename sequence",
       [&] {
         list(controls::sequence_list).user_select(1),
             enter(controls::sequence_name_field, "sprint");
       }},
      {"Set collection index", [&] { enter(controls::sequence_collection_field, "0"); }},
      {"Move sequence up", [&] { click(controls::sequence_up_button); }},
      {"Move sequence down",
       [&] {
         // The move up has just put the renamed sequence in row 0, so row 1 now holds "walk", with
         // one more row below it to move to.
         list(controls::sequence_list).user_select(1), click(controls::sequence_down_button);
       }},
      {"Delete sequence", [&] { click(controls::delete_sequence_button); }},
      {"Add sequence", [&] { click(controls::add_sequence_button); }},
      {"Add frame",
       [&] { list(controls::sequence_list).user_select(0), click(controls::add_frame_button); }},
      {"Set frame image",
       [&] {
         // The sequence in row 0 came with a single frame, so row 1 exists only because of the Add
         // frame before.
         list(controls::sequence_frame_list).user_select(1),
             enter(controls::frame_image_field, "-1");
       }},
      {"Set frame step", [&] { enter(controls::frame_step_field, "$10"); }},
      {"Delete frame", [&] { click(controls::delete_frame_button); }},
      {"Add frame", [&] { click(controls::add_frame_button); }},
      {"Edit bounding box",
       [&] { select_image(0, 1, 1), enter(controls::image_width_field, "40"); }},
      {"Edit bounding box", [&] { enter(controls::left_field, "-3"); }},
      {"Align big gui item", [&] { choose(controls::align_big_item); }},
      {"Align small gui item", [&] { select_image(1, 1, 2), choose(controls::align_small_item); }},
      {"Import image",
       [&] {
         import(controls::import_image_item, controls::raw_image_open_dialog,
                dir.path("plain.raw"));
       }},
      {"Import by name",
       [&] {
         import(controls::import_by_name_item, controls::raw_image_open_dialog,
                dir.path("knight_4x3.raw"));
       }},
      {"Halve image size", [&] { choose(controls::halve_image_item); }},
      {"Import palette",
       [&] {
         import(controls::import_palette_item, controls::palette_open_dialog,
                dir.path("colours.act"));
       }},
      {"Rename sequence",
       [&] {
         // Row 2 is there again thanks to the Add sequence step further up.
         list(controls::sequence_list).user_select(2), enter(controls::sequence_name_field, "x");
       }},
  };
  for (const auto& [name, edit] : edits) {
    edit();
    // Checked after each edit, so an action that was refused or recorded under another name fails
    // at its own place.
    EXPECT_EQ(undo_caption(), "Undo " + name);
  }
  ASSERT_TRUE(errors().empty());
  // Twenty actions give twenty steps: the selections made on the way add none, and the two
  // bounding box edits in a row are not merged.
  EXPECT_EQ(form.history().step_count(), 20u);
  const std::string edited = dir.path("edited.spr");
  save_as(edited);
  // Without a real difference here, the comparisons after undoing and redoing would prove nothing.
  ASSERT_NE(read_bytes(edited), read_bytes(opened));

  // Undo takes back the newest step first, so the names are expected in reverse.
  for (auto step = edits.rbegin(); step != edits.rend(); ++step) {
    EXPECT_EQ(undo_caption(), "Undo " + step->first);
    choose(controls::undo_item);
    EXPECT_EQ(status(), "Undone: " + step->first);
    EXPECT_EQ(redo_caption(), "Redo " + step->first);
  }
  EXPECT_FALSE(can_undo());
  EXPECT_EQ(undo_caption(), "Undo");
  save_as(dir.path("undone.spr"));
  // The comparison is with the file saved right after opening, not with the original, because
  // opening stamps source names into the document.
  EXPECT_EQ(read_bytes(dir.path("undone.spr")), read_bytes(opened));

  // Only the names are used in this pass; the actions do not run again, so the result must come
  // from the history alone.
  for (const auto& [name, edit] : edits) {
    choose(controls::redo_item);
    EXPECT_EQ(status(), "Redone: " + name);
  }
  EXPECT_FALSE(can_redo());
  save_as(dir.path("redone.spr"));
  EXPECT_EQ(read_bytes(dir.path("redone.spr")), read_bytes(edited));
  EXPECT_TRUE(errors().empty());
}

TEST_F(UndoTest, ANewEditAfterAnUndoForgetsTheRedo) {
  // Two steps, so that one undo leaves something on both sides: a step to undo and a step to redo.
  click(controls::add_sequence_button);
  click(controls::add_sequence_button);
  choose(controls::undo_item);
  EXPECT_TRUE(can_redo());
  EXPECT_EQ(redo_caption(), "Redo Add sequence");
  list(controls::sequence_list).user_select(0);
  // Any recorded edit drops the undone steps, here the second Add sequence, even though the rename
  // has nothing to do with it.
  enter(controls::sequence_name_field, "stroll");
  EXPECT_FALSE(can_redo());
  EXPECT_EQ(redo_caption(), "Redo");
  // A disabled item reports that the click had no effect.
  EXPECT_FALSE(kit.item(controls::redo_item).click());
  EXPECT_EQ(undo_caption(), "Undo Rename sequence");
}

TEST_F(UndoTest, RefusedAndFailedCommandsAddNoStep) {
  list(controls::sequence_list).user_select(2);  // "idle", no frames
  // One real step as a reference: a refused command must leave both its name and the count of 1 as
  // they are.
  enter(controls::sequence_name_field, "rest");
  // Checks the count besides the caption, since a wrongly added step could carry the same name.
  const auto nothing_new = [&](std::string_view what) {
    EXPECT_EQ(undo_caption(), "Undo Rename sequence") << what;
    EXPECT_EQ(form.history().step_count(), 1u) << what;
  };
  click(controls::delete_frame_button);
  EXPECT_EQ(status(), "Cannot delete nothing");
  nothing_new("frame delete refused");

  enter(controls::sequence_collection_field, "one");
  EXPECT_EQ(error(), "'one' is not a valid integer value.");
  nothing_new("conversion error");
  // Cleared because error() accepts one message at most, and the count of three below must start
  // from zero.
  kit.errors().forget();

  select_image(0, 0, 0);
  write_bytes(dir.path("knight_4x3.raw"), pixel_pairs(12, 2));  // no knight.act beside it
  import(controls::import_by_name_item, controls::raw_image_open_dialog,
         dir.path("knight_4x3.raw"));
  // 700 bytes instead of the 768 that palette_bytes() writes, so the palette is too short to
  // import.
  write_bytes(dir.path("short.act"), std::vector<uint8_t>(700, 1));
  import(controls::import_palette_item, controls::palette_open_dialog, dir.path("short.act"));
  import(controls::import_image_item, controls::raw_image_open_dialog, dir.path("missing.raw"));
  // One message for each import: no palette beside the image, a palette that is too short, and a
  // file that does not exist.
  EXPECT_EQ(errors().size(), 3u);
  nothing_new("input errors");

  // Clicking into a geometry field stores the same values again.
  field(controls::top_field).click();
  // Leaving the field runs the store, but a store that changes no value is not recorded.
  field(controls::top_field).leave();
  nothing_new("same geometry");

  // Three sequences exist already, so the loop fills the table exactly; its 47 additions and the
  // rename make 48 steps.
  for (int i = 3; i < document::max_sequences; ++i) click(controls::add_sequence_button);
  EXPECT_EQ(form.history().step_count(), 48u);
  // The table is full now, so this addition is refused with a status text and the count stays.
  click(controls::add_sequence_button);
  EXPECT_EQ(status(), "Sequence table to small. Upgrade or contact the author");
  EXPECT_EQ(form.history().step_count(), 48u);
}

TEST_F(UndoTest, AGeometryStoreStoppedByABadNumberIsUndoneWhole) {
  select_image(0, 2, 1);
  // A reference, so the later checks see the live image, while the bounds and the width below are
  // copies of the old values. Frame 2 with direction 1 of 2 is image 5.
  const auto& image = sprite.collections[0].images[5];
  const auto bounds = sprite.collections[0].bounds[5];
  const int width = image.width;
  // Typing alone stores nothing. Leaving the top field stores the geometry fields together, and
  // the width goes in before the bad text stops the store.
  field(controls::image_width_field).type("77");
  field(controls::top_field).type("top");
  field(controls::top_field).leave();
  EXPECT_EQ(error(), "'top' is not a valid integer value.");
  EXPECT_EQ(image.width, 77);  // stored before the bad text, as the store does
  // The part that was stored counts as one step, so a single undo brings back the width and leaves
  // the bounds as they were.
  choose(controls::undo_item);
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(sprite.collections[0].bounds[5], bounds);
  EXPECT_EQ(text(controls::image_width_field), std::to_string(width));
}

// Selects something else before each undo of a change or move, so that the right selection
// afterwards can only come from the undo itself.
TEST_F(UndoTest, UndoShowsTheEntryItChangedAtItsLevel) {
  // A frame of "run" changed while another sequence is shown.
  list(controls::sequence_list).user_select(1);
  list(controls::sequence_frame_list).user_select(0);
  enter(controls::frame_step_field, "99");
  list(controls::sequence_list).user_select(0);
  list(controls::sequence_frame_list).user_select(2);
  choose(controls::undo_item);
  // Both levels are restored: the sequence that owns the frame, then the frame's row in it.
  EXPECT_EQ(selected(controls::sequence_list), 1);
  EXPECT_EQ(selected(controls::sequence_frame_list), 0);
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"1 / -5"}));
  EXPECT_EQ(text(controls::frame_step_field), "-5");
  choose(controls::redo_item);
  EXPECT_EQ(text(controls::frame_step_field), "99");

  // A move follows the sequence it moved.
  list(controls::sequence_list).user_select(2);
  click(controls::sequence_up_button);
  EXPECT_EQ(selected(controls::sequence_list), 1);
  list(controls::sequence_list).user_select(0);
  choose(controls::undo_item);
  // The undo puts "idle" back into row 2 and selects it there, rather than keeping the row number
  // the move ended on.
  EXPECT_EQ(selected(controls::sequence_list), 2);
  EXPECT_EQ(text(controls::sequence_name_field), "idle");
  choose(controls::redo_item);
  EXPECT_EQ(selected(controls::sequence_list), 1);

  // An added sequence: gone after the undo, shown again after the redo.
  click(controls::add_sequence_button);
  choose(controls::undo_item);
  // Back to the three sequences of the opened file; the redo then adds the fourth, which is row 3.
  EXPECT_EQ(rows(controls::sequence_list).size(), 3u);
  choose(controls::redo_item);
  EXPECT_EQ(selected(controls::sequence_list), 3);
  EXPECT_EQ(text(controls::sequence_name_field), "<new_sequence>");

  // An image: its collection, frame and direction are selected again, its fields refreshed.
  select_image(1, 1, 3);
  // Frame 1 with direction 3 of 4 is image 1 * 4 + 3 = 7 of collection 1.
  field(controls::image_height_field).type("9");
  field(controls::image_height_field).leave();
  select_image(0, 0, 0);
  choose(controls::undo_item);
  EXPECT_EQ(selected(controls::collection_list), 1);
  EXPECT_EQ(selected(controls::collection_frame_list), 1);
  EXPECT_EQ(selected(controls::direction_list), 3);
  EXPECT_EQ(text(controls::image_height_field),
            std::to_string(sprite.collections[1].images[7].height));
  // Makes sure the height really went back; the comparison before it would also hold if field and
  // image both still said 9.
  EXPECT_NE(sprite.collections[1].images[7].height, 9);
}

TEST_F(UndoTest, OpenForgetsTheStepsAndSavesMarkTheCleanPoint) {
  EXPECT_EQ(clean_state(), "No unsaved changes");
  click(controls::add_sequence_button);
  EXPECT_EQ(clean_state(), "Unsaved changes");
  // Returning to the step count of the opened file makes the document unchanged again, not merely
  // less changed.
  choose(controls::undo_item);
  EXPECT_EQ(clean_state(), "No unsaved changes");
  choose(controls::redo_item);
  // Save moves the clean point behind the added sequence, so the undo that follows leads away from
  // it.
  choose(controls::save_item);
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_EQ(clean_state(), "No unsaved changes");
  choose(controls::undo_item);
  EXPECT_EQ(clean_state(), "Unsaved changes");
  // Saving under another path does not move the clean point, which stays with the redo step.
  save_as(dir.path("b.spr"));
  EXPECT_EQ(clean_state(), "Unsaved changes");  // not in the file it came from

  // The step at the clean point forgotten: it never comes back.
  click(controls::delete_sequence_button);
  save_as(dir.path("c.spr"));
  choose(controls::undo_item);
  // One step is applied, as when the file was saved, and even the command is the same. It is still
  // another step, so comparing step counts alone would wrongly report no changes.
  click(controls::add_sequence_button);
  EXPECT_EQ(clean_state(), "Unsaved changes");
  choose(controls::undo_item);
  EXPECT_EQ(clean_state(), "Unsaved changes");

  // A file that is no sprite leaves the document and its steps; a sprite read forgets them.
  write_bytes(dir.path("junk.spr"), std::string_view("not a sprite at all"));
  // The failed open must not touch the history, so the step just undone can still be redone.
  open(dir.path("junk.spr"));
  EXPECT_TRUE(can_redo());
  open(original);
  EXPECT_FALSE(can_undo());
  EXPECT_FALSE(can_redo());
  EXPECT_EQ(clean_state(), "No unsaved changes");
}

TEST_F(UndoTest, EditMenuComesAfterTheFirstFiveMenus) {
  std::vector<std::string> menus;
  // The toolkit lists widgets in the order they were created, so the comparison covers the order
  // of the menus as well as their captions.
  for (const auto& made : kit.created()) {
    if (made.kind == "menu") menus.push_back(made.caption);
  }
  EXPECT_EQ(menus, (std::vector<std::string>{"File", "Options", "Help", "Image", "Palette", "Edit",
                                             "View", "Collection"}));
  const auto keys = [&](std::string_view name) {
    for (const auto& made : kit.created()) {
      if (made.name == name) return made.extra;
    }
    // A name that was not created gives "?", which matches no expected shortcut and so fails the
    // check.
    return std::string("?");
  };
  EXPECT_EQ(keys(controls::undo_item), "Ctrl+Z");
  EXPECT_EQ(keys(controls::redo_item), "Ctrl+Shift+Z,Ctrl+Y");
  // The entry only displays the state, so it stays disabled and cannot be chosen.
  EXPECT_FALSE(kit.item(controls::clean_state_item).enabled());
}

}  // namespace
}  // namespace fenwo::ui
