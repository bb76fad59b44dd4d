#pragma once
// Edits of an image and its collection's palettes: geometry, alignment, imports of raw files,
// PNGs, sheets and palettes, halving. Each reads all it needs and works the change out before
// anything in the document changes. Images are named by collection c and image slot k (see
// document::image_slot); an entry outside the tables is left alone.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document/sprite.h"
#include "edit/edit.h"
#include "formats/png_import.h"
#include "formats/sheet_files.h"

namespace fenwo::edit {

// The six geometry texts in the order they are stored: width, height, left, top, right,
// bottom. A text that is no number stops there with ConversionError as the edit's failure; the
// values converted before it are still stored.
Edit store_geometry(const TSprite& sprite, int c, int k,
                    const std::array<std::string_view, 6>& texts);

// Centres the image in a box: left = (box_width - width) / 2, top likewise, both truncated
// toward zero; right and bottom add the size.
Change align_image(const TSprite& sprite, int c, int k, int32_t box_width, int32_t box_height);

// The image's run data from a raw image file; width, height, bounds and source name stay.
Change import_raw_image(const TSprite& sprite, int c, int k, const std::string& path);

// Import by name: the run data, height and width from the raw file and its name, and the
// collection's first palette from the palette file its name gives.
Change import_by_name(const TSprite& sprite, int c, int k, const std::string& path);

// Half the width and height, rounded up, keeping every other pixel of every other row.
Change halve_image(const TSprite& sprite, int c, int k);

// A PNG import: an image whose pairs come out as they were keeps its run data byte for byte;
// a changed one takes the PNG's width and height and compact runs, its bounds and source name
// staying.
struct PngEdit {
  Change change;
  formats::PngImportReport report;
};
PngEdit import_png(const TSprite& sprite, const formats::PngTarget& target,
                   formats::PreparedPngImport prepared);
// Decodes the PNG bytes or file and matches them to the target's palette; raises as
// formats::prepare_png_import does.
PngEdit import_png_bytes(const document::Workspace& workspace, const formats::PngTarget& target,
                         std::span<const uint8_t> bytes, const std::string& name, bool nearest);
PngEdit import_png_file(const document::Workspace& workspace, const formats::PngTarget& target,
                        const std::string& path, bool nearest);

// A sheet import: every image in it takes its bounds, and its pixels as a PNG import does.
Change import_sheet(const TSprite& sprite, formats::PreparedSheetImport prepared);

// A folder of PNGs put back into a collection: each image with a file, as a PNG import does;
// the bounds stay.
Change import_folder(const TSprite& sprite, formats::PreparedFolderImport prepared);

// How a palette file named as the plain format is read: its first 768 bytes as 256 colours
// (the window's palette import), or counted as its length says (the batch tool's).
enum class PlainPalette { first_768_bytes, counted };

// The palette of collection c from a palette file of any format its name gives; colours is
// how many entries the file set (the others stay).
struct PaletteEdit {
  Change change;
  int colours = 0;
};
PaletteEdit import_palette(const TSprite& sprite, int c, int palette, const std::string& path,
                           PlainPalette plain);

}  // namespace fenwo::edit
