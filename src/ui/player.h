#pragma once
// Playing a sequence: which of its frames shows at a given moment, looping. The clock lives
// with the caller (a timer in the window); the player only counts the time it is handed, and
// reads the sequence afresh each time, so edits made while it plays take effect at once.

#include <cstdint>
#include <string>

#include "document/sprite.h"
#include "imaging/step_timing.h"

namespace fenwo::ui {

using imaging::StepTiming;
using imaging::StepUnit;

class SequencePlayer {
 public:
  // Starts again from the first frame.
  void restart();
  // Moves the clock on by elapsed_ms over the sequence as it is now and returns the frame
  // index that shows then; -1 for a sequence without frames.
  int advance(const document::TSequence& sequence, double elapsed_ms, const StepTiming& timing);
  int frame() const { return frame_; }
  // How long the frame showing now goes on showing, in milliseconds, over the sequence as it
  // is now; infinite for a sequence without frames.
  double until_next_ms(const document::TSequence& sequence, const StepTiming& timing) const;

 private:
  int frame_ = 0;
  double into_frame_ms_ = 0;
};

// The preview window's status line while frame j plays:
// "walk: frame 2 of 4 (image 3, step 120)", frames counted from 1.
std::string playback_status(const document::TSequence& sequence, int j);

}  // namespace fenwo::ui
