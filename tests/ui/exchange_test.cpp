// The Image and Palette menus and the popup menu: each command's dialog, refresh and status
// text, and what happens without a selection or with a cancelled dialog.

#include "window_fixture.h"

#include <nlohmann/json.hpp>

#include "formats/png.h"
#include "imaging/palette_formats.h"
#include "support/png_maker.h"
#include "ui/control_names.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::read_bytes;
using fenwo::testing::TempDir;
using fenwo::testing::write_bytes;

// Each test scripts a dialog's answer first, then chooses the menu item that opens it, and finally
// reads the status text, the errors, the document and the preview's repaint count. The answer has
// to be in place before the command, because the command runs its dialog at once. Tests deriving
// from this fixture start with one collection shown and one image selected.
class ExchangeTest : public WindowTest {
 protected:
  // The collection is added before show() so that the lists have rows to select. Images are
  // numbered frame * direction count + direction, so frame 1 and direction 0 with two directions
  // give 1 * 2 + 0 = 2.
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    show();
    list(controls::collection_frame_list).user_select(1);
    list(controls::direction_list).user_select(0);  // image 2
  }
  // The index is fixed and does not follow the lists: after a test changes the selection this
  // still returns image 2. It looks the image up again on each call, so it sees what a command has
  // just stored.
  document::TFrameImage& image() { return sprite.collections[0].images[2]; }
  document::TPalette& palette() { return sprite.collections[0].palettes[0]; }
  // Types over a geometry field without leaving it, to see whether a refresh rewrites it.
  void scribble(std::string_view name) { field(name).type("typed"); }

  TempDir dir;
};

// Makes a plain palette file of 256 entries, three bytes each in the order red, green, blue. The
// cast wraps values at 256: with shift 7 entry 0 is 07 08 09, and entry 255 starts at 765 + 7 =
// 772, which leaves 4, so it is 04 05 06. Different shifts make files that cannot be mistaken for
// each other.
std::vector<uint8_t> palette_bytes(int shift) {
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i + shift);
  return bytes;
}

TEST_F(ExchangeTest, ImportRedrawsOnly) {
  const std::string path = dir.path("pixels.raw");
  // A raw image holds two bytes a pixel, so these four bytes are two pixels. The file carries no
  // size, and the image keeps the width it had.
  write_bytes(path, std::vector<uint8_t>{1, 255, 2, 0});
  kit.dialog(controls::raw_image_open_dialog).answer(path);
  const int width = image().width;
  scribble(controls::image_width_field);
  // Counted after the typing and just before the command, so the difference at the end is the
  // command's own repaint.
  const int repaints = kit.preview().repaints();
  choose(controls::import_image_item);
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().width, width);
  EXPECT_EQ(image().data_size, 4);  // two single-pixel runs: blended, then transparent
  // The typed text survives because a plain import leaves the size alone and so does not rewrite
  // the geometry fields.
  EXPECT_EQ(text(controls::image_width_field), "typed");
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
}

// The size is taken from the 3x2 in the file name and the palette from the .act file named by the
// part before the underscore, so one answered dialog brings in both files.
TEST_F(ExchangeTest, ImportByNameTakesSizeAndPalette) {
  const std::string path = dir.path("knight_3x2.raw");
  // 3 * 2 pixels of two bytes each make the 12 bytes that the name promises.
  write_bytes(path, std::vector<uint8_t>(12, 1));
  write_bytes(dir.path("knight.act"), palette_bytes(0));
  kit.dialog(controls::raw_image_open_dialog).answer(path);
  const int repaints = kit.preview().repaints();
  choose(controls::import_by_name_item);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().width, 3);
  EXPECT_EQ(image().height, 2);
  EXPECT_EQ(text(controls::image_width_field), "3");
  EXPECT_EQ(text(controls::image_height_field), "2");
  // Entry 1 is bytes 3, 4 and 5 of the palette file, with red in the highest byte.
  EXPECT_EQ(palette()[1], 0x030405u);
  EXPECT_EQ(kit.preview().repaints(), repaints + 2);
}

