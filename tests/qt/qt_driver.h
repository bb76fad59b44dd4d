#pragma once
// Driving real widgets in the tests: answering modal dialogs and message boxes from the event
// loop while a command waits on them, typing, clicking rows.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QWidget;

namespace fenwo::qt_testing {

// What the modal window that was answered showed.
struct Seen {
  bool opened = false;
  QString name;         // object name: the dialog's name, "ErrorBox" for the error box
  QString title;        // window title
  QString text;         // a message box's text
  int icon = 0;         // a message box's QMessageBox::Icon
  int buttons = 0;      // a message box's QMessageBox::StandardButtons
  bool native = true;   // a file dialog drawn by the platform
  QString directory;    // a file dialog's folder
  QStringList filters;  // a file dialog's name filters
  QString default_suffix;
};

using Answer = std::function<void(QWidget*)>;

// Types the path into a file dialog's name field and confirms it.
Answer type_path(const std::string& path);
// Cancels a dialog.
Answer cancel();
// Presses OK on a message box.
Answer press_ok();

// Answers the next modal window that opens within a few seconds, from the event loop, and
// records what it showed.
std::shared_ptr<Seen> answer_next_modal(Answer answer);
// Answers the modal windows that open one after the other, one answer each.
std::vector<std::shared_ptr<Seen>> answer_in_turn(const std::vector<Answer>& answers);

// Stops every answer still waiting for its modal window.
void stop_answering();

inline std::shared_ptr<Seen> answer_file_dialog(const std::string& path) {
  return answer_next_modal(type_path(path));
}
inline std::shared_ptr<Seen> cancel_dialog() {
  return answer_next_modal(cancel());
}
inline std::shared_ptr<Seen> acknowledge_message() {
  return answer_next_modal(press_ok());
}

// Shows the window and waits until it has the keyboard.
void show_and_activate(QWidget* window);
// Gives the edit the keyboard focus as a click would, then types the text.
void type_into(QLineEdit* edit, const QString& text);
// A left click on a row of the list.
void click_row(QListWidget* list, int row);

}  // namespace fenwo::qt_testing
