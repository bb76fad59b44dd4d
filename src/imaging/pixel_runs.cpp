#include "imaging/pixel_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "document/errors.h"
#include "imaging/run_walk.h"

namespace fenwo::imaging {
namespace {

constexpr size_t max_run_data = std::numeric_limits<int32_t>::max();

std::unique_ptr<uint8_t[]> allocate(size_t n) {
  uint8_t* bytes = new (std::nothrow) uint8_t[n];
  if (bytes == nullptr) throw document::OutOfMemory();
  return std::unique_ptr<uint8_t[]>(bytes);
}

// Appends one pixel in the single-pixel encoding. Always stores three bytes, so the caller
// keeps room for three; the position moves by one for a transparent pixel.
inline uint8_t* put_single(uint8_t* p, uint8_t index, uint8_t alpha) {
  p[0] = alpha != 0 ? single_blended : single_transparent;
  p[1] = index;
  p[2] = alpha;
  return p + (alpha != 0 ? 3 : 1);
}

// Run data of unknown final length: grows by doubling. The length never passes what
// data_size can hold.
class GrowingRuns {
 public:
  explicit GrowingRuns(size_t initial) : capacity_(std::max<size_t>(initial, 16)) {
    bytes_ = allocate(capacity_);
  }

  // Room for extra more bytes after the present length.
  uint8_t* reserve(size_t extra) {
    if (capacity_ - length_ < extra) {
      if (extra > max_run_data - length_) throw document::OutOfMemory();
      const size_t wanted = std::max(std::min(capacity_ * 2, max_run_data), length_ + extra);
      auto grown = allocate(wanted);
      std::memcpy(grown.get(), bytes_.get(), length_);
      bytes_ = std::move(grown);
      capacity_ = wanted;
    }
    return bytes_.get() + length_;
  }
  void set_end(uint8_t* end) { length_ = static_cast<size_t>(end - bytes_.get()); }

  RunData take() {
    if (length_ == 0) return {};
    return {std::move(bytes_), static_cast<int32_t>(length_)};
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
  size_t length_ = 0;
};

}  // namespace

void decode_pixel_runs(const TFrameImage& image, std::span<uint8_t> out, bool images_loaded) {
  if (!images_loaded) return;
  const size_t capacity = out.size() / 2;  // whole pairs only
  if (capacity == 0) return;
  uint8_t* const base = out.data();
  size_t done = 0;
  detail::walk_runs(image.begin_data(), image.data_size, [&](const detail::Run& run) {
    const size_t n = std::min(static_cast<size_t>(run.count), capacity - done);
    uint8_t* p = base + 2 * done;
    const uint8_t* b = run.bytes;
    switch (run.kind) {
      case run_transparent:
        std::memset(p, 0, 2 * n);
        break;
      case run_opaque:
        for (size_t i = 0; i < n; ++i) {
          p[2 * i] = b[i];
          p[2 * i + 1] = 255;
        }
        break;
      case run_blended:
        std::memcpy(p, b, 2 * n);
        break;
      default:
        for (size_t i = 0; i < n; ++i) {
          p[2 * i] = 0;
          p[2 * i + 1] = b[i];
        }
        break;
    }
    done += n;
    return done < capacity;
  });
}

RunData encode_pixel_pairs(std::span<const uint8_t> pairs) {
  const size_t count = pairs.size() / 2;
  if (count == 0) return {};
  if (count > max_run_data) throw document::OutOfMemory();
  // Three bytes a pixel at most, and one more for the word stored for the last pixel.
  auto bytes = allocate(3 * count + 1);
  const uint8_t* in = pairs.data();
  uint8_t* p = bytes.get();
  for (size_t i = 0; i < count; ++i) {
    // One word per pixel: control byte, index, alpha and a spare byte that the next pixel
    // overwrites; a transparent pixel keeps only its control byte.
    const uint32_t index = in[2 * i];
    const uint32_t alpha = in[2 * i + 1];
    const uint32_t control = alpha != 0 ? single_blended : single_transparent;
    if constexpr (std::endian::native == std::endian::little) {
      const uint32_t word = control | index << 8 | alpha << 16;
      std::memcpy(p, &word, 4);
    } else {
      p[0] = static_cast<uint8_t>(control);
      p[1] = static_cast<uint8_t>(index);
      p[2] = static_cast<uint8_t>(alpha);
    }
    p += alpha != 0 ? 3 : 1;
  }
  const size_t length = static_cast<size_t>(p - bytes.get());
  if (length > max_run_data) throw document::OutOfMemory();
  return {std::move(bytes), static_cast<int32_t>(length)};
}

HalvedImage halved(const TFrameImage& image) {
  const int32_t source_width = image.width;
  GrowingRuns out(static_cast<size_t>(std::max(image.data_size, 0)));
  int64_t x = 0;  // column of the next source pixel
  bool even_row = true;
  detail::walk_runs(image.begin_data(), image.data_size, [&](const detail::Run& run) {
    int32_t i = 0;
    while (i < run.count) {
      // The part of the run that lies in the current row; a width of 0 or less makes every
      // pixel a row of its own.
      const int32_t left = run.count - i;
      const int32_t segment =
          source_width > x ? static_cast<int32_t>(std::min<int64_t>(left, source_width - x)) : 1;
      if (even_row) {
        // Even columns survive: the first at i, or i + 1 when x is odd.
        const int32_t first = i + static_cast<int32_t>(x & 1);
        const int32_t end = i + segment;
        if (first < end) {
          const size_t kept = static_cast<size_t>(end - first + 1) / 2;
          uint8_t* p = out.reserve(3 * kept);
          const uint8_t* b = run.bytes;
          switch (run.kind) {
            case run_transparent:
              std::memset(p, single_transparent, kept);
              p += kept;
              break;
            case run_opaque:
              for (int32_t k = first; k < end; k += 2) {
                p[0] = single_blended;
                p[1] = b[k];
                p[2] = 255;
                p += 3;
              }
              break;
            case run_blended:
              for (int32_t k = first; k < end; k += 2) p = put_single(p, b[2 * k], b[2 * k + 1]);
              break;
            default:
              for (int32_t k = first; k < end; k += 2) p = put_single(p, 0, b[k]);
              break;
          }
          out.set_end(p);
        }
      }
      i += segment;
      x += segment;
      if (x >= source_width) {
        x = 0;
        even_row = !even_row;
      }
    }
    return true;
  });
  return {out.take(), static_cast<int32_t>((int64_t{source_width} + 1) / 2),
          static_cast<int32_t>((int64_t{image.height} + 1) / 2)};
}

void halve_image(TFrameImage& image) {
  HalvedImage half = halved(image);
  image.replace_data(std::move(half.runs.bytes), half.runs.size);
  image.width = half.width;
  image.height = half.height;
}

}  // namespace fenwo::imaging
