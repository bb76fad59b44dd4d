#include "ui/qt/qt_toolkit.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <cassert>
#include <cctype>
#include <exception>

#include "document/text.h"
#include "ui/qt/qt_widgets.h"

namespace fenwo::ui::qt {
namespace {

constexpr int edit_height = 17;
constexpr int font_points = 8;
constexpr int label_gap = 3;  // between a label and its edit

QString caption_text(std::string_view caption) {
  return to_screen(caption).replace('&', "&&");  // no mnemonics: an "&" is shown as it is
}

QString name_text(std::string_view name) {
  return QString::fromStdString(std::string(name));
}

// Sets the label's text in the narrow (condensed) face of its font, or back, and fits it.
void set_narrow(QLabel* text, bool narrow) {
  QFont font = text->font();
  font.setStretch(narrow ? QFont::Condensed : QFont::Unstretched);
  text->setFont(font);
  text->adjustSize();
}

// What a new label must not cover in its parent: the other controls and the group's title.
std::vector<QRect> taken_places(const QWidget* holder, const QWidget* text) {
  std::vector<QRect> taken;
  for (const QWidget* other : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other != text && !other->isHidden()) taken.push_back(other->geometry());
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(holder)) {
    const QFontMetrics metrics = box->fontMetrics();
    taken.emplace_back(0, 0, metrics.horizontalAdvance(box->title()) + 16, metrics.height());
  }
  return taken;
}

// A label beside its edit: to the left of it where that covers nothing, in the usual face of
// the font or else in its narrow face; otherwise above it, in the narrow face, moved right
// past labels already there.
void place_edit_label(QLabel* text, const QWidget* holder, const QRect& edit) {
  const std::vector<QRect> taken = taken_places(holder, text);
  const auto free = [&](const QRect& place) {
    if (place.left() < 1 || place.top() < 0 || place.right() >= holder->width() - 1) return false;
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& other) { return other.intersects(place); });
  };
  const auto left_of_edit = [&] {
    return QRect(edit.left() - label_gap - text->width(),
                 edit.top() + (edit.height() - text->height()) / 2, text->width(), text->height());
  };
  for (const bool narrow : {false, true}) {
    set_narrow(text, narrow);
    if (const QRect place = left_of_edit(); free(place)) {
      text->setGeometry(place);
      return;
    }
  }
  QRect place(edit.left(), edit.top() - text->height(), text->width(), text->height());
  for (bool moved = true; moved && place.right() < holder->width();) {
    moved = false;
    for (const QRect& other : taken) {
      if (other.intersects(place)) {
        place.moveLeft(other.right() + 1 + label_gap);
        moved = true;
      }
    }
  }
  if (!free(place)) place = left_of_edit();  // crowded: beside the edit all the same
  text->setGeometry(place);
}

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
    message = to_screen(error.what());
  } catch (...) {
    message = "Unknown error";
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

template <class T, class... Args>
T& QtToolkit::own(Args&&... args) {
  auto part = std::make_shared<T>(std::forward<Args>(args)...);
  T& made = *part;
  parts_.push_back(std::move(part));
  return made;
}

QtToolkit::QtToolkit() {
  assert(QApplication::instance() != nullptr);
}

QtToolkit::~QtToolkit() {
  delete main_window_;  // the widgets go first; the objects that drove them follow
}

Window& QtToolkit::window(std::string_view caption, int client_width, int client_height) {
  assert(main_window_ == nullptr && "one window per toolkit");
  // A single fixed border with a system menu, a minimize button and no maximize button.
  main_window_ =
      new QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowCloseButtonHint);
  main_window_->setObjectName("Form1");
  auto* menu_bar = new QMenuBar(main_window_);
  menu_bar->setNativeMenuBar(false);  // inside the window, above the client area
  main_window_->setMenuBar(menu_bar);

  client_ = new QWidget(main_window_);
  client_->setObjectName("client");
  client_->setFixedSize(client_width, client_height);
  QFont font = client_->font();
  font.setPointSize(font_points);
  client_->setFont(font);
  main_window_->setCentralWidget(client_);
  main_window_->layout()->setSizeConstraint(QLayout::SetFixedSize);

  window_part_ = &own<QtWindow>(main_window_, caption);
  error_box_ = &own<QtErrorBox>(main_window_);

  QObject::connect(qApp, &QApplication::focusChanged, main_window_,
                   [this](QWidget*, QWidget* now) { focus_changed(now); });
  return *window_part_;
}

