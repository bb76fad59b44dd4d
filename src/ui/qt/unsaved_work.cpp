#include "ui/qt/unsaved_work.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>

#include "ui/qt/qt_common.h"
#include "ui/qt/qt_toolkit.h"

namespace fenwo::ui::qt {

namespace {

#ifndef _WIN32
// The signal handler only writes the signal's number into this pipe; the window reads it in
// its event loop and does the work there.
int signal_pipe[2] = {-1, -1};

extern "C" void note_signal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}
#endif

TForm1::CloseAnswer ask_before_close(QWidget* window) {
  QMessageBox box(QMessageBox::Warning, to_screen(application_title),
                  "The document has unsaved changes. Save them before closing?",
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
  box.setObjectName("AskBeforeCloseBox");
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  run_modal(box, window);
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
      return TForm1::CloseAnswer::save;
    case QMessageBox::Discard:
      return TForm1::CloseAnswer::discard;
    default:
      return TForm1::CloseAnswer::cancel;
  }
}

}  // namespace

QString recovery_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/recovery";
}

UnsavedWorkGuard::UnsavedWorkGuard(TForm1& form, RecoveryStore& store, QtToolkit& toolkit)
    : QObject(nullptr),
      form_(form),
      store_(store),
      window_(toolkit.main_window()),
      timer_(new QTimer(this)) {
  form_.set_recovery_store(&store_);
  window_->installEventFilter(this);
  form_.ask_before_close = [this] { return qt::ask_before_close(window_); };

  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_->start(interval_ms);

  // The lists of the menus are brought up to date as they open: copies come and go behind
  // the window's back, and typing changes nothing until a command runs.
  if (QMenu* file = toolkit.menu_named("File1")) {
    connect(file, &QMenu::aboutToShow, this, [this] { form_.list_recovery_copies(); });
  }
  if (QMenu* edit = toolkit.menu_named("EditMenu1")) {
    connect(edit, &QMenu::aboutToShow, this, [this] { form_.update_edit_menu(); });
  }

#ifdef _WIN32
  // Windows asks for the program's data as the session ends, and then ends the program.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { keep_before_end(); });
#else
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("fenwo: no pipe for signals");
    return;
  }
  signals_ = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
  connect(signals_, &QSocketNotifier::activated, this, [this] { on_signal(); });
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
#endif
}

UnsavedWorkGuard::~UnsavedWorkGuard() {
  finish_background();
  form_.set_recovery_store(nullptr);
#ifndef _WIN32
  if (signals_ != nullptr) {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
  }
#endif
}

void UnsavedWorkGuard::tick() {
  if (worker_.joinable()) return;  // the last copy is still being written
  std::string stamp = form_.work_stamp();
  if (stamp == copied_stamp_) return;
  std::optional<TForm1::PendingCopy> copy;
  try {
    copy = form_.unsaved_copy();
  } catch (const std::exception&) {
    return;  // no memory for a copy now; the next beat tries again
  }
  if (!copy) return;
  copied_stamp_ = std::move(stamp);
  const int64_t time = form_.clock();
  auto done = std::make_shared<std::atomic<bool>>(false);
  worker_ = std::thread([this, copy = std::move(*copy), time, done] {
    try {
      store_.write(copy.source, time, copy.bytes, copy.mark);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "fenwo: unsaved work not kept: %s\n", error.what());
    }
    done->store(true);
  });
  // Joined at the next beat that finds it done, or when the window closes.
  auto* reaper = new QTimer(this);
  connect(reaper, &QTimer::timeout, this, [this, done, reaper] {
    if (!done->load()) return;
    finish_background();
    reaper->deleteLater();
  });
  reaper->start(200);
}

void UnsavedWorkGuard::finish_background() {
  if (worker_.joinable()) worker_.join();
}

bool UnsavedWorkGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    finish_background();
    if (!form_.Form1CloseQuery()) {
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void UnsavedWorkGuard::keep_before_end() {
  finish_background();
  try {
    form_.keep_unsaved_work(true);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fenwo: unsaved work not kept: %s\n", error.what());
  }
}

#ifndef _WIN32
void UnsavedWorkGuard::on_signal() {
  unsigned char number = 0;
  if (::read(signal_pipe[0], &number, 1) != 1) return;
  keep_before_end();
  // Then end as the signal would have.
  std::signal(number, SIG_DFL);
  std::raise(number);
}
#endif

}  // namespace fenwo::ui::qt
