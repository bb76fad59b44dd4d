#include "formats/png.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <libdeflate.h>
#include <png.h>

#include "document/errors.h"
#include "document/file.h"
#include "imaging/exchange.h"
#include "imaging/layout.h"
#include "imaging/pixel_runs.h"
#include "imaging/preview.h"

namespace fenwo::formats {

namespace {

using document::Refusal;

// Reading ------------------------------------------------------------------------------
//
// libpng's simplified reader converts by gamma and rounds 16-bit samples; a sprite's pixels are
// palette colours, not light, so the reader here asks for no gamma handling and keeps the high
// byte. libpng leaves a failure by a long jump: the two functions that set the jump point hold
// only trivially destructible objects, and everything that allocates runs outside them.

// Where libpng takes its bytes from and leaves its failure's text; plain data.
struct PngSource {
  const uint8_t* bytes;
  size_t size;
  size_t at;
  char message[160];
};

void take_bytes(png_structp png, png_bytep out, size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->at < n) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes + source->at, n);
  source->at += n;
}

void on_read_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bit_depth;
  int colour_type;
};

bool read_header(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Sizes are checked by image export's rule once the header is in, not by libpng's defaults.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->colour_type,
               nullptr, nullptr, nullptr);
  return true;
}

// Reads every row into rows, row_bytes apart: one index a pixel for an indexed PNG, otherwise
// red, green, blue and alpha. Interlaced PNGs are put together by libpng's passes.
bool read_rows(png_structp png, png_infop info, bool indexed, uint8_t* rows, size_t row_bytes,
               png_uint_32 height) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (indexed) {
    png_set_packing(png);
  } else {
    png_set_expand(png);  // grey below 8 bits to 8, a transparent colour to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // where there is no alpha yet
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows + y * row_bytes, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

// Frees libpng's reader whichever way the reading ends.
class PngReader {
 public:
  explicit PngReader(PngSource& source) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_read_error, on_warning);
    if (png_ == nullptr) throw document::OutOfMemory();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw document::OutOfMemory();
    }
    png_set_read_fn(png_, &source, take_bytes);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

[[noreturn]] void damaged(const std::string& name, const char* detail) {
  throw Refusal(name + ": Damaged PNG file (" + detail + ")");
}

// The PNG's palette and transparency, and each index turned into its colour.
void colour_indexes(PngPicture& picture, png_structp png, png_infop info, const std::string& name) {
  png_colorp entries = nullptr;
  int entry_count = 0;
  png_get_PLTE(png, info, &entries, &entry_count);
  png_bytep alphas = nullptr;
  int alpha_count = 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
  }
  picture.palette.resize(static_cast<size_t>(entry_count));
  for (int i = 0; i < entry_count; ++i) {
    picture.palette[i] =
        uint32_t{entries[i].red} << 16 | uint32_t{entries[i].green} << 8 | entries[i].blue;
  }
  const size_t count = picture.indexes.size();
  picture.rgba.resize(4 * count);
  for (size_t k = 0; k < count; ++k) {
    const int index = picture.indexes[k];
    if (index >= entry_count) {
      damaged(name, ("pixel index " + std::to_string(index) + " beyond its palette of " +
                     std::to_string(entry_count) + " colours")
                        .c_str());
    }
    uint8_t* pixel = &picture.rgba[4 * k];
    pixel[0] = entries[index].red;
    pixel[1] = entries[index].green;
    pixel[2] = entries[index].blue;
    pixel[3] = index < alpha_count ? alphas[index] : 255;
  }
}

// Writing ------------------------------------------------------------------------------

// The fast form, put together here: the rows with the Sub filter, which turns a span of one
// colour into zeros, compressed by libdeflate at its fastest level, several times sooner than
// libpng's deflate at its own fastest, and a little larger than the default form.
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Closes the chunk whose type starts at type and whose length field comes before it, with
// length bytes of data after it: the length and the CRC of type and data. Returns its end.
uint8_t* close_chunk(uint8_t* type, uint32_t length) {
  put_u32(type - 4, length);
  put_u32(type + 4 + length, static_cast<uint32_t>(libdeflate_crc32(0, type, size_t{4} + length)));
  return type + 4 + length + 4;
}

std::vector<uint8_t> encode_fast(const uint8_t* pixels, uint32_t width, uint32_t height,
                                 size_t channels) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw document::OutOfMemory();
  const size_t row = size_t{width} * channels;
  std::vector<uint8_t> filtered((row + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = pixels + y * row;
    uint8_t* out = filtered.data() + y * (row + 1);
    out[0] = 1;  // Sub: each byte less the same sample of the pixel before
    std::memcpy(out + 1, in, channels);
    for (size_t x = channels; x < row; ++x)
      out[1 + x] = static_cast<uint8_t>(in[x] - in[x - channels]);
  }
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr size_t header_chunk = 4 + 4 + 13 + 4;
  constexpr size_t empty_chunk = 4 + 4 + 4;
  std::vector<uint8_t> bytes(sizeof signature + header_chunk + empty_chunk + bound + empty_chunk);
  uint8_t* p = std::copy(std::begin(signature), std::end(signature), bytes.data());
  uint8_t* type = p + 4;
  std::memcpy(type, "IHDR", 4);
  put_u32(type + 4, width);
  put_u32(type + 8, height);
  const uint8_t rest[5] = {8, static_cast<uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0};
  std::memcpy(type + 12, rest, sizeof rest);  // 8 bits a sample, RGB(A), no interlace
  p = close_chunk(type, 13);
  type = p + 4;
  std::memcpy(type, "IDAT", 4);
  const size_t packed =
      libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), type + 4, bound);
  if (packed == 0 || packed > UINT32_MAX >> 1) throw Refusal("PNG encoding failed: too large");
  p = close_chunk(type, static_cast<uint32_t>(packed));
  type = p + 4;
  std::memcpy(type, "IEND", 4);
  p = close_chunk(type, 0);
  bytes.resize(static_cast<size_t>(p - bytes.data()));
  return bytes;
}

