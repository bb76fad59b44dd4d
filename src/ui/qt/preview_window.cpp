/*
 * Shows the selected image zoomed, plays its sequence and lets the user draw on it. The controls
 * write into session_; show_picture() asks the session for a picture, copies the pixels that
 * differ into picture_ and has the canvas paint that area. Mouse events go from the canvas to
 * canvas_mouse(), which feeds board_; a stroke is painted straight into picture_ and handed to
 * record_drawing at its end. The document is only read here: edits leave through the callbacks,
 * and their results come back through refresh(). The canvas paints from references to picture_,
 * outlines_ and session_zoom_, so these must always fit together.
 */
#include "ui/qt/preview_window.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "document/queries.h"
#include "imaging/layout.h"
#include "ui/place.h"
#include "ui/qt/settings.h"

namespace fenwo::ui::qt {
namespace {

// The window's size at first opening: narrow enough to stand beside the main window on a
// screen 1280 pixels wide.
constexpr QSize first_size(520, 480);

// Items laid out left to right, going on in a new line where the width runs out: the rows of
// choices wrap in a narrow window instead of holding it wide.
class FlowLayout final : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr) : QLayout(parent) {}
  // QLayout does not delete the items of a derived layout. The widgets in them belong to their
  // parent widget and stay.
  ~FlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // value() gives null for an index out of range, which is how Qt finds the end of a layout.
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  // The item taken belongs to the caller from here on; null when there is none.
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // The same walk as setGeometry(), without moving anything, so the measured height and the placed
  // lines cannot disagree. A height of 0 will do, because arrange() never reads the bottom of the
  // rectangle.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  // Room for the widest and the tallest single item, not for a whole row: this is what lets the
  // window shrink until each line holds one item.
  QSize minimumSize() const override {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  }

 private:
  // Places the items within the rectangle (or only measures); the height they take.
  int arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // A negative spacing() means that the style gives no single value.
    const int gap = spacing() >= 0 ? spacing() : 6;
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    for (QLayoutItem* item : items_) {
      const QSize size = item->sizeHint();
      // right() is the last pixel inside, hence the + 1: in an area 200 wide, an item 80 wide at x
      // = 120 ends at 200 and still fits, while one of 81 wraps. The first item of a line is never
      // wrapped, however wide, as that would only leave an empty line above it.
      if (x > area.x() && x + size.width() > area.right() + 1) {
        x = area.x();
        y += line_height + gap;
        line_height = 0;
      }
      if (place) item->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + gap;
      line_height = std::max(line_height, size.height());
    }
    // The top margin is already in y, since the area starts below it; the bottom margin has to be
    // added.
    return y + line_height - rect.y() + contentsMargins().bottom();
  }

  QList<QLayoutItem*> items_;
};

// Widgets that stay together on one line of a flow.
QWidget* together(std::initializer_list<QWidget*> parts) {
  // The parts become children of the holder at once; the holder gets its own parent when the flow
  // it is put in joins the window's layout.
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  for (QWidget* part : parts) line->addWidget(part);
  return holder;
}

}  // namespace

// The picture at the zoom, nearest neighbour, with the outlines drawn one screen pixel wide;
// from zoom 8 on a grid between the pixels, and the outline of the pixel under the pointer.
class PreviewCanvas final : public QWidget {
 public:
  static constexpr int grid_zoom = 8;
  // Called for press, move and release with the position in canvas pixels; while it is empty,
  // these events are dropped.
  std::function<void(QEvent::Type, QPoint, Qt::MouseButtons, Qt::KeyboardModifiers)> mouse;

  // Keeps references, not copies: the three must outlive the canvas, and whoever changes them must
  // call update() or resize the canvas.
  PreviewCanvas(const QImage& picture, const std::vector<Outline>& outlines, const int& zoom)
      : picture_(picture), outlines_(outlines), zoom_(zoom) {
    setObjectName("PreviewCanvas");
    // Moves are needed without a button held too, for the outline under the pointer.
    setMouseTracking(true);
  }

  // The pixel outlined under the pointer, in canvas pixels; a null rectangle for none.
  void set_cursor(const QRect& cursor) {
    // Both the old and the new place are painted again, each grown by one pixel because the black
    // frame lies outside the rectangle. At zoom 8, pixel 3 covers 24 to 31 and its black frame
    // runs from 23 to 32.
    if (cursor == cursor_) return;
    if (!cursor_.isNull()) update(cursor_.adjusted(-1, -1, 1, 1));
    cursor_ = cursor;
    if (!cursor_.isNull()) update(cursor_.adjusted(-1, -1, 1, 1));
  }

