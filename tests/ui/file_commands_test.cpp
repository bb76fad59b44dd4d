// Open, Save, Save as and New from the File menu.

#include <tuple>

#include "base/file.h"
#include "base/file_faults.h"
#include "document/sprite_reader.h"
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
using namespace std::string_view_literals;

// The sprite is built in a workspace of its own and saved to disk, so the window under test starts
// empty and gets its document only when a test opens the file. Tests then compare the views, the
// document and the bytes on disk.
class FileCommandsTest : public WindowTest {
 protected:
  // The header values differ from each other, so a field shown in the wrong place is noticed. The
  // second sequence has no frames, which lets a later test add the first one.
  void SetUp() override {
    auto& s = source->sprite;
    s.depth = 12;
    s.center_x = -5;
    s.material = 300;
    add_collection(s, "knight", 3, 2);
    add_sequence(s, "walk", 0, {{1, 10}, {2, 20}});
    add_sequence(s, "a rather long name", 0);
    fenwo::testing::save(s, sprite_path);
  }

  // The document as a plain read of the file gives it.
  std::string differs_from_file(const std::string& path) {
    // Reads into a fresh workspace without going through the window, so leftovers from earlier
    // documents cannot hide a difference. An empty result means that the two are equal.
    auto fresh = fenwo::testing::make_workspace();
    document::read_sprite(path, *fresh);
    return fenwo::testing::compare_documents(sprite, fresh->sprite);
  }

  // Declared before sprite_path, which is built from it; members are initialized in the order of
  // their declaration.
  TempDir dir;
  std::unique_ptr<document::Workspace> source = fenwo::testing::make_workspace();
  const std::string sprite_path = dir.path("a.spr");
};

TEST_F(FileCommandsTest, OpenShowsTheSprite) {
  open(sprite_path);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(kit.main_window().caption(), "Fenwo (" + sprite_path + ")");
  EXPECT_EQ(workspace->current_file, sprite_path);
  EXPECT_TRUE(workspace->images_loaded);
  EXPECT_EQ(text(controls::depth_field), "12");
  EXPECT_EQ(text(controls::center_x_field), "-5");
  EXPECT_EQ(text(controls::material_field), "300");
  EXPECT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{"walk / 0", "a rather long name / 0"}));
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"1 / 10", "2 / 20"}));
  EXPECT_EQ(rows(controls::direction_list),
            (std::vector<std::string>{"Up / a.spr", "Down / a.spr"}));
  EXPECT_NE(kit.preview().drawn(), nullptr);
  EXPECT_EQ(differs_from_file(sprite_path), "");

  // Opening the same file again must replace the rows, not add to them, so the views are kept and
  // compared after a second open.
  const auto views = std::make_tuple(rows(controls::sequence_list), rows(controls::direction_list),
                                     text(controls::image_width_field));
  open(sprite_path);
  EXPECT_EQ(std::make_tuple(rows(controls::sequence_list), rows(controls::direction_list),
                            text(controls::image_width_field)),
            views);
}

TEST_F(FileCommandsTest, WrongMagicKeepsTheDocumentAndForgetsThePath) {
  open(sprite_path);
  const std::string junk = dir.path("junk.spr");
  // The sv suffix keeps the zero bytes inside the text, where a plain C string would end at the
  // first. An octal escape takes at most three digits, so \0005 is a zero byte followed by the
  // character 5.
  write_bytes(junk, "<sprite>\0005\0 and then some"sv);
  open(junk);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(status(), "This is not a .spr file");
  EXPECT_EQ(kit.main_window().caption(), "Fenwo ()");
  EXPECT_EQ(workspace->current_file, "");
  EXPECT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{"walk / 0", "a rather long name / 0"}));
  EXPECT_EQ(differs_from_file(sprite_path), "");

  // Save has nowhere to write until the next successful open.
  const auto before = read_bytes(sprite_path);
  // An edit gives Save something to write, so unchanged bytes show that it had no path rather than
  // no changes. The status keeps the text of the failed open.
  field(controls::depth_field).type("99");
  choose(controls::save_item);
  EXPECT_EQ(status(), "This is not a .spr file");
  EXPECT_EQ(read_bytes(sprite_path), before);
}

