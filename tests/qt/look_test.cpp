// What the application looks like as a whole: one face in every window it opens, and its icon.

#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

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

}  // namespace
}  // namespace fenwo::ui::qt
