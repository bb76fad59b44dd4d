// The Image and Palette menus and the popup menu: each command's dialog, refresh and status
// text, and what happens without a selection or with a cancelled dialog.

#include "window_fixture.h"

#include <nlohmann/json.hpp>

#include "formats/png.h"
#include "support/png_maker.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::read_bytes;
using fenwo::testing::TempDir;
using fenwo::testing::write_bytes;

class ExchangeTest : public WindowTest {
 protected:
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    show();
    list("ListBox4").user_select(1);
    list("ListBox5").user_select(0);  // image 2
  }
  document::TFrameImage& image() { return sprite.collections[0].images[2]; }
  document::TPalette& palette() { return sprite.collections[0].palettes[0]; }
  // Types over a geometry field without leaving it, to see whether a refresh rewrites it.
  void scribble(std::string_view name) { field(name).type("typed"); }

  TempDir dir;
};

std::vector<uint8_t> palette_bytes(int shift) {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i + shift);
  return bytes;
}

TEST_F(ExchangeTest, ImportRedrawsOnly) {
  const std::string path = dir.path("pixels.raw");
  write_bytes(path, std::vector<uint8_t>{1, 255, 2, 0});
  kit.dialog("OpenDialog2").answer(path);
  const int width = image().width;
  scribble("Edit20");
  const int repaints = kit.preview().repaints();
  choose("ImportImage2");
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().width, width);
  EXPECT_EQ(image().data_size, 4);  // two single-pixel runs: blended, then transparent
  EXPECT_EQ(text("Edit20"), "typed");
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
}

TEST_F(ExchangeTest, ImportByNameTakesSizeAndPalette) {
  const std::string path = dir.path("knight_3x2.raw");
  write_bytes(path, std::vector<uint8_t>(12, 1));
  write_bytes(dir.path("knight.act"), palette_bytes(0));
  kit.dialog("OpenDialog2").answer(path);
  const int repaints = kit.preview().repaints();
  choose("Importbyname1");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().width, 3);
  EXPECT_EQ(image().height, 2);
  EXPECT_EQ(text("Edit20"), "3");
  EXPECT_EQ(text("Edit21"), "2");
  EXPECT_EQ(palette()[1], 0x030405u);
  EXPECT_EQ(kit.preview().repaints(), repaints + 2);
}

TEST_F(ExchangeTest, ImportByNameIsAllOrNothing) {
  const std::string path = dir.path("knight_3x2.raw");
  write_bytes(path, std::vector<uint8_t>(12, 1));  // no knight.act beside it
  const auto* runs = image().data.get();
  const int width = image().width;
  const auto colours = palette();
  kit.dialog("OpenDialog2").answer(path);
  kit.status().set_text("before");
  choose("Importbyname1");
  EXPECT_EQ(error(), "File not found.");
  EXPECT_EQ(image().data.get(), runs);
  EXPECT_EQ(image().width, width);
  EXPECT_EQ(palette(), colours);
  EXPECT_EQ(status(), "before");
}

TEST_F(ExchangeTest, HalveShowsTheNewSize) {
  image().width = 5;
  image().height = 5;
  choose("HalveImage2");
  EXPECT_EQ(status(), "Image size halved");
  EXPECT_EQ(text("Edit20"), "3");
  EXPECT_EQ(text("Edit21"), "3");
  kit.status().set_text("");
  choose("HalveImage1");
  EXPECT_EQ(text("Edit20"), "2");
  EXPECT_EQ(status(), "Image size halved");
}

TEST_F(ExchangeTest, ExportFromTheMenuAndThePopupWritesThePixels) {
  for (const char* item : {"ExportImage1", "SaveImage1"}) {
    const std::string path = dir.path(std::string(item) + ".raw");
    kit.dialog("SaveDialog2").answer(path);
    kit.status().set_text("");
    scribble("Edit21");
    choose(item);
    EXPECT_EQ(status(), "Image exported") << item;
    EXPECT_EQ(read_bytes(path).size(), static_cast<size_t>(image().width * image().height * 2));
    EXPECT_EQ(text("Edit21"), "typed");  // nothing refreshed
  }
}

TEST_F(ExchangeTest, PaletteImportRefreshesAndExportWrites) {
  const std::string act = dir.path("colours.act");
  write_bytes(act, palette_bytes(7));
  kit.dialog("OpenDialog3").answer(act);
  scribble("Edit20");
  choose("ImportPalette2");
  EXPECT_EQ(status(), "Palette imported");
  EXPECT_EQ(palette()[0], 0x07'08'09u);
  EXPECT_EQ(text("Edit20"), std::to_string(image().width));

  const std::string out = dir.path("out");
  kit.dialog("SaveDialog3").answer(out);
  choose("ExportPalette2");
  EXPECT_EQ(status(), "Palette exported");
  EXPECT_EQ(read_bytes(out + ".act"), palette_bytes(7));  // the default extension was added

  kit.status().set_text("");
  write_bytes(act, palette_bytes(9));
  kit.dialog("OpenDialog3").answer(act);
  choose("ImportPalette1");
  EXPECT_EQ(status(), "Palette imported");
  kit.dialog("SaveDialog3").answer(out + ".act");
  choose("ExportPalette1");
  EXPECT_EQ(read_bytes(out + ".act"), palette_bytes(9));
}

