// The link with a painting program on the real desktop machinery: the program chosen in
// Options is a script standing in for a painter, which saves the file twice (once by writing a
// new file over it, once with a colour not in the palette); the first save comes back, the
// second is refused in the status bar and changes nothing.

#include <QAction>
#include <QFile>
#include <QTest>

#include "document/sprite_writer.h"
#include "support/png_maker.h"
#include "ui/qt/painter_link.h"
#include "ui/qt/settings.h"
#include "window_fixture.h"

namespace fenwo::ui::qt {
namespace {

class PainterLinkTest : public WindowTest {};

TEST_F(PainterLinkTest, APaintersSavesComeBackOrAreRefusedInTheStatusBar) {
  testing::add_collection(workspace_->sprite, "knight", 2, 1);
  workspace_->images_loaded = true;
  form_.gui_head_ref();
  form_.gui_seq_box_ref();
  click_row(controls::collection_list, 0);
  click_row(controls::collection_frame_list, 1);
  click_row(controls::direction_list, 0);

  testing::TempDir dir;
  const auto& knight = workspace_->sprite.collections[0];
  const uint32_t c = knight.palettes[0][9];
  const uint8_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  testing::write_bytes(dir.path("good.png"),
                       testing::make_rgba_png(3, 1, {r, g, b, 255, 0, 0, 0, 0, r, g, b, 255}));
  testing::write_bytes(dir.path("bad.png"),
                       testing::make_rgba_png(2, 1, {1, 2, 3, 255, 0, 0, 0, 0}));
#ifdef _WIN32
  // A batch file, which waits by pinging itself.
  const std::string painter = dir.path("painter.cmd");
  testing::write_bytes(painter,
                       "@echo off\r\n"
                       "ping -n 2 127.0.0.1 >nul\r\n"
                       "copy /y \"" +
                           dir.path("good.png") +
                           "\" \"%~1.new\" >nul && move /y \"%~1.new\" \"%~1\" >nul\r\n"
                           "ping -n 3 127.0.0.1 >nul\r\n"
                           "copy /y \"" +
                           dir.path("bad.png") + "\" \"%~1\" >nul\r\n");
#else
  const std::string painter = dir.path("painter.sh");
  testing::write_bytes(painter,
                       "#!/bin/sh\n"
                       "sleep 0.3\n"
                       "cp '" +
                           dir.path("good.png") +
                           "' \"$1.new\" && mv \"$1.new\" \"$1\"\n"
                           "sleep 1.5\n"
                           "cp '" +
                           dir.path("bad.png") + "' \"$1\"\n");
#endif
  QFile::setPermissions(QString::fromStdString(painter), QFile::ReadOwner | QFile::ExeOwner);
  connect_painter_link(form_, kit_.main_window());
  form_.keep_painting_program(painter);

  const std::string linked = dir.path("knight.png");
  auto seen = qt_testing::answer_file_dialog(linked);
  kit_.main_window()->findChild<QAction*>("EditInPainter1")->trigger();
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(status(), "Editing in the painting program: " + linked);

  EXPECT_TRUE(QTest::qWaitFor([&] { return status().rfind("Updated", 0) == 0; }, 5000)) << status();
  EXPECT_EQ(knight.images[1].width, 3);
  const auto updated =
      document::sprite_bytes(workspace_->sprite, document::header_texts(workspace_->sprite));
  EXPECT_TRUE(QTest::qWaitFor([&] { return status().rfind("Not taken", 0) == 0; }, 5000))
      << status();
  EXPECT_NE(status().find("is not in the palette"), std::string::npos) << status();
  EXPECT_EQ(document::sprite_bytes(workspace_->sprite, document::header_texts(workspace_->sprite)),
            updated);
  form_.keep_painting_program("");
}

}  // namespace
}  // namespace fenwo::ui::qt
