// Undo and redo from the Edit menu: every command that changes the document is one step,
// undoing and redoing restore it exactly and show the entry changed, and the menu names the
// steps and tells whether the document differs from the file last opened or saved.

#include <string>
#include <vector>

#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;
using fenwo::testing::read_bytes;
using fenwo::testing::TempDir;
using fenwo::testing::write_bytes;

std::vector<uint8_t> palette_bytes(int shift) {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + shift);
  return bytes;
}

std::vector<uint8_t> pixel_pairs(int pixels, int seed) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < pixels; ++i) {
    bytes.push_back(static_cast<uint8_t>(i + seed));
    bytes.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : 200 + seed));
  }
  return bytes;
}

class UndoTest : public WindowTest {
 protected:
  void SetUp() override {
    auto& s = source->sprite;
    s.depth = 3;
    s.center_x = -7;
    s.material = 1234;
    add_collection(s, "knight", 3, 2);
    add_collection(s, "horse", 2, 4);
    add_sequence(s, "walk", 0, {{1, 10}, {2, 20}, {0, 30}});
    add_sequence(s, "run", 1, {{1, -5}});
    add_sequence(s, "idle", 0);
    fenwo::testing::save(s, original);
    // What Save as writes right after Open: the file's own bytes but for the source names
    // that opening stamps.
    open(original);
    save_as(opened);
  }

  std::string undo_caption() { return kit.item("Undo1").caption(); }
  std::string redo_caption() { return kit.item("Redo1").caption(); }
  bool can_undo() { return kit.item("Undo1").enabled(); }
  bool can_redo() { return kit.item("Redo1").enabled(); }
  std::string clean_state() { return kit.item("CleanState1").caption(); }
  void select_image(int c, int f, int d) {
    list("ListBox3").user_select(c);
    list("ListBox4").user_select(f);
    list("ListBox5").user_select(d);
  }
  // Imports through a dialog of the Image or Palette menu.
  void import(std::string_view item, std::string_view dialog, const std::string& path) {
    kit.dialog(dialog).answer(path);
    choose(item);
  }

  TempDir dir;
  std::unique_ptr<document::Workspace> source = fenwo::testing::make_workspace();
  const std::string original = dir.path("a.spr");
  const std::string opened = dir.path("opened.spr");
};

// Twenty edits of every kind, all taken back, then all done again.
TEST_F(UndoTest, TwentyEditsUndoneAndRedoneSaveTheSameBytes) {
  write_bytes(dir.path("plain.raw"), pixel_pairs(9, 1));
  write_bytes(dir.path("knight_4x3.raw"), pixel_pairs(12, 2));
  write_bytes(dir.path("knight.act"), palette_bytes(3));
  write_bytes(dir.path("colours.act"), palette_bytes(4));

  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"Rename sequence", [&] { list("ListBox1").user_select(1), enter("Edit10", "sprint"); }},
      {"Set collection index", [&] { enter("Edit11", "0"); }},
      {"Move sequence up", [&] { click("Button9"); }},
      {"Move sequence down", [&] { list("ListBox1").user_select(1), click("Button10"); }},
      {"Delete sequence", [&] { click("Button2"); }},
      {"Add sequence", [&] { click("Button1"); }},
      {"Add frame", [&] { list("ListBox1").user_select(0), click("Button3"); }},
      {"Set frame image", [&] { list("ListBox2").user_select(1), enter("Edit8", "-1"); }},
      {"Set frame step", [&] { enter("Edit9", "$10"); }},
      {"Delete frame", [&] { click("Button4"); }},
      {"Add frame", [&] { click("Button3"); }},
      {"Edit bounding box", [&] { select_image(0, 1, 1), enter("Edit20", "40"); }},
      {"Edit bounding box", [&] { enter("Edit15", "-3"); }},
      {"Align big gui item", [&] { choose("Alignweapon1"); }},
      {"Align small gui item", [&] { select_image(1, 1, 2), choose("Align1"); }},
      {"Import image", [&] { import("ImportImage2", "OpenDialog2", dir.path("plain.raw")); }},
      {"Import by name",
       [&] { import("Importbyname1", "OpenDialog2", dir.path("knight_4x3.raw")); }},
      {"Halve image size", [&] { choose("HalveImage2"); }},
      {"Import palette", [&] { import("ImportPalette2", "OpenDialog3", dir.path("colours.act")); }},
      {"Rename sequence", [&] { list("ListBox1").user_select(2), enter("Edit10", "x"); }},
  };
  for (const auto& [name, edit] : edits) {
    edit();
    EXPECT_EQ(undo_caption(), "Undo " + name);
  }
  ASSERT_TRUE(errors().empty());
  EXPECT_EQ(form.history().step_count(), 20u);
  const std::string edited = dir.path("edited.spr");
  save_as(edited);
  ASSERT_NE(read_bytes(edited), read_bytes(opened));

  for (auto step = edits.rbegin(); step != edits.rend(); ++step) {
    EXPECT_EQ(undo_caption(), "Undo " + step->first);
    choose("Undo1");
    EXPECT_EQ(status(), "Undone: " + step->first);
    EXPECT_EQ(redo_caption(), "Redo " + step->first);
  }
  EXPECT_FALSE(can_undo());
  EXPECT_EQ(undo_caption(), "Undo");
  save_as(dir.path("undone.spr"));
  EXPECT_EQ(read_bytes(dir.path("undone.spr")), read_bytes(opened));

  for (const auto& [name, edit] : edits) {
    choose("Redo1");
    EXPECT_EQ(status(), "Redone: " + name);
  }
  EXPECT_FALSE(can_redo());
  save_as(dir.path("redone.spr"));
  EXPECT_EQ(read_bytes(dir.path("redone.spr")), read_bytes(edited));
  EXPECT_TRUE(errors().empty());
}