struct DialogCommand {
  const char* item;
  const char* dialog;
};
constexpr DialogCommand dialog_commands[] = {
    {"ImportImage2", "OpenDialog2"},   {"ImportImage1", "OpenDialog2"},
    {"Importbyname1", "OpenDialog2"},  {"ExportImage1", "SaveDialog2"},
    {"SaveImage1", "SaveDialog2"},     {"ImportPalette2", "OpenDialog3"},
    {"ImportPalette1", "OpenDialog3"}, {"ExportPalette2", "SaveDialog3"},
    {"ExportPalette1", "SaveDialog3"}, {"ExportPng1", "SaveDialog4"},
    {"ImportPng1", "OpenDialog4"},     {"ImportPngNearest1", "OpenDialog4"},
    {"ExportSheet1", "SaveDialog4"},   {"ImportSheet1", "OpenDialog4"},
};

constexpr const char* all_dialogs[] = {"OpenDialog2", "SaveDialog2", "OpenDialog3",
                                       "SaveDialog3", "OpenDialog4", "SaveDialog4"};

TEST_F(ExchangeTest, CancelChangesNothing) {
  const auto* runs = image().data.get();
  const auto colours = palette();
  const int repaints = kit.preview().repaints();
  for (const auto& command : dialog_commands) {
    kit.dialog(command.dialog).cancel();
    choose(command.item);
  }
  for (const char* dialog : all_dialogs) {
    EXPECT_GT(kit.dialog(dialog).executions(), 0) << dialog;
  }
  EXPECT_EQ(image().data.get(), runs);
  EXPECT_EQ(palette(), colours);
  EXPECT_EQ(kit.preview().repaints(), repaints);
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ExchangeTest, WithoutASelectionNothingRunsAndNoDialogOpens) {
  list("ListBox5").select(-1);
  const auto* runs = image().data.get();
  for (const char* item : {"ImportImage2", "Importbyname1", "HalveImage2", "HalveImage1",
                           "ExportImage1", "SaveImage1", "ImportImage1"}) {
    choose(item);
  }
  EXPECT_EQ(kit.dialog("OpenDialog2").executions(), 0);
  EXPECT_EQ(kit.dialog("SaveDialog2").executions(), 0);
  EXPECT_EQ(image().data.get(), runs);

  // The palette commands need the collection only.
  kit.dialog("SaveDialog3").cancel();
  choose("ExportPalette2");
  EXPECT_EQ(kit.dialog("SaveDialog3").executions(), 1);
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExchangeTest, PngExportThenImportChangesNothing) {
  const std::string path = dir.path("a.png");
  kit.dialog("SaveDialog4").answer(path);
  choose("ExportPng1");
  EXPECT_EQ(status(), "Image exported");
  const std::vector<uint8_t> runs(image().begin_data(), image().begin_data() + image().data_size);
  const uint8_t* buffer = image().data.get();
  kit.dialog("OpenDialog4").answer(path);
  choose("ImportPng1");
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(std::vector<uint8_t>(image().begin_data(), image().begin_data() + image().data_size),
            runs);
}

TEST_F(ExchangeTest, PngWithAColourNotInThePalette) {
  const std::string path = dir.path("b.png");
  write_bytes(path, fenwo::testing::make_rgba_png(2, 1, {1, 2, 3, 255, 0, 0, 0, 0}));
  palette()[4] = 0x010204;
  const int width = image().width;
  const uint8_t* buffer = image().data.get();
  kit.dialog("OpenDialog4").answer(path);
  choose("ImportPng1");
  EXPECT_EQ(error(), path +
                         ": The colour #010203 at x 0, y 0 is not in the palette; not in the "
                         "palette: 1 colour in 1 pixel.");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(image().width, width);

  // The second command takes the nearest colour, shows the new size and says what it mapped.
  scribble("Edit20");
  kit.dialog("OpenDialog4").answer(path);
  choose("ImportPngNearest1");
  EXPECT_EQ(status(),
            "Image imported (1 pixel in 1 colour not in the palette took the nearest colours)");
  EXPECT_EQ(text("Edit20"), "2");
  EXPECT_EQ(text("Edit21"), "1");
  const std::vector<uint8_t> runs(image().begin_data(), image().begin_data() + image().data_size);
  EXPECT_EQ(runs, (std::vector<uint8_t>{0x05, 4, 0x04}));
}

