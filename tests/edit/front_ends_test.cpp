// Each edit made in the window and in the batch tool on copies of one small sprite: both save
// the same bytes, and the window's Undo, Redo, Undo bring back exactly the bytes before and
// after. The edits of sequences and their frames and of geometry have no batch command; they
// are made through the edit layer and saved as the batch tool saves.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "edit/images.h"
#include "edit/sequences.h"
#include "formats/png.h"
#include "formats/sheet_files.h"
#include "imaging/palette_formats.h"
#include "support/memory_toolkit.h"
#include "support/png_maker.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/form.h"

namespace fenwo {
namespace {

namespace controls = ui::controls;
using Bytes = std::vector<uint8_t>;
using document::TSprite;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The window on in-memory widgets, with the sprite at path opened through File > Open.
struct Window {
  explicit Window(const std::string& path) {
    // The answer is set before the click, because the click is what opens the dialog.
    kit.dialog(controls::sprite_open_dialog).answer(path);
    kit.item(controls::open_item).click();
  }
  // Chosen from the outer list inwards, since a frame and a direction belong to the collection
  // chosen before them.
  void select_image(int c, int f, int d) {
    kit.list(controls::collection_list).user_select(c);
    kit.list(controls::collection_frame_list).user_select(f);
    kit.list(controls::direction_list).user_select(d);
  }
  void select_frame(int s, int j) {
    kit.list(controls::sequence_list).user_select(s);
    kit.list(controls::sequence_frame_list).user_select(j);
  }
  // An empty dialog name is for items that ask for no file, and the path is then ignored.
  void choose(std::string_view item, std::string_view dialog = "", const std::string& path = "") {
    if (!dialog.empty()) kit.dialog(dialog).answer(path);
    kit.item(item).click();
  }
  void click(std::string_view button) { kit.push_button(button).click(); }
  void enter(std::string_view field, std::string_view text) {
    kit.field(field).type(text);
    kit.field(field).leave();
  }
  // Saving must leave the undo history alone, since the test saves between Undo, Redo and the
  // second Undo.
  Bytes saved(const std::string& path) {
    choose(controls::save_as_item, controls::sprite_save_dialog, path);
    return read_bytes(path);
  }

