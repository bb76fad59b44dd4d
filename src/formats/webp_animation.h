#pragma once
// Animated lossless WebP: frames of one canvas size, each shown for its own duration,
// looping for ever.

#include <cstdint>
#include <span>
#include <vector>

namespace fenwo::formats {

struct AnimationFrame {
  std::vector<uint8_t> rgba;  // width x height pixels, 4 bytes each, row by row
  int duration_ms = 0;        // kept within 1 to 2^24 - 1, what the format can carry
};

// The whole file. Every frame is kept with its duration, also where two in a row are alike,
// and a player shows exactly the frames given; after the first, a frame stores only the part
// that changed, so repeated frames and still areas cost next to nothing.
std::vector<uint8_t> encode_webp_animation(int width, int height,
                                           std::span<const AnimationFrame> frames);

}  // namespace fenwo::formats
