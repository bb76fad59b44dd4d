// The preview window on real widgets: what its canvas draws at a zoom, playback by its
// timer, and the choices it keeps between runs.

#include "ui/qt/preview_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include "imaging/pixel_runs.h"
#include "support/sprite_builder.h"
#include "ui/qt/settings.h"

namespace fenwo::ui::qt {
namespace {

// The preview window's kept choices and place, cleared before the window is made and after it
// is gone, so that no test sees another's.
struct ClearedSettings {
  ClearedSettings() { editor_settings().remove("preview"); }
  ~ClearedSettings() { editor_settings().remove("preview"); }
};

struct PreviewWindowTest : ::testing::Test {
  PreviewWindowTest() {
    workspace->images_loaded = true;
    testing::add_collection(workspace->sprite, "knight", 4, 2);
    testing::add_sequence(workspace->sprite, "walk", 0, {{0, 60}, {1, 60}, {2, 60}, {3, 60}});
  }
  ClearedSettings cleared;
  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
  ViewSelection selected{0, 0, 1, 1};
  PreviewWindow window{*workspace, [this] { return selected; }};
};

TEST_F(PreviewWindowTest, CanvasDrawsEachPixelAsAZoomBlock) {
  window.show();
  window.session().set_zoom(4);
  window.refresh();
  const PreviewPicture one = window.session().picture();
  ASSERT_GT(one.width, 0);
  const QImage drawn = window.canvas()->grab().toImage();
  ASSERT_EQ(drawn.width(), one.width * 4);
  ASSERT_EQ(drawn.height(), one.height * 4);
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, one.at(x / 4, y / 4)) << x << ", " << y;
    }
  }
}

TEST_F(PreviewWindowTest, PlayMovesThePictureOnStopHoldsIt) {
  window.show();
  window.refresh();
  auto* play = window.findChild<QPushButton*>("Play");
  ASSERT_NE(play, nullptr);
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(window.session().playing());
  const QImage first = window.canvas()->grab().toImage();
  QTest::qWait(200);
  EXPECT_NE(window.canvas()->grab().toImage(), first);
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_FALSE(window.session().playing());
  EXPECT_EQ(window.session().shown_image(), 1 * 2 + 1);
}

// Each frame redraws only what changed of the picture: what the window shows on the screen
// is, after every frame, the whole picture of that frame.
TEST_F(PreviewWindowTest, OnTheScreenEachPlayedFrameIsWhole) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.session().set_zoom(3);
  // Frames long enough that none comes between a frame's paint and the look at the screen.
  window.session().timing = {imaging::StepUnit::fixed_rate, 8};
  window.refresh();
  QTest::mouseClick(window.findChild<QPushButton*>("Play"), Qt::LeftButton);
  for (int seen = 0; seen < 5; ++seen) {
    const int was = window.session().frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.session().frame() != was; }, 2000));
    QApplication::processEvents();  // the paint the frame asked for
    const QImage expected = window.zoomed_picture();
    const QPoint at = window.canvas()->mapTo(&window, QPoint(0, 0));
    const QImage shown =
        window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), expected.width(), expected.height())
            .toImage()
            .convertToFormat(expected.format());
    ASSERT_EQ(shown, expected) << "frame " << window.session().frame();
  }
}

TEST_F(PreviewWindowTest, PaletteButtonsShowOnceHandledAndNameTheChosenPalette) {
  window.show();
  window.refresh();
  auto* import = window.findChild<QPushButton*>("ImportPalette");
  auto* export_ = window.findChild<QPushButton*>("ExportPalette");
  ASSERT_NE(import, nullptr);
  ASSERT_NE(export_, nullptr);
  EXPECT_FALSE(import->isVisible());
  EXPECT_FALSE(export_->isVisible());

  std::vector<std::string> asked;
  window.import_palette = [&](int n) { asked.push_back("import " + std::to_string(n)); };
  window.export_palette = [&](int n) { asked.push_back("export " + std::to_string(n)); };
  window.refresh();
  window.findChild<QComboBox*>("Palette")->setCurrentIndex(2);
  ASSERT_TRUE(import->isVisible());
  EXPECT_EQ(import->text(), "Import into palette 2…");
  EXPECT_EQ(export_->text(), "Export palette 2…");
  QTest::mouseClick(import, Qt::LeftButton);
  QTest::mouseClick(export_, Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<std::string>{"import 2", "export 2"}));
}

