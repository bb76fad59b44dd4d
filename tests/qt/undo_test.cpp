// The Edit menu on the real widgets: its place after the first five menus, its shortcuts, and
// Ctrl+Z taking back a field's own typing before it takes back a change to the document.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

// Drives the window with real clicks and key presses, then checks the fields, the lists, the
// status text and the document behind them. Each test starts from a sprite saved to the temporary
// folder and opened through Ctrl+O, with the first sequence, "walk", selected so that its name
// stands in the name field. Undo has two levels here: typing belongs to the field until it is
// committed, and from then on the change belongs to the document and the Edit menu. The base
// set-up has to run first, because opening a file needs the window shown and active.
class UndoWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::save(two_collection_sprite()->sprite, path_);
    open(path_);
    click_row(controls::sequence_list, 0);
  }
  QAction* item(std::string_view name) const { return kit_.action(name); }
  // Presses a key with modifiers where the keyboard focus is.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Activating comes first: with no active window no widget has the focus, and the key would go
    // to the main window instead of the field under test.
    activate();
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : kit_.main_window(), key, modifiers);
  }

  const std::string path_ = dir_.path("in.spr");
};

TEST_F(UndoWindowTest, EditMenuFollowsTheFirstFiveMenus) {
  QStringList titles;
  for (QAction* menu : kit_.main_window()->menuBar()->actions()) titles.append(menu->text());
  EXPECT_EQ(titles, (QStringList{"File", "Options", "Help", "Image", "Palette", "Edit", "View",
                                 "Collection"}));
  EXPECT_EQ(item(controls::undo_item)->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Z")}));
  // The lists are compared whole, so their order counts too.
  EXPECT_EQ(item(controls::redo_item)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  EXPECT_EQ(item(controls::undo_item)->text(), "Undo");
  // Opening the file and selecting a row must leave nothing to undo.
  EXPECT_FALSE(item(controls::undo_item)->isEnabled());
  EXPECT_EQ(item(controls::clean_state_item)->text(), "No unsaved changes");

  click(controls::add_sequence_button);
  EXPECT_EQ(item(controls::undo_item)->text(), "Undo Add sequence");
  EXPECT_TRUE(item(controls::undo_item)->isEnabled());
  EXPECT_EQ(item(controls::clean_state_item)->text(), "Unsaved changes");
  item(controls::undo_item)->trigger();
  EXPECT_EQ(rows(controls::sequence_list).size(), 2u);
  EXPECT_EQ(status(), "Undone: Add sequence");
  EXPECT_EQ(item(controls::redo_item)->text(), "Redo Add sequence");
}

TEST_F(UndoWindowTest, CtrlZTakesBackTypingFirstThenTheCommittedChange) {
  QLineEdit* name = line(controls::sequence_name_field);
  name->setFocus(Qt::MouseFocusReason);
  name->selectAll();
  QTest::keyClicks(name, "ogre");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "walk");  // the typing only
  EXPECT_EQ(rows(controls::sequence_list)[0], "walk / 0");
  EXPECT_FALSE(item(controls::undo_item)->isEnabled());

  name->selectAll();
  QTest::keyClicks(name, "ogre");
  QTest::keyClick(name, Qt::Key_Tab);  // commits
  ASSERT_EQ(rows(controls::sequence_list)[0], "ogre / 0");
  EXPECT_EQ(item(controls::undo_item)->text(), "Undo Rename sequence");
  // Tab has moved the focus off the name field, so this press finds no typing to take back and
  // reaches the committed rename.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rows(controls::sequence_list)[0], "walk / 0");
  EXPECT_EQ(name->text(), "walk");
  EXPECT_EQ(status(), "Undone: Rename sequence");
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(rows(controls::sequence_list)[0], "ogre / 0");
  // Undo brings back "walk"; the second redo shortcut then has to bring "ogre" again.
  press(Qt::Key_Z, Qt::ControlModifier);
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rows(controls::sequence_list)[0], "ogre / 0");

  // A geometry field commits on a click: typing after it is the field's, what came before is
  // the document's.
  click_row(controls::collection_list, 0);
  // Frame 1 and direction 2, with four directions to a frame, choose image 1 * 4 + 2 = 6, the one
  // read from the document below.
  click_row(controls::collection_frame_list, 1);
  click_row(controls::direction_list, 2);
  QLineEdit* width = line(controls::image_width_field);
  const QString stored = width->text();
  width->setFocus(Qt::MouseFocusReason);
  width->selectAll();
  QTest::keyClicks(width, "55");
  QTest::keyClick(width, Qt::Key_Tab);
  EXPECT_EQ(workspace_->sprite.collections[0].images[6].width, 55);
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(workspace_->sprite.collections[0].images[6].width, stored.toInt());
  EXPECT_EQ(width->text(), stored);
}

}  // namespace
}  // namespace fenwo::ui::qt
