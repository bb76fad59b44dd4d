/*
 * Turns one sprite image into PNG bytes in memory and hands them to the file writer. Both writers
 * check the size first, build packed rows of 3 or 4 bytes a pixel, and pass them to the encoder.
 * The encoder drives libpng, whose callbacks append output to a vector or record a failure in a
 * shared sink and jump back. Only after libpng's structures are freed does that failure become a
 * C++ exception, so no exception crosses libpng's C frames.
 */
#include "cli/pictures.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <span>

#include <png.h>

#include "document/errors.h"
#include "document/file.h"
#include "imaging/exchange.h"
#include "imaging/pixel_runs.h"
#include "imaging/preview.h"

namespace fenwo::cli {

namespace {

using document::Refusal;

// Where libpng's output and its failure go; plain data, since libpng leaves a failure by a
// long jump.
struct PngSink {
  std::vector<uint8_t>* bytes;
  // Set before the error is raised, so that encode_png can tell lack of memory from a refusal by
  // libpng.
  bool out_of_memory;
  char message[160];
};

// The exception is caught here because it must not unwind through C code. png_error is called
// after the handler has ended, since its long jump out of a catch block would skip the end of the
// exception's lifetime.
void append_bytes(png_structp png, png_bytep data, size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) {
    sink->out_of_memory = true;
    png_error(png, "Out of memory");
  }
}

// Must exist: given a null flush function, libpng falls back to one that treats the io pointer as
// a stdio FILE.
void flush_nothing(png_structp) {}

// libpng requires that this does not return. The text is copied, cut to 159 characters, because
// the jump abandons the frames it may live in.
void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler libpng would print its warnings to standard error.
void on_warning(png_structp, png_const_charp) {}

// Only trivially destructible objects live in this frame, so that libpng's long jump out of
// a failure skips no destructor.
bool run_encoder(png_structp png, png_infop info, const uint8_t* pixels, uint32_t width,
                 uint32_t height, int colour_type, size_t row_bytes) {
  // Returns 0 when first called and 1 when on_error jumps back, so it has to precede the calls
  // below that can fail.
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's default limits refuse more than 1,000,000 pixels a side; this raises them to the
  // format's own maximum.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * row_bytes);
  png_write_end(png, info);
  return true;
}

// Widened before multiplying, so that the product does not overflow an int. Negative sides would
// wrap to huge counts, hence check_picture_size runs first in both writers.
size_t pixel_count(const document::TFrameImage& image) {
  return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// Red, green, blue and alpha of each decoded pixel.
std::vector<uint8_t> image_rgba(const document::TFrameImage& image,
                                const document::TPalette& palette) {
  const size_t count = pixel_count(image);
  std::vector<uint8_t> pairs(count * 2);  // index 0, alpha 0 where the runs do not reach
  imaging::decode_pixel_runs(image, pairs, true);
  std::vector<uint8_t> rgba(count * 4);
  for (size_t k = 0; k < count; ++k) {
    // The entry holds red in bits 16-23: 0x00FF8040 gives 255, 128, 64. Its top byte is ignored,
    // as alpha comes from the decoded pair.
    const uint32_t entry = palette[pairs[2 * k]];
    rgba[4 * k] = static_cast<uint8_t>(entry >> 16);
    rgba[4 * k + 1] = static_cast<uint8_t>(entry >> 8);
    rgba[4 * k + 2] = static_cast<uint8_t>(entry);
    rgba[4 * k + 3] = pairs[2 * k + 1];
  }
  return rgba;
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
    // The opposite order to a palette entry, so the shifts here and in image_rgba are not
    // interchangeable.
    const uint32_t colour = canvas[k];  // red in bits 0-7
    rgb[3 * k] = static_cast<uint8_t>(colour);
    rgb[3 * k + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[3 * k + 2] = static_cast<uint8_t>(colour >> 16);
  }
  return rgb;
}

}  // namespace

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& pixels, int width, int height,
                                PngKind kind) {
  const size_t channels = kind == PngKind::rgb ? 3 : 4;
  const size_t row_bytes = static_cast<size_t>(width) * channels;
  // A negative width has already wrapped in row_bytes, but the first test stops the evaluation
  // before that value is used. For rgb, 2 x 3 pixels must come as exactly 18 bytes.
  if (width < 1 || height < 1 || pixels.size() != row_bytes * static_cast<size_t>(height)) {
    throw Refusal("No PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels");
  }
  std::vector<uint8_t> bytes;
  PngSink sink{&bytes, false, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (png == nullptr) throw document::OutOfMemory();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw document::OutOfMemory();
  }
  png_set_write_fn(png, &sink, append_bytes, flush_nothing);
  const bool written = run_encoder(
      png, info, pixels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      kind == PngKind::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, row_bytes);
  // Runs on success and failure alike, before anything is thrown, so that neither structure leaks.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    if (sink.out_of_memory) throw document::OutOfMemory();
    throw Refusal(std::string("PNG encoding failed: ") + sink.message);
  }
  return bytes;
}

void check_picture_size(const document::TFrameImage& image) {
  if (image.width < 1 || image.height < 1) {
    throw Refusal("Cannot write an image of " + std::to_string(image.width) + " x " +
                  std::to_string(image.height) + " pixels as PNG");
  }
  imaging::check_export_size(image);
}

void write_image_png(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::string& path) {
  check_picture_size(image);
  // Encoding finishes before the path is touched, so an encoding failure leaves a file already
  // there as it was.
  const std::vector<uint8_t> png =
      encode_png(image_rgba(image, palette), image.width, image.height, PngKind::rgba);
  document::write_file_safely(path, png);
}

void write_render_png(const document::TFrameImage& image, const document::TPalette& palette,
                      const std::string& path) {
  check_picture_size(image);
  const std::vector<uint8_t> png =
      encode_png(render_rgb(image, palette), image.width, image.height, PngKind::rgb);
  document::write_file_safely(path, png);
}

}  // namespace fenwo::cli