size_t pixel_count(const document::TFrameImage& image) {
  return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// Red, green and blue of the preview drawing on a grey canvas of the image's size.
std::vector<uint8_t> render_rgb(const document::TFrameImage& image,
                                const document::TPalette& palette) {
  constexpr uint32_t grey = imaging::preview_background | (imaging::preview_background << 8) |
                            (imaging::preview_background << 16);
  const size_t count = pixel_count(image);
  std::vector<uint32_t> canvas(count, grey);
  imaging::draw_image(image, palette, imaging::Canvas{canvas.data(), image.width, image.height});
  std::vector<uint8_t> rgb(count * 3);
  for (size_t k = 0; k < count; ++k) {
    const uint32_t colour = canvas[k];  // red in bits 0-7
    rgb[3 * k] = static_cast<uint8_t>(colour);
    rgb[3 * k + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[3 * k + 2] = static_cast<uint8_t>(colour >> 16);
  }
  return rgb;
}

}  // namespace

PngPicture decode_png(std::span<const uint8_t> bytes, const std::string& name) {
  constexpr size_t signature_size = 8;
  if (bytes.size() < signature_size || png_sig_cmp(bytes.data(), 0, signature_size) != 0) {
    throw Refusal(name + ": Not a PNG file");
  }
  PngSource source{bytes.data(), bytes.size(), 0, {}};
  PngReader reader(source);
  PngHeader header{};
  if (!read_header(reader.png(), reader.info(), &header)) damaged(name, source.message);
  if (!imaging::export_size_allowed(header.width, header.height)) {
    throw Refusal(name + ": A PNG of " + std::to_string(header.width) + " x " +
                  std::to_string(header.height) + " pixels is too large for an image");
  }

  PngPicture picture;
  picture.width = static_cast<int32_t>(header.width);
  picture.height = static_cast<int32_t>(header.height);
  picture.indexed = header.colour_type == PNG_COLOR_TYPE_PALETTE;
  const size_t count = size_t{header.width} * header.height;
  const size_t per_pixel = picture.indexed ? 1 : 4;
  std::vector<uint8_t>& rows = picture.indexed ? picture.indexes : picture.rgba;
  rows.resize(count * per_pixel);
  if (!read_rows(reader.png(), reader.info(), picture.indexed, rows.data(),
                 header.width * per_pixel, header.height)) {
    damaged(name, source.message);
  }
  if (picture.indexed) colour_indexes(picture, reader.png(), reader.info(), name);
  return picture;
}

std::vector<uint8_t> read_named_file(const std::string& path) {
  try {
    return document::read_whole_file(path);
  } catch (const document::IoError& e) {
    throw document::IoError(e.code(), path + ": " + e.what(), e.system_error());
  }
}

PngPicture read_png(const std::string& path) {
  return decode_png(read_named_file(path), path);
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& pixels, int width, int height,
                                PngKind kind, bool fast) {
  const size_t channels = kind == PngKind::rgb ? 3 : 4;
  if (width < 1 || height < 1 ||
      pixels.size() != static_cast<size_t>(width) * channels * static_cast<size_t>(height)) {
    throw Refusal("No PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels");
  }
  if (fast) {
    return encode_fast(pixels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       channels);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = kind == PngKind::rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> bytes;
  if (size == 0 || size > bytes.max_size()) {
    // Beyond the bound's own arithmetic: ask libpng for the size first.
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
      throw Refusal(std::string("PNG encoding failed: ") + image.message);
    }
  }
  bytes.resize(size);
  const int written =
      png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  if (!written) {
    const std::string message = image.message;
    png_image_free(&image);
    if (message.find("memory") != std::string::npos) throw document::OutOfMemory();
    throw Refusal("PNG encoding failed: " + message);
  }
  bytes.resize(size);
  return bytes;
}

void check_picture_size(const document::TFrameImage& image) {
  if (image.width < 1 || image.height < 1) {
    throw Refusal("Cannot write an image of " + std::to_string(image.width) + " x " +
                  std::to_string(image.height) + " pixels as PNG");
  }
  imaging::check_export_size(image);
}

std::vector<uint8_t> image_rgba(const document::TFrameImage& image,
                                const document::TPalette& palette) {
  return imaging::image_picture(image, palette).rgba;
}

void write_image_png(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::string& path, int scale) {
  check_picture_size(image);
  const std::vector<uint8_t> png = encode_png(
      imaging::scaled_pixels(image_rgba(image, palette), image.width, image.height, 4, scale),
      image.width * scale, image.height * scale, PngKind::rgba);
  document::write_file_safely(path, png);
}

void write_render_png(const document::TFrameImage& image, const document::TPalette& palette,
                      const std::string& path, int scale) {
  check_picture_size(image);
  const std::vector<uint8_t> png = encode_png(
      imaging::scaled_pixels(render_rgb(image, palette), image.width, image.height, 3, scale),
      image.width * scale, image.height * scale, PngKind::rgb);
  document::write_file_safely(path, png);
}

}  // namespace fenwo::formats
