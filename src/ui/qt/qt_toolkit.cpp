#include "ui/qt/qt_toolkit.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cassert>
#include <cctype>
#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "ui/qt/qt_common.h"
#include "ui/qt/qt_widgets.h"

// The icons built into the library; a static library's resources are loaded by hand.
static void load_icon_resources() {
  Q_INIT_RESOURCE(fenwo_icons);
}

namespace fenwo::ui::qt {
namespace {

constexpr int edit_height = 17;
constexpr int label_gap = 3;  // between a label and its edit

// The window's one face, from a font package the install script installs, so that every
// machine draws the same: narrow enough for every text of the fixed layout to fit.
constexpr const char* font_family = "Liberation Sans Narrow";
constexpr int font_pixels = 11;

QString caption_text(std::string_view caption) {
  return to_screen(caption).replace('&', "&&");  // no mnemonics: an "&" is shown as it is
}

QString name_text(std::string_view name) {
  return QString::fromStdString(std::string(name));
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

// A label beside its edit: to the left of it where that covers nothing, otherwise above it,
// moved right past labels already there.
void place_edit_label(QLabel* text, const QWidget* holder, const QRect& edit) {
  const std::vector<QRect> taken = taken_places(holder, text);
  const auto free = [&](const QRect& place) {
    if (place.left() < 1 || place.top() < 0 || place.right() >= holder->width() - 1) return false;
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& other) { return other.intersects(place); });
  };
  text->adjustSize();
  const QRect left_of_edit(edit.left() - label_gap - text->width(),
                           edit.top() + (edit.height() - text->height()) / 2, text->width(),
                           text->height());
  if (free(left_of_edit)) {
    text->setGeometry(left_of_edit);
    return;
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
  if (!free(place)) place = left_of_edit;  // crowded: beside the edit all the same
  text->setGeometry(place);
}

QIcon application_icon() {
  load_icon_resources();
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/icons/%1x%1/fenwo.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

// Watches the mouse for the whole application: drops the press whose focus move ran an exit
// handler that opened a box, with its release.
class PressGuard final : public QObject {
 public:
  explicit PressGuard(QtToolkit& toolkit) : QObject(qApp), toolkit_(toolkit) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return toolkit_.drop_interrupted_press();
      case QEvent::MouseButtonRelease:
        return toolkit_.drop_interrupted_release();
      case QEvent::ContextMenu:
        // The popup menu a dropped right-button press asks for.
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse &&
               toolkit_.drop_interrupted_context_menu();
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QtToolkit& toolkit_;
};

// The menu bar by keyboard, for the whole application: F10 opens the first menu, Alt and a
// menu's letter opens that menu, and Left and Right walk every menu in turn. A menu without
// items is shown highlighted with nothing below it, and the walk goes on from there.
class MenuKeys final : public QObject {
 public:
  explicit MenuKeys(QtToolkit& toolkit) : QObject(qApp), toolkit_(toolkit) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QMainWindow* window = toolkit_.main_window();
    if (window == nullptr) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && !empty_entry_.isNull() &&
        watched != window->menuBar()) {
      leave_empty_entry();
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QMenuBar* bar = window->menuBar();
    QWidget* popup = QApplication::activePopupWidget();
    if (popup != nullptr) {
      // Left and Right in an open menu of the bar go to the next menu, whatever it holds; Right
      // on an item with a submenu opens that submenu.
      QAction* entry = toolkit_.menu_entry(qobject_cast<QMenu*>(popup));
      if (entry == nullptr || watched != popup) return false;
      const int step = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
      if (step == 0 || key->modifiers() != Qt::NoModifier) return false;
      QAction* active = static_cast<QMenu*>(popup)->activeAction();
      if (step > 0 && active != nullptr && active->menu() != nullptr) return false;
      open(neighbour(bar, entry, step));
      return true;
    }
    if (QApplication::activeWindow() != window) return false;
    if (!empty_entry_.isNull() && bar->activeAction() != empty_entry_) empty_entry_.clear();
    if (!empty_entry_.isNull()) {
      // A menu without items holds the keys: the arrows walk on, Escape leaves the bar.
      if (key->modifiers() == Qt::NoModifier &&
          (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        open(neighbour(bar, empty_entry_, key->key() == Qt::Key_Left ? -1 : 1));
      } else if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F10) {
        leave_empty_entry();
      }
      return true;
    }
    if (QApplication::focusWidget() == bar && bar->activeAction() != nullptr &&
        key->modifiers() == Qt::NoModifier) {
      // The bar holds the keys with an entry highlighted (a menu closed by Escape): Down and
      // Return open that entry's menu again.
      switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
          open(bar->activeAction());
          return true;
        default:
          break;
      }
    }
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
      if (!bar->actions().isEmpty()) open(bar->actions().first());
      return true;
    }
    if (key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) {
      QAction* entry =
          toolkit_.menu_entry_by_letter(static_cast<char>('A' + (key->key() - Qt::Key_A)));
      if (entry == nullptr) return false;
      open(entry);
      return true;
    }
    return false;
  }

