#include "formats/png.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <libdeflate.h>
#include <png.h>

#include "base/errors.h"
#include "base/file.h"
#include "document/queries.h"
#include "imaging/exchange.h"
#include "imaging/layout.h"
#include "imaging/pixel_runs.h"
#include "imaging/preview.h"

namespace fenwo::formats {

// Where libpng puts the bytes it writes and its failure's text; plain data.
struct PngSink {
  std::vector<uint8_t>* bytes;
  bool out_of_memory;
  char message[160];
};

namespace {

using base::Refusal;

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
  int interlace_type;
};

// The most any chunk but the image data may take in memory, read or decompressed (a text, a
// colour profile): far more than a picture's own chunks hold.
constexpr png_alloc_size_t chunk_memory_limit = png_alloc_size_t{8} << 20;
// The most ancillary chunks of one kind kept (suggested palettes, texts, unknown chunks).
constexpr png_uint_32 chunk_count_limit = 1000;

bool read_header(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Sizes are checked by image export's rule once the header is in, not by libpng's defaults.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, chunk_memory_limit);
  png_set_chunk_cache_max(png, chunk_count_limit);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->colour_type,
               &header->interlace_type, nullptr, nullptr);
  return true;
}

// Sets libpng up to hand over rows of row_bytes: one index a pixel for an indexed PNG,
// otherwise red, green, blue and alpha; or, when packed, the file's own samples, which an
// interlaced PNG is held in. Interlaced PNGs are put together by libpng's passes, of which it
// tells the number.
bool start_rows(png_structp png, png_infop info, bool indexed, bool packed, size_t* row_bytes,
                int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (packed) {
    // As they are.
  } else if (indexed) {
    png_set_packing(png);
  } else {
    png_set_expand(png);  // grey below 8 bits to 8, a transparent colour to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // where there is no alpha yet
  }
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (packed) {
    *row_bytes = png_get_rowbytes(png, info);
  } else if (png_get_rowbytes(png, info) != *row_bytes) {
    png_error(png, "unexpected row layout");
  }
  return true;
}

// Sample i of a row of samples of depth bits, as its full value.
uint32_t sample_at(const uint8_t* row, size_t i, int depth) {
  if (depth == 16) return uint32_t{row[2 * i]} << 8 | row[2 * i + 1];
  if (depth == 8) return row[i];
  const size_t bit = i * static_cast<size_t>(depth);
  const int shift = 8 - depth - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

// A sample as 8 bits, as the reading transforms make it: scaled up from below 8 bits, the
// high byte of 16.
uint8_t eight_bits(uint32_t value, int depth) {
  if (depth == 16) return static_cast<uint8_t>(value >> 8);
  if (depth == 8) return static_cast<uint8_t>(value);
  return static_cast<uint8_t>(value * 255 / ((1u << depth) - 1));
}

// A row of the file's own samples turned into what the reading transforms give: the indexes
// of an indexed PNG, one a byte; otherwise red, green, blue and alpha, a transparent grey or
// colour (compared at the file's depth) taking alpha 0.
void expand_row(const uint8_t* packed, const PngHeader& header, const png_color_16* transparent,
                uint8_t* out) {
  const int depth = header.bit_depth;
  if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
    for (size_t x = 0; x < header.width; ++x) {
      out[x] = static_cast<uint8_t>(sample_at(packed, x, depth));
    }
    return;
  }
  for (size_t x = 0; x < header.width; ++x) {
    uint8_t* pixel = out + 4 * x;
    switch (header.colour_type) {
      case PNG_COLOR_TYPE_GRAY: {
        const uint32_t grey = sample_at(packed, x, depth);
        pixel[0] = pixel[1] = pixel[2] = eight_bits(grey, depth);
        pixel[3] = transparent != nullptr && grey == transparent->gray ? 0 : 255;
        break;
      }
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        pixel[0] = pixel[1] = pixel[2] = eight_bits(sample_at(packed, 2 * x, depth), depth);
        pixel[3] = eight_bits(sample_at(packed, 2 * x + 1, depth), depth);
        break;
      case PNG_COLOR_TYPE_RGB: {
        const uint32_t red = sample_at(packed, 3 * x, depth);
        const uint32_t green = sample_at(packed, 3 * x + 1, depth);
        const uint32_t blue = sample_at(packed, 3 * x + 2, depth);
        pixel[0] = eight_bits(red, depth);
        pixel[1] = eight_bits(green, depth);
        pixel[2] = eight_bits(blue, depth);
        pixel[3] = transparent != nullptr && red == transparent->red &&
                           green == transparent->green && blue == transparent->blue
                       ? 0
                       : 255;
        break;
      }
      default:
        for (int c = 0; c < 4; ++c) {
          pixel[c] = eight_bits(sample_at(packed, 4 * x + static_cast<size_t>(c), depth), depth);
        }
        break;
    }
  }
}

