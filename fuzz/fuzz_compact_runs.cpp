// The compact encoding on arbitrary pixel pairs. Input: the row width (16 bits, 0 taken as 1),
// then the pairs. Decoding the runs gives the pairs back exactly, every run holds 1 to 63
// pixels, and no run crosses a row's end.

#include <cstdint>
#include <memory>
#include <span>

#include "imaging/pixel_runs.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fenwo;
  if (size < 2) return 0;
  const int32_t width = static_cast<uint16_t>(fuzz::get_le16(data));
  const int32_t row = width == 0 ? 1 : width;
  const std::span<const uint8_t> pairs(data + 2, (size - 2) & ~size_t{1});

  imaging::RunData runs = imaging::encode_compact(pairs, row);
  fuzz::check(runs.size >= 0 && (runs.size == 0) == pairs.empty(), "wrong run data length");

  static constexpr int bytes_per_pixel[] = {0, 1, 2, 1};
  int64_t column = 0;
  for (int32_t at = 0; at < runs.size;) {
    const uint8_t control = runs.bytes[at];
    const int count = control >> 2;
    fuzz::check(count > 0, "a run of no pixel");
    fuzz::check(column + count <= row, "a run crosses a row's end");
    column = (column + count) % row;
    at += 1 + count * bytes_per_pixel[control & 3];
    fuzz::check(at <= runs.size, "a run beyond the run data");
  }

  document::TFrameImage image;
  image.replace_data(std::move(runs.bytes), runs.size);
  std::unique_ptr<uint8_t[]> decoded(new uint8_t[pairs.size()]);
  imaging::decode_pixel_runs(image, {decoded.get(), pairs.size()}, true);
  fuzz::check(fuzz::same_bytes(decoded.get(), pairs.data(), pairs.size()),
              "decoding the compact runs does not give the pairs back");
  return 0;
}
