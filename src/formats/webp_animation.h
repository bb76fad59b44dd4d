#pragma once
// Animated lossless WebP: frames of one canvas size, each shown for its own duration,
// looping for ever.

#include <cstdint>
#include <span>
#include <vector>

struct WebPMux;  // libwebp's own

namespace fenwo::formats {

struct AnimationFrame {
  std::vector<uint8_t> rgba;  // width x height pixels, 4 bytes each, row by row
  int duration_ms = 0;        // kept within 1 to 2^24 - 1, what the format can carry
};

// Refuses a canvas the format cannot carry: below 1 or above 16383 pixels a side.
void check_animation_size(int64_t width, int64_t height);

// The file made frame by frame: each frame is compressed as it is added, so that only the
// frame before need be held. Every frame is kept with its duration, also where two in a row
// are alike, and a player shows exactly the frames given; after the first, a frame stores
// only the part that changed, so repeated frames and still areas cost next to nothing.
class WebpAnimationWriter {
 public:
  WebpAnimationWriter(int width, int height);  // checked as above
  WebpAnimationWriter(const WebpAnimationWriter&) = delete;
  WebpAnimationWriter& operator=(const WebpAnimationWriter&) = delete;
  ~WebpAnimationWriter();
  void add(const AnimationFrame& frame);
  std::vector<uint8_t> finish();  // refused without frames

 private:
  ::WebPMux* mux_ = nullptr;
  int width_;
  int height_;
  int frames_ = 0;
  std::vector<uint8_t> previous_;  // the frame before, as the player shows it
};

// The whole file, as the writer makes it.
std::vector<uint8_t> encode_webp_animation(int width, int height,
                                           std::span<const AnimationFrame> frames);

}  // namespace fenwo::formats
