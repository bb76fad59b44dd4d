// Where the preview control sits for an image.

#include <gtest/gtest.h>

#include "ui/preview_control.h"

namespace fenwo::ui {
namespace {

using document::TFrameImage;

// Each offset is the bevel's origin plus half the difference in size, in integer division that
// drops the fraction. Width 300 gives 488 + (225 - 300) / 2 = 451, and 226 x 154 stays at 488, 0,
// where rounding down would give 487, -1.
TEST(PlacePreview, CentresOnTheBevelTruncatingTowardZero) {
  const Place bevel{488, 0, 225, 153};
  struct Case {
    int width, height, left, top;
  };
  for (const Case& c : {Case{300, 200, 451, -23}, Case{64, 48, 568, 52}, Case{225, 153, 488, 0},
                        Case{226, 154, 488, 0}, Case{0, 0, 600, 76}}) {
    TFrameImage image;
    image.width = c.width;
    image.height = c.height;
    const Place placed = place_preview(image, bevel);
    EXPECT_EQ(placed.left, c.left) << c.width << " x " << c.height;
    EXPECT_EQ(placed.top, c.top) << c.width << " x " << c.height;
    EXPECT_EQ(placed.width, c.width);
    EXPECT_EQ(placed.height, c.height);
  }
}

}  // namespace
}  // namespace fenwo::ui