QWidget* QtToolkit::parent_widget(std::string_view parent) const {
  if (parent.empty()) return client_;
  QWidget* found = widget(parent);
  assert(found != nullptr && "parents are made before their children");
  return found;
}

void QtToolkit::add_named(std::string_view name, QWidget* widget) {
  widget->setObjectName(name_text(name));
  widgets_.emplace(std::string(name), widget);
  if (auto owner = popup_owners_.find(name); owner != popup_owners_.end()) {
    attach_popup(owner->second, widget);
  }
}

void QtToolkit::group(std::string_view name, std::string_view parent, std::string_view caption,
                      const Place& place) {
  auto* box = new QGroupBox(caption_text(caption), parent_widget(parent));
  box->setGeometry(place.left, place.top, place.width, place.height);
  add_named(name, box);
}

void QtToolkit::label(std::string_view parent, std::string_view caption, int left, int top) {
  QWidget* holder = parent_widget(parent);
  auto* text = new QLabel(to_screen(caption), holder);
  text->setTextFormat(Qt::PlainText);
  text->adjustSize();
  const int room = holder->width() - left - 1;
  if (text->width() > room) set_narrow(text, true);
  text->setGeometry(left, top, std::min(text->width(), room), text->height());
}

Edit& QtToolkit::edit(std::string_view name, std::string_view parent, const Place& place,
                      std::string_view label) {
  QWidget* holder = parent_widget(parent);
  auto& made = own<QtEdit>(*this, holder);
  LineEdit* line = made.widget();
  line->setGeometry(place.left, place.top, place.width, edit_height);
  add_named(name, line);
  edits_.emplace(line, &made);

  if (!label.empty()) {
    auto* text = new QLabel(to_screen(label), holder);
    text->setTextFormat(Qt::PlainText);
    place_edit_label(text, holder, line->geometry());
  }
  return made;
}

ListBox& QtToolkit::list_box(std::string_view name, std::string_view parent, const Place& place) {
  auto& made = own<QtListBox>(parent_widget(parent));
  made.widget()->setGeometry(place.left, place.top, place.width, place.height);
  add_named(name, made.widget());
  return made;
}

Button& QtToolkit::button(std::string_view name, std::string_view parent, std::string_view caption,
                          const Place& place) {
  auto& made = own<QtButton>(parent_widget(parent), caption);
  made.widget()->setGeometry(place.left, place.top, place.width, place.height);
  add_named(name, made.widget());
  return made;
}

Image& QtToolkit::image(std::string_view name, const Place& place) {
  auto& made = own<QtImage>(client_, place);
  add_named(name, made.widget());
  keep_bevels_on_top();
  return made;
}

Bevel& QtToolkit::bevel(std::string_view name, const Place& place) {
  auto& made = own<QtBevel>(client_, place);
  add_named(name, made.widget());
  bevels_.push_back(made.widget());
  keep_bevels_on_top();
  return made;
}

void QtToolkit::keep_bevels_on_top() {
  for (QWidget* frame : bevels_) frame->raise();
}

StatusBar& QtToolkit::status_bar(std::string_view name, const Place& place) {
  auto& made = own<QtStatusBar>(client_);
  made.widget()->setGeometry(place.left, place.top, place.width, place.height);
  add_named(name, made.widget());
  return made;
}

void QtToolkit::menu(std::string_view name, std::string_view caption) {
  QMenu* made = main_window_->menuBar()->addMenu(caption_text(caption));
  made->setObjectName(name_text(name));
  menus_.emplace(std::string(name), made);
}

void QtToolkit::popup_menu(std::string_view name, const std::vector<std::string>& owners) {
  auto* made = new QMenu(main_window_);
  made->setObjectName(name_text(name));
  menus_.emplace(std::string(name), made);
  for (const auto& owner : owners) {
    if (QWidget* existing = widget(owner)) {
      attach_popup(made, existing);
    } else {
      popup_owners_.emplace(owner, made);
    }
  }
}

