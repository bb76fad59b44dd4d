#include "ui/qt/qt_common.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <exception>

#include "document/errors.h"
#include "document/text.h"
#include "ui/form.h"

namespace fenwo::ui::qt {

namespace {

// Modal boxes and dialogs run so far: a change across a handler tells that it opened one.
int modal_runs = 0;

}  // namespace

QString to_screen(std::string_view bytes) {
  return QString::fromStdString(document::cp1252_to_utf8(bytes));
}

std::string from_screen(const QString& text) {
  return document::utf8_to_cp1252(text.toStdString());
}

void raise_event(const std::function<void()>& handler) {
  if (!handler) return;
  QString message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = to_screen(document::user_text(error));
  } catch (...) {
    message = "Unknown error";
  }
  QWidget* window = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, to_screen(application_title), message, QMessageBox::Ok,
                  window);
  run_modal(box, window);
}

int run_modal(QDialog& dialog, QWidget* window) {
  ++modal_runs;
  const int result = dialog.exec();
  // The keys go back to the window, also where no window manager hands them back.
  if (window != nullptr && window->isVisible()) window->activateWindow();
  return result;
}

int modal_run_count() {
  return modal_runs;
}

}  // namespace fenwo::ui::qt
