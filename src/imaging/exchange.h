#pragma once
// Moving images and palettes between the document and plain files: raw images (pixel pairs,
// no header) and palette files (256 red, green, blue triples). Every file written goes
// through the safe writer; every import reads all it needs before it changes anything.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/sprite.h"
#include "imaging/pixel_runs.h"

namespace fenwo::imaging {

// The encoded contents of a raw image file.
RunData read_raw_image(const std::string& path);

// Replaces the palette with the first 768 bytes of a palette file; a shorter file raises
// "Read beyond end of file" and changes nothing.
void import_palette(document::TPalette& palette, const std::string& path);

// Writes the palette as 768 bytes.
void export_palette(const document::TPalette& palette, const std::string& path);

// Refuses, as image export does, an image whose width or height is negative or whose pixel
// pairs would take more than 2^31 - 1 bytes.
void check_export_size(const document::TFrameImage& image);

// Writes the image as width x height pixel pairs; positions the runs do not reach (all of
// them while images_loaded is clear) are zero bytes. Refuses negative sizes and sizes whose
// byte count is beyond 2^31 - 1.
void export_image(const document::TFrameImage& image, bool images_loaded, const std::string& path);

// The parts of a raw image file's name for import by name: prefix "_" width "x" height ".".
struct ImportName {
  std::string prefix;
  std::string width_text;
  std::string height_text;
};
ImportName parse_import_name(std::string_view file_name);

// What import by name puts into the image and the palette.
struct NamedImport {
  RunData runs;
  int32_t width = 0;
  int32_t height = 0;
  document::TPalette palette{};
};

// Everything import by name reads, in its order (name, height, width, raw image, palette
// file), changing nothing; the first failure raises.
NamedImport read_by_name(const std::string& path);

}  // namespace fenwo::imaging