  // The form refers to the workspace and the toolkit, so it is declared last: it is made after
  // them and destroyed before them.
  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
  ui::MemoryToolkit kit;
  ui::TForm1 form{kit, *workspace};
};

TEST(FrontEnds, EveryEditSavesTheSameBytesFromBothAndUndoesExactly) {
  TempDir dir;
  const std::string in = dir.path("in.spr");
  // This sprite is written once to in.spr. The window and the other side both read that file, so
  // they start from the same bytes.
  auto source = testing::make_workspace();
  TSprite& sprite = source->sprite;
  testing::add_collection(sprite, "knight", 3, 2);
  testing::add_collection(sprite, "elf", 2, 1);
  for (int c = 0; c < 2; ++c) {
    auto& palette = sprite.collections[c].palettes[0];
    // The factor is odd, so the 256 colours of a palette all differ, even where the product passes
    // 24 bits. Adding c sets the two palettes apart.
    for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = (i * 0x030507u + c) & 0xFFFFFF;
  }
  testing::add_sequence(sprite, "walk", 0, {{0, 10}, {1, 20}});
  testing::add_sequence(sprite, "idle", 1, {{1, 5}});
  testing::save(sprite, in);

  // The image (0, 1, 1) as RGBA in palette 0, one pixel repainted: once in a colour of the
  // palette, once in one that is not.
  const auto& knight = sprite.collections[0];
  // Images lie frame by frame with the directions together: frame 1 times 2 directions plus
  // direction 1 is image 3.
  const int k = 1 * 2 + 1;
  const auto& image = knight.images[k];
  // The pixels come from palette 0 itself, so the one repainted below decides whether the PNG fits
  // the palette.
  Bytes rgba = formats::image_rgba(image, knight.palettes[0]);
  const auto paint = [&](uint32_t colour) {
    Bytes painted = rgba;
    // The colour here has red in its low byte, the reverse of the palette's order. The full alpha
    // set last makes the pixel opaque whatever it was.
    painted[0] = colour & 0xFF;
    painted[1] = colour >> 8 & 0xFF;
    painted[2] = colour >> 16 & 0xFF;
    painted[3] = 255;
    return testing::make_rgba_png(image.width, image.height, painted);
  };
  const uint32_t seventh = knight.palettes[0][7];  // blue in the low byte
  // Entry 7 is 0x152331, with red 0x15 and blue 0x31. Swapping the outer bytes gives 0x312315,
  // whose low byte is the red that paint expects.
  const uint32_t as_rgb = (seventh & 0xFF) << 16 | (seventh & 0xFF00) | (seventh >> 16 & 0xFF);
  write_bytes(dir.path("exact.png"), paint(as_rgb));
  // The flipped bit takes blue from 0x31 to 0x30, a colour missing from the palette but one step
  // away from entry 7.
  write_bytes(dir.path("near.png"), paint(as_rgb ^ 0x010000));

  write_bytes(dir.path("pixels.raw"), Bytes{1, 255, 2, 0, 3, 128, 4, 64, 5, 255, 6, 1});
  // The same twelve bytes again, under a name with a size in it, for the import that goes by the
  // name.
  write_bytes(dir.path("knight_3x2.raw"), Bytes{1, 255, 2, 0, 3, 128, 4, 64, 5, 255, 6, 1});
  Bytes colours(768);
  // 256 colours of three bytes make 768. The values wrap at 256, so byte 37, at 259, is stored as
  // 3.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 7);
  write_bytes(dir.path("knight.act"), colours);
  write_bytes(dir.path("plain.act"), colours);
  // The colours are the same as in plain.act. Four bytes follow them, the first two a count with
  // the high byte first, which brings the file to 772.
  Bytes counted = colours;
  for (uint8_t b : {0x00, 0x10, 0xFF, 0xFF}) counted.push_back(b);  // 16 colours
  write_bytes(dir.path("counted.act"), counted);
  document::TPalette other{};
  // Another factor than the knight's, so that importing this palette does change the sprite.
  for (uint32_t i = 0; i < other.size(); ++i) other[i] = (i * 0x0B0D11u) & 0xFFFFFF;
  // Two of the files end in .pal but differ in format, so the import has to go by what they
  // contain.
  for (auto [name, format] : {std::pair{"p.gpl", imaging::PaletteFormat::gpl},
                              std::pair{"p.pal", imaging::PaletteFormat::jasc},
                              std::pair{"riff.pal", imaging::PaletteFormat::riff},
                              std::pair{"p.hex", imaging::PaletteFormat::hex}}) {
    imaging::export_palette_file(other, dir.path(name), format, "other");
  }

  // The collection's sheet, its description moving one image's bounds.
  const std::string sheet_json = formats::sheet_description_path(dir.path("sheet.png"));
  // Takes both the output and the error text of the export, whose exit code is all that matters
  // here.
  std::ostringstream ignored;
  ASSERT_EQ(cli::run({"export-sheet", in, "0", dir.path("sheet.png"), "--json", sheet_json},
                     ignored, ignored),
            0);
  nlohmann::json description = nlohmann::json::parse(read_bytes(sheet_json));
  // Left and right move by the same 2, so the box keeps its width. The index 3 is k again, the
  // image (0, 1, 1).
  description["images"][3]["left"] = description["images"][3]["left"].get<int>() - 2;
  description["images"][3]["right"] = description["images"][3]["right"].get<int>() - 2;
  // Written back to the path that belongs to sheet.png, where the window finds it from the PNG
  // alone. The batch tool is given the path.
  write_bytes(sheet_json, description.dump());

  using Act = std::function<void(Window&)>;
  using Direct = std::function<void(TSprite&)>;
  // A row gives one edit twice: as done in the window, and as a batch command or, where cli is
  // empty, as a direct call.
  struct Row {
    const char* name;
    Act window;
    std::vector<std::string> cli;  // IN and OUT stand for the files
    Direct direct = nullptr;       // for edits without a batch command
    // When set, the two results must differ, and this text says why.
    const char* differs_because = "";
  };
  const auto on_image = [](std::string_view item, std::string_view dialog, std::string path) {
    // The action runs long after this call has returned, so it holds its own copies of the
    // arguments.
    return [=](Window& w) {
      w.select_image(0, 1, 1);
      w.choose(item, dialog, path);
    };
  };
  const auto on_palette = [&](const char* file) {
    // The folder is taken by reference because it has to stay the one that this test owns. The
    // file name is copied as a pointer to a literal.
    return [=, &dir](Window& w) {
      w.select_image(0, 1, 1);
      w.choose(controls::import_palette_item, controls::palette_open_dialog, dir.path(file));
    };
  };
  const std::vector<Row> rows = {
      {"halve",
       on_image(controls::halve_image_item, "", ""),
       {"halve", "IN", "0", "1", "1", "OUT"}},
      {"import raw image",
       on_image(controls::import_image_item, controls::raw_image_open_dialog,
                dir.path("pixels.raw")),
       {"import-image", "IN", "0", "1", "1", dir.path("pixels.raw"), "OUT"}},
      {"import by name",
       on_image(controls::import_by_name_item, controls::raw_image_open_dialog,
                dir.path("knight_3x2.raw")),
       {"import-image", "IN", "0", "1", "1", dir.path("knight_3x2.raw"), "OUT", "--by-name"}},
      {"import PNG",
       on_image(controls::import_png_item, controls::png_open_dialog, dir.path("exact.png")),
       {"import-png", "IN", "0", "1", "1", dir.path("exact.png"), "OUT"}},
      {"import PNG, nearest colours",
       on_image(controls::import_png_nearest_item, controls::png_open_dialog, dir.path("near.png")),
       {"import-png", "IN", "0", "1", "1", dir.path("near.png"), "OUT", "--nearest"}},
      {"import sheet",
       [&](Window& w) {
         // A sheet covers a whole collection, so no frame or direction is chosen.
         w.kit.list(controls::collection_list).user_select(0);
         w.choose(controls::import_sheet_item, controls::png_open_dialog, dir.path("sheet.png"));
       },
       {"import-sheet", "IN", "0", dir.path("sheet.png"), sheet_json, "OUT"}},
      {"import palette, plain",
       on_palette("plain.act"),
       {"import-palette", "IN", "0", dir.path("plain.act"), "OUT"}},
      {"import palette, counted act",
       on_palette("counted.act"),
       {"import-palette", "IN", "0", dir.path("counted.act"), "OUT"},
       {},
       "the window reads the first 768 bytes of any .act as 256 colours; the batch tool reads "
       "the colour count at its end"},
      {"import palette, gpl",
       on_palette("p.gpl"),
       {"import-palette", "IN", "0", dir.path("p.gpl"), "OUT"}},
      {"import palette, jasc",
       on_palette("p.pal"),
       {"import-palette", "IN", "0", dir.path("p.pal"), "OUT"}},
      {"import palette, riff",
       on_palette("riff.pal"),
       {"import-palette", "IN", "0", dir.path("riff.pal"), "OUT"}},
      {"import palette, hex",
       on_palette("p.hex"),
       {"import-palette", "IN", "0", dir.path("p.hex"), "OUT"}},
      {"add sequence",
       [](Window& w) { w.click(controls::add_sequence_button); },
       {},
       [](TSprite& s) { edit::make(s, edit::add_sequence(s)); }},
      {"delete sequence",
       [](Window& w) { w.click(controls::delete_sequence_button); },
       {},
       [](TSprite& s) { edit::make(s, edit::delete_last_sequence(s)); }},
      {"move sequence up",
       [](Window& w) {
         // Sequence 1 is the second in the list, the same index that the direct edit gets.
         w.select_frame(1, 0);
         w.click(controls::sequence_up_button);
       },
       {},
       [](TSprite& s) { edit::make(s, edit::move_sequence_up(s, 1)); }},
      {"move sequence down",
       [](Window& w) {
         w.select_frame(0, 0);
         w.click(controls::sequence_down_button);
       },
       {},
       [](TSprite& s) { edit::make(s, edit::move_sequence_down(s, 0)); }},
      {"rename sequence",
       [](Window& w) {
         w.select_frame(0, 0);
         w.enter(controls::sequence_name_field, "march");
       },
       {},
       [](TSprite& s) { edit::make(s, edit::rename_sequence(s, 0, "march")); }},
      {"sequence collection",
       [](Window& w) {
         w.select_frame(0, 0);
         // The second collection, the elf: walk starts on collection 0, so the edit changes
         // something.
         w.enter(controls::sequence_collection_field, "1");
       },
       {},
       [](TSprite& s) { edit::make(s, edit::set_collection_index(s, 0, "1")); }},
      {"add frame",
       [](Window& w) {
         w.select_frame(0, 0);
         w.click(controls::add_frame_button);
       },
       {},
       [](TSprite& s) { edit::make(s, edit::add_frame(s, 0)); }},
      {"delete frame",
       [](Window& w) {
         // walk has two frames, so one is left after the deletion.
         w.select_frame(0, 0);
         w.click(controls::delete_frame_button);
       },
       {},
       [](TSprite& s) { edit::make(s, edit::delete_last_frame(s, 0)); }},
      {"frame image",
       [](Window& w) {
         w.select_frame(0, 1);
         // The second frame of walk shows image 1 before this, so 2 is a real change.
         w.enter(controls::frame_image_field, "2");
       },
       {},
       [](TSprite& s) { edit::make(s, edit::set_frame_image(s, 0, 1, "2")); }},
      {"frame step",
       [](Window& w) {
         w.select_frame(0, 1);
         // The step of this frame was 20.
         w.enter(controls::frame_step_field, "77");
       },
       {},
       [](TSprite& s) { edit::make(s, edit::set_frame_step(s, 0, 1, "77")); }},
      {"image width",
       [](Window& w) {
         w.select_image(0, 1, 1);
         w.enter(controls::image_width_field, "40");
       },
       {},
       [k](TSprite& s) {
         // The window changes the width alone, but the direct edit takes six texts. The other five
         // are read from the sprite, so that they stay as they are.
         const auto& b = s.collections[0].bounds[k];
         const std::string h = std::to_string(s.collections[0].images[k].height);
         const std::string l = std::to_string(b.left), t = std::to_string(b.top),
                           r = std::to_string(b.right), d = std::to_string(b.bottom);
         // The order is width, height, left, top, right, bottom.
         edit::make(s, edit::store_geometry(s, 0, k, {"40", h, l, t, r, d}));
       }},
      {"align big",
       on_image(controls::align_big_item, "", ""),
       {},
       [k](TSprite& s) { edit::align_image(s, 0, k, 130, 54).make(s); }},
      {"align small",
       on_image(controls::align_small_item, "", ""),
       {},
       [k](TSprite& s) { edit::align_image(s, 0, k, 65, 27).make(s); }},
  };

  const Bytes untouched = Window(in).saved(dir.path("untouched.spr"));
  // Opening and saving without an edit must give back the same bytes. Otherwise the comparisons
  // below would also measure what a save changes by itself.
  EXPECT_EQ(untouched, read_bytes(in));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir.path("out.spr");
    // A new window for each row, so that no edit, selection or undo step of the row before is
    // left.
    Window window(in);
    row.window(window);
    // The message is read only when the check fails, and then the list has a first entry.
    ASSERT_TRUE(window.kit.errors().shown().empty()) << window.kit.errors().shown()[0].message;
    const Bytes edited = window.saved(dir.path("window.spr"));
    // An edit that did nothing on both sides would pass the comparison between them, so it is
    // caught here.
    EXPECT_NE(edited, untouched);

    Bytes other_bytes;
    if (!row.cli.empty()) {
      std::vector<std::string> args = row.cli;
      // IN and OUT are replaced where they are the whole argument. Other arguments, paths
      // included, go through unchanged.
      for (std::string& arg : args) arg = arg == "IN" ? in : arg == "OUT" ? out : arg;
      std::ostringstream stdout_text, stderr_text;
      ASSERT_EQ(cli::run(args, stdout_text, stderr_text), 0) << stderr_text.str();
      other_bytes = read_bytes(out);
    } else {
      // The direct edit starts from the file too, not from the sprite built above, and the header
      // texts are made after the edit so that they match it.
      auto workspace = testing::make_workspace();
      document::read_sprite(in, *workspace);
      row.direct(workspace->sprite);
      document::write_sprite(out, workspace->sprite, document::header_texts(workspace->sprite));
      other_bytes = read_bytes(out);
    }
    if (*row.differs_because == '\0') {
      EXPECT_EQ(edited, other_bytes) << "the front ends drifted apart";
    } else {
      // Should the two come to agree, this fails, and the reason given in the row no longer holds.
      EXPECT_NE(edited, other_bytes) << "expected to differ: " << row.differs_because;
    }

    window.choose(controls::undo_item);
    // One Undo has to take back the whole edit, however many parts of the sprite it touched.
    EXPECT_EQ(window.saved(dir.path("undone.spr")), untouched);
    window.choose(controls::redo_item);
    EXPECT_EQ(window.saved(dir.path("redone.spr")), edited);
    // The second Undo shows that Redo put the step back on the history in a form that can be
    // undone again.
    window.choose(controls::undo_item);
    EXPECT_EQ(window.saved(dir.path("undone.spr")), untouched);
  }
}

}  // namespace
}  // namespace fenwo
