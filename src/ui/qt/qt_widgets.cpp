#include "ui/qt/qt_widgets.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>

#include "ui/qt/qt_common.h"

namespace fenwo::ui::qt {
namespace {

constexpr int row_height = 13;
// What the style leaves beside a row's text, on either side.
constexpr int row_text_margin = 4;
// Qt refuses widget sizes beyond this; an image's size can be any 32-bit number.
constexpr int largest_widget_size = 16777215;

class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), row_height};
  }
};

bool is_left_button(const QEvent* event) {
  return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

// The keys of the Edit menu's undo and redo, which a field takes for its own typing.
bool is_undo_key(const QKeyEvent* key) {
  return key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z);
}

bool is_redo_key(const QKeyEvent* key) {
  return key->keyCombination() ==
             QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
         key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}

}  // namespace

// ---- Edit

LineEdit::LineEdit(QtEdit& owner, MenuShortcutTest is_menu_shortcut, QWidget* parent)
    : QLineEdit(parent), owner_(owner), is_menu_shortcut_(std::move(is_menu_shortcut)) {
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { text_edited(text); });
}

bool LineEdit::event(QEvent* event) {
  // The menu's Ctrl+letter shortcuts come before the edit's own keys (select all, cut...).
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Undo and redo: the field's own while it holds typing it can take back or do again.
    const bool undo = is_undo_key(key);
    if (undo || is_redo_key(key)) {
      if (owner_.holds_typing() && (undo ? isUndoAvailable() : isRedoAvailable())) {
        event->accept();
      } else {
        event->ignore();
      }
      return true;
    }
    if (key->modifiers() == Qt::ControlModifier && key->key() >= Qt::Key_A &&
        key->key() <= Qt::Key_Z &&
        is_menu_shortcut_(static_cast<char>('A' + (key->key() - Qt::Key_A)))) {
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void LineEdit::focusInEvent(QFocusEvent* event) {
  reached_by_tab_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QLineEdit::focusInEvent(event);
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
  if (is_undo_key(event)) {
    undo();
    return;
  }
  if (is_redo_key(event)) {
    redo();
    return;
  }
  // Typed and pasted text goes in already converted, as one step of the field's own undo:
  // converting it afterwards would set the whole text anew and lose that history.
  QString typed;
  if (event->matches(QKeySequence::Paste)) {
    typed = QGuiApplication::clipboard()->text();
  } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
             !event->text().isEmpty() && event->text().at(0).isPrint()) {
    typed = event->text();
  }
  if (!isReadOnly() && !typed.isEmpty()) {
    if (const QString converted = kept(typed); converted != typed) {
      insert(converted);
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu's Paste puts the text in converted too, as the key does.
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (QAction* paste : menu->actions()) {
    if (paste->objectName() != "edit-paste" && !paste->text().startsWith("&Paste")) continue;
    QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
    QObject::connect(paste, &QAction::triggered, this,
                     [this] { insert(kept(QGuiApplication::clipboard()->text())); });
  }
  menu->popup(event->globalPos());
}

void LineEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLineEdit::mousePressEvent(event);
}

void LineEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint()) && owner_.on_click) {
    owner_.committed();  // the click stores what the field holds
    raise_event(owner_.on_click);
  }
}

QString LineEdit::kept(const QString& text) const {
  QString converted = to_screen(from_screen(text));
  if (lower_case) converted = converted.toLower();
  return converted;
}

void LineEdit::text_edited(const QString& text) {
  owner_.typed();
  // Text that came in another way (an input method, the context menu's paste) is shown as it
  // is kept too.
  const QString converted = kept(text);
  if (converted == text) return;
  const int cursor = cursorPosition();
  setText(converted);
  setCursorPosition(std::min(cursor, static_cast<int>(converted.size())));
  setModified(true);
}

QtEdit::QtEdit(MenuShortcutTest is_menu_shortcut, QWidget* parent)
    : widget_(new LineEdit(*this, std::move(is_menu_shortcut), parent)) {}

