/*
 * Keeps each control's state in plain members and lets tests play the user, whose actions change
 * that state and then call the handler if one is set. The toolkit's creating methods append a
 * record to one shared list, in call order. Named controls go into a map per kind, while the
 * window, image, bevel and status bar exist once each. The lookups at the end return the same
 * objects the window's code was given. Making a control again under a used name destroys the
 * earlier one, so references to it must not be kept.
 */
#include "support/memory_toolkit.h"

#include <stdexcept>

namespace fenwo::ui {

namespace {

// Windows-1252 lower case: ASCII letters and the accented capitals but the multiplication
// sign.
char lower_cp1252(char c) {
  // char may be signed, and then bytes from 0x80 up would be negative and miss the second range.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte + 32);
  // Capitals here lie 32 below their small letters, as 0xC4 becomes 0xE4. 0xD7 would otherwise
  // turn into the division sign, 0xF7.
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<char>(byte + 32);
  return c;
}

}  // namespace

void MemoryListBox::clear() {
  rows_.clear();
  selected_ = -1;
}

void MemoryListBox::append(std::string_view row) {
  rows_.emplace_back(row);
}

void MemoryListBox::set_rows(const std::vector<std::string>& rows) {
  rows_ = rows;
  // The old index would point into rows that are gone, so the selection is dropped without a click
  // event.
  selected_ = -1;
}

std::string MemoryListBox::row(int index) const {
  // A negative index becomes a huge unsigned one, so at() throws std::out_of_range for it too.
  return rows_.at(index);
}

void MemoryListBox::select(int index) {
  // -1 clears the selection; another index outside the rows leaves it as it was. Unlike
  // user_select, this raises no event.
  if (index == -1 || (index >= 0 && index < count())) selected_ = index;
}

void MemoryListBox::user_select(int row) {
  if (row < 0 || row >= count()) throw std::out_of_range("no such row to select");
  // Set before the handler runs, so that a handler asking for selected() gets the new row. The
  // event is raised even if the row was selected already.
  selected_ = row;
  if (on_click) on_click();
}

void MemoryEdit::set_text(std::string_view text) {
  // Text set by the program skips the lower-casing and the length limit, goes into a disabled edit
  // too, and counts as unmodified.
  text_ = text;
  modified_ = false;
}

void MemoryEdit::type(std::string_view text) {
  if (!enabled_) return;
  std::string typed(text);
  if (lower_case_) {
    for (char& c : typed) c = lower_cp1252(c);
  }
  // A limit of 0 means none. The length is counted in bytes: with limit 3 and lower case on,
  // typing "ABCDE" leaves "abc".
  if (max_length_ > 0 && typed.size() > static_cast<size_t>(max_length_)) {
    typed.resize(max_length_);
  }
  text_ = std::move(typed);
  modified_ = true;
}

void MemoryEdit::leave() {
  if (on_exit) on_exit();
}

void MemoryEdit::click() {
  if (on_click) on_click();
}

void MemoryButton::click() {
  if (on_click) on_click();
}

bool MemoryMenuItem::click() {
  // A disabled item stays silent. An enabled one reports true even when no handler is set.
  if (!enabled_) return false;
  if (on_click) on_click();
  return true;
}

MemoryFileDialog::MemoryFileDialog(std::string_view filter, std::string default_extension)
    : default_extension_(std::move(default_extension)) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets a filter that ends in a bar give a last empty part: "a|b|" has size 4, start
  // reaches 4, and the parts are "a", "b" and "".
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string_view::npos ? filter.size() : bar;
    parts.emplace_back(filter.substr(start, end - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // Parts pair up as description and pattern: "Text|*.txt|All|*.*" gives two filters. A last part
  // without a partner is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters_.emplace_back(parts[i], parts[i + 1]);
}

std::optional<std::string> MemoryFileDialog::execute() {
  ++executions_;
  // An unqueued cancel still counts as an execution but keeps the previous chosen filter, while a
  // queued cancel sets it to 0.
  if (answers_.empty()) return std::nullopt;
  // The path is moved out before pop_front destroys the queued answer.
  std::optional<std::string> answer = std::move(answers_.front().path);
  chosen_filter_ = answers_.front().filter;
  answers_.pop_front();
  if (answer && !default_extension_.empty()) {
    // Only a dot after the last slash counts as an extension. With default "png", "out.d/pic"
    // becomes "out.d/pic.png", while "out.d/pic.bmp" stays as it is.
    const size_t slash = answer->find_last_of('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (answer->find('.', name) == std::string::npos) *answer += "." + default_extension_;
  }
  return answer;
}

void MemoryListMenu::choose(int index) {
  // Called only for its range check: at() throws std::out_of_range before the handler can see an
  // index without an entry.
  entries_.at(static_cast<size_t>(index));
  if (on_choose) on_choose(index);
}

PreviewSurface& MemoryImage::surface() {
  // Made on first use, so drawn() returns null until someone asks for the surface.
  if (!surface_) surface_ = std::make_unique<PreviewSurface>();
  return *surface_;
}

Window& MemoryToolkit::window(std::string_view caption, int client_width, int client_height) {
  // There is one window object, so a second call changes its caption and size and adds another
  // record.
  window_.set_caption(caption);
  client_width_ = client_width;
  client_height_ = client_height;
  created_.push_back(
      {"window", "", "", std::string(caption), {0, 0, client_width, client_height}, ""});
  return window_;
}

void MemoryToolkit::group(std::string_view name, std::string_view parent, std::string_view caption,
                          const Place& place) {
  created_.push_back(
      {"group", std::string(name), std::string(parent), std::string(caption), place, ""});
}

void MemoryToolkit::label(std::string_view parent, std::string_view caption, int left, int top) {
  // A label is only recorded, with no object behind it. Its place has width and height 0 because
  // just the position is given.
  created_.push_back(
      {"label", "", std::string(parent), std::string(caption), {left, top, 0, 0}, ""});
}

Edit& MemoryToolkit::edit(std::string_view name, std::string_view parent, const Place& place,
                          std::string_view label) {
  created_.push_back(
      {"edit", std::string(name), std::string(parent), std::string(label), place, ""});
  // Assigning to the map slot replaces an edit of the same name and starts the new one with
  // default state.
  return *(edits_[std::string(name)] = std::make_unique<MemoryEdit>());
}

ListBox& MemoryToolkit::list_box(std::string_view name, std::string_view parent,
                                 const Place& place) {
  created_.push_back({"list", std::string(name), std::string(parent), "", place, ""});
  return *(lists_[std::string(name)] = std::make_unique<MemoryListBox>());
}

Button& MemoryToolkit::button(std::string_view name, std::string_view parent,
                              std::string_view caption, const Place& place) {
  created_.push_back(
      {"button", std::string(name), std::string(parent), std::string(caption), place, ""});
  return *(buttons_[std::string(name)] = std::make_unique<MemoryButton>());
}

Image& MemoryToolkit::image(std::string_view name, const Place& place) {
  created_.push_back({"image", std::string(name), "", "", place, ""});
  // Only one image is held, whatever its name; a second call destroys the first along with its
  // surface.
  image_ = std::make_unique<MemoryImage>(place);
  return *image_;
}

Bevel& MemoryToolkit::bevel(std::string_view name, const Place& place) {
  created_.push_back({"bevel", std::string(name), "", "", place, ""});
  bevel_ = std::make_unique<MemoryBevel>(place);
  return *bevel_;
}

StatusBar& MemoryToolkit::status_bar(std::string_view name, const Place& place) {
  created_.push_back({"status", std::string(name), "", "", place, ""});
  status_ = std::make_unique<MemoryStatusBar>();
  return *status_;
}

void MemoryToolkit::menu(std::string_view name, std::string_view caption) {
  created_.push_back({"menu", std::string(name), "", std::string(caption), {}, ""});
}

void MemoryToolkit::popup_menu(std::string_view name, const std::vector<std::string>& owners) {
  std::string joined;
  // The comma goes in front of each owner but the first, so {"a", "b"} is recorded as "a,b" in the
  // parent field.
  for (const auto& owner : owners) joined += (joined.empty() ? "" : ",") + owner;
  created_.push_back({"popup", std::string(name), joined, "", {}, ""});
}

MenuItem& MemoryToolkit::menu_item(std::string_view name, std::string_view menu,
                                   std::string_view caption, char shortcut) {
  // A shortcut of 0 is recorded as an empty string; without the test it would be a string holding
  // one null character.
  created_.push_back({"item",
                      std::string(name),
                      std::string(menu),
                      std::string(caption),
                      {},
                      shortcut ? std::string(1, shortcut) : ""});
  return *(items_[std::string(name)] =
               std::make_unique<MemoryMenuItem>(std::string(caption), shortcut));
}

MenuItem& MemoryToolkit::menu_item_with_keys(std::string_view name, std::string_view menu,
                                             std::string_view caption,
                                             const std::vector<std::string>& keys) {
  std::string joined;
  for (const auto& key : keys) joined += (joined.empty() ? "" : ",") + key;
  created_.push_back(
      {"item", std::string(name), std::string(menu), std::string(caption), {}, joined});
  // The item itself gets shortcut 0; the keys are kept only in the record.
  return *(items_[std::string(name)] = std::make_unique<MemoryMenuItem>(std::string(caption), 0));
}

ListMenu& MemoryToolkit::list_menu(std::string_view name, std::string_view menu,
                                   std::string_view caption) {
  created_.push_back(
      {"submenu", std::string(name), std::string(menu), std::string(caption), {}, ""});
  return *(submenus_[std::string(name)] = std::make_unique<MemoryListMenu>());
}

FileDialog& MemoryToolkit::open_dialog(std::string_view name, std::string_view filter,
                                       std::string_view default_extension) {
  created_.push_back(
      {"open", std::string(name), "", std::string(filter), {}, std::string(default_extension)});
  return *(dialogs_[std::string(name)] =
               std::make_unique<MemoryFileDialog>(filter, std::string(default_extension)));
}

FileDialog& MemoryToolkit::save_dialog(std::string_view name, std::string_view filter,
                                       std::string_view default_extension) {
  created_.push_back(
      {"save", std::string(name), "", std::string(filter), {}, std::string(default_extension)});
  // Open and save dialogs share one map, so their names must differ from each other for dialog()
  // to reach both.
  return *(dialogs_[std::string(name)] =
               std::make_unique<MemoryFileDialog>(filter, std::string(default_extension)));
}

template <class T>
T& MemoryToolkit::find(std::map<std::string, std::unique_ptr<T>, std::less<>>& table,
                       std::string_view name) {
  // The map's std::less<> allows a search by string_view without building a std::string.
  const auto found = table.find(name);
  if (found == table.end()) throw std::out_of_range("no control named " + std::string(name));
  return *found->second;
}

MemoryListBox& MemoryToolkit::list(std::string_view name) {
  return find(lists_, name);
}
MemoryEdit& MemoryToolkit::field(std::string_view name) {
  return find(edits_, name);
}
MemoryButton& MemoryToolkit::push_button(std::string_view name) {
  return find(buttons_, name);
}
MemoryMenuItem& MemoryToolkit::item(std::string_view name) {
  return find(items_, name);
}
MemoryFileDialog& MemoryToolkit::dialog(std::string_view name) {
  return find(dialogs_, name);
}

MemoryListMenu& MemoryToolkit::submenu(std::string_view name) {
  return find(submenus_, name);
}

MemoryImage& MemoryToolkit::preview() {
  // Throws like the lookups by name, so a test that asks too early fails with a message instead of
  // following a null pointer.
  if (!image_) throw std::out_of_range("no image made");
  return *image_;
}

MemoryBevel& MemoryToolkit::frame() {
  if (!bevel_) throw std::out_of_range("no bevel made");
  return *bevel_;
}

MemoryStatusBar& MemoryToolkit::status() {
  if (!status_) throw std::out_of_range("no status bar made");
  return *status_;
}

}  // namespace fenwo::ui