TEST_F(UndoTest, ANewEditAfterAnUndoForgetsTheRedo) {
  click("Button1");
  click("Button1");
  choose("Undo1");
  EXPECT_TRUE(can_redo());
  EXPECT_EQ(redo_caption(), "Redo Add sequence");
  list("ListBox1").user_select(0);
  enter("Edit10", "stroll");
  EXPECT_FALSE(can_redo());
  EXPECT_EQ(redo_caption(), "Redo");
  EXPECT_FALSE(kit.item("Redo1").click());
  EXPECT_EQ(undo_caption(), "Undo Rename sequence");
}

TEST_F(UndoTest, RefusedAndFailedCommandsAddNoStep) {
  list("ListBox1").user_select(2);  // "idle", no frames
  enter("Edit10", "rest");
  const auto nothing_new = [&](std::string_view what) {
    EXPECT_EQ(undo_caption(), "Undo Rename sequence") << what;
    EXPECT_EQ(form.history().step_count(), 1u) << what;
  };
  click("Button4");
  EXPECT_EQ(status(), "Cannot delete nothing");
  nothing_new("frame delete refused");

  enter("Edit11", "one");
  EXPECT_EQ(error(), "'one' is not a valid integer value.");
  nothing_new("conversion error");
  kit.errors().forget();

  select_image(0, 0, 0);
  write_bytes(dir.path("knight_4x3.raw"), pixel_pairs(12, 2));  // no knight.act beside it
  import("Importbyname1", "OpenDialog2", dir.path("knight_4x3.raw"));
  write_bytes(dir.path("short.act"), std::vector<uint8_t>(700, 1));
  import("ImportPalette2", "OpenDialog3", dir.path("short.act"));
  import("ImportImage2", "OpenDialog2", dir.path("missing.raw"));
  EXPECT_EQ(errors().size(), 3u);
  nothing_new("input errors");

  // Clicking into a geometry field stores the same values again.
  field("Edit16").click();
  field("Edit16").leave();
  nothing_new("same geometry");

  for (int i = 3; i < document::max_sequences; ++i) click("Button1");
  EXPECT_EQ(form.history().step_count(), 48u);
  click("Button1");
  EXPECT_EQ(status(), "Sequence table to small. Upgrade or contact the author");
  EXPECT_EQ(form.history().step_count(), 48u);
}

TEST_F(UndoTest, AGeometryStoreStoppedByABadNumberIsUndoneWhole) {
  select_image(0, 2, 1);
  const auto& image = sprite.collections[0].images[5];
  const auto bounds = sprite.collections[0].bounds[5];
  const int width = image.width;
  field("Edit20").type("77");
  field("Edit16").type("top");
  field("Edit16").leave();
  EXPECT_EQ(error(), "'top' is not a valid integer value.");
  EXPECT_EQ(image.width, 77);  // stored before the bad text, as the store does
  choose("Undo1");
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(sprite.collections[0].bounds[5], bounds);
  EXPECT_EQ(text("Edit20"), std::to_string(width));
}