// Reads height rows of row_bytes each into rows, once for each pass.
bool read_rows(png_structp png, uint8_t* rows, size_t row_bytes, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows + y * row_bytes, nullptr);
  }
  return true;
}

bool read_end(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, nullptr);
  return true;
}

// Frees libpng's reader whichever way the reading ends.
class PngReader {
 public:
  explicit PngReader(PngSource& source) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_read_error, on_warning);
    if (png_ == nullptr) throw base::OutOfMemory();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw base::OutOfMemory();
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

uint32_t big_endian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Walks the chunks after the signature up to IEND before libpng reads any: a chunk that
// declares more bytes than the file has left is refused here, before anything is allocated
// for it. Returns the bytes of image data (IDAT) the chunks hold.
uint64_t image_data_bytes(std::span<const uint8_t> bytes, size_t at, const std::string& name) {
  uint64_t image_data = 0;
  while (bytes.size() - at >= 8) {
    const uint32_t length = big_endian(&bytes[at]);
    const uint8_t* type = &bytes[at + 4];
    const size_t left = bytes.size() - at - 8;
    const bool named = std::all_of(
        type, type + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    const std::string chunk =
        named ? std::string(reinterpret_cast<const char*>(type), 4) + " chunk" : "chunk";
    if (length > left) {
      damaged(name, ("a " + chunk + " of " + std::to_string(length) + " bytes with " +
                     std::to_string(left) + " bytes left in the file")
                        .c_str());
    }
    if (std::memcmp(type, "IDAT", 4) == 0) image_data += length;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 8 + size_t{length};
    if (bytes.size() - at < 4) break;  // no checksum: libpng finds the end
    at += 4;
  }
  return image_data;
}

// What deflate can give at most for each byte it is handed.
constexpr uint64_t deflate_expansion = 1032;

// Refuses a size whose rows, even without their filter bytes, are more than the image data
// could give: the rows could not come from the file, and nothing is allocated for them.
void check_rows_fit_data(const PngHeader& header, uint64_t image_data, const std::string& name) {
  int channels = 1;
  switch (header.colour_type) {
    case PNG_COLOR_TYPE_RGB:
      channels = 3;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      break;
    default:
      break;
  }
  const uint64_t row_bits = uint64_t{header.width} * static_cast<uint64_t>(header.bit_depth) *
                            static_cast<uint64_t>(channels);
  const uint64_t least = (row_bits + 7) / 8 * header.height;
  if (least > deflate_expansion * image_data) {
    damaged(name,
            (std::to_string(header.width) + " x " + std::to_string(header.height) +
             " pixels cannot come from " + std::to_string(image_data) + " bytes of image data")
                .c_str());
  }
}

// Writing ------------------------------------------------------------------------------
//
// The default form is written row by row through libpng's own writer, set up as its one-shot
// writer sets itself up (an sRGB chunk, no interlace, its default filters and level), so that
// the bytes are the same, and a picture is never held whole: only its compressed bytes grow.

void put_bytes(png_structp png, png_bytep data, size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

void flush_nothing(png_structp) {}

void on_write_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

bool start_writing(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                   int colour_type) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_benign_errors(png, 0);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  return true;
}

bool write_one_row(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool finish_writing(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height, PngKind kind)
    : sink_(std::make_unique<PngSink>(PngSink{&bytes_, false, {}})), height_(height) {
  if (width < 1 || height < 1) {
    throw Refusal("No PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels");
  }
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink_.get(), on_write_error, on_warning);
  if (png_ == nullptr) throw base::OutOfMemory();
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) {
    png_destroy_write_struct(&png_, nullptr);
    throw base::OutOfMemory();
  }
  png_set_write_fn(png_, sink_.get(), put_bytes, flush_nothing);
  const int colour_type = kind == PngKind::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
  if (!start_writing(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     colour_type)) {
    fail();
  }
}

PngRowWriter::~PngRowWriter() {
  png_destroy_write_struct(&png_, &info_);
}

void PngRowWriter::add_row(const uint8_t* row) {
  if (rows_ >= height_) throw Refusal("PNG encoding failed: more rows than the picture has");
  if (!write_one_row(png_, row)) fail();
  ++rows_;
}

std::vector<uint8_t> PngRowWriter::take_written() {
  std::vector<uint8_t> taken;
  taken.swap(bytes_);
  return taken;
}

std::vector<uint8_t> PngRowWriter::finish() {
  if (rows_ != height_) throw Refusal("PNG encoding failed: fewer rows than the picture has");
  if (!finish_writing(png_, info_)) fail();
  return std::move(bytes_);
}

