#include "ui/place.h"

#include <algorithm>

namespace fenwo::ui {

namespace {

constexpr int gap = 8;  // between the two windows

// top moved so that a window of height fits the screen from top to bottom where it can.
int within(int top, int height, const Place& screen) {
  return std::max(screen.top, std::min(top, screen.top + screen.height - height));
}

}  // namespace

Place place_beside(const Place& main, int width, int height, const Place& screen, int keep_clear) {
  const int screen_right = screen.left + screen.width;
  const int top = within(main.top, height, screen);
  if (const int left = main.left + main.width + gap; left + width <= screen_right) {
    return {left, top, width, height};
  }
  if (const int left = main.left - gap - width; left >= screen.left) {
    return {left, top, width, height};
  }
  // No room on either side: against the screen's edge on the side with more room, so that it
  // covers as little of the main window as it can, and below the main window's menus.
  const bool right = screen_right - (main.left + main.width) >= main.left - screen.left;
  const int left = right ? std::max(screen.left, screen_right - width) : screen.left;
  return {left, within(std::max(top, keep_clear), height, screen), width, height};
}

}  // namespace fenwo::ui
