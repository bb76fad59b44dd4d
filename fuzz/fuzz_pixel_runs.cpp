// The pixel-run walk on arbitrary run data and sizes: decoding, halving, encoding and the
// preview drawing. Input: width (16 bits), height (16 bits), canvas width and height (a
// byte each), then the run data. Every buffer is allocated at its exact size so that the
// sanitizer sees any step outside it. Where the runs are well formed (each run complete and
// exactly width x height pixels) decoding and halving are checked against a plain walk
// written here.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "imaging/pixel_runs.h"
#include "imaging/preview.h"
#include "scratch.h"

namespace {

using namespace fenwo;
using document::TFrameImage;

constexpr size_t header_size = 6;
constexpr int64_t max_pairs = 1 << 16;  // the largest decode buffer tried
constexpr uint8_t fill = 0xA5;          // what a decode buffer holds before decoding

struct Walk {
  std::vector<uint8_t> pairs;  // every pixel of the runs, index then alpha, up to the limit
  bool complete = true;        // no run cut short by the end of the data
};

// The runs as the format describes them, one pixel at a time, until more than limit bytes of
// pairs are found: what lies beyond is compared with nothing.
FENWO_FUZZ_PLAIN Walk walk(std::span<const uint8_t> runs, size_t limit) {
  Walk w;
  w.pairs.reserve(limit + 2);
  size_t at = 0;
  while (at < runs.size() && w.pairs.size() <= limit) {
    uint8_t control = runs[at++];
    int kind = control & 3;
    int count = control >> 2;
    static constexpr size_t bytes_per_pixel[] = {0, 1, 2, 1};
    if (runs.size() - at < bytes_per_pixel[kind] * count) {
      // The last run ends with the data; an incomplete pixel is dropped.
      w.complete = false;
      count = static_cast<int>((runs.size() - at) / bytes_per_pixel[kind]);
    }
    for (int i = 0; i < count && w.pairs.size() <= limit; ++i) {
      uint8_t index = 0;
      uint8_t alpha = 0;
      switch (kind) {
        case 0:
          break;
        case 1:
          index = runs[at++];
          alpha = 255;
          break;
        case 2:
          index = runs[at];
          alpha = runs[at + 1];
          at += 2;
          break;
        default:
          alpha = runs[at++];
          break;
      }
      w.pairs.push_back(index);
      w.pairs.push_back(alpha);
    }
    if (!w.complete) break;  // the cut run takes the rest of the data
  }
  return w;
}

// The single-pixel encoding of pixel pairs, as this system writes it.
FENWO_FUZZ_PLAIN std::vector<uint8_t> single_pixel_runs(std::span<const uint8_t> pairs) {
  std::vector<uint8_t> out;
  out.reserve(pairs.size() / 2 * 3);
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i + 1] == 0) {
      out.push_back(imaging::single_transparent);
    } else {
      out.push_back(imaging::single_blended);
      out.push_back(pairs[i]);
      out.push_back(pairs[i + 1]);
    }
  }
  return out;
}

// The pixels a halving keeps: those in even columns of even rows, counting width pixels a row.
FENWO_FUZZ_PLAIN std::vector<uint8_t> kept_pixels(const std::vector<uint8_t>& pairs,
                                                  int64_t width) {
  std::vector<uint8_t> kept;
  const int64_t pixels = static_cast<int64_t>(pairs.size() / 2);
  for (int64_t k = 0; k < pixels; ++k) {
    if ((k % width) % 2 == 0 && (k / width) % 2 == 0) {
      kept.push_back(pairs[2 * k]);
      kept.push_back(pairs[2 * k + 1]);
    }
  }
  return kept;
}