TEST_F(FileCommandsTest, CompressedImagesBlockSaveButNotSaveAs) {
  auto packed = fenwo::testing::make_workspace();
  add_collection(packed->sprite, "packed", 1, 1, '2');
  const std::string path = dir.path("packed.spr");
  fenwo::testing::save(packed->sprite, path);
  open(path);
  EXPECT_EQ(status(), "Sprite with compressed images. Images unaccesible");
  EXPECT_EQ(kit.main_window().caption(), "Fenwo (" + path + ")");
  EXPECT_FALSE(workspace->images_loaded);

  const auto before = read_bytes(path);
  field(controls::depth_field).type("7");
  // Save is refused without a word: the file and the status stay as they were, even though the
  // path is known.
  choose(controls::save_item);
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(status(), "Sprite with compressed images. Images unaccesible");

  save_as(dir.path("copy.spr"));
  EXPECT_EQ(status(), "Sprite saved");
  // The typed 7 is looked for in the saved bytes; at() makes a file that is too short fail the
  // test instead of being read past its end.
  EXPECT_EQ(read_bytes(dir.path("copy.spr")).at(11), 7);  // the typed depth
}

TEST_F(FileCommandsTest, AFailedOpenChangesNothing) {
  const auto bytes = read_bytes(sprite_path);
  // The first half begins like a good sprite, so reading fails midway, when part of a document has
  // already been read. The tiny file ends inside the opening tag and counts as a read error, not
  // as a wrong kind of file.
  write_bytes(dir.path("cut.spr"), std::span(bytes).first(bytes.size() / 2));
  write_bytes(dir.path("tiny.spr"), "<spr"sv);
  const std::pair<std::string, std::string> cases[] = {
      {dir.path("missing.spr"), "File not found."},
      {dir.path("cut.spr"), "Read beyond end of file."},
      {dir.path("tiny.spr"), "Read beyond end of file."},
  };
  open(sprite_path);
  kit.status().set_text("kept");
  // The repaint count is kept with the texts, so even a redraw that ends in the same picture would
  // count as a change.
  const auto views =
      std::make_tuple(rows(controls::sequence_list), rows(controls::sequence_frame_list),
                      rows(controls::direction_list), text(controls::depth_field),
                      text(controls::image_width_field), kit.preview().repaints());
  for (const auto& [path, message] : cases) {
    // Forgets the error of the previous case, so that each message checked belongs to its own
    // file.
    kit.errors().forget();
    open(path);
    EXPECT_EQ(error(), message) << path;
    EXPECT_EQ(workspace->current_file, sprite_path) << path;
    EXPECT_TRUE(workspace->images_loaded) << path;
    EXPECT_EQ(kit.main_window().caption(), "Fenwo (" + sprite_path + ")") << path;
    EXPECT_EQ(status(), "kept") << path;
    EXPECT_EQ(std::make_tuple(rows(controls::sequence_list), rows(controls::sequence_frame_list),
                              rows(controls::direction_list), text(controls::depth_field),
                              text(controls::image_width_field), kit.preview().repaints()),
              views)
        << path;
    EXPECT_EQ(differs_from_file(sprite_path), "") << path;
  }
}

TEST_F(FileCommandsTest, AtStartUpSaveDoesNothingAndSaveAsNeedsHeaderValues) {
  choose(controls::save_item);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(status(), "");
  // Saving reads the header fields, which are still empty at start-up. The conversion fails before
  // any file is made, so the folder holds just the fixture's sprite.
  save_as(dir.path("new.spr"));
  EXPECT_EQ(error(), "'' is not a valid integer value.");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.spr"}));
}

