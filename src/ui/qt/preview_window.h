#pragma once
// The preview window: a separate, resizable window that shows the main window's selected
// image zoomed, plays the selected sequence, and shows a palette as a grid of swatches, from
// which the drawing tools take their index. It reads the document and never changes it:
// strokes, undo and redo, palette imports and exports go through the main window's commands,
// handed in as callbacks.

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/drawing.h"
#include "ui/preview_session.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QMainWindow;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace fenwo::ui::qt {

class PreviewCanvas;
class SwatchGrid;

class PreviewWindow final : public QWidget {
 public:
  PreviewWindow(const document::Workspace& workspace, std::function<ViewSelection()> selection,
                QWidget* parent = nullptr);
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;
  ~PreviewWindow() override;

  // Reads the selection and the document again and redraws; the main window calls it after
  // every change it shows.
  void refresh();

  // Moves the window beside the main window, where it opens the first time unless it kept a
  // place from an earlier run; afterwards it stays where the user puts it.
  void open_beside(const QMainWindow& main);

  // "Import into palette N…" and "Export palette N…" of the swatch grid.
  std::function<void(int palette)> import_palette;
  std::function<void(int palette)> export_palette;
  // A finished stroke of the drawing tools, to be recorded as one step; Undo and Redo.
  std::function<void(Drawing& drawing)> record_drawing;
  std::function<void()> undo;
  // Copy (Ctrl+C): the selected pixels, or the whole image, for the clipboard.
  std::function<void(const formats::ClipImage& clip)> copy_image;
  void copy_selection();
  std::function<void()> redo;

  PreviewSession& session() { return session_; }
  DrawingBoard& drawing_board() { return board_; }
  // Chooses a tool and the index it paints, as the tool row and the swatch grid do.
  void choose_tool(DrawingTool tool);
  void choose_index(int index);
  // The picture as the canvas draws it, at the zoom (for tests and captures).
  QImage zoomed_picture() const;
  QWidget* canvas() const;

 protected:
  // Ctrl with the mouse wheel over the picture zooms.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Keeps the window's place and size for the next run.
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  // A choice the window keeps between runs: its key, its control, and how the number the
  // control shows goes into the session.
  struct Choice {
    const char* key;
    QWidget* control;
    std::function<void(int)> take;
  };
  std::vector<Choice> choices();
  // Puts every choice into the session as the controls show it.
  void take_choices();
  void load_settings();
  void save_settings();
  void keep_place() const;
  void show_picture();
  const document::TPalette* shown_palette() const;
  // Sets the timer for the moment the next frame is due.
  void schedule_next_frame();
  void zoom_by(int steps);
  void fit();
  void toggle_play();
  void on_tick();
  // The canvas's mouse: pressed, moved (with or without a button) and released, at a point of
  // the canvas.
  void canvas_mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers);
  // Draws the stroke's changed pixels into the picture as it goes.
  void show_stroke(const PixelArea& area);
  // The outline of the image pixel under the pointer, or none.
  void show_cursor(std::optional<PixelPoint> pixel);
  void show_current_colour();
  void show_selection();
  // Clear (0) and the flips across (1) and down (2).
  void change_selection(int action);

  const document::Workspace& workspace_;
  PreviewSession session_;
  std::function<ViewSelection()> selection_;
  QImage picture_;
  std::vector<Outline> outlines_;
  int session_zoom_ = 1;  // the zoom the canvas draws at
  bool placed_ = false;   // by a place kept from an earlier run, or beside the main window
  DrawingBoard board_;
  int64_t image_left_ = 0;  // the image's place in the picture
  int64_t image_top_ = 0;
  std::optional<PixelPoint> cursor_;  // the image pixel under the pointer

  QScrollArea* scroll_ = nullptr;
  PreviewCanvas* canvas_ = nullptr;
  SwatchGrid* swatches_ = nullptr;
  QPushButton* play_ = nullptr;
  QComboBox* palette_ = nullptr;
  QComboBox* background_ = nullptr;
  QComboBox* step_unit_ = nullptr;
  QSpinBox* frame_rate_ = nullptr;
  QSpinBox* onion_before_ = nullptr;
  QSpinBox* onion_after_ = nullptr;
  QSpinBox* onion_opacity_ = nullptr;
  QCheckBox* show_rectangle_ = nullptr;
  QCheckBox* show_boxes_ = nullptr;
  QCheckBox* show_centre_ = nullptr;
  QLabel* swatch_label_ = nullptr;
  QButtonGroup* tools_ = nullptr;
  QLabel* current_index_ = nullptr;
  QSpinBox* alpha_ = nullptr;
  QPushButton* import_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace fenwo::ui::qt
