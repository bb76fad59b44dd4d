// The Image and Palette menus and the popup menu: each command's dialog, refresh and status
// text, and what happens without a selection or with a cancelled dialog.

#include "window_fixture.h"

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

TEST_F(ExchangeTest, ImportIntoPaletteNChangesThatPaletteOnlyAndUndoes) {
  auto& palettes = sprite.collections[0].palettes;
  for (int n = 0; n < 4; ++n) palettes[n].fill(0x101010u * static_cast<uint32_t>(n + 1));
  const auto before = palettes;
  const std::string act = dir.path("colours.act");
  write_bytes(act, palette_bytes(7));
  kit.dialog("OpenDialog3").answer(act);
  form.run_command([&] { form.import_into_palette(2); });
  EXPECT_EQ(status(), "Palette imported");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(palettes[2][0], 0x07'08'09u);
  EXPECT_EQ(palettes[2][255], 0x04'05'06u);
  for (int n : {0, 1, 3}) EXPECT_EQ(palettes[n], before[n]) << "palette " << n;
  EXPECT_EQ(kit.item("Undo1").caption(), "Undo Import palette");

  choose("Undo1");
  EXPECT_EQ(palettes, before);
  choose("Redo1");
  EXPECT_EQ(palettes[2][0], 0x07'08'09u);
  choose("Undo1");

  // Export writes palette N as Palette > Export writes palette 0.
  const std::string out = dir.path("three.act");
  kit.dialog("SaveDialog3").answer(out);
  kit.status().set_text("");
  form.run_command([&] { form.export_palette(3); });
  EXPECT_EQ(status(), "Palette exported");
  EXPECT_EQ(read_bytes(out), std::vector<uint8_t>(768, 0x40));
}

TEST_F(ExchangeTest, ImportIntoPaletteNRefusesAShortFileAsPaletteImportDoes) {
  auto& palettes = sprite.collections[0].palettes;
  palettes[1].fill(0x123456u);
  const auto before = palettes;
  const std::string act = dir.path("short.act");
  write_bytes(act, std::vector<uint8_t>(767, 9));
  kit.dialog("OpenDialog3").answer(act);
  choose("ImportPalette2");
  ASSERT_EQ(errors().size(), 1u);
  kit.dialog("OpenDialog3").answer(act);
  form.run_command([&] { form.import_into_palette(1); });
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_EQ(errors()[1].message, errors()[0].message);
  EXPECT_EQ(palettes, before);
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(kit.item("Undo1").enabled());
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
