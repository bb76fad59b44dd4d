#pragma once
// Keeps the window's unsaved work in the recovery folder when the window closes (or asks
// first, when the user chose so), when the process is told to end (SIGTERM, SIGHUP; on
// Windows, the end of the session), and every two minutes while there is unsaved work,
// written in the background so that the window never waits for the disk.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ui/form.h"
#include "ui/recovery.h"

class QMainWindow;
class QSocketNotifier;
class QTimer;

namespace fenwo::ui::qt {

class QtToolkit;

// Where recovery copies are kept: the application's data folder, "recovery" in it.
QString recovery_folder();

class UnsavedWorkGuard final : public QObject {
 public:
  static constexpr int interval_ms = 2 * 60 * 1000;

  // Hands the store to the form and watches the toolkit's main window; the form, the store
  // and the window outlive the guard.
  UnsavedWorkGuard(TForm1& form, RecoveryStore& store, QtToolkit& toolkit);
  ~UnsavedWorkGuard() override;

  // One beat of the timer: starts writing a copy of the unsaved work in the background,
  // unless there is none, nothing changed since the last copy, or the last one is still
  // being written.
  void tick();
  // Waits for a copy being written in the background.
  void finish_background();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Keeps the unsaved work, as the process is about to end.
  void keep_before_end();
  void on_signal();

  TForm1& form_;
  RecoveryStore& store_;
  QMainWindow* window_;
  QTimer* timer_;
  QSocketNotifier* signals_ = nullptr;
  std::thread worker_;
  std::string copied_stamp_;  // the work as the last copy held it
};

}  // namespace fenwo::ui::qt
