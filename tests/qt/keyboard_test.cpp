// The window by keyboard on the real widgets: Tab into a field whose neighbour's exit refreshed
// it, Ctrl+Z after typing the window converts, the menus by F10, Alt and the arrows, and a
// mouse press whose exit handler refused the field's number.

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::save(two_collection_sprite()->sprite, path_);
    open(path_);
    click_row(controls::sequence_list, 0);
    click_row(controls::sequence_frame_list, 0);
  }
  // Presses a key where the keyboard is: an open popup menu, else the focused control.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : kit_.main_window(), key, modifiers);
  }
  // Escape until no menu is open or highlighted: a menu closed by Escape leaves its entry
  // highlighted on the bar, which the next Escape lets go.
  void leave_menus() {
    for (int i = 0; i < 3 && bar()->activeAction() != nullptr; ++i) press(Qt::Key_Escape);
  }
  QMenuBar* bar() const { return kit_.main_window()->menuBar(); }
  // The highlighted menu bar entry, with "+" when its menu is open.
  QString menu_state() const {
    QAction* entry = bar()->activeAction();
    if (entry == nullptr) return "none";
    const bool open =
        entry->menu() != nullptr && QApplication::activePopupWidget() == entry->menu();
    return entry->text() + (open ? "+" : "");
  }

  const std::string path_ = dir_.path("in.spr");
};

TEST_F(KeyboardTest, TabSelectsTheWholeTextOfTheFieldItReachesAfterTheRefresh) {
  struct Case {
    const char* from;
    QString from_text;
    Qt::Key key;
    const char* to;
    QString to_text;
    const char* list;
    std::string row;
  };
  const Case cases[] = {
      {controls::frame_image_field, "1", Qt::Key_Tab, controls::frame_step_field, "200",
       controls::sequence_frame_list, "1 / 200"},
      {controls::frame_step_field, "200", Qt::Key_Backtab, controls::frame_image_field, "2",
       controls::sequence_frame_list, "2 / 200"},
      {controls::sequence_name_field, "gallop", Qt::Key_Tab, controls::sequence_collection_field,
       "1", controls::sequence_list, "gallop / 1"},
      {controls::sequence_collection_field, "1", Qt::Key_Backtab, controls::sequence_name_field,
       "gallop", controls::sequence_list, "gallop / 1"},
  };
  for (const Case& c : cases) {
    open(path_);
    click_row(controls::sequence_list, 0);
    click_row(controls::sequence_frame_list, 0);
    QLineEdit* from = line(c.from);
    from->setFocus(Qt::MouseFocusReason);
    from->selectAll();
    QTest::keyClicks(from, c.from_text);
    QTest::keyClick(from, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QLineEdit* to = line(c.to);
    ASSERT_TRUE(to->hasFocus()) << c.from;
    EXPECT_EQ(to->selectedText(), to->text()) << c.from << " to " << c.to;
    QTest::keyClicks(to, c.to_text);
    QTest::keyClick(to, Qt::Key_Tab);
    EXPECT_EQ(rows(c.list)[0], c.row) << c.from << " to " << c.to;
  }
}

TEST_F(KeyboardTest, CtrlZTakesBackTypingTheWindowConvertedAndNoDocumentStep) {
  const struct {
    const char* field;
    QString typed;
    QString shown;
  } cases[] = {
      {controls::sequence_name_field, QString::fromUtf8("\u03a9k"), "?k"},  // no single byte
      {controls::depth_field, "AB", "ab"},                                  // lower case
  };
  click(controls::add_sequence_button);
  ASSERT_EQ(rows(controls::sequence_list).size(), 3u);
  for (const auto& c : cases) {
    QLineEdit* field = line(c.field);
    const QString before = field->text();
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    // One key event for each character, as the keyboard sends them (QTest takes Latin-1 only).
    for (const QChar character : c.typed) {
      QKeyEvent key(QEvent::KeyPress, static_cast<int>(character.toUpper().unicode()),
                    Qt::NoModifier, QString(character));
      QApplication::sendEvent(field, &key);
    }
    ASSERT_EQ(field->text(), c.shown) << c.field;
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), before) << c.field;
    EXPECT_EQ(rows(controls::sequence_list).size(), 3u) << c.field;
    EXPECT_EQ(kit_.action(controls::undo_item)->text(), "Undo Add sequence") << c.field;
  }
}

