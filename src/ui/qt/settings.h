#pragma once
// Where the editor keeps the choices of its extensions between runs (the recent files, the
// preview window's choices): one settings file, whatever the version in the title, in the
// user's configuration folder (on Windows too, an INI file there, never the registry). A
// choice shown by a control is kept as the control shows it.

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>

namespace fenwo::ui::qt {

inline QSettings editor_settings() {
#ifdef _WIN32
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "Fenwo", "Fenwo");
#else
  return QSettings("Fenwo", "Fenwo");
#endif
}

// The value a control shows as it is kept: a combo box's index, a spin box's value or a check
// box's state.
inline QVariant kept_value(const QWidget* control) {
  if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentIndex();
  if (const auto* spin = qobject_cast<const QSpinBox*>(control)) return spin->value();
  if (const auto* check = qobject_cast<const QCheckBox*>(control)) return check->isChecked();
  return {};
}

// Shows the value kept under key in the control, which keeps what it shows where nothing is
// kept. A combo box's index is held to its items, a spin box's value to its range.
inline void restore_value(const QSettings& settings, const QString& key, QWidget* control) {
  const QVariant kept = settings.value(key, kept_value(control));
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->setCurrentIndex(std::clamp(kept.toInt(), 0, std::max(combo->count() - 1, 0)));
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    spin->setValue(kept.toInt());
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    check->setChecked(kept.toBool());
  }
}

// The number a control shows: a combo box's index, a spin box's value, 1 for a ticked box.
inline int shown_number(const QWidget* control) {
  const QVariant value = kept_value(control);
  return value.typeId() == QMetaType::Bool ? int{value.toBool()} : value.toInt();
}

}  // namespace fenwo::ui::qt