std::string QtEdit::text() const {
  return from_screen(widget_->text());
}

void QtEdit::set_text(std::string_view text) {
  widget_->setText(to_screen(text));  // clears the modified flag and the field's own undo
  widget_->setCursorPosition(0);
  typing_ = false;
}

bool QtEdit::modified() const {
  return widget_->isModified();
}
bool QtEdit::enabled() const {
  return widget_->isEnabled();
}
void QtEdit::set_enabled(bool enabled) {
  widget_->setEnabled(enabled);
}
void QtEdit::set_lower_case(bool lower) {
  widget_->lower_case = lower;
}

void QtEdit::set_max_length(int length) {
  widget_->setMaxLength(length > 0 ? length : 32767);  // Qt's own "no limit"
}

// ---- List box

ListWidget::ListWidget(QtListBox& owner, QWidget* parent) : QListWidget(parent), owner_(owner) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setItemDelegate(new RowDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { selection_changed(); });
}

QItemSelectionModel::SelectionFlags ListWidget::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  // One row is always selected by the user's choice: no toggling off with Ctrl, no clearing
  // by a click beside the rows, no selection by the right button or by a bare mouse move.
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  if (event != nullptr) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        if (!is_left_button(event)) return QItemSelectionModel::NoUpdate;
        break;
      case QEvent::MouseMove:
        if (!(static_cast<const QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
          return QItemSelectionModel::NoUpdate;
        }
        break;
      default:
        break;
    }
  }
  return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void ListWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();  // the popup menu, if any, opens from the context menu event
    return;
  }
  mouse_down_ = true;
  changed_by_mouse_ = false;
  pressed_on_row_ = indexAt(event->position().toPoint()).isValid();
  QListWidget::mousePressEvent(event);
}

void ListWidget::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !mouse_down_) return;
  const bool click = pressed_on_row_ || changed_by_mouse_;
  mouse_down_ = pressed_on_row_ = changed_by_mouse_ = false;
  // A click on a row is a selection by the user, also when the row was selected already.
  if (click && selected_row_exists()) raise_event(owner_.on_click);
}

bool ListWidget::selected_row_exists() const {
  return owner_.selected() >= 0;
}

void ListWidget::selection_changed() {
  if (signalsBlocked()) return;
  if (mouse_down_) {
    changed_by_mouse_ = true;  // raised once, when the button is let go
  } else {
    raise_event(owner_.on_click);
  }
}

QtListBox::QtListBox(QWidget* parent) : widget_(new ListWidget(*this, parent)) {}

void QtListBox::clear() {
  const QSignalBlocker quiet(widget_);
  widget_->clear();
  rows_.clear();
}

void QtListBox::append(std::string_view row) {
  const QSignalBlocker quiet(widget_);
  add_items({std::string(row)});
  rows_.emplace_back(row);
}

void QtListBox::set_rows(const std::vector<std::string>& rows) {
  const QSignalBlocker quiet(widget_);
  widget_->clear();
  add_items(rows);
  rows_ = rows;
}

void QtListBox::add_items(const std::vector<std::string>& rows) {
  // A row wider than the list is shortened in the middle of what comes before its last
  // " / ", so that the number after it (a sequence's collection, a frame's step) stays in
  // sight; the whole row shows as the item's tip.
  const QFontMetrics metrics = widget_->fontMetrics();
  const int room = widget_->viewport()->width() - 2 * row_text_margin -
                   widget_->verticalScrollBar()->sizeHint().width();
  // No row of this many characters can be wider than the list.
  const qsizetype always_fits = room / std::max(1, metrics.maxWidth());
  const int first = widget_->count();
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(rows.size()));
  std::vector<std::pair<int, QString>> shortened;
  for (const auto& row : rows) {
    QString full = to_screen(row);
    if (full.size() > always_fits && metrics.horizontalAdvance(full) > room) {
      const qsizetype split = full.lastIndexOf(" / ");
      QString fitted;
      if (split > 0) {
        const QString tail = full.mid(split);
        fitted = metrics.elidedText(full.left(split), Qt::ElideMiddle,
                                    std::max(0, room - metrics.horizontalAdvance(tail))) +
                 tail;
      } else {
        fitted = metrics.elidedText(full, Qt::ElideMiddle, room);
      }
      shortened.emplace_back(first + static_cast<int>(shown.size()), std::move(full));
      full = std::move(fitted);
    }
    shown.append(std::move(full));
  }
  widget_->addItems(shown);
  for (const auto& [index, full] : shortened) widget_->item(index)->setToolTip(full);
}