TEST_F(PreviewWindowTest, ChoicesAreKeptBetweenRuns) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.session().set_zoom(1);
  QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(window.session().zoom(), 3);
  PreviewWindow again{*workspace, [this] { return selected; }};
  EXPECT_EQ(again.session().zoom(), 3);
}

// Every choice, set in one window, is shown and used by the next.
TEST_F(PreviewWindowTest, EveryChoiceIsKeptBetweenRuns) {
  struct Row {
    const char* control;
    int value;
  };
  const Row rows[] = {
      {"Palette", 2},        {"Background", 1}, {"StepUnit", 3},      {"FrameRate", 25},
      {"OnionBefore", 2},    {"OnionAfter", 3}, {"OnionOpacity", 60}, {"ShowRectangle", 1},
      {"ShowAlignBoxes", 1}, {"ShowCentre", 1},
  };
  const auto set = [](QWidget* control, int value) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(value);
    if (auto* spin = qobject_cast<QSpinBox*>(control)) spin->setValue(value);
    if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value != 0);
  };
  const auto shown = [](const QWidget* control) {
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentIndex();
    if (auto* spin = qobject_cast<const QSpinBox*>(control)) return spin->value();
    if (auto* check = qobject_cast<const QCheckBox*>(control)) return int{check->isChecked()};
    return -1;
  };
  for (const Row& row : rows) {
    auto* control = window.findChild<QWidget*>(row.control);
    ASSERT_NE(control, nullptr) << row.control;
    set(control, row.value);
  }
  PreviewWindow again{*workspace, [this] { return selected; }};
  for (const Row& row : rows) {
    EXPECT_EQ(shown(again.findChild<QWidget*>(row.control)), row.value) << row.control;
  }
  const PreviewSession& session = again.session();
  EXPECT_EQ(session.options.palette, 2);
  EXPECT_EQ(session.options.background, PreviewBackground(1));
  EXPECT_EQ(session.timing.unit, imaging::StepUnit(3));
  EXPECT_EQ(session.timing.frames_per_second, 25);
  EXPECT_TRUE(again.findChild<QWidget*>("FrameRate")->isEnabled());
  EXPECT_EQ(session.onion_before, 2);
  EXPECT_EQ(session.onion_after, 3);
  EXPECT_EQ(session.options.onion_opacity, 60);
  EXPECT_TRUE(session.options.show_rectangle && session.options.show_align_boxes &&
              session.options.show_centre);
}

// The window first opens beside the main window; once moved, it opens where it was left, in
// this run and the next.
TEST_F(PreviewWindowTest, OpensBesideTheMainWindowThenWhereItWasLeft) {
  QMainWindow main;
  main.menuBar()->addMenu("File");
  main.setGeometry(20, 30, 200, 150);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  window.open_beside(main);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_GE(window.frameGeometry().left(), main.frameGeometry().right());
  EXPECT_EQ(window.frameGeometry().top(), main.frameGeometry().top());

  window.move(60, 70);
  window.hide();
  PreviewWindow again{*workspace, [this] { return selected; }};
  again.open_beside(main);
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.pos(), QPoint(60, 70));
}

// The window first opens narrow enough to stand beside the 717-pixel main window on a screen
// 1280 pixels wide, and can be made smaller still: its choices go on in new lines, none cut
// off at the right edge.
TEST_F(PreviewWindowTest, FitsBesideTheMainWindowAndCanBeMadeSmall) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  constexpr int frames_and_gap = 40;
  EXPECT_LE(window.width(), 1280 - 717 - frames_and_gap);

  const QSize small(360, 300);
  window.resize(small);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), small);
  for (QWidget* choice : window.findChildren<QWidget*>()) {
    if (qobject_cast<QComboBox*>(choice) == nullptr &&
        qobject_cast<QCheckBox*>(choice) == nullptr && qobject_cast<QSpinBox*>(choice) == nullptr &&
        choice->objectName() != "Play") {
      continue;
    }
    const QRect place(choice->mapTo(&window, QPoint(0, 0)), choice->size());
    EXPECT_LE(place.right(), window.width()) << choice->metaObject()->className();
    EXPECT_LE(place.bottom(), window.height()) << choice->metaObject()->className();
  }
}

