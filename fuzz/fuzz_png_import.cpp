// PNG import on arbitrary bytes. Input: a flags byte (bit 0: nearest; bit 1: the target image
// is the 3 x 2 one, else the 5 x 1 one), then the PNG file's bytes. The import is all or
// nothing: a refusal leaves the image byte for byte as it was and names the file; a success
// leaves run data that covers the PNG's width x height exactly, with no run across a row's end,
// and an image reported unchanged keeps its very buffer. Every declared size is tried: what the
// import allocates is bounded by the bytes of the input.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "edit/images.h"
#include "formats/png_import.h"
#include "imaging/pixel_runs.h"
#include "scratch.h"

namespace {

using namespace fenwo;
using Bytes = std::vector<uint8_t>;

document::Workspace& workspace() {
  static auto* w = [] {
    auto* made = new document::Workspace;
    auto& sprite = made->sprite;
    sprite.collection_count = 1;
    auto& collection = sprite.collections[0];
    collection.frame_count = 1;
    collection.direction_count = 2;
    collection.image_marker = '1';
    for (uint32_t i = 0; i < 256; ++i) {
      // Few colours, some repeated, so that matches happen.
      collection.palettes[0][i] = 0xA5000000u | ((i % 64) * 0x040404u);
    }
    return made;
  }();
  return *w;
}

void set_image(document::TFrameImage& image, int width, int height, const Bytes& runs) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[runs.size()]);
  std::memcpy(bytes.get(), runs.data(), runs.size());
  image.replace_data(std::move(bytes), static_cast<int32_t>(runs.size()));
  image.width = width;
  image.height = height;
}

// Each run within its row, and the pixel count; false for a run across a row's end.
FENWO_FUZZ_PLAIN bool rows_end_runs(const document::TFrameImage& image, uint64_t* pixels) {
  static constexpr int bytes_per_pixel[] = {0, 1, 2, 1};
  const uint8_t* p = image.data.get();
  const int64_t size = image.data_size;
  int64_t at = 0;
  int64_t column = 0;
  *pixels = 0;
  while (at < size) {
    const int kind = p[at] & 3;
    const int64_t count = p[at] >> 2;
    at += 1 + count * bytes_per_pixel[kind];
    if (count == 0 || column + count > image.width || at > size) return false;
    column = (column + count) % image.width;
    *pixels += static_cast<uint64_t>(count);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool nearest = data[0] & 1;
  const int slot = data[0] >> 1 & 1;
  const Bytes png(data + 1, data + size);
  document::Workspace& w = workspace();
  document::TFrameImage& image = w.sprite.collections[0].images[slot];
  if (slot == 1) {
    set_image(image, 3, 2, {0x09, 5, 7, 0x06, 16, 0x80, 0x07, 0x40, 0x04});
  } else {
    set_image(image, 5, 1, {0x06, 9, 0, 0x0D, 1, 2, 3, 0x04});
  }
  const Bytes before(image.data.get(), image.data.get() + image.data_size);
  const uint8_t* buffer = image.data.get();

  formats::PngImportReport report;
  std::string error;
  try {
    edit::PngEdit imported = edit::import_png_bytes(w, {0, slot, 0}, png, "in.png", nearest);
    imported.change.make(w.sprite);
    report = imported.report;
  } catch (const base::Error& e) {
    error = e.what();
  }
  if (!error.empty()) {
    fuzz::check(error.rfind("in.png: ", 0) == 0, "a refusal does not name the file", error);
    fuzz::check(image.data.get() == buffer && image.data_size == static_cast<int>(before.size()) &&
                    fuzz::same_bytes(image.data.get(), before.data(), before.size()) &&
                    image.width == (slot == 1 ? 3 : 5) && image.height == (slot == 1 ? 2 : 1),
                "a refused import changed the image", error);
    return 0;
  }
  if (!report.changed) {
    fuzz::check(image.data.get() == buffer, "an unchanged image lost its run data");
    return 0;
  }
  uint64_t pixels = 0;
  fuzz::check(image.width > 0 && image.height > 0 && rows_end_runs(image, &pixels),
              "the imported runs cross a row's end");
  fuzz::check(
      pixels == uint64_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.height),
      "the imported runs do not cover the image");
  return 0;
}
