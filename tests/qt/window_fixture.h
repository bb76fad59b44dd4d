#pragma once
// The editor's window on real Qt widgets over a fresh document, shown and active, with a
// temporary folder for its files.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "document/sprite.h"
#include "imaging/preview.h"
#include "qt_driver.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/editing.h"
#include "ui/form.h"
#include "ui/qt/qt_toolkit.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : workspace_(testing::make_workspace()), form_(kit_, *workspace_) {}

  void SetUp() override {
    kit_.show();
    qt_testing::show_and_activate(kit_.main_window());
  }
  void TearDown() override { qt_testing::stop_answering(); }

  QLineEdit* line(std::string_view name) const {
    return qobject_cast<QLineEdit*>(kit_.widget(name));
  }
  QListWidget* list(std::string_view name) const {
    return qobject_cast<QListWidget*>(kit_.widget(name));
  }
  std::vector<std::string> rows(std::string_view name) const {
    const ListBox& box = *list_box(name);
    std::vector<std::string> all;
    for (int i = 0; i < box.count(); ++i) all.push_back(box.row(i));
    return all;
  }
  ListBox* list_box(std::string_view name) const {
    if (name == controls::sequence_list) return form_.ListBox1;
    if (name == controls::sequence_frame_list) return form_.ListBox2;
    if (name == controls::collection_list) return form_.ListBox3;
    if (name == controls::collection_frame_list) return form_.ListBox4;
    return form_.ListBox5;
  }
  std::string status() const { return form_.StatusBar1->text(); }
  std::string caption() const { return kit_.main_window()->windowTitle().toStdString(); }

  // The window has the keyboard again, as it has on a desktop once a dialog has closed.
  void activate() {
    if (QApplication::activeWindow() != kit_.main_window()) {
      qt_testing::show_and_activate(kit_.main_window());
    }
  }
  void click_row(std::string_view name, int row) {
    activate();
    qt_testing::click_row(list(name), row);
  }
  void click(std::string_view name) {
    activate();
    QTest::mouseClick(kit_.widget(name), Qt::LeftButton);
  }

  // Presses Ctrl with the letter where the keyboard focus is, as the user would.
  void press_ctrl(Qt::Key key) {
    activate();
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target != nullptr ? target : kit_.main_window(), key, Qt::ControlModifier);
  }
  // Ctrl+O answered with the path.
  void open(const std::string& path) {
    auto seen = qt_testing::answer_file_dialog(path);
    press_ctrl(Qt::Key_O);
    ASSERT_TRUE(seen->opened);
    ASSERT_EQ(seen->name, controls::sprite_open_dialog);
  }
  // Replaces an edit's text by typing, then moves the focus on with Tab.
  void retype(std::string_view edit, const QString& text) {
    activate();
    QLineEdit* target = line(edit);
    target->setFocus(Qt::MouseFocusReason);
    target->selectAll();
    QTest::keyClicks(target, text);
    QTest::keyClick(target, Qt::Key_Tab);
  }

  // The preview shows the top-left part of its surface, as large as the control.
  void expect_preview_shows_its_surface() {
    QWidget* preview = kit_.widget(controls::preview_image);
    const QImage shown = preview->grab().toImage();
    const PreviewSurface& surface = form_.Image1->surface();
    const int width = std::min(shown.width(), PreviewSurface::width);
    const int height = std::min(shown.height(), PreviewSurface::height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t colour = surface.at(x, y);
        const QRgb expected = qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
        if ((shown.pixel(x, y) | 0xff000000u) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the preview that differ from its surface";
  }

  std::unique_ptr<document::Workspace> workspace_;
  QtToolkit kit_;
  TForm1 form_;
  testing::TempDir dir_;
};

// Two sequences over two collections: "walk" on "knight" (3 frames by 4 directions) and
// "run" on "horse" (2 frames, one direction).
inline std::unique_ptr<document::Workspace> two_collection_sprite() {
  auto workspace = testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
  testing::set_header(sprite, 7, 20, 30, -4, 9, 300, 1);
  testing::add_collection(sprite, "knight", 3, 4);
  testing::add_collection(sprite, "horse", 2, 1);
  testing::add_sequence(sprite, "walk", 0, {{0, 3}, {2, -2}});
  testing::add_sequence(sprite, "run", 1, {{1, 250}});
  return workspace;
}

}  // namespace fenwo::ui::qt
