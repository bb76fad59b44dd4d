#include "ui/preview_control.h"

namespace fenwo::ui {

Place place_preview(const document::TFrameImage& image, const Place& bevel) {
  Place placed;
  placed.width = image.width;
  placed.height = image.height;
  // Wide arithmetic so that no size overflows; C++ division truncates toward zero.
  placed.top = static_cast<int>((int64_t{bevel.height} - placed.height) / 2 + bevel.top);
  placed.left = static_cast<int>((int64_t{bevel.width} - placed.width) / 2 + bevel.left);
  return placed;
}

}  // namespace fenwo::ui