FENWO_FUZZ_PLAIN bool all_single_pixel(std::span<const uint8_t> runs) {
  for (size_t at = 0; at < runs.size();) {
    if (runs[at] == imaging::single_transparent) {
      at += 1;
    } else if (runs[at] == imaging::single_blended && runs.size() - at >= 3 && runs[at + 2] != 0) {
      at += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Pairs read back from the single-pixel encoding of pairs: the same, with the index of
// every transparent pixel 0.
FENWO_FUZZ_PLAIN bool same_but_transparent(const uint8_t* decoded, std::span<const uint8_t> pairs) {
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const bool transparent = pairs[i + 1] == 0;
    if (decoded[i] != (transparent ? 0 : pairs[i]) || decoded[i + 1] != pairs[i + 1]) return false;
  }
  return true;
}

// Every byte of bytes is the fill byte.
bool all_fill(std::span<const uint8_t> bytes) {
  static const std::vector<uint8_t> fills(2 * max_pairs, fill);
  return fuzz::same_bytes(bytes.data(), fills.data(), bytes.size());
}

std::span<const uint8_t> runs_of(const TFrameImage& image) {
  return {image.data.get(), static_cast<size_t>(std::max(image.data_size, 0))};
}

const document::TPalette& palette() {
  static const document::TPalette p = [] {
    document::TPalette q{};
    for (uint32_t i = 0; i < q.size(); ++i) q[i] = (i * 0x010305u) ^ 0xAB000000u;
    return q;
  }();
  return p;
}

// A canvas of the window's preview size, kept from run to run as the window's is.
imaging::Canvas preview_canvas() {
  constexpr int width = 225, height = 153;
  static auto* pixels = new uint32_t[width * height]();
  return {pixels, width, height};
}

void draw(const TFrameImage& image, int canvas_width, int canvas_height) {
  imaging::draw_image(image, palette(), preview_canvas());
  std::unique_ptr<uint32_t[]> pixels(new uint32_t[canvas_width * canvas_height]);
  imaging::draw_image(image, palette(), {pixels.get(), canvas_width, canvas_height});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < header_size) return 0;
  const int32_t width = fuzz::get_le16(data);
  const int32_t height = fuzz::get_le16(data + 2);
  const int canvas_width = data[4] % 64 + 1;
  const int canvas_height = data[5] % 64 + 1;
  std::span<const uint8_t> runs(data + header_size, size - header_size);

  TFrameImage image;
  image.width = width;
  image.height = height;
  if (!runs.empty()) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[runs.size()]);
    std::memcpy(bytes.get(), runs.data(), runs.size());
    image.replace_data(std::move(bytes), static_cast<int32_t>(runs.size()));
  }

  // Decoding writes nothing while images_loaded is clear, and never past its output.
  const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
  const size_t out_size = static_cast<size_t>(std::min(pixels, max_pairs)) * 2;
  std::unique_ptr<uint8_t[]> out(new uint8_t[out_size]);
  std::memset(out.get(), fill, out_size);
  imaging::decode_pixel_runs(image, {out.get(), out_size}, false);
  fuzz::check(all_fill({out.get(), out_size}), "decoding wrote while images_loaded was clear");
  imaging::decode_pixel_runs(image, {out.get(), out_size}, true);
  // And into a buffer that is too short for the runs.
  const size_t short_size = std::min<size_t>(out_size, runs.size() % 7) & ~size_t{1};
  std::unique_ptr<uint8_t[]> short_out(new uint8_t[short_size]);
  imaging::decode_pixel_runs(image, {short_out.get(), short_size}, true);

  // The decoder writes the pixels of the runs from the start and leaves the rest alone.
  // Walked as far as the output reaches and a pixel beyond, which tells a well-formed image.
  const Walk reference = walk(runs, out_size);
  const size_t reached = std::min(out_size, reference.pairs.size());
  fuzz::check(fuzz::same_bytes(out.get(), reference.pairs.data(), reached) &&
                  all_fill({out.get() + reached, out_size - reached}),
              "decoding disagrees with the runs");
  const bool well_formed = reference.complete && width > 0 && height > 0 && pixels <= max_pairs &&
                           static_cast<int64_t>(reference.pairs.size()) == pixels * 2;

  draw(image, canvas_width, canvas_height);

  // Halving keeps the top-left pixel of every 2 x 2 block, in the single-pixel encoding.
  TFrameImage halved;
  halved.width = width;
  halved.height = height;
  if (image.data_size > 0) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[image.data_size]);
    std::memcpy(copy.get(), image.data.get(), image.data_size);
    halved.replace_data(std::move(copy), image.data_size);
  }
  {
    imaging::HalvedImage half = imaging::halved(halved);
    halved.replace_data(std::move(half.runs.bytes), half.runs.size);
    halved.width = half.width;
    halved.height = half.height;
  }
  fuzz::check(halved.data_size >= 0 && (halved.data_size == 0) == (halved.data == nullptr),
              "halving left run data that does not match data_size");
  if (width >= 0 && height >= 0) {
    fuzz::check(halved.width == (width + 1) / 2 && halved.height == (height + 1) / 2,
                "halving gave the wrong size");
  }
  if (well_formed) {
    std::vector<uint8_t> expected = single_pixel_runs(kept_pixels(reference.pairs, width));
    std::span<const uint8_t> got = runs_of(halved);
    fuzz::check(std::equal(got.begin(), got.end(), expected.begin(), expected.end()),
                "halving disagrees with the runs");
  } else {
    // Whatever the source, the result holds only single-pixel runs.
    fuzz::check(all_single_pixel(runs_of(halved)), "halving wrote other than single-pixel runs");
  }
  draw(halved, canvas_width, canvas_height);

  // The input read as pixel pairs: encoding and decoding again gives them back, with the
  // index of every transparent pixel lost.
  imaging::RunData encoded = imaging::encode_pixel_pairs(runs);
  std::vector<uint8_t> expected = single_pixel_runs(runs);
  fuzz::check(encoded.size >= 0 && static_cast<size_t>(encoded.size) == expected.size() &&
                  (encoded.size == 0 ||
                   fuzz::same_bytes(encoded.bytes.get(), expected.data(), expected.size())),
              "encoding disagrees with the single-pixel encoding");
  TFrameImage again;
  again.replace_data(std::move(encoded.bytes), encoded.size);
  const size_t pair_bytes = runs.size() & ~size_t{1};
  std::unique_ptr<uint8_t[]> decoded(new uint8_t[pair_bytes]);
  imaging::decode_pixel_runs(again, {decoded.get(), pair_bytes}, true);
  fuzz::check(same_but_transparent(decoded.get(), runs.first(pair_bytes)),
              "decoding the encoded pairs does not give them back");
  return 0;
}
