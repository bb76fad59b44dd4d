#include "formats/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/errors.h"

namespace fenwo::formats {
namespace {

constexpr int longest_duration_ms = (1 << 24) - 1;

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

struct EncodedFrame {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ~EncodedFrame() { WebPFree(bytes); }
};

void check(WebPMuxError error, const char* what) {
  if (error == WEBP_MUX_MEMORY_ERROR) throw document::OutOfMemory();
  if (error != WEBP_MUX_OK)
    throw document::Refusal(std::string("Cannot write the animation: ") + what);
}

}  // namespace

namespace {

// The smallest rectangle, its corner on even pixels as the format places frames, that holds
// every pixel where two frames differ; empty when they are alike.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

Rect changed_rect(const uint8_t* before, const uint8_t* after, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  const auto* a = reinterpret_cast<const uint32_t*>(before);
  const auto* b = reinterpret_cast<const uint32_t*>(after);
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    if (std::equal(a + row, a + row + width, b + row)) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < width; ++x) {
      if (a[row + x] != b[row + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  if (bottom < 0) return {};
  left &= ~1;
  top &= ~1;
  return {left, top, right + 1 - left, bottom + 1 - top};
}

}  // namespace

std::vector<uint8_t> encode_webp_animation(int width, int height,
                                           std::span<const AnimationFrame> frames) {
  if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    throw document::Refusal("Cannot write an animation of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels");
  }
  if (frames.empty()) throw document::Refusal("Cannot write an animation without frames");
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
  if (!mux) throw document::OutOfMemory();
  const WebPMuxAnimParams params{0, 0};  // transparent background, loop for ever
  check(WebPMuxSetAnimationParams(mux.get(), &params), "animation");
  const size_t stride = static_cast<size_t>(width) * 4;
  for (size_t f = 0; f < frames.size(); ++f) {
    const uint8_t* pixels = frames[f].rgba.data();
    // Every frame is kept, each shown for its own time, but after the first only the part
    // that changed is stored: it replaces that part of the picture before, unblended, so
    // each frame shows exactly the pixels given. A frame like the one before stores one
    // pixel, unchanged.
    Rect rect{0, 0, width, height};
    if (f > 0) {
      rect = changed_rect(frames[f - 1].rgba.data(), pixels, width, height);
      if (rect.width == 0) rect = {0, 0, 1, 1};
    }
    EncodedFrame still;
    still.size = WebPEncodeLosslessRGBA(
        pixels + static_cast<size_t>(rect.y) * stride + static_cast<size_t>(rect.x) * 4, rect.width,
        rect.height, static_cast<int>(stride), &still.bytes);
    if (still.size == 0) throw document::OutOfMemory();
    WebPMuxFrameInfo info{};
    info.bitstream.bytes = still.bytes;
    info.bitstream.size = still.size;
    info.id = WEBP_CHUNK_ANMF;
    info.x_offset = rect.x;
    info.y_offset = rect.y;
    info.duration = std::clamp(frames[f].duration_ms, 1, longest_duration_ms);
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_NO_BLEND;
    check(WebPMuxPushFrame(mux.get(), &info, 1), "frame");
  }
  check(WebPMuxSetCanvasSize(mux.get(), width, height), "canvas");
  WebPData assembled;
  WebPDataInit(&assembled);
  check(WebPMuxAssemble(mux.get(), &assembled), "file");
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

}  // namespace fenwo::formats
