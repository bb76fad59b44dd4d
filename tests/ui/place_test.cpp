#include "ui/place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fenwo::ui {
namespace {

// The preview window opens beside the main window where the screen has room, and otherwise
// leaves the main window's menus in sight.
TEST(PlaceBeside, RightThenLeftThenBelowTheMenus) {
  const Place screen{0, 0, 1920, 1040};
  struct Case {
    std::string what;
    Place main;
    int width;
    int height;
    Place expected;
  };
  const std::vector<Case> cases = {
      {"room on the right", {100, 50, 700, 500}, 560, 520, {808, 50, 560, 520}},
      {"room on the left only", {1000, 50, 700, 500}, 560, 520, {432, 50, 560, 520}},
      {"kept on the screen from top to bottom",
       {100, 700, 700, 500},
       560,
       520,
       {808, 520, 560, 520}},
      {"no room on either side, more on the right",
       {200, 20, 1400, 800},
       560,
       520,
       {1360, 60, 560, 520}},
      {"no room on either side, more on the left",
       {320, 20, 1400, 800},
       560,
       520,
       {0, 60, 560, 520}},
      {"no room and taller than the screen", {0, 0, 1920, 1040}, 560, 1200, {1360, 0, 560, 1200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_beside(c.main, c.width, c.height, screen, c.main.top + 40), c.expected)
        << c.what;
  }
  // A screen that does not start at 0, as the second of two side by side does.
  EXPECT_EQ(place_beside({1920, 0, 1900, 900}, 560, 520, {1920, 0, 1920, 1080}, 40),
            (Place{3280, 40, 560, 520}));
}

}  // namespace
}  // namespace fenwo::ui
