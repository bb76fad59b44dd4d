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

}  // namespace fenwo::ui