  // The selection's rectangle, in canvas pixels; a null rectangle for none.
  void set_selection(const QRect& selection) {
    if (selection == selection_) return;
    if (!selection_.isNull()) update(selection_.adjusted(-1, -1, 1, 1));
    selection_ = selection;
    if (!selection_.isNull()) update(selection_.adjusted(-1, -1, 1, 1));
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (picture_.isNull()) return;
    // Without the SmoothPixmapTransform hint the painter scales by the nearest pixel, so the edges
    // stay hard.
    painter.drawImage(QRect(0, 0, picture_.width() * zoom_, picture_.height() * zoom_), picture_);
    if (zoom_ >= grid_zoom) {
      // The lines along the left and top edges of the pixels in the area painted.
      const QRect area =
          event->rect() & QRect(0, 0, picture_.width() * zoom_, picture_.height() * zoom_);
      painter.setPen(QPen(QColor(0, 0, 0, 70), 0));
      // Rounded down to a multiple of the zoom: at zoom 8 an area beginning at x = 13 starts with
      // the line at 8, which is clipped away, and goes on with 16. Starting at 13 would put every
      // line in the wrong place.
      for (int x = area.left() / zoom_ * zoom_; x <= area.right(); x += zoom_) {
        painter.drawLine(x, area.top(), x, area.bottom());
      }
      for (int y = area.top() / zoom_ * zoom_; y <= area.bottom(); y += zoom_) {
        painter.drawLine(area.left(), y, area.right(), y);
      }
    }
    for (const Outline& o : outlines_) {
      // Indexed by Outline::Kind, so the order must follow the enum: a new kind needs a colour at
      // the same position.
      static const QColor colours[] = {Qt::yellow, Qt::cyan, Qt::magenta, Qt::green, Qt::red};
      painter.setPen(QPen(colours[o.kind], 0));
      const double z = zoom_;
      if (o.kind == Outline::centre) {
        // The half moves the cross to the middle of its pixel: pixel (10, 4) at zoom 4 gives (42,
        // 18). The arms are 4 screen pixels long at any zoom.
        const QPointF c((o.left + 0.5) * z, (o.top + 0.5) * z);
        painter.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
        painter.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
      } else {
        // A one-pixel pen covers one pixel more than the width it is given; the - 1 keeps the
        // frame inside. An outline 16 wide at zoom 2 runs from 0 to 31.
        painter.drawRect(QRectF(o.left * z, o.top * z, o.width * z - 1, o.height * z - 1));
      }
    }
    if (!selection_.isNull()) {
      // Dashes of black and white around the selected pixels.
      painter.setPen(QPen(Qt::white, 0));
      // The white line is whole; the black dashes go over it and leave white in their gaps.
      painter.drawRect(selection_.adjusted(0, 0, -1, -1));
      painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
      painter.drawRect(selection_.adjusted(0, 0, -1, -1));
    }
    if (!cursor_.isNull()) {
      // Black outside, white inside: seen on any colour.
      painter.setPen(QPen(Qt::black, 0));
      painter.drawRect(cursor_.adjusted(-1, -1, 0, 0));
      painter.setPen(QPen(Qt::white, 0));
      painter.drawRect(cursor_.adjusted(0, 0, -1, -1));
    }
  }

