/*
 * Turns a frame's step into milliseconds by the chosen unit.
 */
#include "imaging/step_timing.h"

#include <bit>
#include <cmath>

namespace fenwo::imaging {

double step_duration_ms(int32_t step, const StepTiming& timing) {
  double ms = 0;
  switch (timing.unit) {
    case StepUnit::milliseconds:
      ms = step;
      break;
    case StepUnit::centiseconds:
      ms = 10.0 * step;
      break;
    case StepUnit::float_seconds:
      // The bits are reinterpreted, not converted: 0x3F800000 is 1.0, which gives 1000 ms.
      ms = 1000.0 * std::bit_cast<float>(step);
      break;
    case StepUnit::fixed_rate:
      ms = timing.frames_per_second > 0 ? 1000.0 / timing.frames_per_second : 0;
      break;
  }
  // Written as !(ms > 0) so that NaN also gets the tick.
  if (!(ms > 0) || !std::isfinite(ms)) return timing.tick_ms;
  return ms;
}

}  // namespace fenwo::imaging
