#pragma once
// What the toolkit and its widgets both use: texts between Windows-1252 bytes and the
// screen, event handlers that never let an exception into Qt's event loop, and modal runs.

#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace fenwo::ui::qt {

// The text of a Windows-1252 string for the screen, and back (characters without a
// single-byte form become "?").
QString to_screen(std::string_view bytes);
std::string from_screen(const QString& text);

// A path's bytes as the file layer takes them, UTF-8 on every platform (never the ANSI code
// page of Windows), and the path back from them.
std::string path_bytes(const QString& path);
QString path_name(std::string_view bytes);

// Runs an event handler so that no exception reaches the toolkit's event loop: one that gets
// through is shown in the error box.
void raise_event(const std::function<void()>& handler);

// Runs a modal box or dialog of the window, then hands the keyboard back to the window, also
// where no window manager does. Returns the dialog's result.
int run_modal(QDialog& dialog, QWidget* window);

// Shows the error box over the window: the error icon, the message and OK, wide enough for the
// window manager to show its whole title.
void show_error_box(QWidget* window, const QString& title, const QString& message);

// How many modal runs have started so far.
int modal_run_count();

}  // namespace fenwo::ui::qt
