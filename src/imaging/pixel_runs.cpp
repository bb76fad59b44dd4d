#include "imaging/pixel_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "base/errors.h"
#include "imaging/run_walk.h"

namespace fenwo::imaging {
namespace {

constexpr size_t max_run_data = std::numeric_limits<int32_t>::max();

std::unique_ptr<uint8_t[]> allocate(size_t n) {
  uint8_t* bytes = new (std::nothrow) uint8_t[n];
  if (bytes == nullptr) throw base::OutOfMemory();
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

}  // namespace

namespace detail {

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
      if (extra > max_run_data - length_) throw base::OutOfMemory();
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

}  // namespace detail

using detail::GrowingRuns;

namespace {

// Short copies and fills, at most a run's 126 bytes, made of fixed-size moves that may
// overlap, so that no library call is paid per run. Each writes exactly n bytes.
template <size_t K>
inline void move(uint8_t* to, const uint8_t* from) {
  std::memcpy(to, from, K);
}

inline void copy_short(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) move<16>(to + i, from + i);
    move<16>(to + n - 16, from + n - 16);
  } else if (n >= 8) {
    move<8>(to, from);
    move<8>(to + n - 8, from + n - 8);
  } else if (n >= 4) {
    move<4>(to, from);
    move<4>(to + n - 4, from + n - 4);
  } else if (n >= 2) {
    move<2>(to, from);
    move<2>(to + n - 2, from + n - 2);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

constexpr uint8_t zeros[16] = {};

inline void zero_short(uint8_t* to, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) move<16>(to + i, zeros);
    move<16>(to + n - 16, zeros);
  } else if (n >= 8) {
    move<8>(to, zeros);
    move<8>(to + n - 8, zeros);
  } else if (n >= 4) {
    move<4>(to, zeros);
    move<4>(to + n - 4, zeros);
  } else if (n >= 2) {
    move<2>(to, zeros);
    move<2>(to + n - 2, zeros);
  } else if (n == 1) {
    to[0] = 0;
  }
}

// Four bytes spread to the even bytes of a word, in memory order.
inline uint64_t spread4(const uint8_t* from) {
  uint32_t v;
  std::memcpy(&v, from, 4);
  uint64_t x = v;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  return x;
}

// Pairs (b[i], 255) for an opaque run (fill in the odd bytes) or (0, b[i]) for an alpha-only
// run (shift 8), four at a time; the last four may overlap the ones before.
template <bool alpha_only>
inline void expand(uint8_t* to, const uint8_t* from, size_t n) {
  if (std::endian::native == std::endian::little && n >= 4) {
    auto four = [&](size_t i) {
      const uint64_t x = spread4(from + i);
      const uint64_t pairs = alpha_only ? x << 8 : x | 0xFF00FF00FF00FF00ull;
      std::memcpy(to + 2 * i, &pairs, 8);
    };
    for (size_t i = 0; i + 4 < n; i += 4) four(i);
    four(n - 4);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    to[2 * i] = alpha_only ? 0 : from[i];
    to[2 * i + 1] = alpha_only ? from[i] : 255;
  }
}

// One run's n pixels from its bytes b into pairs at p.
[[gnu::always_inline]] inline void decode_run(uint8_t kind, const uint8_t* b, uint8_t* p,
                                              size_t n) {
  switch (kind) {
    case run_transparent:
      zero_short(p, 2 * n);
      break;
    case run_opaque:
      expand<false>(p, b, n);
      break;
    case run_blended:
      copy_short(p, b, 2 * n);
      break;
    default:
      expand<true>(p, b, n);
      break;
  }
}

// The most a run reads after its control byte, and the most pixels it holds.
constexpr int32_t max_run_bytes = 2 * (0xFF >> run_count_shift);
constexpr size_t max_run_pixels = 0xFF >> run_count_shift;

}  // namespace

void decode_pixel_runs(const TFrameImage& image, std::span<uint8_t> out, bool images_loaded) {
  if (!images_loaded) return;
  const size_t capacity = out.size() / 2;  // whole pairs only
  const uint8_t* const data = image.begin_data();
  const int32_t size = image.data_size;
  if (capacity == 0 || data == nullptr) return;
  uint8_t* const base = out.data();
  size_t done = 0;
  int32_t pos = 0;
  // While a whole run fits in what is left of both the data and the output, no run is cut.
  while (pos < size - max_run_bytes && done + max_run_pixels <= capacity) {
    const uint8_t control = data[pos];
    const uint8_t kind = control & run_kind_mask;
    const auto count = static_cast<size_t>(control >> run_count_shift);
    decode_run(kind, data + pos + 1, base + 2 * done, count);
    pos += 1 + static_cast<int32_t>(count) * detail::bytes_per_pixel(kind);
    done += count;
  }
  // The last runs: cut at the end of the data and of the output.
  detail::walk_runs(data + pos, size - pos, [&](const detail::Run& run) {
    const size_t n = std::min(static_cast<size_t>(run.count), capacity - done);
    decode_run(run.kind, run.bytes, base + 2 * done, n);
    done += n;
    return done < capacity;
  });
}

