#pragma once
// The window's copy and paste of images on the system clipboard: Fenwo's own type beside a PNG
// for other programs; a paste takes Fenwo's type first, then a PNG, then any picture.

#include "ui/form.h"

namespace fenwo::ui::qt {

inline constexpr char clip_image_type[] = "application/x-fenwo-image";

void connect_clipboard(TForm1& form);

}  // namespace fenwo::ui::qt
