// What the application looks like as a whole: one face in every window it opens, and its icon.

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTreeView>

#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

TEST_F(WindowTest, EveryWindowOfTheApplicationUsesTheControlsFace) {
  const QFont face = kit_.widget(controls::sequence_name_field)->font();
  QMessageBox box;
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const std::pair<const char*, QWidget*> windows[] = {
      {"menu bar", kit_.main_window()->menuBar()},
      {"popup menu", kit_.menu_named(controls::popup_menu)},
      {"message box", &box},
      {"file dialog", &dialog},
  };
  for (const auto& [what, window] : windows) {
    EXPECT_EQ(window->font().family(), face.family()) << what;
    EXPECT_EQ(window->font().pixelSize(), face.pixelSize()) << what;
  }
}

TEST_F(WindowTest, WindowsCarryTheApplicationIcon) {
  const QIcon icon = kit_.main_window()->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
  QWidget other;
  EXPECT_EQ(other.windowIcon().cacheKey(), icon.cacheKey());
}

// A short message still makes a box wide enough for a window manager's title bar to show
// the whole title beside the frame's buttons, in a title face up to twice as wide.
TEST_F(WindowTest, ErrorBoxLeavesRoomForItsTitle) {
  int width = 0;
  int title = 0;
  auto seen = qt_testing::answer_next_modal([&](QWidget* box) {
    width = box->width();
    title = box->fontMetrics().horizontalAdvance(box->windowTitle());
    qt_testing::press_ok()(box);
  });
  kit_.error_box().show_error("Fenwo v1.1", "Disk full.");
  ASSERT_TRUE(seen->opened);
  EXPECT_GE(width, 2 * title + 100);
}

// The file dialog's detail columns are as wide as what they show.
TEST_F(WindowTest, FileDialogColumnsShowTheirWholeTexts) {
  // A size shown with six characters before its unit, in a dialog as narrow as on a small
  // desktop.
  testing::write_bytes(dir_.path("a-sprite-with-a-rather-long-name.spr"),
                       std::string(1010000, 'x'));
  const QString before = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir_.root()));
  std::vector<std::pair<int, int>> widths;  // needed, given
  auto seen = qt_testing::answer_next_modal([&](QWidget* dialog) {
    auto* view = dialog->findChild<QTreeView*>("treeView");
    if (view != nullptr) {
      dialog->resize(440, 400);
      (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; });
      QApplication::processEvents();
      const QModelIndex root = view->rootIndex();
      for (int column = 0; column < view->header()->count(); ++column) {
        int needed = 0;
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          const QString text = view->model()->index(row, column, root).data().toString();
          needed = std::max(needed, view->fontMetrics().horizontalAdvance(text));
        }
        if (column == 0) needed += view->iconSize().width() > 0 ? view->iconSize().width() : 16;
        widths.emplace_back(needed, view->columnWidth(column));
      }
    }
    qt_testing::cancel()(dialog);
  });
  kit_.open_dialog("D", "*.spr|*.spr", "spr").execute();
  QDir::setCurrent(before);
  ASSERT_TRUE(seen->opened);
  ASSERT_EQ(widths.size(), 4u);
  for (size_t column = 0; column < widths.size(); ++column) {
    EXPECT_GE(widths[column].second, widths[column].first) << "column " << column;
  }
}

// A name as long as a sequence's may be: the list shortens it in the middle so that the
// collection after it stays in sight, and keeps the row as it is.
TEST_F(WindowTest, LongSequenceNamesLeaveTheirCollectionInSight) {
  auto workspace = two_collection_sprite();
  const std::string longest(40, 'W');
  testing::add_sequence(workspace->sprite, longest, 65535);
  testing::save(workspace->sprite, dir_.path("long.spr"));
  open(dir_.path("long.spr"));
  QListWidget* sequences = list(controls::sequence_list);
  ASSERT_EQ(sequences->count(), 3);
  EXPECT_EQ(rows(controls::sequence_list)[2], longest + " / 65535");
  const QString shown = sequences->item(2)->text();
  EXPECT_TRUE(shown.endsWith(" / 65535")) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("W")) << shown.toStdString();
  EXPECT_LE(sequences->fontMetrics().horizontalAdvance(shown), sequences->viewport()->width());
  EXPECT_EQ(sequences->item(2)->toolTip().toStdString(), longest + " / 65535");
  EXPECT_EQ(sequences->item(0)->text(), "walk / 0");
}

}  // namespace
}  // namespace fenwo::ui::qt