TEST_F(ExchangeTest, PngOfTheSameSizeRedrawsOnly) {
  const std::string path = dir.path("c.png");
  kit.dialog("SaveDialog4").answer(path);
  choose("ExportPng1");
  write_bytes(path, fenwo::testing::make_rgba_png(
                        image().width, image().height,
                        std::vector<uint8_t>(4 * image().width * image().height, 0)));
  scribble("Edit20");
  const int repaints = kit.preview().repaints();
  kit.dialog("OpenDialog4").answer(path);
  choose("ImportPng1");
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(text("Edit20"), "typed");
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
}

// Sheets of the selected collection: the description goes beside the PNG, an unchanged sheet
// changes nothing, an edited one is one step that an undo takes back whole.
class SheetTest : public ExchangeTest {
 protected:
  void export_sheet() {
    kit.dialog("SaveDialog4").answer(png);
    choose("ExportSheet1");
  }
  void import_sheet() {
    kit.dialog("OpenDialog4").answer(png);
    choose("ImportSheet1");
  }
  // Paints the sheet's pixel at (x, y) in an opaque colour.
  void paint(int x, int y, uint32_t rgb) {
    formats::PngPicture picture = formats::read_png(png);
    uint8_t* pixel = &picture.rgba[4 * (static_cast<size_t>(y) * picture.width + x)];
    pixel[0] = static_cast<uint8_t>(rgb >> 16);
    pixel[1] = static_cast<uint8_t>(rgb >> 8);
    pixel[2] = static_cast<uint8_t>(rgb);
    pixel[3] = 255;
    write_bytes(png, fenwo::testing::make_rgba_png(picture.width, picture.height, picture.rgba));
  }
  // Where image k sits in the sheet, as the description says.
  std::pair<int, int> place(int k) {
    const auto described = nlohmann::json::parse(read_bytes(dir.path("s.json")));
    return {described["images"][k]["x"], described["images"][k]["y"]};
  }
  std::vector<uint8_t> saved(const std::string& name) {
    save_as(dir.path(name));
    return read_bytes(dir.path(name));
  }
  const std::string png = dir.path("s.png");
};

TEST_F(SheetTest, UnchangedSheetChangesNothing) {
  export_sheet();
  EXPECT_EQ(status(), "Sheet exported");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.json", "s.png"}));
  const uint8_t* buffer = image().data.get();
  import_sheet();
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Sheet imported");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(form.history().step_count(), 0u);
}

TEST_F(SheetTest, EditedSheetIsOneStep) {
  export_sheet();
  const std::vector<uint8_t> before = saved("before.spr");
  const auto [x1, y1] = place(1);
  const auto [x3, y3] = place(3);
  paint(x1, y1, palette()[7] & 0xFFFFFF);
  paint(x3 + 1, y3, palette()[9] & 0xFFFFFF);
  import_sheet();
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Sheet imported");
  EXPECT_EQ(form.history().step_count(), 1u);
  EXPECT_EQ(kit.item("Undo1").caption(), "Undo Import sheet");
  const std::vector<uint8_t> after = saved("after.spr");
  EXPECT_NE(after, before);
  choose("Undo1");
  EXPECT_EQ(saved("undone.spr"), before);
  choose("Redo1");
  EXPECT_EQ(saved("redone.spr"), after);
}

TEST_F(SheetTest, ColoursNotInThePaletteShowTheErrorBox) {
  export_sheet();
  const auto [x, y] = place(2);
  paint(x, y, 0x010203);
  const uint8_t* buffer = image().data.get();
  kit.status().set_text("before");
  import_sheet();
  EXPECT_EQ(error(), png + ": frame 1, direction 0: 1 pixel not in palette 0.");
  EXPECT_EQ(status(), "before");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(form.history().step_count(), 0u);
}

TEST_F(WindowTest, AtStartUpNoExchangeCommandRuns) {
  for (const auto& command : dialog_commands) choose(command.item);
  choose("HalveImage2");
  choose("HalveImage1");
  for (const char* dialog : all_dialogs) {
    EXPECT_EQ(kit.dialog(dialog).executions(), 0) << dialog;
  }
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
}

TEST_F(WindowTest, ImageCommandsRefuseAnIndexBeyondTheTables) {
  add_collection(sprite, "c", 1, 1);
  sprite.collections[0].frame_count = 2;
  sprite.collections[0].direction_count = 3000;
  show();
  list("ListBox4").user_select(1);
  list("ListBox5").user_select(900);  // image 3900
  for (const auto& command : dialog_commands) choose(command.item);
  choose("HalveImage2");
  EXPECT_EQ(kit.dialog("OpenDialog2").executions(), 0);
  EXPECT_EQ(kit.dialog("SaveDialog2").executions(), 0);
  EXPECT_EQ(kit.dialog("OpenDialog4").executions(), 0);
  EXPECT_EQ(kit.dialog("SaveDialog4").executions(), 0);
  EXPECT_EQ(kit.dialog("OpenDialog3").executions(), 2);  // the collection is enough
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace fenwo::ui
