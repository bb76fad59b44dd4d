#pragma once
// The widget objects of the Qt binding: each drives one Qt widget, which belongs to the
// window, and raises the logic's events from what the user does to it.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets.h"

class QAction;
class QFileDialog;
class QMenu;

namespace fenwo::ui::qt {

class QtEdit;

// Tells whether Ctrl and a capital letter is a shortcut of the window's menu.
using MenuShortcutTest = std::function<bool(char letter)>;

// A line edit that reports clicks, turns typed text into what the window keeps (lower case
// where asked, "?" for characters without a single-byte form) and lets the menu shortcuts
// win over its own Ctrl+letter keys. Its undo and redo keys take back its own typing while
// it holds typing not yet committed, and are the menu's otherwise.
class LineEdit final : public QLineEdit {
 public:
  LineEdit(QtEdit& owner, MenuShortcutTest is_menu_shortcut, QWidget* parent);

  bool lower_case = false;

  // Whether the keyboard focus last came in by Tab or Shift+Tab.
  bool reached_by_tab() const { return reached_by_tab_; }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void text_edited(const QString& text);
  // What the window keeps of this text: lower case where asked, "?" for characters without
  // a single-byte form.
  QString kept(const QString& text) const;

  QtEdit& owner_;
  MenuShortcutTest is_menu_shortcut_;
  bool pressed_ = false;
  bool reached_by_tab_ = false;
};

class QtEdit final : public Edit {
 public:
  QtEdit(MenuShortcutTest is_menu_shortcut, QWidget* parent);

  std::string text() const override;
  void set_text(std::string_view text) override;
  bool modified() const override;
  bool enabled() const override;
  void set_enabled(bool enabled) override;
  void set_lower_case(bool lower) override;
  void set_max_length(int length) override;

  LineEdit* widget() const { return widget_; }

  // Whether the user typed since the program last set the text and since the last commit
  // (the keyboard focus leaving, or a click that commits).
  bool holds_typing() const { return typing_; }
  void typed() { typing_ = true; }
  void committed() { typing_ = false; }

 private:
  LineEdit* widget_;
  bool typing_ = false;
};

class QtListBox;

// A list of rows with one selected row or none, 13 pixels a row. The user's selection, by
// mouse or keys, raises the click event once; the program's raises none.
class ListWidget final : public QListWidget {
 public:
  ListWidget(QtListBox& owner, QWidget* parent);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void selection_changed();
  bool selected_row_exists() const;

  QtListBox& owner_;
  bool mouse_down_ = false;
  bool pressed_on_row_ = false;
  bool changed_by_mouse_ = false;
};

class QtListBox final : public ListBox {
 public:
  explicit QtListBox(QWidget* parent);

  void clear() override;
  void append(std::string_view row) override;
  void set_rows(const std::vector<std::string>& rows) override;
  int count() const override;
  std::string row(int index) const override;
  int selected() const override;
  void select(int index) override;

  ListWidget* widget() const { return widget_; }

 private:
  void add_items(const std::vector<std::string>& rows);

  ListWidget* widget_;
  std::vector<std::string> rows_;
};

class QtButton final : public Button {
 public:
  QtButton(QWidget* parent, std::string_view caption);

  bool visible() const override;
  void set_visible(bool visible) override;

  QPushButton* widget() const { return widget_; }

 private:
  QPushButton* widget_;
};

// A status bar with one simple text and no size grip.
class QtStatusBar final : public StatusBar {
 public:
  explicit QtStatusBar(QWidget* parent);

  std::string text() const override;
  void set_text(std::string_view text) override;

  QStatusBar* widget() const { return widget_; }

 private:
  QStatusBar* widget_;
  QLabel* label_;
  std::string text_;
};

class QtMenuItem final : public MenuItem {
 public:
  QtMenuItem(QAction* action, std::string_view caption, char shortcut);

  std::string caption() const override { return caption_; }
  void set_caption(std::string_view caption) override;
  char shortcut() const override { return shortcut_; }
  bool enabled() const override;
  void set_enabled(bool enabled) override;
  bool checked() const override { return checked_; }
  void set_checked(bool checked) override;

  QAction* action() const { return action_; }

 private:
  QAction* action_;
  std::string caption_;
  char shortcut_;
  bool checked_ = false;
};

// A submenu: the entries, a separator, then the fixed items added to the menu itself. An
// entry is shown with its own text, "&" included.
class QtListMenu final : public ListMenu {
 public:
  explicit QtListMenu(QMenu* menu) : menu_(menu) {}
  void set_entries(const std::vector<std::string>& entries) override;
  std::vector<std::string> entries() const override { return entries_; }

  QMenu* menu() const { return menu_; }
  // The entries' actions, in order.
  const std::vector<QAction*>& entry_actions() const { return actions_; }

 private:
  QMenu* menu_;
  std::vector<std::string> entries_;
  std::vector<QAction*> actions_;  // the entries, then their separator
};

// Qt's own file dialog, made anew for each run, which starts in the initial folder. It never
// asks before replacing a file, and an open dialog takes the name of a file that does not
// exist.
class QtFileDialog final : public FileDialog {
 public:
  QtFileDialog(QWidget* parent, std::string_view name, std::string_view filter,
               std::string_view default_extension, bool save);

  std::vector<std::pair<std::string, std::string>> filters() const override { return filters_; }
  std::string default_extension() const override { return default_extension_; }
  std::string initial_folder() const override { return "."; }
  std::optional<std::string> execute() override;
  int chosen_filter() const override { return chosen_filter_; }

 private:
  void set_up(QFileDialog& dialog) const;

  QWidget* parent_;
  std::string name_;
  std::vector<std::pair<std::string, std::string>> filters_;
  std::string default_extension_;
  bool save_;
  int chosen_filter_ = 0;
};

// The preview: shows the top-left part of the last drawing, as large as itself.
class PreviewWidget final : public QWidget {
 public:
  explicit PreviewWidget(QWidget* parent);
  void show_image(QImage image);
  const QImage& shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage shown_;
};

class QtImage final : public Image {
 public:
  QtImage(QWidget* parent, const Place& place);

  Place place() const override { return place_; }
  void set_place(const Place& place) override;
  PreviewSurface& surface() override;
  void repaint() override;

  PreviewWidget* widget() const { return widget_; }

 private:
  PreviewWidget* widget_;
  Place place_;
  std::unique_ptr<PreviewSurface> surface_;
};

class QtBevel final : public Bevel {
 public:
  QtBevel(QWidget* parent, const Place& place);
  Place place() const override { return place_; }
  QFrame* widget() const { return widget_; }

 private:
  QFrame* widget_;
  Place place_;
};

class QtWindow final : public Window {
 public:
  QtWindow(QMainWindow* window, std::string_view caption);

  std::string caption() const override { return caption_; }
  void set_caption(std::string_view caption) override;
  void close() override;

 private:
  QMainWindow* window_;
  std::string caption_;
};

// A modal message box with the error icon and an OK button.
class QtErrorBox final : public ErrorBox {
 public:
  explicit QtErrorBox(QWidget* parent) : parent_(parent) {}
  void show_error(std::string_view title, std::string_view message) override;

 private:
  QWidget* parent_;
};

}  // namespace fenwo::ui::qt