struct PreviewDrawingTest : PreviewWindowTest {
  PreviewDrawingTest() {
    const std::vector<uint8_t> clear(6 * 4 * 2, 0);
    const imaging::RunData runs = imaging::encode_compact(clear, 6);
    testing::set_runs(workspace->sprite.collections[0].images[3], 6, 4,
                      {runs.bytes.get(), size_t(runs.size)});
    window.record_drawing = [this](Drawing& drawn) {
      strokes.push_back(std::string(drawn.name));
      document::TFrameImage image;
      testing::set_runs(image, 6, 4, {drawn.runs.bytes.get(), size_t(drawn.runs.size)});
      pairs.assign(6 * 4 * 2, 0xEE);
      imaging::decode_pixel_runs(image, pairs, true);
    };
    window.show();
    window.session().set_zoom(8);
    window.refresh();
  }
  // The middle of image pixel (x, y) on the canvas.
  QPoint at(int x, int y) {
    const PreviewPicture picture = window.session().picture();
    return QPoint(int((x + picture.image_left) * 8 + 4), int((y + picture.image_top) * 8 + 4));
  }
  std::vector<std::string> strokes;
  std::vector<uint8_t> pairs;
};

TEST_F(PreviewDrawingTest, AStrokeOnTheCanvasPaintsTheIndexPickedFromTheGrid) {
  auto* swatches = window.findChild<QWidget*>("Swatches");
  ASSERT_NE(swatches, nullptr);
  QTest::mouseClick(swatches, Qt::LeftButton, {}, QPoint(5 * 14 + 7, 7));
  EXPECT_EQ(window.drawing_board().index, 5);
  EXPECT_EQ(window.findChild<QLabel*>("CurrentIndex")->text(), "Index 5");
  window.findChild<QSpinBox*>("DrawAlpha")->setValue(200);

  QWidget* canvas = window.canvas();
  QTest::mousePress(canvas, Qt::LeftButton, {}, at(0, 0));
  QTest::mouseMove(canvas, at(3, 0));
  // Shown as it goes, before the stroke ends.
  const QImage during = window.canvas()->grab().toImage();
  EXPECT_NE(during.pixel(at(3, 0)), during.pixel(at(3, 1)));
  EXPECT_EQ(during.pixel(at(0, 0)), during.pixel(at(3, 0)));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(3, 0));
  // Shift: a straight line from the last point.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, at(3, 3));
  ASSERT_EQ(strokes, (std::vector<std::string>{"Draw", "Draw"}));
  // The window hands the stroke on; the document stays as it was until the main window
  // records it, so the second stroke is the line alone.
  std::vector<uint8_t> line(6 * 4 * 2, 0);
  for (int y = 0; y < 4; ++y) {
    line[(y * 6 + 3) * 2] = 5;
    line[(y * 6 + 3) * 2 + 1] = 200;
  }
  EXPECT_EQ(pairs, line);
}

TEST_F(PreviewDrawingTest, SingleKeysChooseTheToolsAndTheEyedropperTakesAPixel) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const std::pair<Qt::Key, DrawingTool> keys[] = {
      {Qt::Key_E, DrawingTool::eraser},
      {Qt::Key_G, DrawingTool::fill},
      {Qt::Key_I, DrawingTool::eyedropper},
      {Qt::Key_B, DrawingTool::pencil},
  };
  for (const auto& [key, tool] : keys) {
    QTest::keyClick(&window, key);
    EXPECT_EQ(window.drawing_board().tool, tool);
  }
  QTest::keyClick(&window, Qt::Key_G);
  window.choose_index(9);
  QTest::mouseClick(window.canvas(), Qt::LeftButton, {}, at(5, 3));
  ASSERT_EQ(strokes, (std::vector<std::string>{"Fill"}));
  std::vector<uint8_t> filled(6 * 4 * 2);
  for (size_t i = 0; i < filled.size(); i += 2) {
    filled[i] = 9;
    filled[i + 1] = 255;
  }
  EXPECT_EQ(pairs, filled);
  QTest::keyClick(&window, Qt::Key_I);
  QTest::mouseClick(window.canvas(), Qt::LeftButton, {}, at(1, 1));
  EXPECT_EQ(window.drawing_board().index, 0);
  EXPECT_EQ(window.findChild<QLabel*>("CurrentIndex")->text(), "Index 0");
  EXPECT_EQ(window.findChild<QSpinBox*>("DrawAlpha")->value(), 0);
}