TEST_F(ExchangeTest, ImportByNameIsAllOrNothing) {
  const std::string path = dir.path("knight_3x2.raw");
  write_bytes(path, std::vector<uint8_t>(12, 1));  // no knight.act beside it
  // Keeping the pointer and comparing it later shows that the run buffer was never swapped, which
  // is stricter than finding equal pixels. The raw file is good in itself, so a command that
  // stored the image before looking for the palette would be caught here.
  const auto* runs = image().data.get();
  const int width = image().width;
  const auto colours = palette();
  kit.dialog(controls::raw_image_open_dialog).answer(path);
  // A marker text shows that the failed command leaves the status line as it was; an empty one
  // could not be told from a cleared one.
  kit.status().set_text("before");
  choose(controls::import_by_name_item);
  EXPECT_EQ(error(), "File not found.");
  EXPECT_EQ(image().data.get(), runs);
  EXPECT_EQ(image().width, width);
  EXPECT_EQ(palette(), colours);
  EXPECT_EQ(status(), "before");
}

// Halving rounds up: 5 becomes 3, and the second halving makes 3 into 2. The second one goes
// through the popup item, which must act on the same image and refresh the same fields.
TEST_F(ExchangeTest, HalveShowsTheNewSize) {
  image().width = 5;
  image().height = 5;
  choose(controls::halve_image_item);
  EXPECT_EQ(status(), "Image size halved");
  EXPECT_EQ(text(controls::image_width_field), "3");
  EXPECT_EQ(text(controls::image_height_field), "3");
  // Both commands give the same text, so it is cleared here to prove that the second one sets it
  // too.
  kit.status().set_text("");
  choose(controls::popup_halve_image_item);
  EXPECT_EQ(text(controls::image_width_field), "2");
  EXPECT_EQ(status(), "Image size halved");
}

TEST_F(ExchangeTest, ExportFromTheMenuAndThePopupWritesThePixels) {
  for (const char* item : {controls::export_image_item, controls::popup_export_image_item}) {
    // The item's name goes into the file name, so each command writes a file of its own and the
    // second cannot pass on what the first one wrote.
    const std::string path = dir.path(std::string(item) + ".raw");
    kit.dialog(controls::raw_image_save_dialog).answer(path);
    kit.status().set_text("");
    scribble(controls::image_height_field);
    choose(item);
    EXPECT_EQ(status(), "Image exported") << item;
    // Two bytes a pixel again, for every pixel of the image, so the size of the file does not
    // depend on how the runs are packed.
    EXPECT_EQ(read_bytes(path).size(), static_cast<size_t>(image().width * image().height * 2));
    EXPECT_EQ(text(controls::image_height_field), "typed");  // nothing refreshed
  }
}

TEST_F(ExchangeTest, PaletteImportRefreshesAndExportWrites) {
  const std::string act = dir.path("colours.act");
  write_bytes(act, palette_bytes(7));
  kit.dialog(controls::palette_open_dialog).answer(act);
  scribble(controls::image_width_field);
  choose(controls::import_palette_item);
  EXPECT_EQ(status(), "Palette imported");
  EXPECT_EQ(palette()[0], 0x07'08'09u);
  // Unlike an image import, a palette import refreshes the fields: the typed text is replaced by
  // the real width.
  EXPECT_EQ(text(controls::image_width_field), std::to_string(image().width));

  const std::string out = dir.path("out");
  kit.dialog(controls::palette_save_dialog).answer(out);
  choose(controls::export_palette_item);
  EXPECT_EQ(status(), "Palette exported");
  EXPECT_EQ(read_bytes(out + ".act"), palette_bytes(7));  // the default extension was added

  kit.status().set_text("");
  // New contents with another shift, so the last comparison fails if the popup import did nothing
  // and the export wrote the earlier colours again.
  write_bytes(act, palette_bytes(9));
  kit.dialog(controls::palette_open_dialog).answer(act);
  choose(controls::popup_import_palette_item);
  EXPECT_EQ(status(), "Palette imported");
  // This name already ends in .act and gets no second extension, so the export replaces the file
  // written above.
  kit.dialog(controls::palette_save_dialog).answer(out + ".act");
  choose(controls::popup_export_palette_item);
  EXPECT_EQ(read_bytes(out + ".act"), palette_bytes(9));
}