void PngRowWriter::fail() {
  if (sink_->out_of_memory || std::strstr(sink_->message, "memory") != nullptr) {
    throw base::OutOfMemory();
  }
  throw Refusal(std::string("PNG encoding failed: ") + sink_->message);
}

namespace {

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
  // One compressor a call: a compressor kept per thread is freed at the thread's exit, which
  // some runtimes do after the library's own state is gone.
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw base::OutOfMemory();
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

}  // namespace

struct PngRowReader::State {
  explicit State(std::span<const uint8_t> bytes, std::string file)
      : source{bytes.data(), bytes.size(), 0, {}}, reader(source), name(std::move(file)) {}
  PngSource source;
  PngReader reader;
  std::string name;
  PngHeader header{};
  std::vector<uint8_t> raw;  // the rows as libpng hands them: one, or all of an interlaced PNG
  std::vector<uint8_t> rgba;
  size_t row_bytes = 0;
  bool interlaced = false;
  png_uint_32 next_row = 0;
  std::array<uint8_t, 4 * 256> colours{};  // of each index of an indexed PNG
  int entry_count = 0;
  // An interlaced PNG is held whole in its own samples, and each row expanded as it is asked
  // for: the memory of its image data inflated, which its bytes bound.
  std::vector<uint8_t> expanded;
  png_color_16 transparent{};
  bool has_transparent = false;
};

PngRowReader::PngRowReader(std::span<const uint8_t> bytes, const std::string& name) {
  constexpr size_t signature_size = 8;
  if (bytes.size() < signature_size || png_sig_cmp(bytes.data(), 0, signature_size) != 0) {
    throw Refusal(name + ": Not a PNG file");
  }
  const uint64_t image_data = image_data_bytes(bytes, signature_size, name);
  state_ = std::make_unique<State>(bytes, name);
  State& s = *state_;
  png_structp png = s.reader.png();
  png_infop info = s.reader.info();
  PngHeader& header = s.header;
  if (!read_header(png, info, &header)) damaged(name, s.source.message);
  if (!document::export_size_allowed(header.width, header.height)) {
    throw Refusal(name + ": A PNG of " + std::to_string(header.width) + " x " +
                  std::to_string(header.height) + " pixels is too large for an image");
  }
  check_rows_fit_data(header, image_data, name);
  indexed_ = header.colour_type == PNG_COLOR_TYPE_PALETTE;
  width_ = static_cast<int32_t>(header.width);
  height_ = static_cast<int32_t>(header.height);

  if (indexed_) {
    png_colorp entries = nullptr;
    png_get_PLTE(png, info, &entries, &s.entry_count);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
    }
    s.entry_count = std::clamp(s.entry_count, 0, 256);
    for (int i = 0; i < s.entry_count; ++i) {
      palette_.push_back(uint32_t{entries[i].red} << 16 | uint32_t{entries[i].green} << 8 |
                         entries[i].blue);
      uint8_t* colour = &s.colours[4 * static_cast<size_t>(i)];
      colour[0] = entries[i].red;
      colour[1] = entries[i].green;
      colour[2] = entries[i].blue;
      colour[3] = i < alpha_count ? alphas[i] : 255;
    }
  }
  s.interlaced = header.interlace_type != PNG_INTERLACE_NONE;
  if (s.interlaced && !indexed_ && png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_color_16p colour = nullptr;
    png_get_tRNS(png, info, nullptr, nullptr, &colour);
    if (colour != nullptr) {
      s.transparent = *colour;
      s.has_transparent = true;
    }
  }
  s.row_bytes = size_t{header.width} * (indexed_ ? 1 : 4);
  int passes = 1;
  if (!start_rows(png, info, indexed_, s.interlaced, &s.row_bytes, &passes)) {
    damaged(name, s.source.message);
  }
  s.raw.resize(s.row_bytes * (s.interlaced ? header.height : 1));
  if (s.interlaced) {
    if (!read_rows(png, s.raw.data(), s.row_bytes, header.height, passes)) {
      damaged(name, s.source.message);
    }
    s.expanded.resize(size_t{header.width} * (indexed_ ? 1 : 4));
  }
  if (indexed_) s.rgba.resize(size_t{header.width} * 4);
}

PngRowReader::~PngRowReader() = default;

PngRowReader::Row PngRowReader::next() {
  State& s = *state_;
  if (s.next_row >= s.header.height) throw Refusal(s.name + ": no more rows");
  uint8_t* raw = s.raw.data();
  if (s.interlaced) {
    expand_row(raw + s.row_bytes * s.next_row, s.header,
               s.has_transparent ? &s.transparent : nullptr, s.expanded.data());
    raw = s.expanded.data();
  } else if (!read_rows(s.reader.png(), raw, s.row_bytes, 1, 1)) {
    damaged(s.name, s.source.message);
  }
  ++s.next_row;
  if (!indexed_) return {raw, nullptr};
  for (size_t x = 0; x < s.header.width; ++x) {
    const int index = raw[x];
    if (index >= s.entry_count) {
      damaged(s.name, ("pixel index " + std::to_string(index) + " beyond its palette of " +
                       std::to_string(s.entry_count) + " colours")
                          .c_str());
    }
    std::memcpy(&s.rgba[4 * x], &s.colours[4 * static_cast<size_t>(index)], 4);
  }
  return {s.rgba.data(), raw};
}

