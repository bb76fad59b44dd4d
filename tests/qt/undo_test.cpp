// The Edit menu on the real widgets: its place after the first five menus, its shortcuts, and
// Ctrl+Z taking back a field's own typing before it takes back a change to the document.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "window_fixture.h"

namespace fenwo::ui::qt {
namespace {

class UndoWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::save(two_collection_sprite()->sprite, path_);
    open(path_);
    click_row("ListBox1", 0);
  }
  QAction* item(std::string_view name) const { return kit_.action(name); }
  // Presses a key with modifiers where the keyboard focus is.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    activate();
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : kit_.main_window(), key, modifiers);
  }

  const std::string path_ = dir_.path("in.spr");
};

TEST_F(UndoWindowTest, EditMenuFollowsTheFirstFiveMenus) {
  QStringList titles;
  for (QAction* menu : kit_.main_window()->menuBar()->actions()) titles.append(menu->text());
  EXPECT_EQ(titles, (QStringList{"File", "Options", "Help", "Image", "Palette", "Edit", "View"}));
  EXPECT_EQ(item("Undo1")->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Z")}));
  EXPECT_EQ(item("Redo1")->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  EXPECT_EQ(item("Undo1")->text(), "Undo");
  EXPECT_FALSE(item("Undo1")->isEnabled());
  EXPECT_EQ(item("CleanState1")->text(), "No unsaved changes");

  click("Button1");
  EXPECT_EQ(item("Undo1")->text(), "Undo Add sequence");
  EXPECT_TRUE(item("Undo1")->isEnabled());
  EXPECT_EQ(item("CleanState1")->text(), "Unsaved changes");
  item("Undo1")->trigger();
  EXPECT_EQ(rows("ListBox1").size(), 2u);
  EXPECT_EQ(status(), "Undone: Add sequence");
  EXPECT_EQ(item("Redo1")->text(), "Redo Add sequence");
}

TEST_F(UndoWindowTest, CtrlZTakesBackTypingFirstThenTheCommittedChange) {
  QLineEdit* name = line("Edit10");
  name->setFocus(Qt::MouseFocusReason);
  name->selectAll();
  QTest::keyClicks(name, "ogre");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "walk");  // the typing only
  EXPECT_EQ(rows("ListBox1")[0], "walk / 0");
  EXPECT_FALSE(item("Undo1")->isEnabled());

  name->selectAll();
  QTest::keyClicks(name, "ogre");
  QTest::keyClick(name, Qt::Key_Tab);  // commits
  ASSERT_EQ(rows("ListBox1")[0], "ogre / 0");
  EXPECT_EQ(item("Undo1")->text(), "Undo Rename sequence");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rows("ListBox1")[0], "walk / 0");
  EXPECT_EQ(name->text(), "walk");
  EXPECT_EQ(status(), "Undone: Rename sequence");
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(rows("ListBox1")[0], "ogre / 0");
  press(Qt::Key_Z, Qt::ControlModifier);
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rows("ListBox1")[0], "ogre / 0");

  // A geometry field commits on a click: typing after it is the field's, what came before is
  // the document's.
  click_row("ListBox3", 0);
  click_row("ListBox4", 1);
  click_row("ListBox5", 2);
  QLineEdit* width = line("Edit20");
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
