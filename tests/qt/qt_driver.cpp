/*
 * Answers modal windows from timers that fire inside the event loop the modal window itself runs,
 * so a test can call a blocking command and still have its dialog closed. The test arms an answer
 * first and then runs the command; the poll finds the active modal widget, records what it shows
 * into a shared Seen and hands it to the Answer. That Seen is returned at once and filled in
 * later, so read it only after the command has come back. Several answers form a chain in which
 * each one arms the next.
 */
#include "qt_driver.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace fenwo::qt_testing {
namespace {

constexpr int poll_interval_ms = 10;
constexpr int poll_tries = 500;  // five seconds

void record(Seen& seen, QWidget* modal) {
  seen.opened = true;
  seen.name = modal->objectName();
  seen.title = modal->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    seen.native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.directory = dialog->directory().absolutePath();
    seen.filters = dialog->nameFilters();
    seen.default_suffix = dialog->defaultSuffix();
  }
}

// The polls still waiting, all children of this object.
QObject* waiting_polls() {
  // Made on the first call and owned by the application object, so a QApplication must exist by
  // then and for as long as polls are used.
  static QObject* holder = new QObject(qApp);
  return holder;
}

// Polls for a modal window and answers it; `then` runs after the answer.
void poll_for_modal(std::shared_ptr<Seen> seen, Answer answer, std::function<void()> then) {
  auto* poll = new QTimer(waiting_polls());
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      // Giving up is silent: the Seen keeps opened as false, and in a chain the later answers are
      // never armed.
      if (++*tries > poll_tries) {
        poll->stop();
        poll->deleteLater();
      }
      return;
    }
    // Stopped before the answer runs, since an answer may turn the event loop and the timer would
    // then fire again on the same window. It is deleted later because this is its own slot.
    poll->stop();
    poll->deleteLater();
    // Recorded first, as the answer usually closes the window.
    record(*seen, modal);
    answer(modal);
    if (then) then();
  });
  poll->start(poll_interval_ms);
}

void answer_from(std::shared_ptr<std::vector<std::pair<std::shared_ptr<Seen>, Answer>>> steps,
                 size_t index) {
  if (index >= steps->size()) return;
  auto& [seen, answer] = (*steps)[index];
  poll_for_modal(seen, answer, [steps, index] { answer_from(steps, index + 1); });
}

}  // namespace

Answer type_path(const std::string& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
      return;
    }
    // This is the name field inside the file dialog that Qt draws itself, so the dialog must not
    // be a native one.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    name->setFocus();
    name->setText(QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
  };
}

Answer cancel() {
  return [](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  };
}

Answer press_ok() {
  return [](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
        return;
      }
    }
    modal->close();
  };
}

std::shared_ptr<Seen> answer_next_modal(Answer answer) {
  auto seen = std::make_shared<Seen>();
  poll_for_modal(seen, std::move(answer), nullptr);
  return seen;
}

std::vector<std::shared_ptr<Seen>> answer_in_turn(const std::vector<Answer>& answers) {
  auto steps = std::make_shared<std::vector<std::pair<std::shared_ptr<Seen>, Answer>>>();
  std::vector<std::shared_ptr<Seen>> seen;
  for (const auto& answer : answers) {
    seen.push_back(std::make_shared<Seen>());
    steps->emplace_back(seen.back(), answer);
  }
  answer_from(steps, 0);
  return seen;
}

void stop_answering() {
  for (QTimer* poll : waiting_polls()->findChildren<QTimer*>()) {
    poll->stop();
    poll->deleteLater();
  }
}

void show_and_activate(QWidget* window) {
  window->show();
  window->activateWindow();
  // Waits at most 100 turns of 5 ms, then returns without reporting that the window is still
  // inactive.
  for (int turn = 0; turn < 100 && QApplication::activeWindow() != window; ++turn) {
    QTest::qWait(5);
  }
}

void type_into(QLineEdit* edit, const QString& text) {
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(edit, text);
}

void click_row(QListWidget* list, int row) {
  // visualRect is in the viewport's coordinates, so the click has to go to the viewport and not to
  // the list.
  const QRect place = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
}

}  // namespace fenwo::qt_testing