TEST_F(ExchangeTest, ImportIntoPaletteNChangesThatPaletteOnlyAndUndoes) {
  auto& palettes = sprite.collections[0].palettes;
  // Each palette gets one grey of its own, 0x101010, 0x202020, 0x303030 and 0x404040, so a write
  // to the wrong palette shows. Palette 3 therefore exports as 768 bytes of 0x40.
  for (int n = 0; n < 4; ++n) palettes[n].fill(0x101010u * static_cast<uint32_t>(n + 1));
  const auto before = palettes;
  const std::string act = dir.path("colours.act");
  write_bytes(act, palette_bytes(7));
  kit.dialog(controls::palette_open_dialog).answer(act);
  // The palette number is passed straight to the form's method, inside run_command as a command
  // would be. The undo caption and the status must come out the same as for the menu's import.
  form.run_command([&] { form.import_into_palette(2); });
  EXPECT_EQ(status(), "Palette imported");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(palettes[2][0], 0x07'08'09u);
  // The last entry shows that the whole file was read: its bytes 765 to 767 plus 7 wrap to 4, 5
  // and 6.
  EXPECT_EQ(palettes[2][255], 0x04'05'06u);
  for (int n : {0, 1, 3}) EXPECT_EQ(palettes[n], before[n]) << "palette " << n;
  EXPECT_EQ(kit.item(controls::undo_item).caption(), "Undo Import palette");

  choose(controls::undo_item);
  EXPECT_EQ(palettes, before);
  choose(controls::redo_item);
  EXPECT_EQ(palettes[2][0], 0x07'08'09u);
  choose(controls::undo_item);

  // Export writes palette N as Palette > Export writes palette 0.
  const std::string out = dir.path("three.act");
  kit.dialog(controls::palette_save_dialog).answer(out);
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
  // One byte short of the 768 that a plain palette needs. The old contents must stay whole, rather
  // than taking the 255 complete entries that the file does hold.
  write_bytes(act, std::vector<uint8_t>(767, 9));
  kit.dialog(controls::palette_open_dialog).answer(act);
  choose(controls::import_palette_item);
  // Stops the test here if the count is wrong, because both messages are read by index further
  // down.
  ASSERT_EQ(errors().size(), 1u);
  kit.dialog(controls::palette_open_dialog).answer(act);
  form.run_command([&] { form.import_into_palette(1); });
  ASSERT_EQ(errors().size(), 2u);
  // The two commands are compared with each other and not with a fixed text, so the message may be
  // reworded as long as both give the same one.
  EXPECT_EQ(errors()[1].message, errors()[0].message);
  EXPECT_EQ(palettes, before);
  EXPECT_EQ(status(), "");
  // Neither refused import may leave a step behind, so there is nothing to undo.
  EXPECT_FALSE(kit.item(controls::undo_item).enabled());
}

