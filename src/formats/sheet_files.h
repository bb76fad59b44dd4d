#pragma once
// A collection as a sheet PNG and its description, a JSON file that tells where each image
// sits in the sheet, with its size and bounds. Out, and back in: the sheet, once painted,
// goes into the collection image by image, all or nothing, each image as a PNG import puts it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/sprite.h"
#include "formats/png_import.h"
#include "imaging/sheet.h"

namespace fenwo::formats {

// The description of a layout, as JSON text: collection, name, frame_count, direction_count,
// direction_labels, palette, cell {width, height, padding, origin_x, origin_y} and images,
// one entry per image in image index order {frame, direction, x, y, width, height, left, top,
// right, bottom}. With at_origin every x and y is 0 (the images written one file each).
std::string sheet_description(const document::TImageCollection& collection, int collection_index,
                              int palette, const imaging::SheetLayout& layout, bool at_origin);

// The description beside a sheet: its name with ".json" in place of its extension.
std::string sheet_description_path(const std::string& sheet_path);

// Draws collection c in the palette as one sheet, padding pixels between cells, and writes it
// to sheet_path and, unless description is empty, its description there. Raises Refusal
// (nothing written) for a collection that cannot be laid out or has no image to draw.
void export_sheet(const document::TImageCollection& collection, int c, int palette, int padding,
                  const std::string& sheet_path, const std::string& description);

// One image of a sheet import: its new bounds, and its pixels as a PNG import makes them
// (png.report.changed when they change).
struct SheetImage {
  int image = 0;  // frame x direction_count + direction
  document::TFrameBounds bounds;
  PreparedPngImport png;
};

// A sheet import worked out but not yet made: the images of positive size in the
// description, in image index order. report adds up the images' reports.
struct PreparedSheetImport {
  int collection = 0;
  int palette = 0;
  std::vector<SheetImage> images;
  PngImportReport report;
};

// Works out the import of a sheet into collection c (a collection of the document) from the
// sheet's PNG bytes and its description's bytes, named in the errors. The description's
// frame_count and direction_count must be the collection's, and it must list every image
// once by its frame and direction. The palette is the one given, else the description's, else
// 0. Raises Refusal, changing nothing, for a description that is damaged, lacks a key, does
// not fit the collection or places a rectangle outside the sheet, and for images with colours
// not in the palette (without nearest): up to five are named, with the count of the rest.
PreparedSheetImport prepare_sheet_import(const document::Workspace& workspace, int c,
                                         std::span<const uint8_t> sheet,
                                         const std::string& sheet_name,
                                         std::span<const uint8_t> description,
                                         const std::string& description_name,
                                         std::optional<int> palette, bool nearest);
// The same from the files; errors name them.
PreparedSheetImport prepare_sheet_file_import(const document::Workspace& workspace, int c,
                                              const std::string& sheet_path,
                                              const std::string& description_path,
                                              std::optional<int> palette, bool nearest);

}  // namespace fenwo::formats
