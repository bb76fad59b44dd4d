#pragma once
// A collection as a sheet PNG and its description, a JSON file that tells where each image
// sits in the sheet, with its size and bounds. Out, and back in: the sheet, once painted,
// goes into the collection image by image, all or nothing, each image as a PNG import puts it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"
#include "formats/png_import.h"
#include "imaging/sheet.h"
#include "imaging/step_timing.h"

namespace fenwo::formats {

// The description of a layout, as JSON text: collection, name, frame_count, direction_count,
// direction_labels, palette, cell {width, height, padding, origin_x, origin_y} and images,
// one entry per image in image index order {frame, direction, x, y, width, height, left, top,
// right, bottom}. With at_origin every x and y is 0 (the images written one file each); files,
// when given, holds each image's file name ("" for an image without one), listed as "file".
std::string sheet_description(const document::TImageCollection& collection, int collection_index,
                              int palette, const imaging::SheetLayout& layout, bool at_origin,
                              const std::vector<std::string>* files = nullptr);

// The file names of a collection's images written one file each, c<C>_f<F>_d<D>.png, the frame
// and direction numbers padded with zeros to the width of the largest, so that the names sort
// in frame order.
class ImageFileNames {
 public:
  ImageFileNames(int collection, int frame_count, int direction_count);
  std::string operator()(int frame, int direction) const;

 private:
  int collection_;
  int frame_digits_;
  int direction_digits_;
};

// An image named by its file name as ImageFileNames names it, with or without the zeros.
struct ImageFileName {
  int64_t collection = 0;
  int64_t frame = 0;
  int64_t direction = 0;
};
// The image a file name names; nothing for a name of another form. Numbers beyond any table
// saturate, so that they are reported as outside the collection.
std::optional<ImageFileName> parse_image_file_name(std::string_view name);

// The kinds of sheet description: Fenwo's own, which import-sheet reads back, and the common
// sprite-sheet JSON game engines load, its frames as a map by name or as a list.
enum class SheetFormat { fenwo, hash, array };

// The common sprite-sheet JSON of a layout of collection c of the sprite: "frames", each named
// "<collection name>_<direction label>_<frame>" with its rectangle in the sheet ("frame"),
// "rotated" false, "trimmed" (the image is smaller than its cell), "spriteSourceSize" (the
// image inside its cell, from its bounds) and "sourceSize" (the cell); "animations", one per
// sequence of the collection and direction, "<sequence name>_<direction label>", each a list
// of {"frame": name, "duration": milliseconds by timing}, a frame that shows no image having
// "frame": null; and "meta" {app, version, image, format, size, scale}. Images without pixels
// are not listed.
std::string engine_description(const document::TSprite& sprite, int c,
                               const imaging::SheetLayout& layout, SheetFormat format,
                               const std::string& image_file, const imaging::StepTiming& timing);

// The description beside a sheet: its name with ".json" in place of its extension.
std::string sheet_description_path(const std::string& sheet_path);

// Draws collection c in the palette as one sheet, padding pixels between cells, and writes it
// to sheet_path and, unless description is empty, its description there. Raises Refusal
// (nothing written) for a collection that cannot be laid out or has no image to draw.
void export_sheet(const document::TImageCollection& collection, int c, int palette, int padding,
                  const std::string& sheet_path, const std::string& description);

// How a sheet is drawn and described: columns above 0 wraps each direction's frames after that
// many cells, max_width above 0 after as many as fit in that many pixels; timing reads the
// steps of the animations of the engine formats.
struct SheetExport {
  int palette = 0;
  int padding = 0;
  int columns = 0;
  int64_t max_width = 0;
  SheetFormat format = SheetFormat::fenwo;
  imaging::StepTiming timing;
};
// The same for collection c of the sprite, whose sequences give the animations.
void export_sheet(const document::TSprite& sprite, int c, const SheetExport& options,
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

// A folder of images written one file each back into a collection ----------------------

// One image of a folder import: its file and its pixels as a PNG import makes them
// (png.report.changed when they change).
struct FolderImage {
  int image = 0;  // frame x direction_count + direction
  std::string file;
  PreparedPngImport png;
};

// A folder import worked out but not yet made: the images that have a file, in image index
// order. report adds up the images' reports.
struct PreparedFolderImport {
  int collection = 0;
  int palette = 0;
  std::vector<FolderImage> images;
  PngImportReport report;
};

// Works out the import into collection c (a collection of the document) of the PNG files in
// folder named as ImageFileNames names them, with or without the zeros; files of other
// collections and files that are not PNGs are passed over. The palette is the one given, else
// the one c<C>.json names when the folder has it, else 0. The PNGs are decoded side by side on
// at most max_threads threads. Raises Refusal, changing nothing, naming the file, for a PNG
// whose name is of no image of the collection or of one named by another file too, a PNG of
// another size than its image, a damaged PNG, one with colours not in the palette (without
// nearest), an image c<C>.json lists whose file is missing, and a folder without an image of
// the collection.
// on_start hears how many files are to be decoded once they are known, on_decoded of each file
// decoded, from the thread that decoded it.
PreparedFolderImport prepare_folder_import(const document::Workspace& workspace, int c,
                                           const std::string& folder, std::optional<int> palette,
                                           bool nearest, size_t max_threads,
                                           const std::function<void(size_t)>& on_start = {},
                                           const std::function<void()>& on_decoded = {});

}  // namespace fenwo::formats
