// The window on a desktop: files dropped on it, the "Open recent" submenu, the palette
// dialogs' other formats, and where the settings are kept.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "imaging/palette_formats.h"
#include "support/png_maker.h"
#include "ui/control_names.h"
#include "ui/qt/settings.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

using Paths = std::vector<std::string>;

class DesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::save(two_collection_sprite()->sprite, sprite_path);
  }

  // Drops the addresses on the main window at a place of its client area, as a file manager
  // would, and lets the window take them.
  void drop(const QList<QUrl>& urls, QPoint in_client) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = kit_.client_area()->mapTo(kit_.main_window(), in_client);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kit_.main_window(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kit_.main_window(), &dropped);
    ASSERT_TRUE(dropped.isAccepted());
    QApplication::processEvents();
  }
  static QUrl url_of(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
  }

  const std::string sprite_path = dir_.path("knight.spr");
  const QPoint on_lists{50, 300};
  const QPoint on_preview{600, 70};
};

// A file in the configuration folder the run names, on Windows too (not the registry), so
// that settings travel and a test run keeps its own.
TEST(EditorSettingsTest, KeptInAFileInTheConfigurationFolder) {
  const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (folder.isEmpty()) GTEST_SKIP() << "the run names no configuration folder";
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QSettings settings = editor_settings();
    settings.setValue("test/written", true);
  }
  const QFileInfo file(editor_settings().fileName());
  EXPECT_TRUE(file.exists()) << file.filePath().toStdString();
  EXPECT_TRUE(file.canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath() + "/"))
      << file.filePath().toStdString();
  editor_settings().remove("test");
}

TEST_F(DesktopTest, DroppedSpriteOpensAsOpenDoes) {
  drop({url_of(sprite_path)}, on_lists);
  EXPECT_EQ(caption(), "Fenwo (" + sprite_path + ")");
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(rows(controls::sequence_list), (Paths{"walk / 0", "run / 1"}));
  EXPECT_EQ(rows(controls::collection_list), (Paths{"knight", "horse"}));
  EXPECT_EQ(form_.recent_files().paths(), Paths{sprite_path});

  const std::string text = dir_.path("notes.txt");
  testing::write_bytes(text, "these are notes, not a sprite at all");
  drop({url_of(text)}, on_lists);
  EXPECT_EQ(status(), "This is not a .spr file");
  EXPECT_EQ(caption(), "Fenwo ()");
  EXPECT_EQ(rows(controls::collection_list), (Paths{"knight", "horse"}));

  drop({url_of(sprite_path), url_of(text)}, on_lists);
  EXPECT_EQ(status(), "Drop one file at a time");
  drop({QUrl("https://example.org/knight.spr")}, on_lists);
  EXPECT_EQ(status(), "Only files on this computer can be opened");
  EXPECT_EQ(caption(), "Fenwo ()");

  // An edit takes no drop of its own: a file dropped on it is the window's.
  EXPECT_FALSE(line(controls::sequence_name_field)->acceptDrops());
}

TEST_F(DesktopTest, PngDroppedOnThePreviewGoesIntoTheSelectedImage) {
  drop({url_of(sprite_path)}, on_lists);
  click_row(controls::collection_list, 1);
  const std::string png = dir_.path("two.png");
  testing::write_bytes(png, testing::make_rgba_png(2, 1, std::vector<uint8_t>(8, 0)));
  drop({url_of(png)}, on_preview);
  EXPECT_EQ(status(), "Image imported");
  EXPECT_EQ(line(controls::image_width_field)->text(), "2");
  EXPECT_EQ(caption(), "Fenwo (" + sprite_path + ")");
}

TEST_F(DesktopTest, RecentFilesSubmenu) {
  const std::string odd = dir_.path("Ünïcode & more.spr");
  testing::save(two_collection_sprite()->sprite, odd);
  form_.set_recent_files({odd, sprite_path});
  QMenu* recent = kit_.menu_named(controls::open_recent_menu);
  ASSERT_NE(recent, nullptr);
  QStringList shown;
  for (QAction* item : recent->actions()) shown.append(item->isSeparator() ? "-" : item->text());
  EXPECT_EQ(shown, (QStringList{QString::fromStdString(dir_.path("Ünïcode && more.spr")),
                                QString::fromStdString(sprite_path), "-", "Clear list"}));

  recent->actions().at(0)->trigger();
  EXPECT_EQ(caption(), "Fenwo (" + odd + ")");
  EXPECT_EQ(status(), "Sprite loaded");

  kit_.action(controls::clear_recent_item)->trigger();
  EXPECT_EQ(recent->actions().size(), 1);
  EXPECT_FALSE(kit_.action(controls::clear_recent_item)->isEnabled());
}

// The RIFF filter of the save dialog writes a RIFF palette, its extension added to a bare name.
TEST_F(DesktopTest, PaletteSaveDialogWritesTheFormatOfItsFilter) {
  drop({url_of(sprite_path)}, on_lists);
  auto seen = qt_testing::answer_next_modal([this](QWidget* modal) {
    auto* combo = modal->findChild<QComboBox*>("fileTypeCombo");
    combo->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(combo, Qt::Key_Down);
    qt_testing::type_path(dir_.path("colours"))(modal);
  });
  kit_.action(controls::export_palette_item)->trigger();
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(seen->filters, (QStringList{"*.act", "GIMP palette (*.gpl)", "JASC palette (*.pal)",
                                        "RIFF palette (*.pal)", "Hex colours (*.hex)"}));
  EXPECT_EQ(status(), "Palette exported");
  EXPECT_EQ(testing::read_bytes(dir_.path("colours.pal")),
            imaging::format_palette_file(workspace_->sprite.collections[0].palettes[0],
                                         imaging::PaletteFormat::riff));
}

}  // namespace
}  // namespace fenwo::ui::qt
