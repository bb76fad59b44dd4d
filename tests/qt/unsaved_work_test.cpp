// Unsaved work on the real window: closing it keeps the work, typing not yet stored included,
// unless the user cancels when asked; the timer's beat writes a copy in the background; the
// Edit menu names typing as unsaved as it opens.

#include <QAction>
#include <QMenu>

#include "document/sprite_reader.h"
#include "ui/control_names.h"
#include "ui/qt/unsaved_work.h"
#include "ui/recovery.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

class UnsavedWorkTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::save(two_collection_sprite()->sprite, path_);
    open(path_);
    click_row(controls::sequence_list, 0);
  }
  // Types into the sequence's name without leaving the field.
  void type_name(const QString& text) {
    activate();
    QLineEdit* name = line(controls::sequence_name_field);
    name->setFocus(Qt::MouseFocusReason);
    name->selectAll();
    QTest::keyClicks(name, text);
  }
  std::string first_name_in(const std::string& path) {
    auto read = testing::make_workspace();
    document::read_sprite(path, *read);
    return std::string(read->sprite.sequences[0].name_text());
  }

  const std::string path_ = dir_.path("in.spr");
  RecoveryStore store_{dir_.path("recovery")};
  UnsavedWorkGuard guard_{form_, store_, kit_};
};

TEST_F(UnsavedWorkTest, ClosingKeepsTypedWorkUnlessTheUserCancels) {
  type_name("gallop");
  form_.set_ask_before_close(true);
  int asked = 0;
  form_.ask_before_close = [&] {
    ++asked;
    return TForm1::CloseAnswer::cancel;
  };
  EXPECT_FALSE(kit_.main_window()->close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(kit_.main_window()->isVisible());
  EXPECT_TRUE(store_.list().empty());

  form_.set_ask_before_close(false);
  ASSERT_TRUE(form_.unsaved_work().typing);
  EXPECT_TRUE(kit_.main_window()->close());
  const std::vector<RecoveryCopy> copies = store_.list();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].source, path_);
  EXPECT_EQ(first_name_in(copies[0].path), "gallop");
  EXPECT_EQ(first_name_in(path_), "walk");
}

TEST_F(UnsavedWorkTest, TheBeatWritesACopyInTheBackgroundOnlyWithUnsavedWork) {
  guard_.tick();
  guard_.finish_background();
  EXPECT_TRUE(store_.list().empty());

  click(controls::add_sequence_button);
  guard_.tick();
  guard_.finish_background();
  ASSERT_EQ(store_.list().size(), 1u);
  // Nothing changed since: no new copy.
  const std::string first = store_.list()[0].path;
  guard_.tick();
  guard_.finish_background();
  EXPECT_EQ(store_.list()[0].path, first);
  // A later beat replaces this run's copy.
  click(controls::add_sequence_button);
  guard_.tick();
  guard_.finish_background();
  ASSERT_EQ(store_.list().size(), 1u);
  auto read = testing::make_workspace();
  document::read_sprite(store_.list()[0].path, *read);
  EXPECT_EQ(read->sprite.sequence_count, 4);
}

TEST_F(UnsavedWorkTest, TheEditMenuNamesTypingAsItOpens) {
  QAction* state = kit_.action(controls::clean_state_item);
  EXPECT_EQ(state->text(), "No unsaved changes");
  type_name("gallop");
  Q_EMIT kit_.menu_named(controls::edit_menu)->aboutToShow();
  EXPECT_EQ(state->text(), "Unsaved changes");
}

}  // namespace
}  // namespace fenwo::ui::qt