int QtListBox::count() const {
  return widget_->count();
}

std::string QtListBox::row(int index) const {
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : std::string();
}

int QtListBox::selected() const {
  const auto rows = widget_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void QtListBox::select(int index) {
  const QSignalBlocker quiet(widget_);
  if (index >= 0 && index < widget_->count()) {
    widget_->setCurrentRow(index);
  } else if (index == -1) {
    widget_->selectionModel()->clear();
  }
}

// ---- Button, status bar, menu item

QtButton::QtButton(QWidget* parent, std::string_view caption)
    : widget_(new QPushButton(to_screen(caption).replace('&', "&&"), parent)) {
  widget_->setAutoDefault(false);
  QObject::connect(widget_, &QPushButton::clicked, widget_, [this] { raise_event(on_click); });
}

bool QtButton::visible() const {
  return !widget_->isHidden();
}
void QtButton::set_visible(bool visible) {
  widget_->setVisible(visible);
}

QtStatusBar::QtStatusBar(QWidget* parent)
    : widget_(new QStatusBar(parent)), label_(new QLabel(widget_)) {
  widget_->setSizeGripEnabled(false);
  label_->setTextFormat(Qt::PlainText);
  widget_->addWidget(label_, 1);
}

std::string QtStatusBar::text() const {
  return text_;
}

void QtStatusBar::set_text(std::string_view text) {
  text_ = text;
  label_->setText(to_screen(text));
}

QtMenuItem::QtMenuItem(QAction* action, std::string_view caption, char shortcut)
    : action_(action), caption_(caption), shortcut_(shortcut) {}

void QtMenuItem::set_caption(std::string_view caption) {
  caption_ = caption;
  action_->setText(to_screen(caption).replace('&', "&&"));
}

bool QtMenuItem::enabled() const {
  return action_->isEnabled();
}
void QtMenuItem::set_enabled(bool enabled) {
  action_->setEnabled(enabled);
}

void QtMenuItem::set_checked(bool checked) {
  checked_ = checked;
  action_->setCheckable(true);
  action_->setChecked(checked);
}

void QtListMenu::set_entries(const std::vector<std::string>& entries) {
  for (QAction* old : actions_) {
    menu_->removeAction(old);
    old->deleteLater();
  }
  actions_.clear();
  entries_ = entries;
  QAction* first_fixed = menu_->actions().isEmpty() ? nullptr : menu_->actions().first();
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* entry = new QAction(path_name(entries[i]).replace('&', "&&"), menu_);
    const int index = static_cast<int>(i);
    QObject::connect(entry, &QAction::triggered, entry, [this, index] {
      raise_event([this, index] {
        if (on_choose) on_choose(index);
      });
    });
    menu_->insertAction(first_fixed, entry);
    actions_.push_back(entry);
  }
  if (!entries.empty() && first_fixed != nullptr) {
    actions_.push_back(menu_->insertSeparator(first_fixed));
  }
}

// ---- File dialogs

QtFileDialog::QtFileDialog(QWidget* parent, std::string_view name, std::string_view filter,
                           std::string_view default_extension, bool save)
    : parent_(parent), name_(name), default_extension_(default_extension), save_(save) {
  // "shown|pattern|shown|pattern..."
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', start);
    parts.emplace_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters_.emplace_back(parts[i], parts[i + 1]);
}

