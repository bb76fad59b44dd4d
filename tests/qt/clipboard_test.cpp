// Copy and paste of images on the real clipboard, by their keys: Ctrl+C and Ctrl+V copy and
// paste images from the lists, and act on the text in a text field.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "formats/png.h"
#include "ui/qt/clipboard.h"
#include "window_fixture.h"

namespace fenwo::ui::qt {
namespace {

class ClipboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    connect_clipboard(form_);
    testing::add_collection(workspace_->sprite, "knight", 2, 2);
    testing::add_sequence(workspace_->sprite, "walk", 0, {{0, 1}});
    workspace_->images_loaded = true;
    form_.gui_head_ref();
    form_.gui_seq_box_ref();
  }
  void select_image(int c, int f, int d) {
    click_row(controls::collection_list, c);
    click_row(controls::collection_frame_list, f);
    click_row(controls::direction_list, d);
  }
};

TEST_F(ClipboardTest, KeysCopyAndPasteImagesAndTextInFields) {
  select_image(0, 1, 1);
  press_ctrl(Qt::Key_C);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(clip_image_type));
  EXPECT_TRUE(data->hasFormat("image/png"));
  select_image(0, 0, 0);
  press_ctrl(Qt::Key_V);
  EXPECT_EQ(status(), "Image pasted");
  const auto& knight = workspace_->sprite.collections[0];
  EXPECT_EQ(knight.bounds[0], knight.bounds[3]);
  EXPECT_EQ(knight.images[0].width, knight.images[3].width);

  // A picture another program put there, without a PNG of its own.
  const QImage red(3, 2, QImage::Format_ARGB32);
  QImage picture = red;
  picture.fill(Qt::transparent);
  QGuiApplication::clipboard()->setImage(picture);
  press_ctrl(Qt::Key_V);
  EXPECT_EQ(knight.images[0].width, 3);
  EXPECT_EQ(knight.images[0].height, 2);

  // In a text field the keys are the field's.
  QLineEdit* name = line(controls::sequence_name_field);
  name->setFocus(Qt::MouseFocusReason);
  name->selectAll();
  press_ctrl(Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "walk");
  EXPECT_EQ(knight.images[0].width, 3);
}

}  // namespace
}  // namespace fenwo::ui::qt
