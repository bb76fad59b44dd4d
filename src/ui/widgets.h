#pragma once
// The widget kinds the window's logic works with, reduced to the operations it uses. The Qt
// binding implements them on real widgets; tests implement them in memory. Every text but
// the window's caption is bytes of the Windows-1252 code page. Events are raised only by the user,
// never by a change the program makes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/place.h"
#include "ui/preview_control.h"

namespace fenwo::ui {

// One thing dropped on the window by drag and drop: a file or folder of this computer by its
// path (in the file system's encoding), or the address of one elsewhere.
struct Dropped {
  std::string path;
  bool local = true;
  bool operator==(const Dropped&) const = default;
};

class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual void clear() = 0;
  virtual void append(std::string_view row) = 0;
  // Clears the list and appends the rows, in one go.
  virtual void set_rows(const std::vector<std::string>& rows) {
    clear();
    for (const auto& row : rows) append(row);
  }
  virtual int count() const = 0;
  virtual std::string row(int index) const = 0;
  // The selected row, or -1 for none.
  virtual int selected() const = 0;
  // 0 to count - 1 selects that row, -1 removes the selection, any other number leaves the
  // selection as it was. Raises no event.
  virtual void select(int index) = 0;

  std::function<void()> on_click;  // once per selection the user makes, by mouse or keys
};

class Edit {
 public:
  virtual ~Edit() = default;
  virtual std::string text() const = 0;
  // Sets the text and clears the modified flag.
  virtual void set_text(std::string_view text) = 0;
  // Set by the user's typing since the program last set the text.
  virtual bool modified() const = 0;
  virtual bool enabled() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  // Typed letters become lower case.
  virtual void set_lower_case(bool lower) = 0;
  // At most this many characters can be typed; 0 for no limit.
  virtual void set_max_length(int length) = 0;

  std::function<void()> on_exit;   // the keyboard focus moved to another control of the window
  std::function<void()> on_click;  // a mouse click into the edit
};

class Button {
 public:
  virtual ~Button() = default;
  virtual bool visible() const = 0;
  virtual void set_visible(bool visible) = 0;

  std::function<void()> on_click;
};

class StatusBar {
 public:
  virtual ~StatusBar() = default;
  virtual std::string text() const = 0;
  virtual void set_text(std::string_view text) = 0;
};

class MenuItem {
 public:
  virtual ~MenuItem() = default;
  virtual std::string caption() const = 0;
  virtual void set_caption(std::string_view caption) = 0;
  // The letter of its Ctrl+letter shortcut, or 0 for none.
  virtual char shortcut() const = 0;
  virtual bool enabled() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool checked() const = 0;
  virtual void set_checked(bool checked) = 0;

  std::function<void()> on_click;  // chosen by the user, from the menu or its shortcut
};

// A submenu whose first entries the program sets while it runs, above its fixed items (made
// with menu_item, naming the submenu as their menu) and a line between them. Entries are
// file paths, so text in the file system's encoding (UTF-8), shown as they stand.
class ListMenu {
 public:
  virtual ~ListMenu() = default;
  virtual void set_entries(const std::vector<std::string>& entries) = 0;
  virtual std::vector<std::string> entries() const = 0;

  std::function<void(int)> on_choose;  // the user chose the entry at this index
};

// A modal file dialog. Filters are pairs of shown text and pattern; a name typed without an
// extension gets the default extension; it starts in the initial folder.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::vector<std::pair<std::string, std::string>> filters() const = 0;
  virtual std::string default_extension() const = 0;
  virtual std::string initial_folder() const = 0;
  // The chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> execute() = 0;
  // The index of the filter shown when the last execute ended.
  virtual int chosen_filter() const = 0;
};

// The preview control: shows the top-left part of its surface, as large as itself.
class Image {
 public:
  virtual ~Image() = default;
  virtual Place place() const = 0;
  virtual void set_place(const Place& place) = 0;
  // The drawing surface, made on the first call and never cleared.
  virtual PreviewSurface& surface() = 0;
  // Shows what was drawn on the surface.
  virtual void repaint() = 0;

  std::function<void(const std::vector<Dropped>&)> on_drop;  // dropped on the preview
};

class Bevel {
 public:
  virtual ~Bevel() = default;
  virtual Place place() const = 0;
};

// Its caption names the file being edited, so it is text in the file system's encoding
// (UTF-8), not Windows-1252: a path shows as the system names it.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string caption() const = 0;
  virtual void set_caption(std::string_view caption) = 0;
  virtual void close() = 0;

  // Dropped anywhere on the window but on a control that takes drops of its own.
  std::function<void(const std::vector<Dropped>&)> on_drop;
};

// The message box of the default error handler: error icon, OK button.
class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  virtual void show_error(std::string_view title, std::string_view message) = 0;
};

// Makes the widgets of the one window from its form description. Parents are named by the
// group that holds them, "" for the window itself. The order of creation is the keyboard
// focus order.
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Made first: the fixed-size window with its caption and client area.
  virtual Window& window(std::string_view caption, int client_width, int client_height) = 0;
  virtual void group(std::string_view name, std::string_view parent, std::string_view caption,
                     const Place& place) = 0;
  // A static text at (left, top) within its parent.
  virtual void label(std::string_view parent, std::string_view caption, int left, int top) = 0;
  // An edit (height 17) with the label shown beside it ("" for none).
  virtual Edit& edit(std::string_view name, std::string_view parent, const Place& place,
                     std::string_view label) = 0;
  virtual ListBox& list_box(std::string_view name, std::string_view parent, const Place& place) = 0;
  virtual Button& button(std::string_view name, std::string_view parent, std::string_view caption,
                         const Place& place) = 0;
  virtual Image& image(std::string_view name, const Place& place) = 0;
  virtual Bevel& bevel(std::string_view name, const Place& place) = 0;
  virtual StatusBar& status_bar(std::string_view name, const Place& place) = 0;

  // A top-level menu of the main menu, in order.
  virtual void menu(std::string_view name, std::string_view caption) = 0;
  // A context menu that opens on the named controls.
  virtual void popup_menu(std::string_view name, const std::vector<std::string>& owners) = 0;
  // An item of a menu or context menu, in order; the caption "-" makes a separator.
  // shortcut: the letter of Ctrl+letter, or 0.
  virtual MenuItem& menu_item(std::string_view name, std::string_view menu,
                              std::string_view caption, char shortcut) = 0;

  // An item of a menu with any number of shortcuts, each written as "Ctrl+Shift+Z".
  virtual MenuItem& menu_item_with_keys(std::string_view name, std::string_view menu,
                                        std::string_view caption,
                                        const std::vector<std::string>& keys) = 0;

  // A submenu at the end of a menu.
  virtual ListMenu& list_menu(std::string_view name, std::string_view menu,
                              std::string_view caption) = 0;

  // filter: "shown|pattern|shown|pattern..."; default_extension without the dot, "" for none.
  virtual FileDialog& open_dialog(std::string_view name, std::string_view filter,
                                  std::string_view default_extension) = 0;
  virtual FileDialog& save_dialog(std::string_view name, std::string_view filter,
                                  std::string_view default_extension) = 0;
  virtual ErrorBox& error_box() = 0;
};

}  // namespace fenwo::ui
