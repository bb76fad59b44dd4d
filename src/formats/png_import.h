#pragma once
// Bringing a PNG back into an image: each pixel matched to a palette of the image's collection,
// all or nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/sprite.h"
#include "formats/png.h"
#include "imaging/pixel_runs.h"

namespace fenwo::formats {

// The image a PNG goes into, and the palette of its collection that its colours are matched
// to. All three must name slots of the document's tables (collection below 50, image below
// 3840, palette below 4).
struct PngTarget {
  int collection = 0;
  int image = 0;  // frame x direction_count + direction
  int palette = 0;
};

// What an import did. mapped_pixels counts the pixels that were not in the palette and took
// the nearest colour (only with nearest), mapped_rgb their colours, each once.
struct PngImportReport {
  bool changed = false;       // the image's size or pixels changed
  bool size_changed = false;  // its width or height
  int64_t mapped_pixels = 0;
  std::vector<uint32_t> mapped_rgb;  // red in bits 0-7
  int64_t mapped_colours() const { return static_cast<int64_t>(mapped_rgb.size()); }
};

// Each pixel's pair (index, alpha), chosen in this order:
//  1. a visible pixel of an indexed PNG whose palette equals the palette at every index its
//     visible pixels use: its own index, with its alpha;
//  2. when the PNG has the image's size, a pixel that shows what the current pair there shows
//     (the same alpha and, unless it is 0, the colour of the pair's index): the current pair;
//  3. alpha 0: index 0, alpha 0;
//  4. the lowest index of the palette with exactly that colour, with the pixel's alpha;
//  5. otherwise the pixel is not in the palette: counted, with the place of the first such
//     pixel; with nearest, it takes the nearest colour by squared distance in red, green and
//     blue, ties to the lowest index.
// The pixels are matched row by row as they are read, and the rows encoded as they are
// matched.

// A PNG import worked out but not yet made: the new run data and size of the image when
// report.changed, nothing otherwise. Changes nothing.
struct PreparedPngImport {
  PngImportReport report;
  imaging::RunData runs;
  int32_t width = 0;
  int32_t height = 0;
  // Without nearest: the pixels whose colour is not in the palette, and what is wrong as
  // "The colour #123456 at x 5, y 3 is not in the palette; not in the palette: 1 colour in
  // 2 pixels". When there are any, nothing else is worked out.
  int64_t missing_pixels = 0;
  std::string missing_text;
};
// The same worked out from a picture's rows handed over one at a time, top first: for pictures
// read row by row or cut out of a larger one as its rows come.
class RowImport {
 public:
  RowImport(const document::Workspace& workspace, const PngTarget& target, int32_t width,
            int32_t height, bool own_indexes, bool nearest);
  RowImport(const RowImport&) = delete;
  RowImport& operator=(const RowImport&) = delete;
  ~RowImport();
  // width x 4 bytes of red, green, blue, alpha, and for an indexed picture its indexes (else
  // null).
  void add_row(const uint8_t* rgba, const uint8_t* indexes);
  // Once every row is in; colours not in the palette are reported, not refused.
  PreparedPngImport finish();

 private:
  struct Matching;
  std::unique_ptr<Matching> matching_;
  int32_t width_;
  int32_t height_;
  bool nearest_;
};

// Whether an indexed picture keeps its own indexes (rule 1), from its rows in any order.
class OwnIndexes {
 public:
  using Used = std::array<bool, document::palette_entries>;
  void note(const uint8_t* rgba, const uint8_t* indexes, size_t count);
  // own: the picture's palette, as PngPicture::palette.
  bool kept(const std::vector<uint32_t>& own, const document::TPalette& palette) const;

 private:
  Used used_{};
};

// From a decoded picture; colours not in the palette are reported, not refused.
PreparedPngImport prepare_picture_import(const document::Workspace& workspace,
                                         const PngTarget& target, const PngPicture& picture,
                                         bool nearest);
// From PNG bytes; raises as import_png_bytes does.
PreparedPngImport prepare_png_import(const document::Workspace& workspace, const PngTarget& target,
                                     std::span<const uint8_t> bytes, const std::string& name,
                                     bool nearest);
// The same from the file at path; errors name the file.
PreparedPngImport prepare_png_file_import(const document::Workspace& workspace,
                                          const PngTarget& target, const std::string& path,
                                          bool nearest);

// The note after an import with nearest: "3 pixels in 1 colour not in the palette took the
// nearest colours"; "" when none did.
std::string nearest_text(const PngImportReport& report);

}  // namespace fenwo::formats
