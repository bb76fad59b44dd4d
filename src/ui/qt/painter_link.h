#pragma once
// The window's link with a painting program on this desktop: the program chosen in Options,
// else the desktop's program for PNG, started with the file as its one argument (no shell sees
// the name); the file watched for the painter's saves.

#include <QWidget>

#include "ui/form.h"

namespace fenwo::ui::qt {

void connect_painter_link(TForm1& form, QWidget* parent);

}  // namespace fenwo::ui::qt