void PngRowReader::finish() {
  State& s = *state_;
  while (s.next_row < s.header.height) next();
  if (!read_end(s.reader.png())) damaged(s.name, s.source.message);
}

PngPicture decode_png(std::span<const uint8_t> bytes, const std::string& name) {
  PngRowReader reader(bytes, name);
  PngPicture picture;
  picture.width = reader.width();
  picture.height = reader.height();
  picture.indexed = reader.indexed();
  picture.palette = reader.palette();
  const auto width = static_cast<size_t>(picture.width);
  const size_t count = width * static_cast<size_t>(picture.height);
  picture.rgba.resize(4 * count);
  if (picture.indexed) picture.indexes.resize(count);
  for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
    const PngRowReader::Row row = reader.next();
    std::memcpy(&picture.rgba[4 * width * y], row.rgba, 4 * width);
    if (picture.indexed) std::memcpy(&picture.indexes[width * y], row.indexes, width);
  }
  reader.finish();
  return picture;
}

std::vector<uint8_t> read_named_file(const std::string& path) {
  try {
    return base::read_whole_file(path);
  } catch (const base::IoError& e) {
    throw base::IoError(e.code(), path + ": " + e.what(), e.system_error());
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
  PngRowWriter writer(width, height, kind);
  const size_t row = static_cast<size_t>(width) * channels;
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) writer.add_row(&pixels[y * row]);
  return writer.finish();
}

void check_png_size(const document::TFrameImage& image) {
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

namespace {

// Rows of width pixels of bytes_per_pixel bytes, each pixel a scale x scale block, into a PNG
// as they come.
class ScaledRows {
 public:
  ScaledRows(int width, int height, size_t bytes_per_pixel, int scale, PngKind kind)
      : bytes_per_pixel_(bytes_per_pixel),
        scale_(scale),
        writer_(checked_width(width, height, scale), height * scale, kind) {
    if (scale > 1) wide_.resize(static_cast<size_t>(width) * scale * bytes_per_pixel);
  }
  void add(const uint8_t* row, int width) {
    const uint8_t* out = row;
    if (scale_ > 1) {
      uint8_t* p = wide_.data();
      for (int x = 0; x < width; ++x) {
        for (int i = 0; i < scale_; ++i, p += bytes_per_pixel_) {
          std::memcpy(p, row + x * bytes_per_pixel_, bytes_per_pixel_);
        }
      }
      out = wide_.data();
    }
    for (int i = 0; i < scale_; ++i) writer_.add_row(out);
  }
  std::vector<uint8_t> finish() { return writer_.finish(); }

 private:
  static int checked_width(int width, int height, int scale) {
    imaging::check_picture_size(int64_t{width} * scale, int64_t{height} * scale);
    return width * scale;
  }
  size_t bytes_per_pixel_;
  int scale_;
  std::vector<uint8_t> wide_;
  PngRowWriter writer_;
};

}  // namespace

std::vector<uint8_t> image_png(const document::TFrameImage& image,
                               const document::TPalette& palette, int scale) {
  check_png_size(image);
  ScaledRows png(image.width, image.height, 4, scale, PngKind::rgba);
  imaging::PictureRows rows(image, palette);
  for (int y = 0; y < image.height; ++y) png.add(rows.next(), image.width);
  return png.finish();
}

void write_image_png(const document::TFrameImage& image, const document::TPalette& palette,
                     const std::string& path, int scale) {
  base::write_file_safely(path, image_png(image, palette, scale));
}

void write_render_png(const document::TFrameImage& image, const document::TPalette& palette,
                      const std::string& path, int scale) {
  check_png_size(image);
  ScaledRows png(image.width, image.height, 3, scale, PngKind::rgb);
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
  imaging::draw_image_rows(image, palette, [&](const uint32_t* row) {
    for (size_t x = 0; x < static_cast<size_t>(image.width); ++x) {
      const uint32_t colour = row[x];  // red in bits 0-7
      rgb[3 * x] = static_cast<uint8_t>(colour);
      rgb[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
      rgb[3 * x + 2] = static_cast<uint8_t>(colour >> 16);
    }
    png.add(rgb.data(), image.width);
  });
  base::write_file_safely(path, png.finish());
}

}  // namespace fenwo::formats
