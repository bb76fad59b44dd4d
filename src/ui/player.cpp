#include "ui/player.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fenwo::ui {

void SequencePlayer::restart() {
  frame_ = 0;
  into_frame_ms_ = 0;
}

int SequencePlayer::advance(const document::TSequence& sequence, double elapsed_ms,
                            const StepTiming& timing) {
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  if (count == 0) {
    restart();
    return -1;
  }
  if (frame_ >= count) restart();  // frames were deleted while playing
  into_frame_ms_ += std::max(elapsed_ms, 0.0);

  // A whole loop from any frame comes back to it: skip whole loops first, so that a long
  // pause costs no more than one loop.
  double loop_ms = 0;
  for (int j = 0; j < count; ++j) loop_ms += step_duration_ms(sequence.frame_step[j], timing);
  if (std::isfinite(loop_ms) && into_frame_ms_ >= loop_ms) {
    into_frame_ms_ = std::fmod(into_frame_ms_, loop_ms);
  }
  for (;;) {
    const double shows_ms = step_duration_ms(sequence.frame_step[frame_], timing);
    if (into_frame_ms_ < shows_ms) break;
    into_frame_ms_ -= shows_ms;
    frame_ = (frame_ + 1) % count;
  }
  return frame_;
}

double SequencePlayer::until_next_ms(const document::TSequence& sequence,
                                     const StepTiming& timing) const {
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  if (count == 0) return std::numeric_limits<double>::infinity();
  if (frame_ >= count) return 0;  // frames were deleted: the next advance starts again
  return std::max(step_duration_ms(sequence.frame_step[frame_], timing) - into_frame_ms_, 0.0);
}

std::string playback_status(const document::TSequence& sequence, int j) {
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  std::string text(sequence.name_text());
  if (j < 0 || j >= count) return text + ": no frames";
  return text + ": frame " + std::to_string(j + 1) + " of " + std::to_string(count) + " (image " +
         std::to_string(sequence.frame_image[j]) + ", step " +
         std::to_string(sequence.frame_step[j]) + ")";
}

}  // namespace fenwo::ui
