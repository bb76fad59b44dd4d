#pragma once
// Images as PNG files, through libpng: any PNG read as 8-bit RGBA (with its own indexes when it
// is indexed), and pictures encoded as 8-bit RGB or RGBA. Files are written through the safe
// writer.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/sprite.h"

// libpng's own structures, for the row writer.
struct png_struct_def;
struct png_info_def;

namespace fenwo::formats {

// A PNG as read: width x height pixels row by row, four bytes each (red, green, blue, alpha).
// A 16-bit sample becomes its high byte; gamma and colour-space chunks are ignored.
struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
  // Only for an indexed PNG: each pixel's index, and the PNG's palette as red << 16 | green << 8
  // | blue (as many entries as the PNG has).
  bool indexed = false;
  std::vector<uint8_t> indexes;
  std::vector<uint32_t> palette;
};

// A PNG read row by row, top first, after the checks decode_png makes; only an interlaced PNG is
// held whole. Raises as decode_png does, at the row where the fault shows.
class PngRowReader {
 public:
  // The bytes must outlive the reader.
  PngRowReader(std::span<const uint8_t> bytes, const std::string& name);
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;
  ~PngRowReader();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool indexed() const { return indexed_; }
  // As PngPicture::palette.
  const std::vector<uint32_t>& palette() const { return palette_; }

  // The next row: width x 4 bytes of red, green, blue, alpha and, for an indexed PNG, width
  // indexes (else null). Valid until the next call.
  struct Row {
    const uint8_t* rgba;
    const uint8_t* indexes;
  };
  Row next();
  // Reads the rows not yet read and the end of the file.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool indexed_ = false;
  std::vector<uint32_t> palette_;
};

// Decodes PNG bytes. Errors name the file: "NAME: Not a PNG file", "NAME: Damaged PNG file
// (...)". A size that image export would refuse is refused from the header, before any pixel
// is decoded.
PngPicture decode_png(std::span<const uint8_t> bytes, const std::string& name);

// A whole file's bytes; an input/output error names the file: "PATH: File not found".
std::vector<uint8_t> read_named_file(const std::string& path);

// Reads and decodes a PNG file; an input/output error names the file too.
PngPicture read_png(const std::string& path);

// The PNG form of pixels given row by row: 3 bytes a pixel (red, green, blue) or 4 (with
// alpha), 8 bits a sample. fast trades a little size for time, for many files written at
// once: a simple row filter and the fastest deflate level.
enum class PngKind { rgb, rgba };
std::vector<uint8_t> encode_png(const std::vector<uint8_t>& pixels, int width, int height,
                                PngKind kind, bool fast = false);

struct PngSink;

// The default form of encode_png made row by row: the rows are handed over one at a time,
// top first, and only the compressed bytes are kept. The same bytes as encode_png.
class PngRowWriter {
 public:
  PngRowWriter(int width, int height, PngKind kind);
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  ~PngRowWriter();
  // width x 3 or 4 bytes.
  void add_row(const uint8_t* row);
  // The bytes of the PNG made so far and not yet taken, for writers that pass them on as they
  // come instead of holding the whole file.
  std::vector<uint8_t> take_written();
  // The PNG, once every row is in (the rest of it, after take_written).
  std::vector<uint8_t> finish();

 private:
  [[noreturn]] void fail();
  std::vector<uint8_t> bytes_;
  std::unique_ptr<PngSink> sink_;
  ::png_struct_def* png_ = nullptr;
  ::png_info_def* info_ = nullptr;
  int height_;
  int rows_ = 0;
};

// Raises Refusal for an image with no pixels (width or height below 1) or one that image
// export refuses.
void check_png_size(const document::TFrameImage& image);

// Red, green, blue and alpha of each decoded pixel of the image: the colour of its index in
// the palette, with its alpha. Positions the run data does not reach are index 0, alpha 0.
std::vector<uint8_t> image_rgba(const document::TFrameImage& image,
                                const document::TPalette& palette);

// An 8-bit RGBA PNG of the image (image_rgba), each pixel a scale x scale block, made row by
// row; as bytes, or written to path.
std::vector<uint8_t> image_png(const document::TFrameImage& image,
                               const document::TPalette& palette, int scale = 1);
void write_image_png(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::string& path, int scale = 1);

// An 8-bit RGB PNG of width x height: a grey canvas on which the image is drawn as the
// preview draws it; pixels outside the canvas are dropped. Each pixel a scale x scale block.
void write_render_png(const document::TFrameImage& image, const document::TPalette& palette,
                      const std::string& path, int scale = 1);

}  // namespace fenwo::formats