 private:
  static QAction* neighbour(QMenuBar* bar, QAction* entry, int step) {
    const QList<QAction*> entries = bar->actions();
    const qsizetype count = entries.size();
    const qsizetype at = entries.indexOf(entry);
    for (qsizetype i = 1; i <= count; ++i) {
      QAction* next = entries.at(((at + step * i) % count + count) % count);
      if (next->isVisible() && next->isEnabled() && !next->isSeparator()) return next;
    }
    return entry;
  }

  void open(QAction* entry) {
    QMenuBar* bar = toolkit_.main_window()->menuBar();
    empty_entry_.clear();
    bar->setActiveAction(entry);
    if (entry->menu() == nullptr) {
      empty_entry_ = entry;  // highlighted, nothing opens
      return;
    }
    // The first item that can be chosen is highlighted, ready for the arrows and Return.
    for (QAction* item : entry->menu()->actions()) {
      if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
        entry->menu()->setActiveAction(item);
        break;
      }
    }
  }

  void leave_empty_entry() {
    empty_entry_.clear();
    // Escape on the bar itself takes the highlight away and leaves its menu mode.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolkit_.main_window()->menuBar(), &escape);
  }

  QtToolkit& toolkit_;
  QPointer<QAction> empty_entry_;
};

// Takes drops of files on the main window: the addresses dropped go to the toolkit, which
// hands them to the window's logic.
class DropTarget final : public QObject {
 public:
  DropTarget(QtToolkit& toolkit, QMainWindow* window) : QObject(window), toolkit_(toolkit) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls()) return true;
        std::vector<Dropped> dropped;
        for (const QUrl& url : drop->mimeData()->urls()) {
          if (url.isLocalFile()) {
            dropped.push_back({path_bytes(url.toLocalFile()), true});
          } else {
            dropped.push_back({url.toString().toStdString(), false});
          }
        }
        drop->acceptProposedAction();
        const QPoint at = drop->position().toPoint();
        // After the drop is done, so that the dragging program is not kept waiting on a
        // box the command may show.
        QTimer::singleShot(0, this, [this, dropped, at] { toolkit_.drop(dropped, at); });
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QtToolkit& toolkit_;
};

template <class T, class... Args>
T& QtToolkit::own(Args&&... args) {
  auto part = std::make_shared<T>(std::forward<Args>(args)...);
  T& made = *part;
  parts_.push_back(std::move(part));
  return made;
}

QtToolkit::QtToolkit() : press_guard_(new PressGuard(*this)), menu_keys_(new MenuKeys(*this)) {
  assert(QApplication::instance() != nullptr);
}

QtToolkit::~QtToolkit() {
  delete press_guard_;
  delete menu_keys_;
  delete main_window_;  // the widgets go first; the objects that drove them follow
}

Window& QtToolkit::window(std::string_view caption, int client_width, int client_height) {
  assert(main_window_ == nullptr && "one window per toolkit");
  // One face for every window of the application: menus, boxes, dialogs and the preview
  // window as well as the controls. Set before any widget is made, so that every label is
  // measured in it.
  QFont font(font_family);
  font.setPixelSize(font_pixels);
  QApplication::setFont(font);
  QApplication::setWindowIcon(application_icon());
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
  main_window_->setCentralWidget(client_);
  main_window_->layout()->setSizeConstraint(QLayout::SetFixedSize);

  window_part_ = &own<QtWindow>(main_window_, caption);
  error_box_ = &own<QtErrorBox>(main_window_);
  new DropTarget(*this, main_window_);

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
  box->setAutoFillBackground(true);  // covers the preview beneath it
  add_named(name, box);
}

void QtToolkit::label(std::string_view parent, std::string_view caption, int left, int top) {
  QWidget* holder = parent_widget(parent);
  auto* text = new QLabel(to_screen(caption), holder);
  text->setTextFormat(Qt::PlainText);
  text->adjustSize();
  text->move(left, top);
}