  void mousePressEvent(QMouseEvent* event) override { pass(event); }
  void mouseMoveEvent(QMouseEvent* event) override { pass(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { pass(event); }
  // No more moves arrive once the pointer has left, so the outline would otherwise stay behind.
  void leaveEvent(QEvent*) override { set_cursor({}); }

 private:
  void pass(QMouseEvent* event) {
    if (mouse) {
      // On a release, buttons() no longer contains the button let go. Adding button() keeps it in
      // the set, where canvas_mouse() looks for the left button.
      mouse(event->type(), event->position().toPoint(), event->buttons() | event->button(),
            event->modifiers());
    }
  }

  const QImage& picture_;
  const std::vector<Outline>& outlines_;
  const int& zoom_;
  QRect cursor_;
  QRect selection_;
};

// 16 x 16 swatches of one palette; tells which entry is under the mouse and which one is
// clicked, and marks the current one.
class SwatchGrid final : public QWidget {
 public:
  static constexpr int cell = 14;
  std::function<void(int index)> hovered;
  std::function<void(int index)> picked;

  SwatchGrid() {
    setObjectName("Swatches");
    // The extra pixel holds the right and bottom lines of the last swatches: 16 * 14 + 1 = 225.
    setFixedSize(16 * cell + 1, 16 * cell + 1);
    setMouseTracking(true);
  }
  // Painted again only for another palette; the window calls refresh_palette() when the
  // document may have changed its entries.
  void show_palette(const document::TPalette* palette) {
    if (palette == palette_) return;
    palette_ = palette;
    update();
  }
  void refresh_palette(const document::TPalette* palette) {
    palette_ = palette;
    update();
  }
  void set_current(int index) {
    if (index == current_) return;
    current_ = index;
    update();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // palette() is the widget's own set of Qt colours, not the palette being shown.
    painter.fillRect(rect(), palette().window());
    if (palette_ == nullptr) return;
    for (int i = 0; i < 256; ++i) {
      // Entry 37 stands in column 5 of row 2, at (70, 28).
      const QRect r((i % 16) * cell, (i / 16) * cell, cell, cell);
      painter.fillRect(r, QColor::fromRgb((*palette_)[i] & 0xFFFFFF));
      painter.setPen(QColor(40, 40, 40));
      painter.drawRect(r);
    }
    // Two frames, white around black, so that the mark shows on light and dark swatches alike.
    if (current_ >= 0 && current_ < 256) {
      const QRect r((current_ % 16) * cell, (current_ / 16) * cell, cell, cell);
      painter.setPen(QPen(Qt::white, 0));
      painter.drawRect(r.adjusted(1, 1, -1, -1));
      painter.setPen(QPen(Qt::black, 0));
      painter.drawRect(r.adjusted(2, 2, -2, -2));
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const int index = index_at(event->position().toPoint());
    if (hovered && index >= 0) hovered(index);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int index = index_at(event->position().toPoint());
    if (picked && index >= 0 && event->button() == Qt::LeftButton) picked(index);
  }

 private:
  // The entry at a point of the widget, or -1 outside the swatches. The widget is one pixel larger
  // than the swatches, so x = 224 must be refused: 224 / 14 is 16, which would count as the first
  // entry of the next row. The point (40, 30) gives 2 + 16 * 2 = 34.
  static int index_at(QPoint at) {
    if (at.x() < 0 || at.y() < 0 || at.x() >= 16 * cell || at.y() >= 16 * cell) return -1;
    return at.x() / cell + 16 * (at.y() / cell);
  }

  // Points into the document and is never freed here; null while no collection is shown.
  const document::TPalette* palette_ = nullptr;
  int current_ = -1;
};

namespace {

// Goes into the session's timing. The window's own timer does not run at this interval;
// schedule_next_frame() sets it for each frame.
constexpr int tick_ms = 10;

// The range is set before the value, because setValue() clamps to the range in force and the
// default one ends at 99: an alpha of 255 would be cut.
QSpinBox* spin_box(int low, int high, int value) {
  auto* box = new QSpinBox;
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

}  // namespace

// The order matters: build() makes the controls that load_settings() restores, and the first size
// is set before restoreGeometry(), which replaces it when a geometry was kept. With none kept,
// restoreGeometry() returns false and open_beside() chooses the place.
PreviewWindow::PreviewWindow(const document::Workspace& workspace,
                             std::function<ViewSelection()> selection, QWidget* parent)
    : QWidget(parent, Qt::Window),
      workspace_(workspace),
      session_(workspace),
      selection_(std::move(selection)) {
  setWindowTitle("Fenwo preview");
  setObjectName("PreviewWindow");
  session_.timing.tick_ms = tick_ms;
  build();
  load_settings();
  // Fired once for each new frame, when it is due; nothing runs between frames.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { on_tick(); });
  resize(first_size);
  QSettings settings = editor_settings();
  placed_ = restoreGeometry(settings.value("preview/geometry").toByteArray());
}

// When QWidget's destructor hides the window, hideEvent() no longer reaches this class, so a
// window still visible stores its place here.
PreviewWindow::~PreviewWindow() {
  if (isVisible()) keep_place();
}

// Places the window once at most. A restored geometry counts as placed, and so does an earlier
// call, so showing the window again leaves it where the user put it.
void PreviewWindow::open_beside(const QMainWindow& main) {
  if (placed_) return;
  placed_ = true;
  // frameGeometry() includes the border and title bar, geometry() does not. Their difference is
  // added to this window's size: with 808 outside and 800 inside, a width of 520 is placed as 528.
  const QRect frame = main.frameGeometry();
  const QRect inside = main.geometry();
  const QRect free = main.screen()->availableGeometry();
  const QMenuBar* menus = main.menuBar();
  const int menus_bottom = menus->mapToGlobal(QPoint(0, menus->height())).y();
  // The frame the window manager puts around this window, taken to be the main window's.
  const Place at = place_beside({frame.x(), frame.y(), frame.width(), frame.height()},
                                width() + frame.width() - inside.width(),
                                height() + frame.height() - inside.height(),
                                {free.x(), free.y(), free.width(), free.height()}, menus_bottom);
  move(at.left, at.top);
}

void PreviewWindow::keep_place() const {
  QSettings settings = editor_settings();
  settings.setValue("preview/geometry", saveGeometry());
}

void PreviewWindow::hideEvent(QHideEvent* event) {
  keep_place();
  QWidget::hideEvent(event);
}

QWidget* PreviewWindow::canvas() const {
  return canvas_;
}

// Makes the controls and connects them. The choices are connected only after every control exists,
// because any change of one reads them all through choices() and then draws into the canvas, the
// swatches and the status line.
void PreviewWindow::build() {
  auto* layout = new QVBoxLayout(this);

  auto* choices = new FlowLayout;
  choices->setContentsMargins(0, 0, 0, 0);
  play_ = new QPushButton("Play");
  play_->setObjectName("Play");
  auto* zoom_out = new QPushButton("-");
  auto* zoom_in = new QPushButton("+");
  auto* zoom_fit = new QPushButton("Fit");
  for (QPushButton* b : {zoom_out, zoom_in}) b->setFixedWidth(28);
  palette_ = new QComboBox;
  palette_->setObjectName("Palette");
  for (int n = 0; n < 4; ++n) palette_->addItem(QString("Palette %1").arg(n));
  background_ = new QComboBox;
  background_->setObjectName("Background");
  // The index is cast to PreviewBackground, so the items must keep the order of that enum.
  background_->addItems({"Grey", "Checkerboard", "Colour…"});
  choices->addWidget(together({play_, zoom_out, zoom_in, zoom_fit}));
  choices->addWidget(palette_);
  choices->addWidget(background_);

  show_rectangle_ = new QCheckBox("Rectangle");
  show_rectangle_->setObjectName("ShowRectangle");
  show_boxes_ = new QCheckBox("Align boxes");
  show_boxes_->setObjectName("ShowAlignBoxes");
  show_centre_ = new QCheckBox("Centre");
  show_centre_->setObjectName("ShowCentre");
  step_unit_ = new QComboBox;
  step_unit_->setObjectName("StepUnit");
  // The index is cast to imaging::StepUnit, so the order must match it; the last item, index 3, is
  // also the one that enables the frame rate box.
  step_unit_->addItems({"Step in ms", "Step in 1/100 s", "Step as float seconds", "Fixed rate"});
  frame_rate_ = spin_box(1, 120, 10);
  frame_rate_->setSuffix(" fps");
  frame_rate_->setObjectName("FrameRate");
  for (QWidget* w : std::initializer_list<QWidget*>{show_rectangle_, show_boxes_, show_centre_}) {
    choices->addWidget(w);
  }
  choices->addWidget(together({step_unit_, frame_rate_}));

  onion_before_ = spin_box(0, 8, 0);
  onion_after_ = spin_box(0, 8, 0);
  onion_opacity_ = spin_box(0, 100, 35);
  onion_opacity_->setSuffix(" %");
  onion_before_->setObjectName("OnionBefore");
  onion_after_->setObjectName("OnionAfter");
  onion_opacity_->setObjectName("OnionOpacity");
  choices->addWidget(together({new QLabel("Onion skin: before"), onion_before_}));
  choices->addWidget(together({new QLabel("after"), onion_after_}));
  choices->addWidget(together({new QLabel("opacity"), onion_opacity_}));
  layout->addLayout(choices);

  // The drawing tools, and the index and alpha they paint.
  auto* tool_row = new FlowLayout;
  tool_row->setContentsMargins(0, 0, 0, 0);
  tools_ = new QButtonGroup(this);
  tools_->setExclusive(true);
  struct ToolButton {
    DrawingTool tool;
    const char* name;
    const char* text;
    Qt::Key key;
  };
  const ToolButton tool_buttons[] = {
      {DrawingTool::pencil, "ToolPencil", "Pencil (B)", Qt::Key_B},
      {DrawingTool::eraser, "ToolEraser", "Eraser (E)", Qt::Key_E},
      {DrawingTool::fill, "ToolFill", "Fill (G)", Qt::Key_G},
      {DrawingTool::eyedropper, "ToolEyedropper", "Eyedropper (I)", Qt::Key_I},
      {DrawingTool::select, "ToolSelect", "Select (M)", Qt::Key_M},
  };
  for (const ToolButton& t : tool_buttons) {
    auto* button = new QPushButton(t.text);
    button->setObjectName(t.name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The id is the tool's enum value, so a click can be turned back into a tool by a cast.
    tools_->addButton(button, static_cast<int>(t.tool));
    tool_row->addWidget(button);
    auto* key = new QShortcut(QKeySequence(t.key), this);
    // Copied, because the lambda runs long after the table t refers to is gone.
    const DrawingTool tool = t.tool;
    QObject::connect(key, &QShortcut::activated, this, [this, tool] { choose_tool(tool); });
  }
  // idClicked comes only from a click, not from setChecked(), so checking a button here or in
  // choose_tool() does not call choose_tool() again.
  tools_->button(static_cast<int>(board_.tool))->setChecked(true);
  QObject::connect(tools_, &QButtonGroup::idClicked, this,
                   [this](int id) { choose_tool(static_cast<DrawingTool>(id)); });
  current_index_ = new QLabel;
  current_index_->setObjectName("CurrentIndex");
  alpha_ = spin_box(0, 255, board_.alpha);
  alpha_->setObjectName("DrawAlpha");
  tool_row->addWidget(together({current_index_, new QLabel("alpha"), alpha_}));
  struct SelectionButton {
    const char* name;
    const char* text;
    int action;
  };
  for (const SelectionButton& b : {SelectionButton{"ClearSelection", "Clear", 0},
                                   SelectionButton{"FlipAcross", "Flip horizontally", 1},
                                   SelectionButton{"FlipDown", "Flip vertically", 2}}) {
    auto* button = new QPushButton(b.text);
    button->setObjectName(b.name);
    button->setFocusPolicy(Qt::NoFocus);
    tool_row->addWidget(button);
    const int action = b.action;
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, action] { change_selection(action); });
  }
  auto* copy = new QPushButton("Copy");
  copy->setObjectName("CopySelection");
  copy->setFocusPolicy(Qt::NoFocus);
  tool_row->addWidget(copy);
  QObject::connect(copy, &QPushButton::clicked, this, [this] { copy_selection(); });
  QObject::connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
                   [this] { copy_selection(); });
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Delete), this), &QShortcut::activated, this,
                   [this] { change_selection(0); });
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
                   [this] {
                     board_.drop_selection();
                     show_selection();
                   });
  layout->addLayout(tool_row);
  QObject::connect(alpha_, &QSpinBox::valueChanged, this,
                   [this](int value) { board_.alpha = static_cast<uint8_t>(value); });

  auto* middle = new QHBoxLayout;
  scroll_ = new QScrollArea;
  canvas_ = new PreviewCanvas(picture_, outlines_, session_zoom_);
  canvas_->mouse = [this](QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers) {
    canvas_mouse(type, at, buttons, modifiers);
  };
  scroll_->setWidget(canvas_);
  scroll_->setAlignment(Qt::AlignCenter);
  // The canvas does not handle the wheel, so its events go on to the viewport; the filter sees
  // them there before the scroll area scrolls.
  scroll_->viewport()->installEventFilter(this);
  middle->addWidget(scroll_, 1);

  auto* side = new QVBoxLayout;
  swatches_ = new SwatchGrid;
  swatch_label_ = new QLabel(" ");
  import_button_ = new QPushButton;
  import_button_->setObjectName("ImportPalette");
  export_button_ = new QPushButton;
  export_button_->setObjectName("ExportPalette");
  QPushButton* import_button = import_button_;
  QPushButton* export_button = export_button_;
  side->addWidget(swatches_);
  side->addWidget(swatch_label_);
  side->addWidget(import_button);
  side->addWidget(export_button);
  side->addStretch();
  // The palette beside the picture scrolls in a low window.
  auto* side_panel = new QWidget;
  side_panel->setLayout(side);
  auto* side_scroll = new QScrollArea;
  side_scroll->setWidget(side_panel);
  side_scroll->setWidgetResizable(true);
  side_scroll->setFrameShape(QFrame::NoFrame);
  side_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the horizontal bar switched off, the width has to hold both the panel and the vertical
  // bar, or the bar would take its room from the swatches.
  side_scroll->setFixedWidth(side_panel->sizeHint().width() +
                             side_scroll->verticalScrollBar()->sizeHint().width());
  middle->addWidget(side_scroll);
  layout->addLayout(middle, 1);

  status_ = new QLabel;
  status_->setObjectName("PreviewStatus");
  layout->addWidget(status_);

  auto name_palette_buttons = [=, this] {
    const int n = palette_->currentIndex();
    import_button->setText(QString("Import into palette %1…").arg(n));
    export_button->setText(QString("Export palette %1…").arg(n));
  };
  name_palette_buttons();

  // Every choice goes into the session as the controls show it, and is kept.
  auto changed = [this] {
    // First, because show_picture() draws from the session and never looks at the controls.
    take_choices();
    save_settings();
    show_picture();
  };
  QObject::connect(play_, &QPushButton::clicked, this, [this] { toggle_play(); });
  QObject::connect(zoom_in, &QPushButton::clicked, this, [this] { zoom_by(1); });
  QObject::connect(zoom_out, &QPushButton::clicked, this, [this] { zoom_by(-1); });
  QObject::connect(zoom_fit, &QPushButton::clicked, this, [this] { fit(); });
  QObject::connect(palette_, &QComboBox::currentIndexChanged, this, [=] {
    name_palette_buttons();
    changed();
  });
  // activated also comes when the current item is chosen again, which currentIndexChanged would
  // not report; that is how a second choice of the colour item opens the dialog again.
  QObject::connect(background_, &QComboBox::activated, this, [=, this](int choice) {
    if (choice == 2) {
      const QColor colour = QColorDialog::getColor(QColor::fromRgb(session_.options.colour), this,
                                                   "Background colour");
      activateWindow();
      // A cancelled dialog gives an invalid colour, and the earlier one is kept.
      if (colour.isValid()) session_.options.colour = colour.rgb() & 0xFFFFFF;
    }
    changed();
  });
  for (QCheckBox* box : {show_rectangle_, show_boxes_, show_centre_}) {
    QObject::connect(box, &QCheckBox::toggled, this, changed);
  }
  for (QSpinBox* box : {onion_before_, onion_after_, onion_opacity_, frame_rate_}) {
    QObject::connect(box, &QSpinBox::valueChanged, this, changed);
  }
  QObject::connect(step_unit_, &QComboBox::currentIndexChanged, this, changed);
  swatches_->hovered = [this](int index) {
    const auto& sprite = workspace_.sprite;
    const int c = session_.shown_collection();
    // The mouse can move over the swatches while no collection is shown.
    if (!document::has_collection(sprite, c)) return;
    // The & 3 keeps the palette number within the four that a collection has.
    const uint32_t colour =
        sprite.collections[c].palettes[session_.options.palette & 3][index] & 0xFFFFFF;
    // Filled with zeros to six digits: the colour 0xFF reads #0000FF.
    swatch_label_->setText(QString("Index %1: #%2")
                               .arg(index)
                               .arg(QString("%1").arg(colour, 6, 16, QChar('0')).toUpper()));
  };
  swatches_->picked = [this](int index) { choose_index(index); };
  QObject::connect(import_button, &QPushButton::clicked, this, [this] {
    // Looked up at the click, so the callback may be set after the window is built.
    if (import_palette) import_palette(session_.options.palette);
  });
  QObject::connect(export_button, &QPushButton::clicked, this, [this] {
    if (export_palette) export_palette(session_.options.palette);
  });

  auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, this);
    QObject::connect(s, &QShortcut::activated, this, std::move(action));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoom_by(1); });
  // On many keyboards plus shares a key with the equals sign, so this lets Ctrl and that key zoom
  // in without Shift.
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoom_by(1); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoom_by(-1); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { fit(); });
  shortcut(QKeySequence::Undo, [this] {
    // Not while a mouse button holds a stroke: the document would change under the pixels being
    // drawn.
    if (undo && !board_.pressed()) undo();
  });
  shortcut(QKeySequence::Redo, [this] {
    if (redo && !board_.pressed()) redo();
  });
  // The label and the mark in the swatches are still empty until this first call.
  show_current_colour();
}