TEST_F(KeyboardTest, PasteFromTheFieldsMenuIsConvertedAndTakenBackByCtrlZ) {
  click(controls::add_sequence_button);
  QLineEdit* name = line(controls::sequence_name_field);
  name->setFocus(Qt::MouseFocusReason);
  name->selectAll();
  QGuiApplication::clipboard()->setText(QString::fromUtf8("\u03a9x"));
  QContextMenuEvent open_menu(QContextMenuEvent::Mouse, QPoint(2, 2),
                              name->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(name, &open_menu);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* paste = nullptr;
  for (QAction* item : menu->actions()) {
    if (item->text().startsWith("&Paste")) paste = item;
  }
  ASSERT_NE(paste, nullptr);
  menu->close();
  paste->trigger();
  EXPECT_EQ(name->text(), "?x");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "walk");
  EXPECT_EQ(rows(controls::sequence_list).size(), 3u);
}

TEST_F(KeyboardTest, F10AndTheArrowsWalkEveryMenuTheEmptyOneIncluded) {
  line(controls::sequence_name_field)->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_F10);
  QStringList walked{menu_state()};
  QStringList expected;
  for (QAction* entry : bar()->actions())
    expected.append(entry->text() + (entry->menu() ? "+" : ""));
  expected.append(expected.first());
  for (int i = 0; i < bar()->actions().size(); ++i) {
    press(Qt::Key_Right);
    walked.append(menu_state());
  }
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(walked.mid(0, 7),
            (QStringList{"File+", "Options+", "Help", "Image+", "Palette+", "Edit+", "View+"}));
  // From the first menu leftwards, round to the empty one.
  for (int i = 0; i < bar()->actions().size() - 2; ++i) press(Qt::Key_Left);
  EXPECT_EQ(menu_state(), "Help");
  press(Qt::Key_Left);
  EXPECT_EQ(menu_state(), "Options+");
  leave_menus();
  EXPECT_EQ(menu_state(), "none");

  // Alt and the caption's first letter; the empty menu lets go of the keys on Escape.
  const std::pair<Qt::Key, QString> letters[] = {
      {Qt::Key_F, "File+"},    {Qt::Key_O, "Options+"}, {Qt::Key_H, "Help"}, {Qt::Key_I, "Image+"},
      {Qt::Key_P, "Palette+"}, {Qt::Key_E, "Edit+"},    {Qt::Key_V, "View+"}};
  for (const auto& [letter, state] : letters) {
    press(letter, Qt::AltModifier);
    EXPECT_EQ(menu_state(), state);
    leave_menus();
  }
  EXPECT_EQ(menu_state(), "none");
  QLineEdit* name = line(controls::sequence_name_field);
  name->setFocus(Qt::MouseFocusReason);
  name->end(false);
  press(Qt::Key_Left);
  QTest::keyClicks(name, "x");
  EXPECT_EQ(name->text(), "walxk");
}

TEST_F(KeyboardTest, ItemsAreReachedByArrowsAndChosenByReturn) {
  press(Qt::Key_F, Qt::AltModifier);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  auto seen = qt_testing::cancel_dialog();
  press(Qt::Key_Return);
  EXPECT_TRUE(seen->opened);
  EXPECT_EQ(seen->name, controls::sprite_save_dialog);
}

// A press on another control after a refused number: one box, and neither the press nor a
// popup menu it would open gets through.
TEST_F(KeyboardTest, PressAfterARefusedNumberShowsOneBoxAndIsDroppedWhole) {
  click_row(controls::collection_list, 0);
  click_row(controls::direction_list, 0);
  const struct {
    const char* target;
    Qt::MouseButton button;
  } cases[] = {{controls::top_field, Qt::LeftButton}, {controls::direction_list, Qt::RightButton}};
  for (const auto& c : cases) {
    QLineEdit* left = line(controls::left_field);
    qt_testing::type_into(left, "abc");
    QWidget* target = kit_.widget(c.target);
    const QPoint at = target->mapTo(kit_.main_window(), target->rect().center());
    QWindow* window = kit_.main_window()->windowHandle();
    auto seen = qt_testing::answer_in_turn({qt_testing::press_ok(), qt_testing::press_ok()});
    QTest::mousePress(window, c.button, Qt::NoModifier, at);
    QTest::mouseRelease(window, c.button, Qt::NoModifier, at);
    EXPECT_TRUE(seen[0]->opened) << c.target;
    EXPECT_FALSE(seen[1]->opened) << c.target;
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.target;
    EXPECT_TRUE(left->hasFocus()) << c.target;
    qt_testing::stop_answering();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    left->setText("0");
  }
}

}  // namespace
}  // namespace fenwo::ui::qt