void QtFileDialog::set_up(QFileDialog& dialog) const {
  dialog.setObjectName(QString::fromStdString(name_));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist is taken too
  QStringList name_filters;
  for (const auto& [shown, pattern] : filters_) {
    QString patterns = to_screen(pattern).replace(';', ' ');
    const QString text = to_screen(shown);
    name_filters.append(text == patterns ? patterns : text + " (" + patterns + ")");
  }
  if (!name_filters.isEmpty()) dialog.setNameFilters(name_filters);
  if (!default_extension_.empty()) {
    dialog.setDefaultSuffix(to_screen(default_extension_));
    // A name typed without an extension takes the one of the filter chosen, when that filter
    // names a single extension; the first filter gives the default extension.
    const std::vector<std::pair<std::string, std::string>> filters = filters_;
    const std::string fallback = default_extension_;
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, filters, fallback, name_filters](const QString& chosen) {
          const qsizetype index = name_filters.indexOf(chosen);
          std::string suffix = fallback;
          if (index > 0) {
            const std::string& pattern = filters[static_cast<size_t>(index)].second;
            if (pattern.starts_with("*.") && pattern.find_first_of(";*", 2) == std::string::npos) {
              suffix = pattern.substr(2);
            }
          }
          dialog.setDefaultSuffix(to_screen(suffix));
        });
  }
  dialog.setDirectory(QDir::current().absolutePath());
  // The columns of the detail view as wide as what they show (a name, a size, a date), none
  // cut: a narrow dialog scrolls sideways instead.
  if (auto* view = dialog.findChild<QTreeView*>("treeView")) {
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  }
}

std::optional<std::string> QtFileDialog::execute() {
  // A new dialog each run: it starts in the initial folder with the first filter and no
  // name, and nothing of an earlier run (a typed name, an open completion list) is left.
  QFileDialog shown(parent_);
  set_up(shown);
  const int result = run_modal(shown, parent_);
  // The name's completion list is a window of its own: it must not outlive the dialog and
  // go on taking the keys and clicks meant for the main window.
  for (QCompleter* completer : shown.findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  chosen_filter_ =
      std::max<int>(0, static_cast<int>(shown.nameFilters().indexOf(shown.selectedNameFilter())));
  if (result != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = shown.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // The path as the file system names it, so that the file opens whatever its characters.
  return path_bytes(chosen.first());
}

// ---- Preview and bevel

PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent) {}

void PreviewWidget::show_image(QImage image) {
  shown_ = std::move(image);
  update();
}

void PreviewWidget::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, shown_);
}

QtImage::QtImage(QWidget* parent, const Place& place) : widget_(new PreviewWidget(parent)) {
  set_place(place);
}

void QtImage::set_place(const Place& place) {
  place_ = place;
  widget_->setGeometry(place.left, place.top, std::clamp(place.width, 0, largest_widget_size),
                       std::clamp(place.height, 0, largest_widget_size));
}

PreviewSurface& QtImage::surface() {
  if (!surface_) surface_ = std::make_unique<PreviewSurface>();
  return *surface_;
}

void QtImage::repaint() {
  if (!surface_) return;
  constexpr int width = PreviewSurface::width;
  constexpr int height = PreviewSurface::height;
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint32_t colour = surface_->at(x, y);  // red in bits 0-7
      line[x] = qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    }
  }
  widget_->show_image(std::move(image));
}

QtBevel::QtBevel(QWidget* parent, const Place& place) : widget_(new QFrame(parent)), place_(place) {
  widget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  widget_->setLineWidth(1);
  widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget_->setGeometry(place.left, place.top, place.width, place.height);
}

// ---- Window and error box

QtWindow::QtWindow(QMainWindow* window, std::string_view caption) : window_(window) {
  set_caption(caption);
}

void QtWindow::set_caption(std::string_view caption) {
  caption_ = caption;
  window_->setWindowTitle(path_name(caption));
}

void QtWindow::close() {
  window_->close();
}

void QtErrorBox::show_error(std::string_view title, std::string_view message) {
  show_error_box(parent_, to_screen(title), to_screen(message));
}

}  // namespace fenwo::ui::qt
