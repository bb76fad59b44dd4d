#pragma once
// Pixel runs: the compact encoding of an image's palette indexes and alphas. A run is a
// control byte, count in bits 2-7 and kind in bits 0-1, followed by the bytes of its pixels.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/sprite.h"

namespace fenwo::imaging {

using document::TFrameImage;

constexpr uint8_t run_transparent = 0;  // xxxxxx00: no bytes;        index 0, alpha 0
constexpr uint8_t run_opaque = 1;       // xxxxxx01: index;           index, alpha 255
constexpr uint8_t run_blended = 2;      // xxxxxx10: index, alpha;    index, alpha
constexpr uint8_t run_alpha_only = 3;   // xxxxxx11: alpha;           index 0, alpha
constexpr uint8_t run_kind_mask = 0x03;
constexpr int run_count_shift = 2;

// What this system writes: one pixel per run.
constexpr uint8_t single_transparent = 0x04;  // 000001 00
constexpr uint8_t single_blended = 0x06;      // 000001 10, then index and alpha

// Run data in a new buffer and its length.
struct RunData {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
};

// Expands the runs into pixel pairs (index, alpha) at out[2k], out[2k+1] for the k-th pixel.
// Does nothing while images_loaded is clear. Pixels beyond out are dropped; a last run that
// announces more bytes than remain ends at data_size.
void decode_pixel_runs(const TFrameImage& image, std::span<uint8_t> out, bool images_loaded);

// Encodes pixel pairs in the single-pixel encoding; a trailing odd byte is ignored.
RunData encode_pixel_pairs(std::span<const uint8_t> pairs);

// Encodes pixel pairs as the file format's own images are: runs of up to 63 pixels of one
// kind, and every row of width pixels ending with the end of a run (with width below 1 no row
// ends inside the pairs). Index 0 at alpha 0 is transparent, alpha 255 opaque, index 0 at any
// other alpha alpha-only, the rest blended, so that decoding gives the pairs back exactly,
// indexes under alpha 0 included. A trailing odd byte is ignored.
RunData encode_compact(std::span<const uint8_t> pairs, int32_t width);

namespace detail {
class GrowingRuns;
}

// encode_compact made row by row: each row's pairs are encoded as they come, giving the bytes
// encode_compact gives for all the rows at once.
class CompactRows {
 public:
  CompactRows();
  CompactRows(const CompactRows&) = delete;
  CompactRows& operator=(const CompactRows&) = delete;
  ~CompactRows();
  void add_row(std::span<const uint8_t> pairs);
  RunData take();

 private:
  std::unique_ptr<detail::GrowingRuns> out_;
};

// The pixel pairs of an image one row at a time, as decode_pixel_runs places them (index 0,
// alpha 0 where the runs do not reach), made by walking on through the runs as each row is
// asked for: the memory of one row.
class PairRows {
 public:
  explicit PairRows(const TFrameImage& image);
  // The next row's width x 2 bytes, valid until the next call.
  const uint8_t* next();
  // No pixel is left in the run data: every further row is index 0, alpha 0.
  bool exhausted() const { return ended_ || (left_ == 0 && pos_ >= data_size_); }

 private:
  const uint8_t* data_;
  int32_t data_size_;
  int32_t pos_ = 0;
  uint8_t kind_ = 0;
  int32_t left_ = 0;  // pixels of the current run not yet handed out
  const uint8_t* bytes_ = nullptr;
  bool ended_ = false;
  std::vector<uint8_t> row_;
};

// An image halved: its run data and its new width and height.
struct HalvedImage {
  RunData runs;
  int32_t width = 0;
  int32_t height = 0;
};

// The image with the top-left pixel of every 2 x 2 block kept, width and height halved,
// rounding up; the image itself is not changed.
HalvedImage halved(const TFrameImage& image);

}  // namespace fenwo::imaging
