#pragma once
// The preview window's drawing tools, apart from its widgets: pencil, eraser, bucket fill,
// eyedropper and a rectangle selection that is moved, cleared and flipped, on the pixel pairs
// (index, alpha) of the image shown, as the image stores them.
// A stroke works on its own copy of the pairs; only at its end does it become run data, which
// the main window records as one step. Width, height and bounds never change by drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/clip_image.h"
#include "imaging/pixel_runs.h"
#include "ui/preview_session.h"

namespace fenwo::ui {

enum class DrawingTool { pencil, eraser, fill, eyedropper, select };

// A pixel of the image, or of the picture, in whole pixels.
struct PixelPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// The pixels a stroke changed, in image pixels; empty when none.
struct PixelArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  void grow(int x, int y);
  bool operator==(const PixelArea&) const = default;
};

// A finished stroke: the step's name, the image and its new run data.
struct Drawing {
  std::string_view name;
  int collection = -1;
  int image = -1;
  imaging::RunData runs;
};

// The image pixel under a point of the canvas, which shows the picture at the zoom with the
// image's top-left pixel at (image_left, image_top) of the picture.
PixelPoint image_pixel_at(int canvas_x, int canvas_y, int zoom, const PreviewPicture& picture);

class DrawingBoard {
 public:
  // The step names of the tools that change pixels.
  static constexpr std::string_view draw_step = "Draw";
  static constexpr std::string_view erase_step = "Erase";
  static constexpr std::string_view fill_step = "Fill";
  static constexpr std::string_view move_step = "Move";
  static constexpr std::string_view clear_step = "Clear";
  static constexpr std::string_view flip_step = "Flip";

  DrawingTool tool = DrawingTool::pencil;
  // What the pencil and the fill put down; the eyedropper sets them.
  uint8_t index = 1;
  uint8_t alpha = 255;

  // The mouse pressed on image pixel `at` of the image the session shows. The pencil and
  // eraser put down the pixel, or with `line` a straight line from the last point drawn on
  // that image; the fill fills the 4-connected region of the same index and alpha, or with
  // `line` (Shift) every pixel of that index and alpha; the eyedropper takes the pixel's index
  // and alpha. Nothing happens while a sequence plays, with no image shown, or outside the
  // image (for the fill and the eyedropper). The selection tool pressed inside the selection
  // lifts its pixels to move them, leaving transparent pixels behind; elsewhere it starts a
  // new selection. The pixels changed.
  PixelArea press(const PreviewSession& session, PixelPoint at, bool line);
  // The mouse moved with the button held: the pencil and eraser draw on to `at`, the
  // selection grows to it or its pixels follow the mouse (cut at the image's edges).
  PixelArea drag(PixelPoint at);
  // The mouse released: the stroke as run data, or nothing when no pixel changed.
  std::optional<Drawing> release();
  // Forgets a stroke under way (the document changed beneath it).
  void cancel();

  // The selection on the image the session shows, in image pixels, where its pixels are
  // while they move; none when there is none there.
  std::optional<PixelArea> selection(const PreviewSession& session) const;
  void drop_selection() { selection_collection_ = -1; }
  // The selected pixels, or the whole image shown when nothing is selected, as an image of
  // their own: their bounds those of the image moved by the selection's place, in the
  // collection's first palette. Nothing while a sequence plays or without an image.
  std::optional<formats::ClipImage> copy_selection(const PreviewSession& session) const;
  // The selected pixels made transparent, or flipped left to right (or top to bottom); the
  // whole image is flipped when nothing is selected. Each is one step, or nothing when no
  // pixel changes or the tools rest.
  std::optional<Drawing> clear_selection(const PreviewSession& session);
  std::optional<Drawing> flip(const PreviewSession& session, bool left_to_right);

  // The mouse is down with a tool that follows it.
  bool pressed() const { return collection_ >= 0 || selecting_; }
  bool drawing() const { return collection_ >= 0; }
  int collection() const { return collection_; }
  int image() const { return image_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The pairs of the stroke under way, row by row.
  std::span<const uint8_t> pairs() const { return pairs_; }

 private:
  void put(int x, int y, uint8_t index, uint8_t alpha, PixelArea& area);
  void line(PixelPoint from, PixelPoint to, PixelArea& area);
  void fill(PixelPoint at, bool everywhere, PixelArea& area);
  // The image the session shows, when the tools may draw on it: its pairs are taken.
  bool take(const PreviewSession& session);
  // The lifted pixels put down with their top-left at `at`; the area they cover.
  PixelArea put_lifted(PixelPoint at);
  std::optional<Drawing> finish(std::string_view name);

  int collection_ = -1;
  int image_ = -1;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pairs_;
  std::vector<uint8_t> before_;
  PixelPoint last_{};
  // The image the last point was drawn on.
  int last_collection_ = -1;
  int last_image_ = -1;

  // The selection, on image selection_image_ of collection selection_collection_.
  PixelArea selected_;
  int selection_collection_ = -1;
  int selection_image_ = -1;
  bool selecting_ = false;
  PixelPoint anchor_{};  // where the selection or the move started
  // A move: the pairs with the hole the lifted pixels left, the lifted pixels, and where they
  // are now.
  bool moving_ = false;
  std::vector<uint8_t> under_;
  std::vector<uint8_t> lifted_;
  PixelArea lifted_from_;
  PixelArea lifted_at_;
};

}  // namespace fenwo::ui