// The palette dialogs' other formats: each written as its filter or name asks and read back
// to the same palette; the 768-byte file stays as it was for .act and .raw.
TEST_F(ExchangeTest, PaletteFormatsThroughTheDialogs) {
  // The multiplier is odd, so all 256 colours differ and a shifted or swapped entry shows. From i
  // = 254 on the product passes 24 bits, and the mask cuts it back: 255 gives 0x010203F9, kept as
  // 0x0203F9.
  for (int i = 0; i < 256; ++i) palette()[i] = static_cast<uint32_t>(i * 0x010307) & 0xFFFFFF;
  const document::TPalette original = palette();
  // The filter picks the format on export where the name cannot: both .pal files have the same
  // extension, and only filters 2 and 3 tell them apart. With filter 0 the name decides, and both
  // .act and .raw give the plain file.
  const struct {
    const char* name;
    int filter;
    imaging::PaletteFormat format;
  } cases[] = {
      {"p.gpl", 1, imaging::PaletteFormat::gpl},  {"p.pal", 2, imaging::PaletteFormat::jasc},
      {"r.pal", 3, imaging::PaletteFormat::riff}, {"p.hex", 4, imaging::PaletteFormat::hex},
      {"p.act", 0, imaging::PaletteFormat::act},  {"p.raw", 0, imaging::PaletteFormat::act},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path(c.name);
    kit.dialog(controls::palette_save_dialog).answer(path, c.filter);
    choose(controls::export_palette_item);
    // The expected bytes carry a title made of the collection's name and the palette's number, so
    // renaming the fixture's collection means changing this text as well.
    EXPECT_EQ(read_bytes(path), imaging::format_palette_file(original, c.format, "c, palette 0"))
        << c.name;
    // Cleared between export and import, so that equality with the original can come only from the
    // file. The answer below passes no filter, so reading must tell the two .pal kinds apart
    // without one.
    palette().fill(0);
    kit.dialog(controls::palette_open_dialog).answer(path);
    choose(controls::import_palette_item);
    EXPECT_EQ(error(), "") << c.name;
    EXPECT_EQ(status(), "Palette imported") << c.name;
    EXPECT_EQ(palette(), original) << c.name;
  }

  // A short list sets its entries and keeps the rest.
  std::string hex;
  // 32 lines fill entries 0 to 31. The checks below take both sides of the edge: 31 is the last
  // entry set and 32 the first one kept.
  for (int i = 0; i < 32; ++i) hex += "#0a0b0c\n";
  write_bytes(dir.path("short.hex"), hex);
  kit.dialog(controls::palette_open_dialog).answer(dir.path("short.hex"));
  choose(controls::popup_import_palette_item);
  EXPECT_EQ(status(), "Palette imported (32 of 256 colours)");
  EXPECT_EQ(palette()[31], 0x0A0B0Cu);
  EXPECT_EQ(palette()[32], original[32]);
  EXPECT_EQ(form.history().undo_name(), "Import palette");

  // A list too long is refused and changes nothing.
  const document::TPalette before = palette();
  std::string gpl = "GIMP Palette\n";
  for (int i = 0; i < 300; ++i) gpl += "1 2 3\n";
  write_bytes(dir.path("many.gpl"), gpl);
  kit.status().set_text("");
  kit.dialog(controls::palette_open_dialog).answer(dir.path("many.gpl"));
  choose(controls::import_palette_item);
  EXPECT_EQ(error(), "Palette has 300 colours, at most 256.");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(palette(), before);
  EXPECT_EQ(form.history().undo_name(), "Import palette");  // no step of its own
  kit.errors().forget();

  // A 772-byte .act is read as the plain file: its first 768 bytes, whatever its count says.
  std::vector<uint8_t> act = palette_bytes(3);
  // 768 + 4 bytes make the 772. Entry 255 lies far past a count of 32, so finding 00 01 02 there
  // (765 + 3 = 768, which wraps to 0) shows that all 256 entries were taken.
  act.insert(act.end(), {0, 32, 0, 0});
  write_bytes(dir.path("counted.act"), act);
  kit.dialog(controls::palette_open_dialog).answer(dir.path("counted.act"));
  choose(controls::import_palette_item);
  EXPECT_EQ(status(), "Palette imported");
  EXPECT_EQ(palette()[255], 0x00'01'02u);
}

// Pairs a command with the dialog it opens, so a loop can script the right dialog before choosing
// the item.
struct DialogCommand {
  const char* item;
  const char* dialog;
};
// Shared by the tests for cancelling, for start-up and for an index out of range. Halving opens no
// dialog and is therefore not listed; the tests that want it choose it separately.
constexpr DialogCommand dialog_commands[] = {
    {controls::import_image_item, controls::raw_image_open_dialog},
    {controls::popup_import_image_item, controls::raw_image_open_dialog},
    {controls::import_by_name_item, controls::raw_image_open_dialog},
    {controls::export_image_item, controls::raw_image_save_dialog},
    {controls::popup_export_image_item, controls::raw_image_save_dialog},
    {controls::import_palette_item, controls::palette_open_dialog},
    {controls::popup_import_palette_item, controls::palette_open_dialog},
    {controls::export_palette_item, controls::palette_save_dialog},
    {controls::popup_export_palette_item, controls::palette_save_dialog},
    {controls::export_png_item, controls::png_save_dialog},
    {controls::import_png_item, controls::png_open_dialog},
    {controls::import_png_nearest_item, controls::png_open_dialog},
    {controls::export_sheet_item, controls::png_save_dialog},
    {controls::import_sheet_item, controls::png_open_dialog},
};

// Each of these must be opened by at least one row of the table above, since the cancel test
// expects every one to have run.
constexpr const char* all_dialogs[] = {
    controls::raw_image_open_dialog, controls::raw_image_save_dialog, controls::palette_open_dialog,
    controls::palette_save_dialog,   controls::png_open_dialog,       controls::png_save_dialog};

