#pragma once
// The widget kinds of the window logic on real Qt widgets: one fixed-size main window whose
// client area below the menu bar holds every control at its place, the main menu, the popup
// menu, the file dialogs (Qt's own, not the platform's) and the error box. Texts cross the
// interface as Windows-1252 bytes and are shown as Unicode.

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/qt/qt_common.h"
#include "ui/widgets.h"

class QAction;
class QDialog;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPoint;
class QWidget;

namespace fenwo::ui::qt {

class QtEdit;
class QtMenuItem;

class PressGuard;
class MenuKeys;

class QtToolkit final : public Toolkit {
 public:
  // Needs the QApplication.
  QtToolkit();
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  Window& window(std::string_view caption, int client_width, int client_height) override;
  void group(std::string_view name, std::string_view parent, std::string_view caption,
             const Place& place) override;
  void label(std::string_view parent, std::string_view caption, int left, int top) override;
  Edit& edit(std::string_view name, std::string_view parent, const Place& place,
             std::string_view label) override;
  ListBox& list_box(std::string_view name, std::string_view parent, const Place& place) override;
  Button& button(std::string_view name, std::string_view parent, std::string_view caption,
                 const Place& place) override;
  Image& image(std::string_view name, const Place& place) override;
  Bevel& bevel(std::string_view name, const Place& place) override;
  StatusBar& status_bar(std::string_view name, const Place& place) override;

  void menu(std::string_view name, std::string_view caption) override;
  void popup_menu(std::string_view name, const std::vector<std::string>& owners) override;
  MenuItem& menu_item(std::string_view name, std::string_view menu, std::string_view caption,
                      char shortcut) override;
  MenuItem& menu_item_with_keys(std::string_view name, std::string_view menu,
                                std::string_view caption,
                                const std::vector<std::string>& keys) override;

  ListMenu& list_menu(std::string_view name, std::string_view menu,
                      std::string_view caption) override;
  FileDialog& open_dialog(std::string_view name, std::string_view filter,
                          std::string_view default_extension) override;
  FileDialog& save_dialog(std::string_view name, std::string_view filter,
                          std::string_view default_extension) override;
  ErrorBox& error_box() override;

  // Shows the window in the middle of the screen.
  void show();

  // The main window, made by window().
  QMainWindow* main_window() const { return main_window_; }
  // The widget in which controls of the window itself are placed: the client area.
  QWidget* client_area() const { return client_; }
  // A control or group by its name; null when there is none.
  QWidget* widget(std::string_view name) const;
  // A menu item by its name; null when there is none.
  QAction* action(std::string_view name) const;
  // A top-level menu or popup menu by its name; null when there is none.
  QMenu* menu_named(std::string_view name) const;
  // The menu bar entry of a top-level menu; null for any other menu.
  QAction* menu_entry(QMenu* menu) const;
  // The menu bar entry that Alt and this capital letter opens; null when there is none.
  QAction* menu_entry_by_letter(char letter) const;
  // Whether Ctrl plus this letter is the shortcut of a menu item.
  bool is_menu_shortcut(char letter) const;

  // A drop on the main window, at this place within it: to the preview's handler when it
  // lands on the preview, else to the window's.
  void drop(const std::vector<Dropped>& dropped, const QPoint& at);

  // For every mouse press and release of the application, before it is delivered: whether to
  // drop it because an exit handler run by the press opened a box.
  bool drop_interrupted_press();
  bool drop_interrupted_release();
  // For every popup menu asked for by the mouse: whether to drop it because its press was.
  bool drop_interrupted_context_menu();

 private:
  QWidget* parent_widget(std::string_view parent) const;
  void add_named(std::string_view name, QWidget* widget);
  void attach_popup(QMenu* menu, QWidget* owner);
  void keep_bevels_on_top();
  void focus_changed(QWidget* now);
  template <class T, class... Args>
  T& own(Args&&... args);
  QtMenuItem& add_item(std::string_view name, std::string_view menu, std::string_view caption,
                       char shortcut);
  FileDialog& make_dialog(std::string_view name, std::string_view filter,
                          std::string_view default_extension, bool save);

  QMainWindow* main_window_ = nullptr;
  QWidget* client_ = nullptr;
  std::map<std::string, QWidget*, std::less<>> widgets_;
  std::map<std::string, QAction*, std::less<>> actions_;
  std::map<std::string, QMenu*, std::less<>> menus_;
  // Owner names of each popup menu, for owners made after it.
  std::map<std::string, QMenu*, std::less<>> popup_owners_;
  std::vector<QWidget*> bevels_;
  std::set<char> shortcuts_;
  std::map<QWidget*, QtEdit*> edits_;
  // The menu bar entry of each top-level menu.
  std::map<QMenu*, QAction*> menu_entries_;
  QPointer<QWidget> last_focus_;
  // The edit whose exit, run by a mouse press, opened a box; its press is still to come.
  QPointer<QWidget> interrupted_by_;
  bool drop_release_ = false;
  bool drop_context_menu_ = false;
  PressGuard* press_guard_;
  MenuKeys* menu_keys_;
  std::map<char, QAction*> menu_letters_;
  // The widget objects handed to the logic; the Qt widgets they drive belong to the window.
  std::vector<std::shared_ptr<void>> parts_;
  Window* window_part_ = nullptr;
  Image* image_part_ = nullptr;
  QWidget* image_widget_ = nullptr;
  ErrorBox* error_box_ = nullptr;
};

}  // namespace fenwo::ui::qt