Edit& QtToolkit::edit(std::string_view name, std::string_view parent, const Place& place,
                      std::string_view label) {
  QWidget* holder = parent_widget(parent);
  auto& made = own<QtEdit>([this](char letter) { return is_menu_shortcut(letter); }, holder);
  LineEdit* line = made.widget();
  line->setGeometry(place.left, place.top, place.width, edit_height);
  line->setAcceptDrops(false);  // a file dropped on it is the window's, not text to insert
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
  // A picture lies beneath every control, whatever its size: it never takes their clicks.
  made.widget()->lower();
  add_named(name, made.widget());
  keep_bevels_on_top();
  image_part_ = &made;
  image_widget_ = made.widget();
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
  // The entry opens its menu once the menu has an item: an empty menu takes no key or click.
  auto* made = new QMenu(caption_text(caption), main_window_);
  made->setObjectName(name_text(name));
  menus_.emplace(std::string(name), made);
  QAction* entry = main_window_->menuBar()->addAction(caption_text(caption));
  menu_entries_.emplace(made, entry);
  // Alt and the first letter of the caption that no menu before it took.
  for (const char c : caption) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letter >= 'A' && letter <= 'Z' && menu_letters_.emplace(letter, entry).second) break;
  }
}

QAction* QtToolkit::menu_entry(QMenu* menu) const {
  const auto found = menu_entries_.find(menu);
  return found == menu_entries_.end() ? nullptr : found->second;
}

QAction* QtToolkit::menu_entry_by_letter(char letter) const {
  const auto found = menu_letters_.find(letter);
  return found == menu_letters_.end() ? nullptr : found->second;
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
  if (auto entry = menu_entries_.find(holder); entry != menu_entries_.end()) {
    if (entry->second->menu() == nullptr) entry->second->setMenu(holder);
  }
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

ListMenu& QtToolkit::list_menu(std::string_view name, std::string_view menu,
                               std::string_view caption) {
  QMenu* holder = menu_named(menu);
  assert(holder != nullptr && "menus are made before their submenus");
  if (auto entry = menu_entries_.find(holder); entry != menu_entries_.end()) {
    if (entry->second->menu() == nullptr) entry->second->setMenu(holder);
  }
  QMenu* made = holder->addMenu(caption_text(caption));
  made->setObjectName(name_text(name));
  menus_.emplace(std::string(name), made);
  return own<QtListMenu>(made);
}

void QtToolkit::drop(const std::vector<Dropped>& dropped, const QPoint& at) {
  if (image_widget_ != nullptr && image_part_->on_drop) {
    // The picture, of the image's own size, and the frame drawn around the place it shows in.
    const auto place = [this](QWidget* part) {
      return QRect(part->mapTo(main_window_, QPoint(0, 0)), part->size());
    };
    QRect preview = place(image_widget_);
    for (QWidget* frame : bevels_) preview = preview.united(place(frame));
    if (preview.contains(at)) return raise_event([&] { image_part_->on_drop(dropped); });
  }
  if (window_part_ != nullptr && window_part_->on_drop) {
    raise_event([&] { window_part_->on_drop(dropped); });
  }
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
  auto left = edits_.find(previous);
  if (left == edits_.end()) return;
  // A mouse press moved the focus: a box opened by the exit handler takes the release, so
  // the click is dropped whole and the keyboard goes back to the edit that refused its text.
  const bool by_press = QGuiApplication::mouseButtons() != Qt::NoButton;
  const int runs = modal_run_count();
  left->second->committed();
  raise_event(left->second->on_exit);
  if (by_press && modal_run_count() != runs) {
    interrupted_by_ = previous;
    return;
  }
  // Tab and Shift+Tab select the whole text of the edit they reach, also when the exit
  // handler's refresh has just set that text anew.
  if (auto reached = edits_.find(now); reached != edits_.end()) {
    LineEdit* line = reached->second->widget();
    if (line->hasFocus() && line->reached_by_tab()) line->selectAll();
  }
}

bool QtToolkit::drop_interrupted_press() {
  drop_release_ = false;
  drop_context_menu_ = false;
  if (interrupted_by_.isNull()) return false;
  QWidget* edit = interrupted_by_;
  interrupted_by_.clear();
  drop_release_ = true;
  drop_context_menu_ = true;
  // The control the press reached was never really entered: leaving it is no exit.
  last_focus_ = edit;
  edit->setFocus(Qt::OtherFocusReason);
  return true;
}

bool QtToolkit::drop_interrupted_context_menu() {
  return std::exchange(drop_context_menu_, false);
}

bool QtToolkit::drop_interrupted_release() {
  return std::exchange(drop_release_, false);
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
