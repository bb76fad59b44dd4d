#pragma once
// Where the editor keeps the choices of its extensions between runs (the recent files, the
// preview window's choices): one settings file, whatever the version in the title.

#include <QSettings>

namespace fenwo::ui::qt {

inline QSettings editor_settings() {
  return QSettings("Fenwo", "Fenwo");
}

}  // namespace fenwo::ui::qt
