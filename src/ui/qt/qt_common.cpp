#include "ui/qt/qt_common.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <exception>

#include "base/errors.h"
#include "base/text.h"
#include "ui/form.h"

namespace fenwo::ui::qt {

namespace {

// What a title bar takes beside its title: the window's icon and its three buttons.
constexpr int title_bar_buttons = 120;

// Modal boxes and dialogs run so far: a change across a handler tells that it opened one.
int modal_runs = 0;

}  // namespace

QString to_screen(std::string_view bytes) {
  return QString::fromStdString(base::cp1252_to_utf8(bytes));
}

std::string from_screen(const QString& text) {
  return base::utf8_to_cp1252(text.toStdString());
}

std::string path_bytes(const QString& path) {
  return path.toStdString();
}

QString path_name(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void raise_event(const std::function<void()>& handler) {
  if (!handler) return;
  QString message;
  try {
    handler();
    return;
  } catch (const std::exception& error) {
    message = to_screen(base::user_text(error));
  } catch (...) {
    message = "Unknown error";
  }
  show_error_box(QApplication::activeWindow(), to_screen(application_title), message);
}

void show_error_box(QWidget* window, const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, window);
  box.setObjectName("ErrorBox");
  // A short message makes a narrow box, whose title bar the window manager cuts: room for the
  // title in a title face up to twice as wide as the box's own, beside the frame's buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int room = 2 * box.fontMetrics().horizontalAdvance(title) + title_bar_buttons;
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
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
