#include "formats/webp_animation.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <string>
#include <vector>

#include "document/errors.h"

namespace fenwo::formats {
namespace {

struct ReadFrame {
  std::vector<uint8_t> rgba;
  int duration_ms;
};

// Reads an animation back with the library's own decoder: every frame at full canvas.
std::vector<ReadFrame> read_animation(const std::vector<uint8_t>& file, int& width, int& height,
                                      int& loops) {
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  EXPECT_NE(decoder, nullptr);
  if (!decoder) return {};
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  width = static_cast<int>(info.canvas_width);
  height = static_cast<int>(info.canvas_height);
  loops = static_cast<int>(info.loop_count);
  std::vector<ReadFrame> frames;
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    WebPAnimDecoderGetNext(decoder, &pixels, &timestamp);
    frames.push_back({{pixels, pixels + width * height * 4}, timestamp - previous});
    previous = timestamp;
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

TEST(WebpAnimation, FramesComeBackExactlyWithTheirDurations) {
  // 3 x 2 frames; the second and third alike, which must still be two frames.
  std::vector<AnimationFrame> frames;
  for (int f = 0; f < 4; ++f) {
    AnimationFrame frame;
    for (int i = 0; i < 6; ++i) {
      const uint8_t v = static_cast<uint8_t>(f == 2 ? 1 * 40 + i : f * 40 + i);
      frame.rgba.insert(frame.rgba.end(),
                        {v, uint8_t(255 - v), uint8_t(i * 7), uint8_t(i ? 255 : 0)});
    }
    frame.duration_ms = 80 + 10 * f;
    frames.push_back(frame);
  }
  frames[3].duration_ms = 0;  // kept at the format's least
  int width = 0, height = 0, loops = -1;
  const auto read = read_animation(encode_webp_animation(3, 2, frames), width, height, loops);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(loops, 0);  // for ever
  ASSERT_EQ(read.size(), 4u);
  const int durations[] = {80, 90, 100, 1};
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(read[f].duration_ms, durations[f]) << f;
    // A fully transparent pixel may come back with any colour; the others exactly.
    for (size_t i = 0; i < 6; ++i) {
      if (frames[f].rgba[4 * i + 3] == 0) {
        EXPECT_EQ(read[f].rgba[4 * i + 3], 0);
        continue;
      }
      for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(read[f].rgba[4 * i + c], frames[f].rgba[4 * i + c]) << f;
    }
  }
}

TEST(WebpAnimation, RefusesEmptyAnimationsAndSizes) {
  EXPECT_THROW(encode_webp_animation(3, 2, {}), document::Refusal);
  const AnimationFrame frame{std::vector<uint8_t>(4, 0), 10};
  EXPECT_THROW(encode_webp_animation(0, 1, std::span(&frame, 1)), document::Refusal);
  EXPECT_THROW(encode_webp_animation(20000, 1, std::span(&frame, 1)), document::Refusal);
}

}  // namespace
}  // namespace fenwo::formats
