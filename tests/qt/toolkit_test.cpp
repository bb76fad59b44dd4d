// The widget kinds on real Qt widgets, in a small window of their own.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <stdexcept>

#include "qt_driver.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/qt/qt_toolkit.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

using qt_testing::answer_file_dialog;
using qt_testing::click_row;
using qt_testing::show_and_activate;
using qt_testing::type_into;

// A fresh toolkit for each test, with two edits and a list in one group and a menu beside them.
// The handlers only count their calls, so a test can tell an event that was raised once from one
// raised twice or not at all.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_.window("Widgets", 300, 200);
    kit_.group("G", "", "Group", {8, 0, 280, 180});
    first_ = &kit_.edit("E1", "G", {60, 16, 60, 17}, "One");
    second_ = &kit_.edit("E2", "G", {180, 16, 60, 17}, "Two");
    list_ = &kit_.list_box("L", "G", {8, 40, 121, 100});
    kit_.menu("M", "Menu");
    select_all_ = &kit_.menu_item("A1", "M", "All", 'A');
    // The caption "-" makes this item a separator, which the shortcut test checks on its action.
    kit_.menu_item(controls::file_separator, "M", "-", 0);
    cut_ = &kit_.menu_item("X1", "M", "Cut", 'X');
    first_->on_exit = [this] { ++first_exits_; };
    second_->on_exit = [this] { ++second_exits_; };
    first_->on_click = [this] { ++first_clicks_; };
    list_->on_click = [this] { ++list_clicks_; };
    select_all_->on_click = [this] { ++select_all_clicks_; };
    cut_->on_click = [this] { ++cut_clicks_; };
    // Shown last, with the handlers already in place. The window has to be active, as keyboard
    // focus and menu shortcuts depend on it.
    show_and_activate(kit_.main_window());
  }
  // The polls belong to the application and outlive the fixture, so one left waiting here could
  // answer a modal window of the next test.
  void TearDown() override { qt_testing::stop_answering(); }

  // The real Qt widget behind a control, for driving it as the user would; null when the name
  // belongs to a widget of another kind.
  QLineEdit* line(std::string_view name) { return qobject_cast<QLineEdit*>(kit_.widget(name)); }
  QListWidget* list() { return qobject_cast<QListWidget*>(kit_.widget("L")); }

  // The toolkit hands out the controls by reference; the pointers below only borrow them and must
  // not be used after it is gone.
  QtToolkit kit_;
  Edit* first_ = nullptr;
  Edit* second_ = nullptr;
  ListBox* list_ = nullptr;
  MenuItem* select_all_ = nullptr;
  MenuItem* cut_ = nullptr;
  int first_exits_ = 0;
  int second_exits_ = 0;
  int first_clicks_ = 0;
  int list_clicks_ = 0;
  int select_all_clicks_ = 0;
  int cut_clicks_ = 0;
};

// The same text is read twice throughout: from the control as single bytes and from the Qt widget
// as Unicode.
TEST_F(ToolkitTest, TypingSetsTheModifiedFlagAndSettingTheTextClearsIt) {
  EXPECT_FALSE(first_->modified());
  type_into(line("E1"), "12");
  EXPECT_EQ(first_->text(), "12");
  EXPECT_TRUE(first_->modified());

  first_->set_text("7");
  EXPECT_FALSE(first_->modified());
  EXPECT_EQ(line("E1")->text(), "7");

  // Windows-1252 bytes are shown as their characters; a typed character without a
  // single-byte form is kept, and shown, as "?".
  first_->set_text("caf\xE9");
  EXPECT_EQ(line("E1")->text(), QString::fromUtf8("caf\u00e9"));
  EXPECT_EQ(first_->text(), "caf\xE9");
  // Puts the cursor at the end without selecting, so the typed characters are added and replace
  // nothing.
  line("E1")->end(false);
  // The euro sign has the Windows-1252 byte 0x80 and stays itself; U+0100 has no byte there and
  // becomes "?".
  for (const QString& typed : {QString::fromUtf8("\u20ac"), QString::fromUtf8("\u0100")}) {
    // The key events are built by hand because they must carry text outside ASCII, which no plain
    // key code gives.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(line("E1"), &key);
  }
  EXPECT_EQ(first_->text(), "caf\xE9\x80?");
  EXPECT_EQ(line("E1")->text(), QString::fromUtf8("caf\u00e9\u20ac?"));
  EXPECT_TRUE(first_->modified());
}