// From zoom 8 on a grid lies between the pixels; the pixel under the pointer is outlined.
TEST_F(PreviewDrawingTest, GridFromZoomEightAndAnOutlineUnderThePointer) {
  struct Case {
    int zoom;
    bool grid;
  };
  for (const Case c : {Case{7, false}, Case{8, true}, Case{12, true}}) {
    window.session().set_zoom(c.zoom);
    window.refresh();
    const PreviewPicture picture = window.session().picture();
    const QImage drawn = window.canvas()->grab().toImage();
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const bool on_line = x % c.zoom == 0 || y % c.zoom == 0;
        const bool same = (drawn.pixel(x, y) & 0xFFFFFF) == picture.at(x / c.zoom, y / c.zoom);
        if (!same) ++differing;
        if (!on_line || !c.grid) {
          ASSERT_TRUE(same) << c.zoom << ": " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(differing > 0, c.grid) << c.zoom;
  }
  window.session().set_zoom(8);
  window.refresh();
  QTest::mouseMove(window.canvas(), at(2, 1));
  const QImage drawn = window.canvas()->grab().toImage();
  const QPoint corner = at(2, 1) - QPoint(4, 4);
  EXPECT_EQ(drawn.pixel(corner) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(drawn.pixel(corner + QPoint(7, 7)) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(drawn.pixel(corner - QPoint(1, 1)) & 0xFFFFFF, 0u);
}

// M selects; the selection is outlined, Delete clears it, the flip buttons turn it.
TEST_F(PreviewDrawingTest, SelectionDraggedOutlinedClearedAndFlipped) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.choose_index(4);
  QTest::mouseClick(window.canvas(), Qt::LeftButton, {}, at(0, 0));  // one pixel to flip
  QTest::keyClick(&window, Qt::Key_M);
  EXPECT_EQ(window.drawing_board().tool, DrawingTool::select);
  QTest::mousePress(window.canvas(), Qt::LeftButton, {}, at(0, 0));
  QTest::mouseMove(window.canvas(), at(2, 1));
  QTest::mouseRelease(window.canvas(), Qt::LeftButton, {}, at(2, 1));
  EXPECT_EQ(window.drawing_board().selection(window.session()), (PixelArea{0, 0, 3, 2}));
  QTest::mouseMove(window.canvas(), at(5, 3));  // the pointer's outline away from it
  const QImage outlined = window.canvas()->grab().toImage();
  const QPoint top_left = at(0, 0) - QPoint(4, 4);
  EXPECT_EQ(outlined.pixel(top_left + QPoint(3 * 8 - 1, 1)) & 0xFFFFFF, 0xFFFFFFu);

  // The stroke above was handed on, not recorded: the image is still transparent, so the
  // flip and the clear change nothing there.
  strokes.clear();
  QTest::mouseClick(window.findChild<QPushButton*>("FlipAcross"), Qt::LeftButton);
  QTest::keyClick(&window, Qt::Key_Delete);
  EXPECT_TRUE(strokes.empty());
  // With a pixel in the image, each is one stroke.
  std::vector<uint8_t> one(6 * 4 * 2, 0);
  one[0] = 4;
  one[1] = 255;
  const imaging::RunData runs = imaging::encode_compact(one, 6);
  testing::set_runs(workspace->sprite.collections[0].images[3], 6, 4,
                    {runs.bytes.get(), size_t(runs.size)});
  QTest::mouseClick(window.findChild<QPushButton*>("FlipAcross"), Qt::LeftButton);
  ASSERT_EQ(strokes, (std::vector<std::string>{"Flip"}));
  std::vector<uint8_t> flipped(6 * 4 * 2, 0);
  flipped[2 * 2] = 4;
  flipped[2 * 2 + 1] = 255;
  EXPECT_EQ(pairs, flipped);
  QTest::keyClick(&window, Qt::Key_Delete);
  ASSERT_EQ(strokes, (std::vector<std::string>{"Flip", "Clear"}));
  EXPECT_EQ(pairs, std::vector<uint8_t>(6 * 4 * 2, 0));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.drawing_board().selection(window.session()));
}

// With the alignment boxes shown the picture reaches beyond the image: the mouse still
// lands on the image pixel under it.
TEST_F(PreviewDrawingTest, DrawsWhereTheImageSitsInALargerPicture) {
  workspace->sprite.collections[0].bounds[3] = {10, 5, 16, 9};
  window.findChild<QCheckBox*>("ShowAlignBoxes")->setChecked(true);
  window.refresh();
  const PreviewPicture picture = window.session().picture();
  ASSERT_TRUE(picture.image_left != 0 || picture.image_top != 0);
  window.choose_index(7);
  QTest::mouseClick(window.canvas(), Qt::LeftButton, {}, at(4, 2));
  std::vector<uint8_t> expected(6 * 4 * 2, 0);
  expected[(2 * 6 + 4) * 2] = 7;
  expected[(2 * 6 + 4) * 2 + 1] = 255;
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace fenwo::ui::qt
