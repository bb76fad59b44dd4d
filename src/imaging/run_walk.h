#pragma once
// The one walk over pixel runs, shared by the decoder, halving and the preview drawing.
//
// Run data is a sequence of runs: a control byte (count in bits 2-7, kind in bits 0-1)
// followed by the bytes of its pixels (none, index, index + alpha, or alpha, by kind). The
// walk never reads a byte at or beyond data_size: a last run that announces more pixel bytes
// than remain ends at data_size, and its incomplete pixel is dropped.

#include <cstdint>

#include "imaging/pixel_runs.h"

namespace fenwo::imaging::detail {

// One run as the walk hands it over: its kind, the number of whole pixels it holds within the
// run data, and the first byte after its control byte.
struct Run {
  uint8_t kind;
  int32_t count;
  const uint8_t* bytes;
};

constexpr int bytes_per_pixel(uint8_t kind) {
  return kind == run_blended ? 2 : kind != 0;
}

// Calls on_run(const Run&) for every run, in order, also for runs of no pixel. on_run returns
// true to go on, false to stop the walk.
template <class OnRun>
inline void walk_runs(const uint8_t* data, int32_t data_size, OnRun&& on_run) {
  int32_t pos = 0;
  while (pos < data_size) {
    const uint8_t control = data[pos++];
    const uint8_t kind = control & run_kind_mask;
    int32_t count = control >> run_count_shift;
    const int per_pixel = bytes_per_pixel(kind);
    const int32_t remaining = data_size - pos;
    if (count * per_pixel > remaining) count = remaining / per_pixel;  // only a last run
    const Run run{kind, count, data + pos};
    pos += count * per_pixel;
    if (!on_run(run)) return;
    if (count != control >> run_count_shift) return;  // cut short at the end of the data
  }
}

}  // namespace fenwo::imaging::detail