TEST_F(FileCommandsTest, SaveAsKeepsTheFileBeingEdited) {
  open(sprite_path);
  const auto original = read_bytes(sprite_path);
  const std::string copy = dir.path("b.spr");
  save_as(copy);
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_EQ(read_bytes(copy), original);  // nothing edited: the same bytes
  EXPECT_EQ(workspace->current_file, sprite_path);
  EXPECT_EQ(kit.main_window().caption(), "Fenwo (" + sprite_path + ")");

  // Renaming a sequence makes the next save differ from both files. The copy keeping its old bytes
  // then shows that Save still writes to the opened file.
  enter(controls::sequence_name_field, "run");
  kit.status().set_text("");
  choose(controls::save_item);
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_NE(read_bytes(sprite_path), original);
  EXPECT_EQ(read_bytes(copy), original);

  save_as(copy);  // over an existing file, without a question
  EXPECT_EQ(read_bytes(copy), read_bytes(sprite_path));
}

TEST_F(FileCommandsTest, AFailedSaveKeepsTheOldFile) {
  open(sprite_path);
  const auto original = read_bytes(sprite_path);
  enter(controls::sequence_name_field, "changed");
  kit.status().set_text("");

  // A header field that is no number stops both commands before they touch the disk: two errors,
  // and no new file.
  field(controls::width_field).type("x");
  choose(controls::save_item);
  save_as(dir.path("new.spr"));
  EXPECT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors().back().message, "'x' is not a valid integer value.");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.spr"}));

  // Back to a valid number, so that the next failure can come only from the write.
  field(controls::width_field).type("0");
  kit.errors().forget();
  // Armed just before the command and disarmed right after it, so the reads that check the result
  // are not hit. The old file must survive whole, with no partial file left beside it.
  base::arm_file_fault({base::FileOp::write, 1, 0});
  choose(controls::save_item);
  base::disarm_file_faults();
  EXPECT_EQ(error(), "Disk full.");
  EXPECT_EQ(read_bytes(sprite_path), original);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.spr"}));
}

TEST_F(FileCommandsTest, EditsSurviveSaveAndReopen) {
  open(sprite_path);
  const std::string fifty(50, 'x');
  enter(controls::sequence_name_field, fifty);
  list(controls::sequence_list).user_select(1);
  enter(controls::sequence_name_field, "walk");
  // One more than 16 bits hold: after saving and reopening it shows as 0. In the same way the 50
  // letters come back as 40, and the depth of 300 as 300 - 256 = 44.
  enter(controls::sequence_collection_field, "65536");
  click(controls::add_frame_button);
  list(controls::sequence_frame_list).user_select(0);
  enter(controls::frame_step_field, "-2");
  field(controls::depth_field).type("300");
  choose(controls::save_item);
  EXPECT_EQ(sprite.depth, 12);  // typed header values reach only the file

  open(sprite_path);
  EXPECT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{fifty.substr(0, 40) + " / 0", "walk / 0"}));
  EXPECT_EQ(text(controls::depth_field), "44");
  list(controls::sequence_list).user_select(1);
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / -2"}));
}

TEST_F(FileCommandsTest, NewEmptiesTheHeaderAndThePathOnly) {
  open(sprite_path);
  form.New1Click();  // the menu item is disabled; the command still works
  EXPECT_EQ(kit.main_window().caption(), "Fenwo ()");
  EXPECT_EQ(workspace->current_file, "");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(text("Edit" + std::to_string(i)), "0");
  EXPECT_EQ(sprite.sequence_count, 0);
  EXPECT_EQ(sprite.collection_count, 0);
  EXPECT_EQ(rows(controls::sequence_list).size(), 2u);  // the lists wait for their next refresh
  EXPECT_TRUE(workspace->images_loaded);
  // With the path emptied Save has no target, so the sprite opened before must keep its bytes
  // although the header now shows zeros.
  const auto before = read_bytes(sprite_path);
  choose(controls::save_item);
  EXPECT_EQ(read_bytes(sprite_path), before);
}

}  // namespace
}  // namespace fenwo::ui
