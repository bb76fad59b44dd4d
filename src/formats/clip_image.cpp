/*
 * Packs an image into one flat block of bytes and reads it back: a magic text, six 32-bit numbers
 * for size and bounds, the palette, then an index and an alpha byte for each pixel. Both
 * clip_image_bytes functions must keep the same field order, as read_clip_image finds the fields
 * by fixed offsets. The RGBA and PNG forms look the indexes up in the palette and no longer hold
 * them.
 */
#include "formats/clip_image.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "document/queries.h"
#include "formats/png.h"
#include "imaging/pixel_runs.h"

namespace fenwo::formats {

namespace {

constexpr std::string_view magic = "FENWO-IMAGE 1\n";
constexpr size_t head_size = 6 * 4 + document::palette_entries * 4;

// Lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01, and
// get32 reverses it.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::vector<uint8_t> clip_image_bytes(const document::TFrameImage& image,
                                      const document::TFrameBounds& bounds,
                                      const document::TPalette& palette) {
  // A negative size is written as 0, while the refusal below shows the size as the image holds it.
  const int32_t width = std::max(image.width, 0);
  const int32_t height = std::max(image.height, 0);
  if (!document::export_size_allowed(width, height)) {
    throw base::Refusal("Image too large to copy: " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " pixels");
  }
  std::vector<uint8_t> out(magic.begin(), magic.end());
  for (int32_t v : {width, height, bounds.left, bounds.top, bounds.right, bounds.bottom}) {
    put32(out, static_cast<uint32_t>(v));
  }
  for (uint32_t colour : palette) put32(out, colour);
  const size_t start = out.size();
  out.resize(start + size_t{2} * static_cast<size_t>(width) * static_cast<size_t>(height));
  // Decodes straight into the tail of out, which must have its final size by now, since growing it
  // could move the memory under the span.
  imaging::decode_pixel_runs(image, std::span(out).subspan(start), true);
  return out;
}

std::vector<uint8_t> clip_image_bytes(const ClipImage& clip) {
  std::vector<uint8_t> out(magic.begin(), magic.end());
  for (int32_t v : {clip.width, clip.height, clip.bounds.left, clip.bounds.top, clip.bounds.right,
                    clip.bounds.bottom}) {
    put32(out, static_cast<uint32_t>(v));
  }
  for (uint32_t colour : clip.palette) put32(out, colour);
  out.insert(out.end(), clip.pairs.begin(), clip.pairs.end());
  return out;
}

std::vector<uint8_t> clip_image_rgba(const ClipImage& clip) {
  std::vector<uint8_t> rgba(clip.pairs.size() * 2);
  for (size_t i = 0; i < clip.pairs.size() / 2; ++i) {
    // Red sits in bits 16 to 23: colour 0xFF8000 with alpha 128 gives 255, 128, 0, 128.
    const uint32_t colour = clip.palette[clip.pairs[2 * i]];
    rgba[4 * i] = static_cast<uint8_t>(colour >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(colour >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(colour);
    rgba[4 * i + 3] = clip.pairs[2 * i + 1];
  }
  return rgba;
}

// encode_png refuses a width or height below 1, so an empty clip raises base::Refusal here
// although clip_image_bytes accepts it.
std::vector<uint8_t> clip_image_png(const ClipImage& clip) {
  return encode_png(clip_image_rgba(clip), clip.width, clip.height, PngKind::rgba);
}

std::optional<ClipImage> read_clip_image(std::span<const uint8_t> bytes) {
  // The length comes first, so that the comparison and the header reads below stay inside the
  // bytes.
  if (bytes.size() < magic.size() + head_size ||
      std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
    return std::nullopt;
  }
  const uint8_t* p = bytes.data() + magic.size();
  ClipImage clip;
  clip.width = static_cast<int32_t>(get32(p));
  clip.height = static_cast<int32_t>(get32(p + 4));
  clip.bounds = {static_cast<int32_t>(get32(p + 8)), static_cast<int32_t>(get32(p + 12)),
                 static_cast<int32_t>(get32(p + 16)), static_cast<int32_t>(get32(p + 20))};
  // Must come before the size is multiplied as size_t, where -1 would become a huge number.
  if (clip.width < 0 || clip.height < 0 ||
      !document::export_size_allowed(clip.width, clip.height)) {
    return std::nullopt;
  }
  for (int i = 0; i < document::palette_entries; ++i) clip.palette[i] = get32(p + 24 + 4 * i);
  const size_t pairs =
      size_t{2} * static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height);
  // The length must match exactly, so extra bytes are turned down as well as missing ones: 3 x 2
  // pixels need 12.
  if (bytes.size() - magic.size() - head_size != pairs) return std::nullopt;
  clip.pairs.assign(p + head_size, p + head_size + pairs);
  return clip;
}

}  // namespace fenwo::formats
