#pragma once
// Widgets held in memory, for running the window's logic without a display: every control
// can be found by name, and the helpers act as the user would (select a row, type, leave a
// field, click, answer a dialog). The toolkit also records the form description it was
// given, call by call.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/widgets.h"

namespace fenwo::ui {

class MemoryListBox : public ListBox {
 public:
  void clear() override;
  void append(std::string_view row) override;
  void set_rows(const std::vector<std::string>& rows) override;
  int count() const override { return static_cast<int>(rows_.size()); }
  std::string row(int index) const override;
  int selected() const override { return selected_; }
  void select(int index) override;

  const std::vector<std::string>& rows() const { return rows_; }
  // The user selects a row (which must exist): raises the click event once.
  void user_select(int row);

 private:
  std::vector<std::string> rows_;
  int selected_ = -1;
};

class MemoryEdit : public Edit {
 public:
  std::string text() const override { return text_; }
  void set_text(std::string_view text) override;
  bool modified() const override { return modified_; }
  bool enabled() const override { return enabled_; }
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  void set_lower_case(bool lower) override { lower_case_ = lower; }
  void set_max_length(int length) override { max_length_ = length; }

  bool lower_case() const { return lower_case_; }
  int max_length() const { return max_length_; }
  // The user replaces the text by typing (lower case and length limit applied); sets the
  // modified flag. A disabled edit takes nothing.
  void type(std::string_view text);
  // The keyboard focus leaves the edit: raises the exit event.
  void leave();
  // A mouse click into the edit: raises the click event.
  void click();

 private:
  std::string text_;
  bool modified_ = false;
  bool enabled_ = true;
  bool lower_case_ = false;
  int max_length_ = 0;
};

class MemoryButton : public Button {
 public:
  bool visible() const override { return visible_; }
  void set_visible(bool visible) override { visible_ = visible; }
  void click();

