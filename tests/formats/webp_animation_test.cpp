#include "formats/webp_animation.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <string>
#include <vector>

#include "base/errors.h"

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

// A walk cycle whose figure moves over a still background: every frame comes back whole
// and exact, and repeated frames cost next to nothing.
TEST(WebpAnimation, ChangedPartsAndRepeatsComeBackAsWholeFrames) {
  constexpr int width = 96, height = 64;
  std::vector<uint8_t> background(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < background.size(); ++i) {
    background[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  }
  std::vector<AnimationFrame> frames;
  for (int f = 0; f < 40; ++f) {
    AnimationFrame frame{background, 40};
    // A figure at an odd place, and on every fourth frame a figure that turned transparent.
    const int x0 = 3 + (f / 2) % 11 * 5, y0 = 5 + f % 3;
    for (int y = y0; y < y0 + 9; ++y) {
      for (int x = x0; x < x0 + 7; ++x) {
        uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = 200;
        p[1] = static_cast<uint8_t>(f);
        p[2] = 10;
        p[3] = f % 4 == 3 ? 0 : 255;
      }
    }
    frames.push_back(frame);
  }
  int w = 0, h = 0, loops = -1;
  const auto file = encode_webp_animation(width, height, frames);
  const auto read = read_animation(file, w, h, loops);
  ASSERT_EQ(read.size(), frames.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    EXPECT_EQ(read[f].duration_ms, 40);
    for (size_t i = 0; i < frames[f].rgba.size(); i += 4) {
      if (frames[f].rgba[i + 3] == 0) {
        ASSERT_EQ(read[f].rgba[i + 3], 0) << f << " " << i;
        continue;
      }
      for (size_t c = 0; c < 4; ++c) ASSERT_EQ(read[f].rgba[i + c], frames[f].rgba[i + c]) << f;
    }
  }
  // A hundred alike frames take little more than one.
  const std::vector<AnimationFrame> still(100, frames[0]);
  const size_t one = encode_webp_animation(width, height, std::span(frames.data(), 1)).size();
  const auto repeated = encode_webp_animation(width, height, still);
  EXPECT_LT(repeated.size(), one + 100 * 64);
  EXPECT_EQ(read_animation(repeated, w, h, loops).size(), 100u);
}

TEST(WebpAnimation, RefusesEmptyAnimationsAndSizes) {
  EXPECT_THROW(encode_webp_animation(3, 2, {}), base::Refusal);
  const AnimationFrame frame{std::vector<uint8_t>(4, 0), 10};
  EXPECT_THROW(encode_webp_animation(0, 1, std::span(&frame, 1)), base::Refusal);
  EXPECT_THROW(encode_webp_animation(20000, 1, std::span(&frame, 1)), base::Refusal);
}

}  // namespace
}  // namespace fenwo::formats