TEST_F(ToolkitTest, LowerCaseEditTurnsTypedLettersToLowerCaseAndKeepsItsLength) {
  first_->set_lower_case(true);
  // With a limit of 3, "AbCD" loses its fourth letter and the rest is lowered, leaving "abc".
  first_->set_max_length(3);
  type_into(line("E1"), "AbCD");
  EXPECT_EQ(first_->text(), "abc");
  EXPECT_TRUE(first_->modified());
  // A maximum length of 0 means no limit: all eight letters stay, in the case they were typed.
  second_->set_max_length(0);
  type_into(line("E2"), "AbCDeFGH");
  EXPECT_EQ(second_->text(), "AbCDeFGH");
}

TEST_F(ToolkitTest, ClickIntoAnEditRaisesItsClickEvent) {
  QTest::mouseClick(line("E1"), Qt::LeftButton);
  EXPECT_EQ(first_clicks_, 1);
  QTest::mouseClick(line("E1"), Qt::RightButton);
  EXPECT_EQ(first_clicks_, 1);
}

// Each step takes the focus from the first edit in a way that must not count as leaving it, and
// the counter is checked to be still 0. Only at the end does the focus move to another control of
// the same window.
TEST_F(ToolkitTest, ExitOnlyWhenTheFocusMovesToAnotherControlOfTheWindow) {
  type_into(line("E1"), "5");
  ASSERT_TRUE(line("E1")->hasFocus());

  // The menu bar taking the keys, and a menu opening.
  kit_.main_window()->menuBar()->setFocus(Qt::MenuBarFocusReason);
  line("E1")->setFocus(Qt::OtherFocusReason);
  QMenu* menu = kit_.menu_named("M");
  menu->popup(kit_.main_window()->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  menu->close();
  EXPECT_EQ(first_exits_, 0);

  // A message box and a file dialog.
  auto seen = qt_testing::acknowledge_message();
  // This call blocks until the box is closed, which is why the answer is armed on the line before.
  kit_.error_box().show_error("Title", "Message");
  EXPECT_TRUE(seen->opened);
  seen = qt_testing::cancel_dialog();
  EXPECT_FALSE(kit_.open_dialog("D", "*.spr|*.spr", "spr").execute());
  EXPECT_TRUE(seen->opened);
  EXPECT_EQ(first_exits_, 0);

  // Another window taking the keys, then this one again.
  QWidget other;
  other.resize(100, 100);
  show_and_activate(&other);
  show_and_activate(kit_.main_window());
  other.close();
  // Gives the edit the focus with the reason Qt uses when a window becomes active, which must not
  // raise an exit either.
  line("E1")->setFocus(Qt::ActiveWindowFocusReason);
  EXPECT_EQ(first_exits_, 0);

  // The focus moving on, by the keyboard and by the mouse.
  QTest::keyClick(line("E1"), Qt::Key_Tab);
  EXPECT_TRUE(line("E2")->hasFocus());
  EXPECT_EQ(first_exits_, 1);
  EXPECT_EQ(second_exits_, 0);
  list_->set_rows({"a", "b"});
  click_row(list(), 0);
  // The click takes the focus from the second edit to the list, so only that edit's count goes up.
  EXPECT_EQ(second_exits_, 1);
  EXPECT_EQ(first_exits_, 1);
}

// Leaving the edit fails here, and the failure is shown in a box while the mouse press is still
// being handled. The press and its release must then have no effect on the list.
TEST_F(ToolkitTest, ClickWhoseExitOpensABoxIsDroppedWholeAndTheKeysGoBackToTheEdit) {
  // The exception thrown by the handler is what makes the toolkit open the box.
  first_->on_exit = [] { throw std::runtime_error("'abc' is not a valid integer value"); };
  list_->set_rows({"a", "b"});
  list_->select(0);
  type_into(line("E1"), "abc");
  // Through the window, as the system hands a press over: the focus moves before the
  // control sees the press, and the box takes the release.
  QWindow* window = kit_.main_window()->windowHandle();
  // Row 1 is the target while row 0 is selected, so a click that slipped through would show as a
  // changed selection.
  const QRect row = list()->visualRect(list()->model()->index(1, 0));
  // The press is sent to the window, so the middle of the row is converted from viewport to window
  // coordinates.
  const QPoint at = list()->viewport()->mapTo(kit_.main_window(), row.center());
  auto seen = qt_testing::acknowledge_message();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(seen->opened);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_EQ(list_clicks_, 0);
  EXPECT_TRUE(line("E1")->hasFocus());
  EXPECT_EQ(line("E1")->text(), "abc");

  // The next click is the user's own again.
  first_->on_exit = [] {};
  // The same point now selects row 1 and raises one click, so nothing of the dropped click is left
  // over to swallow this one.
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(list_->selected(), 1);
  EXPECT_EQ(list_clicks_, 1);
}

TEST_F(ToolkitTest, FileDialogLeavesNoPopupAndItsNextRunStartsEmpty) {
  testing::TempDir dir;
  testing::write_bytes(dir.path("named.raw"), "x");
  FileDialog& dialog = kit_.open_dialog("D", "*.raw|*.raw", "raw");
  // The first run leaves a name in the field; the second run below has to open without it.
  answer_file_dialog(dir.path("named.raw"));
  EXPECT_EQ(dialog.execute(), dir.path("named.raw"));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // Starts as "?" so that the check for an empty name fails if the answer never ran.
  QString shown_name = "?";
  qt_testing::answer_next_modal([&](QWidget* modal) {
    shown_name = modal->findChild<QLineEdit*>("fileNameEdit")->text();
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_EQ(dialog.execute(), std::nullopt);
  EXPECT_EQ(shown_name, "");
}

// The click count is carried through the whole test: 0 after all calls by the program, then one
// more for each selection the user makes, even of the row already selected.
TEST_F(ToolkitTest, ListRaisesOneClickForEachSelectionByTheUserAndNoneForTheProgram) {
  list_->set_rows({"a", "b", "c"});
  list_->select(1);
  EXPECT_EQ(list_->selected(), 1);
  list_->select(7);  // no such row: the selection stays
  // Only -1 clears the selection; other numbers without a row, such as 7 and -2, are ignored.
  list_->select(-2);
  EXPECT_EQ(list_->selected(), 1);
  list_->set_rows({"d", "e", "f"});
  list_->select(2);
  // Clears the selection made on the line before, still without a click event.
  list_->select(-1);
  EXPECT_EQ(list_->selected(), -1);
  EXPECT_EQ(list_clicks_, 0);
  EXPECT_EQ(list_->row(1), "e");

  click_row(list(), 2);
  EXPECT_EQ(list_->selected(), 2);
  EXPECT_EQ(list_clicks_, 1);
  click_row(list(), 2);  // the row already selected
  EXPECT_EQ(list_clicks_, 2);
  QTest::keyClick(list(), Qt::Key_Up);
  EXPECT_EQ(list_->selected(), 1);
  EXPECT_EQ(list_clicks_, 3);
  // Ctrl must not turn the arrow key into a move of the focus alone: the selection follows from
  // row 1 to row 0.
  QTest::keyClick(list(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(list_->selected(), 0);
  EXPECT_EQ(list_clicks_, 4);
  QTest::keyClick(list(), Qt::Key_Up);  // already at the top
  // The key moved nothing, so there was no selection to report and the count stays at 4.
  EXPECT_EQ(list_clicks_, 4);

  // Neither the right button nor Ctrl with a click takes the selection away or moves it.
  const QRect row_two = list()->visualRect(list()->model()->index(2, 0));
  QTest::mouseClick(list()->viewport(), Qt::RightButton, Qt::NoModifier, row_two.center());
  EXPECT_EQ(list_->selected(), 0);
  const QRect row_zero = list()->visualRect(list()->model()->index(0, 0));
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, row_zero.center());
  EXPECT_EQ(list_->selected(), 0);
  // A click below the rows changes nothing.
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 90));
  EXPECT_EQ(list_->selected(), 0);
  // Of the three mouse clicks since the count was 4, exactly one raised the event.
  EXPECT_EQ(list_clicks_, 5);
}

TEST_F(ToolkitTest, ListRowsAreThirteenPixelsHigh) {
  list_->set_rows({"a", "b", "c"});
  // Row 0 covers pixels 0 to 12, so row 1 starts at 13.
  EXPECT_EQ(list()->visualRect(list()->model()->index(1, 0)).top(), 13);
  EXPECT_EQ(list()->visualRect(list()->model()->index(1, 0)).height(), 13);
}

// Ctrl+A and Ctrl+X are also a line edit's own keys for selecting all and cutting. If the edit had
// handled them, the text would be gone, so the unchanged "abc" shows that only the menu items ran.
TEST_F(ToolkitTest, MenuShortcutsComeBeforeTheEditsOwnKeys) {
  type_into(line("E1"), "abc");
  QTest::keyClick(line("E1"), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(line("E1"), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(select_all_clicks_, 1);
  EXPECT_EQ(cut_clicks_, 1);
  EXPECT_EQ(first_->text(), "abc");

  cut_->set_enabled(false);
  EXPECT_FALSE(cut_->enabled());
  QTest::keyClick(line("E1"), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(cut_clicks_, 1);
  EXPECT_EQ(select_all_->shortcut(), 'A');
  // The item is given the bare letter; the action behind it holds that letter together with Ctrl.
  EXPECT_EQ(kit_.action("A1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_TRUE(kit_.action(controls::file_separator)->isSeparator());
}

// A checkable QAction flips its own mark when triggered. Here the mark must stay as it was unless
// the command changes it.
TEST_F(ToolkitTest, ChoosingACheckedItemLeavesItsMarkToTheCommand) {
  select_all_->set_checked(true);
  kit_.action("A1")->trigger();
  EXPECT_EQ(select_all_clicks_, 1);
  EXPECT_TRUE(select_all_->checked());
  EXPECT_TRUE(kit_.action("A1")->isChecked());
  // This command flips the mark itself, from set to clear. A second flip by the action would bring
  // it back and fail the check below.
  select_all_->on_click = [this] { select_all_->set_checked(!select_all_->checked()); };
  kit_.action("A1")->trigger();
  EXPECT_FALSE(kit_.action("A1")->isChecked());
}

TEST_F(ToolkitTest, ErrorBoxHasTheErrorIconAnOkButtonAndTheGivenTitle) {
  auto seen = qt_testing::acknowledge_message();
  kit_.error_box().show_error("Fenwo v1.1", "File not found.");
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(seen->title, "Fenwo v1.1");
  EXPECT_EQ(seen->text, "File not found.");
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
  // The buttons are a set of flags, so equality also rules out any button besides OK.
  EXPECT_EQ(seen->buttons, QMessageBox::Ok);
}

TEST_F(ToolkitTest, PopupMenuOpensOnItsOwnersMadeBeforeOrAfterIt) {
  // The list exists already, while the image "I" is only made two lines further on, so the menu
  // has to find its owners by name whichever comes first.
  kit_.popup_menu("P", {"L", "I"});
  kit_.menu_item("P1", "P", "Entry", 0);
  kit_.image("I", {200, 60, 40, 40});
  QMenu* popup = kit_.menu_named("P");
  // The event goes to the list's viewport, the widget that lies under the pointer in a real list,
  // but to the image directly.
  for (QWidget* owner : {list()->viewport(), kit_.widget("I")}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            owner->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(owner, &event);
    EXPECT_TRUE(popup->isVisible());
    // Closed again so that the next owner has to open it by its own event.
    popup->close();
  }
}

TEST_F(ToolkitTest, OpenDialogTakesANameThatDoesNotExistAndAddsTheDefaultExtension) {
  testing::TempDir dir;
  FileDialog& dialog = kit_.open_dialog("OpenDialogX", "*.act|*.act|*.raw|*.raw", "spr");
  // The filter string alternates caption and pattern, so its four parts make two pairs.
  EXPECT_EQ(dialog.filters(), (std::vector<std::pair<std::string, std::string>>{
                                  {"*.act", "*.act"}, {"*.raw", "*.raw"}}));
  EXPECT_EQ(dialog.initial_folder(), ".");
  auto seen = answer_file_dialog(dir.path("missing"));
  // The file does not exist, yet its path is returned, with the default extension added because
  // the typed name had none.
  EXPECT_EQ(dialog.execute(), dir.path("missing.spr"));
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(seen->name, "OpenDialogX");
  EXPECT_FALSE(seen->native);
  // The initial folder "." stands for the current directory of the process.
  EXPECT_EQ(seen->directory, QDir::currentPath());
  EXPECT_EQ(seen->filters, (QStringList{"*.act", "*.raw"}));

  seen = answer_file_dialog(dir.path("named.raw"));
  // A name with an extension of its own keeps it and does not get ".spr" added.
  EXPECT_EQ(dialog.execute(), dir.path("named.raw"));
  seen = qt_testing::cancel_dialog();
  EXPECT_EQ(dialog.execute(), std::nullopt);
  EXPECT_TRUE(seen->opened);
}

TEST_F(ToolkitTest, SaveDialogReplacesAFileWithoutAsking) {
  testing::TempDir dir;
  testing::write_bytes(dir.path("old.act"), "old");
  FileDialog& dialog = kit_.save_dialog("SaveDialogX", "*.act|*.act", "act");
  // Just one answer is armed. A question about replacing old.act would be a second modal window
  // that nobody answers, and execute would not return.
  auto seen = answer_file_dialog(dir.path("old"));
  EXPECT_EQ(dialog.execute(), dir.path("old.act"));
  EXPECT_EQ(seen->default_suffix, "act");
  FileDialog& bare = kit_.save_dialog("SaveDialogY", "*.act|*.act", "");
  seen = answer_file_dialog(dir.path("plain"));
  // With an empty default extension the name comes back as it was typed.
  EXPECT_EQ(bare.execute(), dir.path("plain"));
}

}  // namespace
}  // namespace fenwo::ui::qt
