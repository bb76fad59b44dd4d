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

void check_animation_size(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    throw document::Refusal("Cannot write an animation of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels");
  }
}

WebpAnimationWriter::WebpAnimationWriter(int width, int height) : width_(width), height_(height) {
  check_animation_size(width, height);
  mux_ = WebPMuxNew();
  if (mux_ == nullptr) throw document::OutOfMemory();
  const WebPMuxAnimParams params{0, 0};  // transparent background, loop for ever
  check(WebPMuxSetAnimationParams(mux_, &params), "animation");
}

WebpAnimationWriter::~WebpAnimationWriter() {
  WebPMuxDelete(mux_);
}

void WebpAnimationWriter::add(const AnimationFrame& frame) {
  EncodedFrame still;
  still.size = WebPEncodeLosslessRGBA(frame.rgba.data(), width_, height_, width_ * 4, &still.bytes);
  if (still.size == 0) throw document::OutOfMemory();
  WebPMuxFrameInfo info{};
  info.bitstream.bytes = still.bytes;
  info.bitstream.size = still.size;
  info.id = WEBP_CHUNK_ANMF;
  info.duration = std::clamp(frame.duration_ms, 1, longest_duration_ms);
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  check(WebPMuxPushFrame(mux_, &info, 1), "frame");
  ++frames_;
}

std::vector<uint8_t> WebpAnimationWriter::finish() {
  if (frames_ == 0) throw document::Refusal("Cannot write an animation without frames");
  check(WebPMuxSetCanvasSize(mux_, width_, height_), "canvas");
  WebPData assembled;
  WebPDataInit(&assembled);
  check(WebPMuxAssemble(mux_, &assembled), "file");
  std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return bytes;
}

std::vector<uint8_t> encode_webp_animation(int width, int height,
                                           std::span<const AnimationFrame> frames) {
  check_animation_size(width, height);
  if (frames.empty()) throw document::Refusal("Cannot write an animation without frames");
  WebpAnimationWriter writer(width, height);
  for (const AnimationFrame& frame : frames) writer.add(frame);
  return writer.finish();
}

}  // namespace fenwo::formats
