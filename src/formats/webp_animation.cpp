/*
 * Turns full RGBA pictures into one animated WebP through libwebp's encoder and muxer. Each added
 * frame is compared with the picture held from the call before, cut down to the rectangle that
 * differs, compressed losslessly and pushed into the mux, which gathers the frames until the file
 * is assembled. The cut works because a frame neither clears nor blends with what lies under it,
 * so frames must be added in playing order. Library failures surface as OutOfMemory or Refusal.
 */
#include "formats/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/errors.h"

namespace fenwo::formats {
namespace {

constexpr int longest_duration_ms = (1 << 24) - 1;

// Owns the buffer the encoder allocates, so it is freed also when a later step throws; WebPFree
// accepts null.
struct EncodedFrame {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ~EncodedFrame() { WebPFree(bytes); }
};

void check(WebPMuxError error, const char* what) {
  if (error == WEBP_MUX_MEMORY_ERROR) throw base::OutOfMemory();
  if (error != WEBP_MUX_OK) throw base::Refusal(std::string("Cannot write the animation: ") + what);
}

// The smallest rectangle, its corner on even pixels as the format places frames, that holds
// every pixel where two frames differ; empty when they are alike.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Both pictures must hold width x height x 4 bytes. Rows are compared whole first, so pixels are
// looked at one by one only in rows that differ.
Rect changed_rect(const uint8_t* before, const uint8_t* after, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = before + static_cast<size_t>(y) * row_bytes;
    const uint8_t* b = after + static_cast<size_t>(y) * row_bytes;
    if (std::equal(a, a + row_bytes, b)) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < width; ++x) {
      if (!std::equal(a + 4 * x, a + 4 * x + 4, b + 4 * x)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  if (bottom < 0) return {};
  // Clearing the lowest bit moves the corner left and up, and the size grows to match: a lone
  // change at (5, 3) gives the corner (4, 2) and 2 x 2 pixels.
  left &= ~1;
  top &= ~1;
  return {left, top, right + 1 - left, bottom + 1 - top};
}

}  // namespace

void check_animation_size(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    throw base::Refusal("Cannot write an animation of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
  }
}

WebpAnimationWriter::WebpAnimationWriter(int width, int height) : width_(width), height_(height) {
  check_animation_size(width, height);
  mux_ = WebPMuxNew();
  if (mux_ == nullptr) throw base::OutOfMemory();
  const WebPMuxAnimParams params{0, 0};  // transparent background, loop for ever
  check(WebPMuxSetAnimationParams(mux_, &params), "animation");
}

WebpAnimationWriter::~WebpAnimationWriter() {
  WebPMuxDelete(mux_);
}

void WebpAnimationWriter::add(const AnimationFrame& frame) {
  // After the first frame only the part that changed is stored: it replaces that part of
  // the picture before, unblended, so each frame shows exactly the pixels given. A frame
  // like the one before stores one pixel, unchanged.
  const size_t stride = static_cast<size_t>(width_) * 4;
  Rect rect{0, 0, width_, height_};
  if (frames_ > 0) {
    rect = changed_rect(previous_.data(), frame.rgba.data(), width_, height_);
    if (rect.width == 0) rect = {0, 0, 1, 1};
  }
  EncodedFrame still;
  // Encodes straight out of the full picture: the pointer starts at the rectangle's corner and the
  // stride stays that of a whole row.
  still.size = WebPEncodeLosslessRGBA(
      frame.rgba.data() + static_cast<size_t>(rect.y) * stride + static_cast<size_t>(rect.x) * 4,
      rect.width, rect.height, static_cast<int>(stride), &still.bytes);
  if (still.size == 0) throw base::OutOfMemory();
  WebPMuxFrameInfo info{};
  info.bitstream.bytes = still.bytes;
  info.bitstream.size = still.size;
  info.id = WEBP_CHUNK_ANMF;
  info.x_offset = rect.x;
  info.y_offset = rect.y;
  info.duration = std::clamp(frame.duration_ms, 1, longest_duration_ms);
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  // The 1 makes the mux copy the bitstream, as still frees its own on return.
  check(WebPMuxPushFrame(mux_, &info, 1), "frame");
  // Updated only after the push succeeds, so the next comparison is with the last frame stored.
  previous_.assign(frame.rgba.begin(), frame.rgba.end());
  ++frames_;
}

std::vector<uint8_t> WebpAnimationWriter::finish() {
  if (frames_ == 0) throw base::Refusal("Cannot write an animation without frames");
  check(WebPMuxSetCanvasSize(mux_, width_, height_), "canvas");
  WebPData assembled;
  WebPDataInit(&assembled);
  check(WebPMuxAssemble(mux_, &assembled), "file");
  // Copied out because the assembled buffer belongs to libwebp and is released next.
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

std::vector<uint8_t> encode_webp_animation(int width, int height,
                                           std::span<const AnimationFrame> frames) {
  // Checked before the frames, so a bad size is the error reported even when there are none.
  check_animation_size(width, height);
  if (frames.empty()) throw base::Refusal("Cannot write an animation without frames");
  WebpAnimationWriter writer(width, height);
  for (const AnimationFrame& frame : frames) writer.add(frame);
  return writer.finish();
}

}  // namespace fenwo::formats