// One row for each control that is kept: its settings key, the control and how its number enters
// the session. Loading, saving and take_choices() all walk this table, so a new choice needs a row
// here and a connection to `changed` in build(). Renaming a key loses the value users have stored.
std::vector<PreviewWindow::Choice> PreviewWindow::choices() {
  using Unit = imaging::StepUnit;
  return {
      {"palette", palette_, [this](int n) { session_.options.palette = n; }},
      {"background", background_,
       [this](int n) { session_.options.background = static_cast<PreviewBackground>(n); }},
      {"step_unit", step_unit_,
       [this](int n) {
         session_.timing.unit = static_cast<Unit>(n);
         // The rate counts only for the fixed rate, so its box is disabled for the other units.
         frame_rate_->setEnabled(n == 3);
       }},
      {"frame_rate", frame_rate_, [this](int n) { session_.timing.frames_per_second = n; }},
      {"onion_before", onion_before_, [this](int n) { session_.onion_before = n; }},
      {"onion_after", onion_after_, [this](int n) { session_.onion_after = n; }},
      {"onion_opacity", onion_opacity_, [this](int n) { session_.options.onion_opacity = n; }},
      {"show_rectangle", show_rectangle_, [this](int n) { session_.options.show_rectangle = n; }},
      {"show_align_boxes", show_boxes_, [this](int n) { session_.options.show_align_boxes = n; }},
      {"show_centre", show_centre_, [this](int n) { session_.options.show_centre = n; }},
  };
}