RunData encode_pixel_pairs(std::span<const uint8_t> pairs) {
  const size_t count = pairs.size() / 2;
  if (count == 0) return {};
  if (count > max_run_data) throw base::OutOfMemory();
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
  if (length > max_run_data) throw base::OutOfMemory();
  return {std::move(bytes), static_cast<int32_t>(length)};
}

namespace {

inline uint8_t compact_kind(uint8_t index, uint8_t alpha) {
  if (alpha == 255) return run_opaque;
  if (index != 0) return run_blended;
  return alpha == 0 ? run_transparent : run_alpha_only;
}

}  // namespace

namespace {

// Appends the pixels from k to row_end (one row or part of one) as encode_compact encodes them.
void encode_compact_row(GrowingRuns& out, const uint8_t* in, size_t k, size_t row_end) {
  while (k < row_end) {
    const uint8_t kind = compact_kind(in[2 * k], in[2 * k + 1]);
    size_t n = 1;
    const size_t limit = std::min(max_run_pixels, row_end - k);
    while (n < limit && compact_kind(in[2 * (k + n)], in[2 * (k + n) + 1]) == kind) ++n;
    uint8_t* p = out.reserve(1 + 2 * n);
    *p++ = static_cast<uint8_t>(n << run_count_shift | kind);
    const uint8_t* pixel = in + 2 * k;
    switch (kind) {
      case run_opaque:
        for (size_t i = 0; i < n; ++i) *p++ = pixel[2 * i];
        break;
      case run_blended:
        std::memcpy(p, pixel, 2 * n);
        p += 2 * n;
        break;
      case run_alpha_only:
        for (size_t i = 0; i < n; ++i) *p++ = pixel[2 * i + 1];
        break;
      default:
        break;
    }
    out.set_end(p);
    k += n;
  }
}

}  // namespace

RunData encode_compact(std::span<const uint8_t> pairs, int32_t width) {
  const size_t count = pairs.size() / 2;
  if (count == 0) return {};
  const size_t row = width > 0 ? static_cast<size_t>(width) : count;
  // Mostly one or two bytes a pixel; three at most, for blended pixels between other kinds.
  GrowingRuns out(std::min(2 * count, max_run_data));
  for (size_t row_start = 0; row_start < count; row_start += std::min(row, count - row_start)) {
    encode_compact_row(out, pairs.data(), row_start, row_start + std::min(row, count - row_start));
  }
  return out.take();
}

CompactRows::CompactRows() : out_(std::make_unique<GrowingRuns>(0)) {}

CompactRows::~CompactRows() = default;

void CompactRows::add_row(std::span<const uint8_t> pairs) {
  encode_compact_row(*out_, pairs.data(), 0, pairs.size() / 2);
}

RunData CompactRows::take() {
  return out_->take();
}

PairRows::PairRows(const TFrameImage& image)
    : data_(image.begin_data()),
      data_size_(data_ == nullptr ? 0 : image.data_size),
      row_(2 * static_cast<size_t>(std::max(image.width, 1))) {}

const uint8_t* PairRows::next() {
  std::fill(row_.begin(), row_.end(), 0);
  const auto width = static_cast<int32_t>(row_.size() / 2);
  int32_t x = 0;
  while (x < width && !ended_) {
    if (left_ == 0) {
      if (pos_ >= data_size_) {
        ended_ = true;
        break;
      }
      const uint8_t control = data_[pos_++];
      kind_ = control & run_kind_mask;
      const int32_t count = control >> run_count_shift;
      const int per_pixel = detail::bytes_per_pixel(kind_);
      const int32_t remaining = data_size_ - pos_;
      left_ = count * per_pixel > remaining ? remaining / per_pixel : count;  // only a last run
      bytes_ = data_ + pos_;
      pos_ = left_ == count ? pos_ + left_ * per_pixel : data_size_;  // a cut run is the last
      continue;
    }
    const int32_t n = std::min(left_, width - x);
    decode_run(kind_, bytes_, &row_[2 * static_cast<size_t>(x)], static_cast<size_t>(n));
    bytes_ += static_cast<ptrdiff_t>(n) * detail::bytes_per_pixel(kind_);
    left_ -= n;
    x += n;
  }
  return row_.data();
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

}  // namespace fenwo::imaging
