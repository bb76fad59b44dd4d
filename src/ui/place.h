#pragma once

namespace fenwo::ui {

// A control's place: left, top within its parent; width by height.
struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Place&) const = default;
};

// Where a window of width x height (with its frame) opens beside the main window's frame
// main, on a screen whose free area is screen, all in screen coordinates: to the right of the
// main window, else to its left, else against the screen's edge on the side with more room,
// with its top no higher than keep_clear (the bottom of the main window's menus), so that the
// menus stay in sight. It keeps within the screen from top to bottom where it fits.
Place place_beside(const Place& main, int width, int height, const Place& screen, int keep_clear);

}  // namespace fenwo::ui