void PreviewWindow::take_choices() {
  for (const Choice& choice : choices()) choice.take(shown_number(choice.control));
}

// Restores the controls first and then fills the session from them in one go. The zoom and the
// background colour have no row in choices() and go straight to the session.
void PreviewWindow::load_settings() {
  QSettings settings = editor_settings();
  settings.beginGroup("preview");
  session_.set_zoom(settings.value("zoom", 1).toInt());
  session_.options.colour = settings.value("colour", 0x646464).toUInt() & 0xFFFFFF;
  for (const Choice& choice : choices()) {
    // Without this, restoring the first control would run `changed`, which saves every choice and
    // so would overwrite the keys not yet read with the controls' defaults.
    const QSignalBlocker blocker(choice.control);
    restore_value(settings, choice.key, choice.control);
  }
  // The signals were blocked, so nothing has told the session about the restored values yet.
  take_choices();
}

void PreviewWindow::save_settings() {
  QSettings settings = editor_settings();
  settings.beginGroup("preview");
  settings.setValue("zoom", session_.zoom());
  settings.setValue("colour", session_.options.colour);
  for (const Choice& choice : choices()) {
    settings.setValue(choice.key, kept_value(choice.control));
  }
}

// The way in for every change made outside this window, such as an edit, an undo or another
// selection. It must also run after the palette callbacks are set, since it decides whether their
// buttons show.
void PreviewWindow::refresh() {
  // The palette buttons show only where the main window handles them.
  import_button_->setVisible(static_cast<bool>(import_palette));
  export_button_->setVisible(static_cast<bool>(export_palette));
  // Before the checks below, which compare the stroke with the image the session shows now.
  session_.follow(selection_());
  // A stroke on an image no longer shown, or shown at another size, is given up.
  if (board_.drawing()) {
    const int c = session_.shown_collection();
    const int k = session_.shown_image();
    const auto& sprite = workspace_.sprite;
    // The indices are compared first; the sizes are read only when the image is still the one the
    // stroke began on.
    if (c != board_.collection() || k != board_.image() ||
        sprite.collections[c].images[k].width != board_.width() ||
        sprite.collections[c].images[k].height != board_.height()) {
      board_.cancel();
    }
  }
  show_picture();
  // show_picture() compares only the address of the palette. An import changes the entries at the
  // same address, so the swatches are painted again regardless.
  swatches_->refresh_palette(shown_palette());
  // The edit may have changed when the next frame is due, or brought frames back to a sequence
  // whose timer had stopped.
  if (session_.playing()) schedule_next_frame();
}

