#include "ui/player.h"

#include "imaging/layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>

namespace fenwo::ui {
namespace {

using document::TSequence;
using imaging::step_duration_ms;

TSequence sequence_of(std::initializer_list<std::pair<int16_t, int32_t>> frames) {
  TSequence sequence;
  sequence.set_name("walk");
  for (const auto& [image, step] : frames) {
    sequence.frame_image[sequence.frame_count] = image;
    sequence.frame_step[sequence.frame_count] = step;
    ++sequence.frame_count;
  }
  return sequence;
}

// The frame that shows t milliseconds after the start.
int frame_at(const TSequence& sequence, double t, const StepTiming& timing = {}) {
  SequencePlayer player;
  return player.advance(sequence, t, timing);
}

TEST(SequencePlayer, EachFrameLastsItsStepAndTheSequenceLoops) {
  const TSequence walk = sequence_of({{3, 80}, {2, 80}, {1, 80}, {0, 80}, {-1, 250}});
  const std::pair<double, int> at[] = {{0, 0},   {79, 0},  {80, 1},   {320, 4},
                                       {569, 4}, {570, 0}, {1140, 0}, {570 * 1000 + 81, 1}};
  for (const auto& [t, frame] : at) EXPECT_EQ(frame_at(walk, t), frame) << "t = " << t;

  // In small ticks, as a timer hands them, the same.
  SequencePlayer player;
  int frame = player.advance(walk, 0, {});
  for (int t = 1; t <= 570; ++t) frame = player.advance(walk, 1, {});
  EXPECT_EQ(frame, 0);
}

TEST(SequencePlayer, StepUnits) {
  const TSequence two = sequence_of({{0, 5}, {1, std::bit_cast<int32_t>(0.25f)}});
  EXPECT_EQ(frame_at(two, 49, {StepUnit::centiseconds}), 0);
  EXPECT_EQ(frame_at(two, 50, {StepUnit::centiseconds}), 1);
  // The first step's bits are a tiny float: it passes at once; the second lasts 250 ms.
  EXPECT_EQ(frame_at(two, 10, {StepUnit::float_seconds}), 1);
  EXPECT_EQ(frame_at(two, 249, {StepUnit::float_seconds}), 1);
  EXPECT_EQ(frame_at(two, 250 + 249, {StepUnit::float_seconds}), 1);
  EXPECT_EQ(frame_at(two, 99, {StepUnit::fixed_rate, 10}), 0);
  EXPECT_EQ(frame_at(two, 100, {StepUnit::fixed_rate, 10}), 1);
}

TEST(SequencePlayer, StepsThatGiveNoTimeLastOneTick) {
  for (int32_t step : {0, -5, std::bit_cast<int32_t>(-1.0f),
                       std::bit_cast<int32_t>(std::numeric_limits<float>::quiet_NaN())}) {
    const StepTiming timing{StepUnit::float_seconds, 10, 16};
    EXPECT_DOUBLE_EQ(step_duration_ms(step, timing), 16) << step;
  }
  const TSequence zeros = sequence_of({{0, 0}, {1, 0}});
  EXPECT_EQ(frame_at(zeros, 1e9), 0);  // long pauses cost one loop, not a billion steps
}

TEST(SequencePlayer, FollowsEditsWhilePlaying) {
  TSequence walk = sequence_of({{0, 100}, {1, 100}, {2, 100}});
  SequencePlayer player;
  EXPECT_EQ(player.advance(walk, 250, {}), 2);
  walk.frame_count = 2;  // the last frame deleted
  EXPECT_EQ(player.advance(walk, 0, {}), 0);
  walk.frame_count = 0;
  EXPECT_EQ(player.advance(walk, 10, {}), -1);
}

// Waiting exactly as long as the player says brings each next frame, and any less does not:
// a timer set that way fires once per frame.
TEST(SequencePlayer, TellsHowLongUntilTheNextFrame) {
  TSequence walk = sequence_of({{0, 80}, {1, 30}, {2, 0}, {3, 120}});
  const StepTiming timing{StepUnit::milliseconds, 10, 16};  // the step of 0 lasts one tick
  SequencePlayer player;
  player.advance(walk, 25, timing);
  EXPECT_DOUBLE_EQ(player.until_next_ms(walk, timing), 55);
  for (const int next : {1, 2, 3, 0, 1}) {
    const double wait = player.until_next_ms(walk, timing);
    EXPECT_EQ(player.advance(walk, wait - 0.5, timing), (next + 3) % 4) << "before " << next;
    EXPECT_EQ(player.advance(walk, 0.5, timing), next);
  }
  walk.frame_count = 1;  // frames deleted behind the one playing: due at once
  EXPECT_EQ(player.until_next_ms(walk, timing), 0);
  walk.frame_count = 0;
  EXPECT_EQ(player.until_next_ms(walk, timing), std::numeric_limits<double>::infinity());
}

TEST(SequencePlayer, PlayedImageAndStatus) {
  auto sprite = std::make_unique<document::TSprite>();
  sprite->collection_count = 1;
  sprite->collections[0].frame_count = 4;
  sprite->collections[0].direction_count = 8;
  const TSequence walk = sequence_of({{3, 80}, {2, 120}, {4, 80}, {-1, 80}});
  EXPECT_EQ(imaging::sequence_image_index(*sprite, walk, 0, 5), 3 * 8 + 5);
  EXPECT_EQ(imaging::sequence_image_index(*sprite, walk, 2, 0),
            -1);  // frame 4 of a 4-frame collection
  EXPECT_EQ(imaging::sequence_image_index(*sprite, walk, 3, 0), -1);
  EXPECT_EQ(imaging::sequence_image_index(*sprite, walk, 0, 8), -1);
  EXPECT_EQ(playback_status(walk, 1), "walk: frame 2 of 4 (image 2, step 120)");
}

}  // namespace
}  // namespace fenwo::ui
