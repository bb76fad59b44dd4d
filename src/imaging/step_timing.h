#pragma once
// How long a sequence frame shows. A frame carries a step value, but the file does not say
// what unit it counts, so the viewer chooses one.

#include <cstdint>

namespace fenwo::imaging {

// What a frame's step counts.
enum class StepUnit {
  milliseconds,
  centiseconds,
  float_seconds,  // the step's 32 bits read as a floating-point number of seconds
  fixed_rate,     // every frame lasts 1 / frames_per_second; the steps are not read
};

struct StepTiming {
  StepUnit unit = StepUnit::milliseconds;
  int frames_per_second = 10;
  double tick_ms = 10;  // the display tick, which a step that gives no time lasts
};

// How long a frame with this step shows, in milliseconds; a step that gives no positive,
// finite time lasts one display tick.
double step_duration_ms(int32_t step, const StepTiming& timing);

}  // namespace fenwo::imaging