TEST_F(UndoTest, UndoShowsTheEntryItChangedAtItsLevel) {
  // A frame of "run" changed while another sequence is shown.
  list("ListBox1").user_select(1);
  list("ListBox2").user_select(0);
  enter("Edit9", "99");
  list("ListBox1").user_select(0);
  list("ListBox2").user_select(2);
  choose("Undo1");
  EXPECT_EQ(selected("ListBox1"), 1);
  EXPECT_EQ(selected("ListBox2"), 0);
  EXPECT_EQ(rows("ListBox2"), (std::vector<std::string>{"1 / -5"}));
  EXPECT_EQ(text("Edit9"), "-5");
  choose("Redo1");
  EXPECT_EQ(text("Edit9"), "99");

  // A move follows the sequence it moved.
  list("ListBox1").user_select(2);
  click("Button9");
  EXPECT_EQ(selected("ListBox1"), 1);
  list("ListBox1").user_select(0);
  choose("Undo1");
  EXPECT_EQ(selected("ListBox1"), 2);
  EXPECT_EQ(text("Edit10"), "idle");
  choose("Redo1");
  EXPECT_EQ(selected("ListBox1"), 1);

  // An added sequence: gone after the undo, shown again after the redo.
  click("Button1");
  choose("Undo1");
  EXPECT_EQ(rows("ListBox1").size(), 3u);
  choose("Redo1");
  EXPECT_EQ(selected("ListBox1"), 3);
  EXPECT_EQ(text("Edit10"), "<new_sequence>");

  // An image: its collection, frame and direction are selected again, its fields refreshed.
  select_image(1, 1, 3);
  field("Edit21").type("9");
  field("Edit21").leave();
  select_image(0, 0, 0);
  choose("Undo1");
  EXPECT_EQ(selected("ListBox3"), 1);
  EXPECT_EQ(selected("ListBox4"), 1);
  EXPECT_EQ(selected("ListBox5"), 3);
  EXPECT_EQ(text("Edit21"), std::to_string(sprite.collections[1].images[7].height));
  EXPECT_NE(sprite.collections[1].images[7].height, 9);
}

TEST_F(UndoTest, OpenForgetsTheStepsAndSavesMarkTheCleanPoint) {
  EXPECT_EQ(clean_state(), "No unsaved changes");
  click("Button1");
  EXPECT_EQ(clean_state(), "Unsaved changes");
  choose("Undo1");
  EXPECT_EQ(clean_state(), "No unsaved changes");
  choose("Redo1");
  choose("Save2");
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_EQ(clean_state(), "No unsaved changes");
  choose("Undo1");
  EXPECT_EQ(clean_state(), "Unsaved changes");
  save_as(dir.path("b.spr"));
  EXPECT_EQ(clean_state(), "No unsaved changes");

  // The step at the clean point forgotten: it never comes back.
  click("Button2");
  save_as(dir.path("c.spr"));
  choose("Undo1");
  click("Button1");
  EXPECT_EQ(clean_state(), "Unsaved changes");
  choose("Undo1");
  EXPECT_EQ(clean_state(), "Unsaved changes");

  // A file that is no sprite leaves the document and its steps; a sprite read forgets them.
  write_bytes(dir.path("junk.spr"), std::string_view("not a sprite at all"));
  open(dir.path("junk.spr"));
  EXPECT_TRUE(can_redo());
  open(original);
  EXPECT_FALSE(can_undo());
  EXPECT_FALSE(can_redo());
  EXPECT_EQ(clean_state(), "No unsaved changes");
}

TEST_F(UndoTest, EditMenuComesAfterTheFirstFiveMenus) {
  std::vector<std::string> menus;
  for (const auto& made : kit.created()) {
    if (made.kind == "menu") menus.push_back(made.caption);
  }
  EXPECT_EQ(menus, (std::vector<std::string>{"File", "Options", "Help", "Image", "Palette", "Edit",
                                             "View"}));
  const auto keys = [&](std::string_view name) {
    for (const auto& made : kit.created()) {
      if (made.name == name) return made.extra;
    }
    return std::string("?");
  };
  EXPECT_EQ(keys("Undo1"), "Ctrl+Z");
  EXPECT_EQ(keys("Redo1"), "Ctrl+Shift+Z,Ctrl+Y");
  EXPECT_FALSE(kit.item("CleanState1").enabled());
}

}  // namespace
}  // namespace fenwo::ui