 private:
  bool visible_ = true;
};

class MemoryStatusBar : public StatusBar {
 public:
  std::string text() const override { return text_; }
  void set_text(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

class MemoryMenuItem : public MenuItem {
 public:
  MemoryMenuItem(std::string caption, char shortcut)
      : caption_(std::move(caption)), shortcut_(shortcut) {}
  std::string caption() const override { return caption_; }
  void set_caption(std::string_view caption) override { caption_ = caption; }
  char shortcut() const override { return shortcut_; }
  bool enabled() const override { return enabled_; }
  void set_enabled(bool enabled) override { enabled_ = enabled; }
  bool checked() const override { return checked_; }
  void set_checked(bool checked) override { checked_ = checked; }

  // The user chooses the item: raises the click event when it is enabled; returns whether
  // it did.
  bool click();

 private:
  std::string caption_;
  char shortcut_;
  bool enabled_ = true;
  bool checked_ = false;
};

class MemoryFileDialog : public FileDialog {
 public:
  MemoryFileDialog(std::string_view filter, std::string default_extension);
  std::vector<std::pair<std::string, std::string>> filters() const override { return filters_; }
  std::string default_extension() const override { return default_extension_; }
  std::string initial_folder() const override { return "."; }
  // The next queued answer; a cancel when none is queued. A chosen name without an
  // extension gets the default one.
  std::optional<std::string> execute() override;
  int chosen_filter() const override { return chosen_filter_; }

  // Queues the user's next answer, given with the filter at this index shown.
  void answer(std::string path, int filter = 0) { answers_.push_back({std::move(path), filter}); }
  void cancel() { answers_.push_back({std::nullopt, 0}); }
  int executions() const { return executions_; }

 private:
  struct Answer {
    std::optional<std::string> path;
    int filter;
  };
  std::vector<std::pair<std::string, std::string>> filters_;
  std::string default_extension_;
  std::deque<Answer> answers_;
  int executions_ = 0;
  int chosen_filter_ = 0;
};

class MemoryListMenu : public ListMenu {
 public:
  void set_entries(const std::vector<std::string>& entries) override { entries_ = entries; }
  std::vector<std::string> entries() const override { return entries_; }
  // The user chooses the entry at this index (which must exist): raises the choose event.
  void choose(int index);

 private:
  std::vector<std::string> entries_;
};

class MemoryImage : public Image {
 public:
  explicit MemoryImage(const Place& place) : place_(place) {}
  Place place() const override { return place_; }
  void set_place(const Place& place) override { place_ = place; }
  PreviewSurface& surface() override;
  void repaint() override { ++repaints_; }

  // Null until the first drawing.
  const PreviewSurface* drawn() const { return surface_.get(); }
  int repaints() const { return repaints_; }

 private:
  Place place_;
  std::unique_ptr<PreviewSurface> surface_;
  int repaints_ = 0;
};

class MemoryBevel : public Bevel {
 public:
  explicit MemoryBevel(const Place& place) : place_(place) {}
  Place place() const override { return place_; }

 private:
  Place place_;
};

class MemoryWindow : public Window {
 public:
  std::string caption() const override { return caption_; }
  void set_caption(std::string_view caption) override { caption_ = caption; }
  void close() override { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  std::string caption_;
  bool closed_ = false;
};

class MemoryErrorBox : public ErrorBox {
 public:
  struct Shown {
    std::string title;
    std::string message;
    bool operator==(const Shown&) const = default;
  };
  void show_error(std::string_view title, std::string_view message) override {
    shown_.push_back({std::string(title), std::string(message)});
  }
  const std::vector<Shown>& shown() const { return shown_; }
  void forget() { shown_.clear(); }

 private:
  std::vector<Shown> shown_;
};

class MemoryToolkit : public Toolkit {
 public:
  // Room for a whole window's description, taken once.
  MemoryToolkit() { created_.reserve(256); }

  // One call of the form description.
  struct Created {
    std::string kind;     // "window", "group", "label", "edit", "list", "button", "image",
                          // "bevel", "status", "menu", "popup", "item", "submenu", "open",
                          // "save"
    std::string name;     // "" for labels
    std::string parent;   // the group, menu or popup; the owners of a popup, joined by ","
    std::string caption;  // caption, label beside an edit, or a dialog's filter
    Place place;
    std::string extra;  // a shortcut letter or keys joined by ",", or a dialog's default
                        // extension
  };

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
  ErrorBox& error_box() override { return error_box_; }

  // Controls by name; each raises std::out_of_range for a name never made.
  MemoryListBox& list(std::string_view name);
  MemoryEdit& field(std::string_view name);
  MemoryButton& push_button(std::string_view name);
  MemoryMenuItem& item(std::string_view name);
  MemoryFileDialog& dialog(std::string_view name);
  MemoryListMenu& submenu(std::string_view name);
  MemoryWindow& main_window() { return window_; }
  MemoryImage& preview();
  MemoryBevel& frame();
  MemoryStatusBar& status();
  MemoryErrorBox& errors() { return error_box_; }

  const std::vector<Created>& created() const { return created_; }
  int client_width() const { return client_width_; }
  int client_height() const { return client_height_; }

 private:
  template <class T>
  static T& find(std::map<std::string, std::unique_ptr<T>, std::less<>>& table,
                 std::string_view name);

  std::vector<Created> created_;
  MemoryWindow window_;
  int client_width_ = 0;
  int client_height_ = 0;
  std::map<std::string, std::unique_ptr<MemoryListBox>, std::less<>> lists_;
  std::map<std::string, std::unique_ptr<MemoryEdit>, std::less<>> edits_;
  std::map<std::string, std::unique_ptr<MemoryButton>, std::less<>> buttons_;
  std::map<std::string, std::unique_ptr<MemoryMenuItem>, std::less<>> items_;
  std::map<std::string, std::unique_ptr<MemoryFileDialog>, std::less<>> dialogs_;
  std::map<std::string, std::unique_ptr<MemoryListMenu>, std::less<>> submenus_;
  std::unique_ptr<MemoryImage> image_;
  std::unique_ptr<MemoryBevel> bevel_;
  std::unique_ptr<MemoryStatusBar> status_;
  MemoryErrorBox error_box_;
};

}  // namespace fenwo::ui