void QtToolkit::attach_popup(QMenu* menu, QWidget* owner) {
  owner->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the place within its viewport.
  auto* area = qobject_cast<QAbstractScrollArea*>(owner);
  QWidget* origin = area != nullptr ? area->viewport() : owner;
  QObject::connect(owner, &QWidget::customContextMenuRequested, menu,
                   [menu, origin](const QPoint& at) { menu->popup(origin->mapToGlobal(at)); });
}

MenuItem& QtToolkit::menu_item(std::string_view name, std::string_view menu,
                               std::string_view caption, char shortcut) {
  return add_item(name, menu, caption, shortcut);
}

MenuItem& QtToolkit::menu_item_with_keys(std::string_view name, std::string_view menu,
                                         std::string_view caption,
                                         const std::vector<std::string>& keys) {
  QtMenuItem& made = add_item(name, menu, caption, 0);
  QList<QKeySequence> sequences;
  for (const auto& key : keys) sequences.append(QKeySequence(QString::fromStdString(key)));
  made.action()->setShortcuts(sequences);
  return made;
}

QtMenuItem& QtToolkit::add_item(std::string_view name, std::string_view menu,
                                std::string_view caption, char shortcut) {
  QMenu* holder = menu_named(menu);
  assert(holder != nullptr && "menus are made before their items");
  QAction* action =
      caption == "-" ? holder->addSeparator() : holder->addAction(caption_text(caption));
  action->setObjectName(name_text(name));
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(shortcut)));
  if (letter >= 'A' && letter <= 'Z') {
    action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_A + (letter - 'A'))));
    shortcuts_.insert(letter);
  }
  actions_.emplace(std::string(name), action);
  auto& made = own<QtMenuItem>(action, caption, shortcut);
  QObject::connect(action, &QAction::triggered, action, [&made] {
    // The check mark is the command's to change, not the click's.
    if (made.action()->isCheckable()) made.action()->setChecked(made.checked());
    raise_event(made.on_click);
  });
  return made;
}

FileDialog& QtToolkit::make_dialog(std::string_view name, std::string_view filter,
                                   std::string_view default_extension, bool save) {
  return own<QtFileDialog>(main_window_, name, filter, default_extension, save);
}

FileDialog& QtToolkit::open_dialog(std::string_view name, std::string_view filter,
                                   std::string_view default_extension) {
  return make_dialog(name, filter, default_extension, false);
}

FileDialog& QtToolkit::save_dialog(std::string_view name, std::string_view filter,
                                   std::string_view default_extension) {
  return make_dialog(name, filter, default_extension, true);
}

ErrorBox& QtToolkit::error_box() {
  assert(error_box_ != nullptr && "the window is made first");
  return *error_box_;
}

void QtToolkit::focus_changed(QWidget* now) {
  // Only a move to another control of this window leaves an edit: not a menu taking the
  // keys, not a dialog or message box, not another application.
  if (now == nullptr || now->window() != main_window_) return;
  if (qobject_cast<QMenuBar*>(now) != nullptr || qobject_cast<QMenu*>(now) != nullptr) return;
  QWidget* previous = last_focus_;
  last_focus_ = now;
  if (previous == now) return;
  if (auto left = edits_.find(previous); left != edits_.end()) {
    left->second->committed();
    raise_event(left->second->on_exit);
  }
}

void QtToolkit::show() {
  main_window_->adjustSize();
  QScreen* screen = main_window_->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    const QSize size = main_window_->frameGeometry().size();
    main_window_->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
  }
  main_window_->show();
}

QWidget* QtToolkit::widget(std::string_view name) const {
  const auto found = widgets_.find(name);
  return found == widgets_.end() ? nullptr : found->second;
}

QAction* QtToolkit::action(std::string_view name) const {
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* QtToolkit::menu_named(std::string_view name) const {
  const auto found = menus_.find(name);
  return found == menus_.end() ? nullptr : found->second;
}

bool QtToolkit::is_menu_shortcut(char letter) const {
  return shortcuts_.contains(letter);
}

}  // namespace fenwo::ui::qt