TEST_F(ExchangeTest, CancelChangesNothing) {
  const auto* runs = image().data.get();
  const auto colours = palette();
  const int repaints = kit.preview().repaints();
  for (const auto& command : dialog_commands) {
    // Cancelled afresh before each command, because several commands share one dialog.
    kit.dialog(command.dialog).cancel();
    choose(command.item);
  }
  for (const char* dialog : all_dialogs) {
    // Proves that the dialogs really opened. Without this, commands that did nothing at all would
    // pass the checks that follow.
    EXPECT_GT(kit.dialog(dialog).executions(), 0) << dialog;
  }
  EXPECT_EQ(image().data.get(), runs);
  EXPECT_EQ(palette(), colours);
  EXPECT_EQ(kit.preview().repaints(), repaints);
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
  // No file is written by this test itself, so any entry here would come from a cancelled export.
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(ExchangeTest, WithoutASelectionNothingRunsAndNoDialogOpens) {
  // Takes away only the direction. The collection stays chosen, which is why the image commands
  // must stop while the palette export further down still opens its dialog.
  list(controls::direction_list).select(-1);
  const auto* runs = image().data.get();
  for (const char* item :
       {controls::import_image_item, controls::import_by_name_item, controls::halve_image_item,
        controls::popup_halve_image_item, controls::export_image_item,
        controls::popup_export_image_item, controls::popup_import_image_item}) {
    choose(item);
  }
  EXPECT_EQ(kit.dialog(controls::raw_image_open_dialog).executions(), 0);
  EXPECT_EQ(kit.dialog(controls::raw_image_save_dialog).executions(), 0);
  EXPECT_EQ(image().data.get(), runs);

  // The palette commands need the collection only.
  kit.dialog(controls::palette_save_dialog).cancel();
  choose(controls::export_palette_item);
  EXPECT_EQ(kit.dialog(controls::palette_save_dialog).executions(), 1);
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExchangeTest, PngExportThenImportChangesNothing) {
  const std::string path = dir.path("a.png");
  kit.dialog(controls::png_save_dialog).answer(path);
  choose(controls::export_png_item);
  EXPECT_EQ(status(), "Image exported");
  // The bytes are copied as well as the pointer kept: the pointer alone would miss a rewrite in
  // place, and the bytes alone would miss a new buffer with equal contents.
  const std::vector<uint8_t> runs(image().begin_data(), image().begin_data() + image().data_size);
  const uint8_t* buffer = image().data.get();
  kit.dialog(controls::png_open_dialog).answer(path);
  choose(controls::import_png_item);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(std::vector<uint8_t>(image().begin_data(), image().begin_data() + image().data_size),
            runs);
}

TEST_F(ExchangeTest, PngWithAColourNotInThePalette) {
  const std::string path = dir.path("b.png");
  // Two pixels: an opaque #010203 and one with alpha 0. Only the first needs a palette entry, so
  // the message counts one pixel.
  write_bytes(path, fenwo::testing::make_rgba_png(2, 1, {1, 2, 3, 255, 0, 0, 0, 0}));
  // One step of blue away from the pixel's colour: not an exact match, so the strict import
  // refuses it, yet close enough for the nearest-colour import to choose entry 4.
  palette()[4] = 0x010204;
  const int width = image().width;
  const uint8_t* buffer = image().data.get();
  kit.dialog(controls::png_open_dialog).answer(path);
  choose(controls::import_png_item);
  EXPECT_EQ(error(), path +
                         ": The colour #010203 at x 0, y 0 is not in the palette; not in the "
                         "palette: 1 colour in 1 pixel.");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(image().width, width);

  // The second command takes the nearest colour, shows the new size and says what it mapped.
  scribble(controls::image_width_field);
  kit.dialog(controls::png_open_dialog).answer(path);
  choose(controls::import_png_nearest_item);
  EXPECT_EQ(status(),
            "Image imported (1 pixel in 1 colour not in the palette took the nearest colours)");
  EXPECT_EQ(text(controls::image_width_field), "2");
  EXPECT_EQ(text(controls::image_height_field), "1");
  const std::vector<uint8_t> runs(image().begin_data(), image().begin_data() + image().data_size);
  // The 4 in the middle is the palette index chosen for the opaque pixel. The transparent pixel
  // after it is a run without any index.
  EXPECT_EQ(runs, (std::vector<uint8_t>{0x05, 4, 0x04}));
}

TEST_F(ExchangeTest, PngOfTheSameSizeRedrawsOnly) {
  const std::string path = dir.path("c.png");
  kit.dialog(controls::png_save_dialog).answer(path);
  choose(controls::export_png_item);
  // Replaces the exported file by one of the same size with every pixel transparent, at four bytes
  // a pixel. As the size does not change, the typed field must survive, while the import of
  // another size above had to rewrite it.
  write_bytes(path, fenwo::testing::make_rgba_png(
                        image().width, image().height,
                        std::vector<uint8_t>(4 * image().width * image().height, 0)));
  scribble(controls::image_width_field);
  const int repaints = kit.preview().repaints();
  kit.dialog(controls::png_open_dialog).answer(path);
  choose(controls::import_png_item);
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(text(controls::image_width_field), "typed");
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
}

// Sheets of the selected collection: the description goes beside the PNG, an unchanged sheet
// changes nothing, an edited one is one step that an undo takes back whole.
class SheetTest : public ExchangeTest {
 protected:
  void export_sheet() {
    kit.dialog(controls::png_save_dialog).answer(png);
    choose(controls::export_sheet_item);
  }
  // Only the PNG is named in the dialog; the description is found beside it. Both must exist, so
  // export_sheet() comes first.
  void import_sheet() {
    kit.dialog(controls::png_open_dialog).answer(png);
    choose(controls::import_sheet_item);
  }
  // Paints the sheet's pixel at (x, y) in an opaque colour.
  void paint(int x, int y, uint32_t rgb) {
    // The whole picture is read, changed and written again, leaving the description untouched.
    // Each call starts from the file, so several paints add up.
    formats::PngPicture picture = formats::read_png(png);
    // Rows follow each other at four bytes a pixel: in a sheet 10 wide, (3, 2) is pixel 23 and
    // starts at byte 92.
    uint8_t* pixel = &picture.rgba[4 * (static_cast<size_t>(y) * picture.width + x)];
    pixel[0] = static_cast<uint8_t>(rgb >> 16);
    pixel[1] = static_cast<uint8_t>(rgb >> 8);
    pixel[2] = static_cast<uint8_t>(rgb);
    pixel[3] = 255;
    write_bytes(png, fenwo::testing::make_rgba_png(picture.width, picture.height, picture.rgba));
  }
  // Where image k sits in the sheet, as the description says.
  std::pair<int, int> place(int k) {
    // Read from the file on each call, so it needs an exported sheet and follows any later edit of
    // the description.
    const auto described = nlohmann::json::parse(read_bytes(dir.path("s.json")));
    return {described["images"][k]["x"], described["images"][k]["y"]};
  }
  // Saves through the window's own command and returns the bytes, so comparing two results
  // compares everything that the file holds, not just chosen fields.
  std::vector<uint8_t> saved(const std::string& name) {
    save_as(dir.path(name));
    return read_bytes(dir.path(name));
  }
  // Built from dir, which belongs to the base class and so exists before this member is
  // initialized.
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
  // An import that finds nothing different must not record a step, or undo would appear to do
  // nothing.
  EXPECT_EQ(form.history().step_count(), 0u);
}

TEST_F(SheetTest, EditedSheetIsOneStep) {
  export_sheet();
  const std::vector<uint8_t> before = saved("before.spr");
  const auto [x1, y1] = place(1);
  const auto [x3, y3] = place(3);
  // The colours come from the palette itself, so the import can match them; the mask leaves just
  // the 24 bits of colour. Two different images are painted, and the history must still grow by
  // one.
  paint(x1, y1, palette()[7] & 0xFFFFFF);
  paint(x3 + 1, y3, palette()[9] & 0xFFFFFF);
  import_sheet();
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Sheet imported");
  EXPECT_EQ(form.history().step_count(), 1u);
  EXPECT_EQ(kit.item(controls::undo_item).caption(), "Undo Import sheet");
  const std::vector<uint8_t> after = saved("after.spr");
  // Makes sure that the edit reached the document. If it had not, the undo and redo comparisons
  // below would hold without proving anything.
  EXPECT_NE(after, before);
  choose(controls::undo_item);
  EXPECT_EQ(saved("undone.spr"), before);
  choose(controls::redo_item);
  EXPECT_EQ(saved("redone.spr"), after);
}

// A description that moves an image's bounds and cuts another smaller: one step, and its undo
// gives back the bounds, the sizes and the pixels, in the document and in the fields.
TEST_F(SheetTest, UndoTakesBackMovedBoundsAndResizedImages) {
  export_sheet();
  const std::vector<uint8_t> before = saved("before.spr");
  const document::TFrameBounds bounds = sprite.collections[0].bounds[2];
  const int width = image().width;
  const int height = image().height;
  // The new width is two less and has to stay at least 1.
  ASSERT_GT(width, 2);
  auto described = nlohmann::json::parse(read_bytes(dir.path("s.json")));
  // Just the description is edited. The PNG keeps its pixels, so the smaller rectangle cuts the
  // image down.
  described["images"][2]["width"] = width - 2;
  described["images"][2]["height"] = 1;
  described["images"][2]["left"] = 100;
  described["images"][2]["bottom"] = -7;
  // Image 1 is not the selected one; its change must land in the same step as those of image 2.
  described["images"][1]["top"] = -40;
  write_bytes(dir.path("s.json"), described.dump());
  import_sheet();
  ASSERT_EQ(error(), "");
  EXPECT_EQ(form.history().step_count(), 1u);
  EXPECT_EQ(image().width, width - 2);
  EXPECT_EQ(image().height, 1);
  EXPECT_EQ(sprite.collections[0].bounds[2].left, 100);
  EXPECT_EQ(sprite.collections[0].bounds[1].top, -40);
  EXPECT_EQ(text(controls::left_field), "100");
  const std::vector<uint8_t> after = saved("after.spr");

  choose(controls::undo_item);
  EXPECT_EQ(image().width, width);
  EXPECT_EQ(image().height, height);
  EXPECT_EQ(sprite.collections[0].bounds[2], bounds);
  // The undo has to refresh the fields too, not only the document behind them.
  EXPECT_EQ(text(controls::left_field), std::to_string(bounds.left));
  EXPECT_EQ(text(controls::image_width_field), std::to_string(width));
  EXPECT_EQ(saved("undone.spr"), before);
  choose(controls::redo_item);
  EXPECT_EQ(text(controls::left_field), "100");
  EXPECT_EQ(saved("redone.spr"), after);
}

TEST_F(SheetTest, ColoursNotInThePaletteShowTheErrorBox) {
  export_sheet();
  const auto [x, y] = place(2);
  // Image 2 is frame 1, direction 0, which is how the message names it. The colour must be one
  // that the fixture's palette lacks.
  paint(x, y, 0x010203);
  const uint8_t* buffer = image().data.get();
  kit.status().set_text("before");
  import_sheet();
  EXPECT_EQ(error(), png + ": frame 1, direction 0: 1 pixel not in palette 0.");
  EXPECT_EQ(status(), "before");
  EXPECT_EQ(image().data.get(), buffer);
  EXPECT_EQ(form.history().step_count(), 0u);
}

// Runs on the bare window fixture, with no collection added and nothing selected. No dialog is
// scripted, since none may open.
TEST_F(WindowTest, AtStartUpNoExchangeCommandRuns) {
  for (const auto& command : dialog_commands) choose(command.item);
  choose(controls::halve_image_item);
  choose(controls::popup_halve_image_item);
  for (const char* dialog : all_dialogs) {
    EXPECT_EQ(kit.dialog(dialog).executions(), 0) << dialog;
  }
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(errors().empty());
}

TEST_F(WindowTest, ImageCommandsRefuseAnIndexBeyondTheTables) {
  add_collection(sprite, "c", 1, 1);
  // The counts are raised after the collection was made for one image, so the lists offer rows
  // with no image behind them. Frame 1 and direction 900 give 1 * 3000 + 900 = 3900.
  sprite.collections[0].frame_count = 2;
  sprite.collections[0].direction_count = 3000;
  show();
  list(controls::collection_frame_list).user_select(1);
  list(controls::direction_list).user_select(900);  // image 3900
  for (const auto& command : dialog_commands) choose(command.item);
  choose(controls::halve_image_item);
  EXPECT_EQ(kit.dialog(controls::raw_image_open_dialog).executions(), 0);
  EXPECT_EQ(kit.dialog(controls::raw_image_save_dialog).executions(), 0);
  EXPECT_EQ(kit.dialog(controls::png_open_dialog).executions(), 0);
  EXPECT_EQ(kit.dialog(controls::png_save_dialog).executions(), 0);
  // The two are the menu's and the popup's palette import, the only rows of the table that use
  // this dialog.
  EXPECT_EQ(kit.dialog(controls::palette_open_dialog).executions(), 2);  // the collection is enough
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace fenwo::ui