// The pointer leads into the document, which edits may rearrange, so it is asked for again at each
// use. Null when no collection is shown.
const document::TPalette* PreviewWindow::shown_palette() const {
  const auto& sprite = workspace_.sprite;
  const int c = session_.shown_collection();
  return document::has_collection(sprite, c)
             ? &sprite.collections[c].palettes[session_.options.palette & 3]
             : nullptr;
}

// Brings picture_ and the canvas up to the session's present state. With the same size, zoom and
// outlines, only the rectangle around the changed pixels is painted, which keeps playing cheap;
// otherwise the whole canvas is.
void PreviewWindow::show_picture() {
  const PreviewPicture shown = session_.picture();
  // The outlines count as well: they are not part of the pixels, so a moved box would go unnoticed
  // by the comparison below.
  const bool same_frame = picture_.width() == shown.width && picture_.height() == shown.height &&
                          session_zoom_ == session_.zoom() && outlines_ == shown.outlines;
  // A new QImage starts with undefined pixels. That does no harm, because every pixel is written
  // when same_frame is false.
  if (!same_frame) picture_ = QImage(shown.width, shown.height, QImage::Format_RGB32);
  // Only the rows and columns that change are drawn again.
  int left = shown.width;
  // The rectangle starts inside out and becomes valid with the first changed pixel. If only (5, 2)
  // changes, left and right are both 5, top and bottom both 2, and at zoom 4 the canvas paints 4 x
  // 4 pixels at (20, 8).
  int right = -1;
  int top = shown.height;
  int bottom = -1;
  for (int y = 0; y < shown.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    const uint32_t* from = shown.pixels.data() + static_cast<size_t>(y) * shown.width;
    for (int x = 0; x < shown.width; ++x) {
      // The top byte is filled on both sides of the comparison; without it no stored pixel would
      // ever equal a new one.
      const QRgb pixel = 0xFF000000u | from[x];
      if (same_frame && row[x] == pixel) continue;
      row[x] = pixel;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // Kept for the mouse, the stroke and the selection, which translate between image and picture
  // pixels; set before show_selection() below uses them.
  image_left_ = shown.image_left;
  image_top_ = shown.image_top;
  const int z = session_.zoom();
  if (!same_frame) {
    outlines_ = shown.outlines;
    // The zoom the canvas paints with. It trails session_.zoom() until this point, and that
    // difference is what makes a zoom step redraw everything.
    session_zoom_ = z;
    // An empty picture still leaves a canvas of one pixel.
    canvas_->setFixedSize(std::max(shown.width * z, 1), std::max(shown.height * z, 1));
    canvas_->update();
  } else if (right >= left) {
    // The outlines are drawn over the picture: what they cross in the changed area is drawn
    // again with it.
    canvas_->update(left * z, top * z, (right - left + 1) * z, (bottom - top + 1) * z);
  }
  swatches_->show_palette(shown_palette());
  show_selection();
  const QString status = QString::fromStdString(session_.status());
  if (status != status_->text()) status_->setText(status);
}

void PreviewWindow::schedule_next_frame() {
  // The session counts from its last tick and clock_ was started at that moment, so the time
  // already gone is taken off: 100 ms to the next frame with 30 ms passed leaves 70.
  const double wait_ms =
      session_.until_next_frame_ms() - static_cast<double>(clock_.nsecsElapsed()) / 1e6;
  if (!std::isfinite(wait_ms)) {
    timer_.stop();  // a sequence without frames: refresh() starts again after an edit
    return;
  }
  // Rounded up so that the timer does not fire just before the frame is due. An overdue frame
  // gives 0 and fires at once; the upper limit keeps the number within an int.
  timer_.start(static_cast<int>(std::clamp(std::ceil(wait_ms), 0.0, 1e9)));
}

// The picture alone, scaled as the canvas scales it, without grid, outlines, selection or cursor.
QImage PreviewWindow::zoomed_picture() const {
  return picture_.scaled(picture_.width() * session_zoom_, picture_.height() * session_zoom_,
                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void PreviewWindow::zoom_by(int steps) {
  session_.set_zoom(session_.zoom() + steps);
  save_settings();
  show_picture();
}

void PreviewWindow::fit() {
  // The viewport leaves out the scroll bars that are showing at the moment.
  const QSize room = scroll_->viewport()->size();
  session_.zoom_to_fit(room.width(), room.height());
  save_settings();
  show_picture();
}

// Starts from what the main window has selected now, not from the last refresh(). The clock starts
// before the first wait is worked out, since schedule_next_frame() subtracts what it has counted.
void PreviewWindow::toggle_play() {
  if (session_.playing()) {
    session_.stop();
    timer_.stop();
    play_->setText("Play");
  } else {
    session_.follow(selection_());
    session_.play();
    clock_.start();
    schedule_next_frame();
    play_->setText("Stop");
  }
  show_picture();
}

void PreviewWindow::on_tick() {
  // Drawn again only when another frame comes; edits reach the window through refresh().
  const int was = session_.frame();
  // The time really passed goes to the session, not the time asked of the timer, so a late timer
  // does not slow the sequence down. It is read before the restart, which sets the clock back to
  // zero.
  const double elapsed_ms = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
  clock_.restart();
  session_.tick(elapsed_ms);
  if (session_.frame() != was) show_picture();
  // The timer is single-shot: without this call the playing would end after one frame.
  schedule_next_frame();
}

void PreviewWindow::choose_tool(DrawingTool tool) {
  // A stroke keeps the tool it began with; the tool keys can be pressed while the mouse button is
  // down.
  if (board_.pressed()) return;
  board_.tool = tool;
  // A click has already checked the button, but a key has not.
  tools_->button(static_cast<int>(tool))->setChecked(true);
}

void PreviewWindow::choose_index(int index) {
  board_.index = static_cast<uint8_t>(std::clamp(index, 0, 255));
  show_current_colour();
}

void PreviewWindow::show_current_colour() {
  current_index_->setText(QString("Index %1").arg(board_.index));
  swatches_->set_current(board_.index);
  // The value comes from board_, so it need not be written back there.
  const QSignalBlocker blocker(alpha_);
  alpha_->setValue(board_.alpha);
}

// Takes one mouse event of the canvas: finds the image pixel, moves the outline under the pointer,
// then starts, continues or ends what the board does. A press or drag outside the image still
// reaches the board, with a pixel beyond the image's edges; on_image decides about the outline
// alone.
void PreviewWindow::canvas_mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                                 Qt::KeyboardModifiers modifiers) {
  // Carries only the image's place for the conversion; its pixels stay empty.
  PreviewPicture place;
  place.image_left = image_left_;
  place.image_top = image_top_;
  const PixelPoint pixel = image_pixel_at(at.x(), at.y(), session_.zoom(), place);
  const int c = session_.shown_collection();
  const int k = session_.shown_image();
  const auto& sprite = workspace_.sprite;
  // The order matters: the collection and the image index are checked before the image's size is
  // read. While playing, no pixel is outlined.
  const bool on_image = !session_.playing() && document::has_collection(sprite, c) && k >= 0 &&
                        k < document::max_images && pixel.x >= 0 && pixel.y >= 0 &&
                        pixel.x < sprite.collections[c].images[k].width &&
                        pixel.y < sprite.collections[c].images[k].height;
  show_cursor(on_image ? std::optional<PixelPoint>(pixel) : std::nullopt);
  switch (type) {
    case QEvent::MouseButtonPress:
      // A second press during a stroke is ignored, so the stroke goes on as it began.
      if (!(buttons & Qt::LeftButton) || board_.pressed()) return;
      // The board answers with the area it changed, and only that area is painted.
      show_stroke(board_.press(session_, pixel, (modifiers & Qt::ShiftModifier) != 0));
      // The eyedropper changes the board's current values, which the label, the swatches and the
      // alpha box have to follow.
      if (board_.tool == DrawingTool::eyedropper) show_current_colour();
      break;
    case QEvent::MouseMove:
      // Moves without a press only move the outline.
      if (board_.pressed()) show_stroke(board_.drag(pixel));
      break;
    case QEvent::MouseButtonRelease: {
      if (!board_.pressed() || (buttons & Qt::LeftButton) == 0) return;
      // Empty when there is nothing to record. The board does not write to the document itself;
      // without record_drawing the stroke is not kept.
      std::optional<Drawing> drawn = board_.release();
      if (drawn && record_drawing) record_drawing(*drawn);
      break;
    }
    default:
      break;
  }
  // A drag can change the selection, so its frame follows each event that gets this far.
  show_selection();
}

void PreviewWindow::copy_selection() {
  if (!copy_image) return;
  if (const auto clip = board_.copy_selection(session_)) copy_image(*clip);
}

// Paints the board's unfinished pixels straight into picture_, so a stroke is seen before the
// document has it. The area is in image pixels and is moved by the image's place in the picture;
// the next show_picture() writes over the result with what the session composes.
void PreviewWindow::show_stroke(const PixelArea& area) {
  if (area.empty() || !board_.drawing()) return;
  const document::TPalette* palette = shown_palette();
  if (palette == nullptr) return;
  const std::span<const uint8_t> pairs = board_.pairs();
  const int width = board_.width();
  int left = picture_.width();
  int right = -1;
  int top = picture_.height();
  int bottom = -1;
  for (int y = area.top; y < area.top + area.height; ++y) {
    const int64_t py = y + image_top_;
    // The picture may hold less than the whole image, as its sides are limited, so rows and
    // columns outside it are skipped.
    if (py < 0 || py >= picture_.height()) continue;
    auto* row = reinterpret_cast<QRgb*>(picture_.scanLine(static_cast<int>(py)));
    for (int x = area.left; x < area.left + area.width; ++x) {
      const int64_t px = x + image_left_;
      if (px < 0 || px >= picture_.width()) continue;
      // Two bytes for each pixel, the palette index and then the alpha: in an image 10 wide, pixel
      // (3, 2) has its index at byte 46 and its alpha at 47.
      const size_t i = (static_cast<size_t>(y) * width + x) * 2;
      const uint32_t under =
          preview_background_at(session_.options, static_cast<int>(px), static_cast<int>(py));
      row[px] =
          0xFF000000u | imaging::blend_rgb((*palette)[pairs[i]] & 0xFFFFFF, under, pairs[i + 1]);
      left = std::min(left, static_cast<int>(px));
      right = std::max(right, static_cast<int>(px));
      top = std::min(top, static_cast<int>(py));
      bottom = std::max(bottom, static_cast<int>(py));
    }
  }
  // Nothing of the stroke fell inside the picture.
  if (right < left) return;
  // The zoom the canvas is painted with, so the area fits what is on the screen.
  const int z = session_zoom_;
  canvas_->update(left * z, top * z, (right - left + 1) * z, (bottom - top + 1) * z);
}

// Moves the selection from image pixels to canvas pixels. With the image at 3 in the picture and
// zoom 4, a selection from 2, 5 wide, is framed from 20, 20 wide. It runs again whenever the
// picture, the zoom or the selection may have changed.
void PreviewWindow::show_selection() {
  const std::optional<PixelArea> selected = board_.selection(session_);
  if (!selected) {
    canvas_->set_selection({});
    return;
  }
  const int z = session_zoom_;
  canvas_->set_selection(QRect(static_cast<int>((selected->left + image_left_) * z),
                               static_cast<int>((selected->top + image_top_) * z),
                               selected->width * z, selected->height * z));
}

// Action 0 clears the selected pixels, 1 flips them horizontally and 2 vertically. The change goes
// to record_drawing like a finished stroke; when the board returns nothing, nothing is recorded.
void PreviewWindow::change_selection(int action) {
  std::optional<Drawing> drawn =
      action == 0 ? board_.clear_selection(session_) : board_.flip(session_, action == 1);
  if (drawn && record_drawing) record_drawing(*drawn);
  show_selection();
}

void PreviewWindow::show_cursor(std::optional<PixelPoint> pixel) {
  cursor_ = pixel;
  if (!pixel) {
    canvas_->set_cursor({});
    return;
  }
  const int z = session_zoom_;
  // Pixel 2 of an image that sits at 3 in the picture starts at 20 at zoom 4 and is 4 wide.
  canvas_->set_cursor(QRect(static_cast<int>((pixel->x + image_left_) * z),
                            static_cast<int>((pixel->y + image_top_) * z), z, z));
}

// Turns the wheel with Ctrl into zoom steps, one for each event whatever its delta. Returning true
// keeps the scroll area from scrolling as well, even for a purely sideways turn that zooms
// nothing; without Ctrl the event passes on and scrolls.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      const int delta = wheel->angleDelta().y();
      if (delta != 0) zoom_by(delta > 0 ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace fenwo::ui::qt
