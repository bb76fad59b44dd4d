/*
 * Edits the shown image in a copy and hands the result back as a Drawing, leaving the session
 * itself unchanged. press decodes the image through take into pairs_, with before_ as the
 * untouched state; drag changes pairs_ and returns the area to repaint; release passes to finish,
 * which encodes the pairs if they differ and then clears the copy through cancel. Flipping and
 * clearing a selection run take and finish in one call, so they are refused while a press is under
 * way. A selection outlives these steps and is tied to the image it was made on.
 */
#include "ui/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "document/queries.h"

namespace fenwo::ui {
namespace {

// Images beyond this many pixels are not drawn on: the picture never shows more.
constexpr int64_t largest_drawn_image = int64_t{largest_picture_side} * largest_picture_side;

// Rounds down, where plain division rounds towards zero and would put -1 / 4 in pixel 0 beside 1 /
// 4. Here -1 and -4 give -1, and -5 gives -2. b must be positive.
int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

void PixelArea::grow(int x, int y) {
  // An empty area has no position of its own, so the first pixel sets it instead of being joined
  // to it.
  if (empty()) {
    *this = {x, y, 1, 1};
    return;
  }
  // The far edges are worked out before left and top move, since the width counts from the old
  // left. Left 3 and width 2 grown to x = 7 give right = 8 and width 5.
  const int right = std::max(left + width, x + 1);
  const int bottom = std::max(top + height, y + 1);
  left = std::min(left, x);
  top = std::min(top, y);
  width = right - left;
  height = bottom - top;
}

PixelPoint image_pixel_at(int canvas_x, int canvas_y, int zoom, const PreviewPicture& picture) {
  // A zoom below 1 counts as 1, which also keeps the divisor positive. The result may lie outside
  // the image; press tests for that.
  const int z = std::max(zoom, 1);
  return {static_cast<int>(floor_div(canvas_x, z) - picture.image_left),
          static_cast<int>(floor_div(canvas_y, z) - picture.image_top)};
}

// Loads the shown image for editing. Every refusal comes before the first member is written, so a
// false result leaves the board as it was.
bool DrawingBoard::take(const PreviewSession& session) {
  const document::Workspace& workspace = session.workspace();
  const int c = session.shown_collection();
  const int k = session.shown_image();
  if (session.playing() || !workspace.images_loaded ||
      !document::has_collection(workspace.sprite, c) || k < 0 || k >= document::max_images) {
    return false;
  }
  const document::TFrameImage& image = workspace.sprite.collections[c].images[k];
  if (image.width <= 0 || image.height <= 0 ||
      int64_t{image.width} * image.height > largest_drawn_image) {
    return false;
  }
  width_ = image.width;
  height_ = image.height;
  // Two bytes for each pixel, index then alpha, row by row: pixel (3, 2) of an image 10 wide
  // starts at (2 x 10 + 3) x 2 = 46.
  pairs_.assign(static_cast<size_t>(width_) * height_ * 2, 0);
  imaging::decode_pixel_runs(image, pairs_, true);
  before_ = pairs_;
  collection_ = c;
  image_ = k;
  return true;
}

// `line` has a meaning for each tool: pencil and eraser join the new point to the last one, and
// fill recolours every matching pixel of the image, not only the connected ones.
PixelArea DrawingBoard::press(const PreviewSession& session, PixelPoint at, bool line) {
  cancel();
  PixelArea area;
  if (!take(session)) return area;
  const bool inside = at.x >= 0 && at.y >= 0 && at.x < width_ && at.y < height_;
  switch (tool) {
    case DrawingTool::eyedropper:
      if (inside) {
        const size_t i = (static_cast<size_t>(at.y) * width_ + at.x) * 2;
        index = pairs_[i];
        alpha = pairs_[i + 1];
      }
      // Picking a colour changes no pixel, so the copy is dropped at once; index and alpha keep
      // what was picked.
      cancel();
      break;
    case DrawingTool::fill:
      if (inside) {
        fill(at, line, area);
      } else {
        cancel();
      }
      break;
    case DrawingTool::select: {
      // cancel above has ended any earlier move, so this is the stored selection, not the place of
      // lifted pixels.
      const std::optional<PixelArea> selected = selection(session);
      anchor_ = at;
      if (selected && at.x >= selected->left && at.y >= selected->top &&
          at.x < selected->left + selected->width && at.y < selected->top + selected->height) {
        // Lifted: the pixels leave a transparent hole and go where the mouse takes them.
        moving_ = true;
        lifted_from_ = *selected;
        lifted_.clear();
        for (int y = selected->top; y < selected->top + selected->height; ++y) {
          for (int x = selected->left; x < selected->left + selected->width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
            lifted_.push_back(pairs_[i]);
            lifted_.push_back(pairs_[i + 1]);
            pairs_[i] = 0;
            pairs_[i + 1] = 0;
          }
        }
        // The image with the hole is kept so that drag can restore what the lifted pixels cover.
        // They are put straight back where they were, so a click without a drag leaves pairs_
        // equal to before_ and release returns nothing.
        under_ = pairs_;
        area = put_lifted({selected->left, selected->top});
      } else {
        cancel();  // the image's width and height stay known
        // Has to follow cancel, which resets it.
        selecting_ = true;
        // A press outside the image thus removes the old selection, and drag then ignores the
        // mouse until the next press.
        selection_collection_ = -1;
        if (inside) {
          selected_ = {at.x, at.y, 1, 1};
          selection_collection_ = session.shown_collection();
          selection_image_ = session.shown_image();
        }
      }
      break;
    }
    case DrawingTool::pencil:
    case DrawingTool::eraser: {
      // A joined line starts at the last point only if that was drawn on this same image;
      // otherwise a single pixel is drawn.
      const bool same_image = last_collection_ == collection_ && last_image_ == image_;
      this->line(line && same_image ? last_ : at, at, area);
      break;
    }
  }
  return area;
}

PixelArea DrawingBoard::put_lifted(PixelPoint at) {
  PixelArea area;
  const PixelArea& from = lifted_from_;
  size_t j = 0;
  for (int y = at.y; y < at.y + from.height; ++y) {
    // j moves on for clipped pixels too, which keeps lifted_ in step with x and y.
    for (int x = at.x; x < at.x + from.width; ++x, j += 2) {
      if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
      const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
      pairs_[i] = lifted_[j];
      pairs_[i + 1] = lifted_[j + 1];
      area.grow(x, y);
    }
  }
  // Holds the whole rectangle, even the part off the image, so pixels dragged over the edge come
  // back when dragged in again.
  lifted_at_ = {at.x, at.y, from.width, from.height};
  return area;
}

// Decodes the image afresh, so it works without a press and leaves the board's own copy alone.
std::optional<formats::ClipImage> DrawingBoard::copy_selection(
    const PreviewSession& session) const {
  const document::Workspace& workspace = session.workspace();
  const int c = session.shown_collection();
  const int k = session.shown_image();
  if (session.playing() || !workspace.images_loaded ||
      !document::has_collection(workspace.sprite, c) || k < 0 || k >= document::max_images) {
    return std::nullopt;
  }
  const document::TImageCollection& collection = workspace.sprite.collections[c];
  const document::TFrameImage& image = collection.images[k];
  if (image.width <= 0 || image.height <= 0 ||
      int64_t{image.width} * image.height > largest_drawn_image) {
    return std::nullopt;
  }
  std::vector<uint8_t> all(static_cast<size_t>(image.width) * image.height * 2);
  imaging::decode_pixel_runs(image, all, true);
  if (moving_) {  // what the image will hold once the lifted pixels are put down
    all = under_;
    const PixelArea& at = lifted_at_;
    for (int y = 0; y < at.height; ++y) {
      for (int x = 0; x < at.width; ++x) {
        const int ix = at.left + x;
        const int iy = at.top + y;
        if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) continue;
        const size_t from = (static_cast<size_t>(y) * at.width + x) * 2;
        const size_t to = (static_cast<size_t>(iy) * image.width + ix) * 2;
        all[to] = lifted_[from];
        all[to + 1] = lifted_[from + 1];
      }
    }
  }
  // Without a selection the whole image is copied.
  const PixelArea area = selection(session).value_or(PixelArea{0, 0, image.width, image.height});
  // Only the part within the image.
  const int left = std::max(area.left, 0);
  const int top = std::max(area.top, 0);
  const int right = std::min(area.left + area.width, image.width);
  const int bottom = std::min(area.top + area.height, image.height);
  // Lifted pixels dragged wholly off the image leave nothing to copy.
  if (right <= left || bottom <= top) return std::nullopt;
  formats::ClipImage clip;
  clip.width = right - left;
  clip.height = bottom - top;
  const document::TFrameBounds& bounds = collection.bounds[k];
  // The clip keeps its place: columns 3 to 8 of an image with left 10 get the bounds 13 to 18.
  clip.bounds = {bounds.left + left, bounds.top + top, bounds.left + right, bounds.top + bottom};
  clip.palette = collection.palettes[0];
  clip.pairs.reserve(static_cast<size_t>(clip.width) * clip.height * 2);
  for (int y = top; y < bottom; ++y) {
    const auto row = all.begin() + (static_cast<ptrdiff_t>(y) * image.width + left) * 2;
    clip.pairs.insert(clip.pairs.end(), row, row + clip.width * 2);
  }
  return clip;
}

std::optional<PixelArea> DrawingBoard::selection(const PreviewSession& session) const {
  if (moving_) return lifted_at_;
  if (selection_collection_ < 0 || selection_collection_ != session.shown_collection() ||
      selection_image_ != session.shown_image() || selected_.empty() || session.playing()) {
    return std::nullopt;
  }
  // An image made smaller since keeps no selection beyond its edges.
  const document::TFrameImage& image =
      session.workspace().sprite.collections[selection_collection_].images[selection_image_];
  // A selection that no longer fits is ignored as a whole, not trimmed. selected_ stays, so it
  // counts again if the image regains its size.
  if (selected_.left + selected_.width > image.width ||
      selected_.top + selected_.height > image.height) {
    return std::nullopt;
  }
  return selected_;
}

std::optional<Drawing> DrawingBoard::clear_selection(const PreviewSession& session) {
  const std::optional<PixelArea> selected = selection(session);
  // take comes last because it overwrites pairs_, which a press under way still needs.
  if (!selected || pressed() || !take(session)) return std::nullopt;
  for (int y = selected->top; y < selected->top + selected->height; ++y) {
    for (int x = selected->left; x < selected->left + selected->width; ++x) {
      const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
      pairs_[i] = 0;
      pairs_[i + 1] = 0;
    }
  }
  return finish(clear_step);
}

std::optional<Drawing> DrawingBoard::flip(const PreviewSession& session, bool left_to_right) {
  if (pressed()) return std::nullopt;
  const std::optional<PixelArea> selected = selection(session);
  if (!take(session)) return std::nullopt;
  const PixelArea r = selected ? *selected : PixelArea{0, 0, width_, height_};
  auto swap_pixels = [&](int x1, int y1, int x2, int y2) {
    const size_t a = (static_cast<size_t>(y1) * width_ + x1) * 2;
    const size_t b = (static_cast<size_t>(y2) * width_ + x2) * 2;
    std::swap(pairs_[a], pairs_[b]);
    std::swap(pairs_[a + 1], pairs_[b + 1]);
  };
  for (int y = r.top; y < r.top + r.height; ++y) {
    for (int x = r.left; x < r.left + r.width; ++x) {
      if (left_to_right) {
        // With left 2 and width 5, column 3 mirrors to 2 + 5 - 1 - 1 = 5. Swapping only when x is
        // below its mirror handles each pair once, as a second swap would undo the first; the
        // middle column stays.
        const int mirror = r.left + r.width - 1 - (x - r.left);
        if (x < mirror) swap_pixels(x, y, mirror, y);
      } else {
        const int mirror = r.top + r.height - 1 - (y - r.top);
        if (y < mirror) swap_pixels(x, y, x, mirror);
      }
    }
  }
  return finish(flip_step);
}

std::optional<Drawing> DrawingBoard::finish(std::string_view name) {
  std::optional<Drawing> drawn;
  // An edit that ends with the same pixels gives no Drawing.
  if (pairs_ != before_) {
    drawn = Drawing{name, collection_, image_, imaging::encode_compact(pairs_, width_)};
  }
  // Comes after the encoding, since it clears pairs_ and the image's indexes.
  cancel();
  return drawn;
}

// Continues a selection, a move or a stroke, in that order. Selecting returns an empty area
// because it changes no pixel.
PixelArea DrawingBoard::drag(PixelPoint at) {
  PixelArea area;
  if (selecting_) {
    if (selection_collection_ < 0) return area;
    // The rectangle between the anchor and the mouse, both included, within the image.
    const int left = std::clamp(std::min(anchor_.x, at.x), 0, width_ - 1);
    const int top = std::clamp(std::min(anchor_.y, at.y), 0, height_ - 1);
    const int right = std::clamp(std::max(anchor_.x, at.x), 0, width_ - 1);
    const int bottom = std::clamp(std::max(anchor_.y, at.y), 0, height_ - 1);
    // Both ends count, hence the + 1: an anchor at 5 and the mouse at 2 give left 2 and width 4.
    selected_ = {left, top, right - left + 1, bottom - top + 1};
    return area;
  }
  if (moving_) {
    // Measured from where the press began, so small moves do not add up errors: pixels lifted at
    // 10, pressed at 12 and dragged to 15 go to 13.
    const PixelPoint to{lifted_from_.left + at.x - anchor_.x, lifted_from_.top + at.y - anchor_.y};
    if (to.x == lifted_at_.left && to.y == lifted_at_.top) return area;
    // What the lifted pixels covered comes back, and they go down at their new place.
    for (int y = std::max(lifted_at_.top, 0);
         y < std::min(lifted_at_.top + lifted_at_.height, height_); ++y) {
      for (int x = std::max(lifted_at_.left, 0);
           x < std::min(lifted_at_.left + lifted_at_.width, width_); ++x) {
        const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
        pairs_[i] = under_[i];
        pairs_[i + 1] = under_[i + 1];
        area.grow(x, y);
      }
    }
    // Only after the old place is restored, as the two places may overlap and the restoring would
    // wipe the new pixels.
    const PixelArea put = put_lifted(to);
    if (!put.empty()) {
      // Two opposite corners are enough to take in the whole rectangle.
      area.grow(put.left, put.top);
      area.grow(put.left + put.width - 1, put.top + put.height - 1);
    }
    return area;
  }
  if (!drawing() || (tool != DrawingTool::pencil && tool != DrawingTool::eraser)) return area;
  if (at == last_) return area;
  // Joined to the last point, so a mouse that skips pixels between two calls leaves no gaps.
  line(last_, at, area);
  return area;
}

std::optional<Drawing> DrawingBoard::release() {
  if (selecting_) {
    // The copy was already dropped in press, so there is nothing to finish; the selection stays in
    // selected_.
    selecting_ = false;
    return std::nullopt;
  }
  if (!drawing()) return std::nullopt;
  if (moving_) {
    // The selection goes with its pixels, as far as it stays on the image.
    const int left = std::max(lifted_at_.left, 0);
    const int top = std::max(lifted_at_.top, 0);
    const int right = std::min(lifted_at_.left + lifted_at_.width, width_);
    const int bottom = std::min(lifted_at_.top + lifted_at_.height, height_);
    // Clipped to the image, with a size of 0 when the pixels were dropped wholly outside. From
    // here selection() reads this again, because finish ends the move.
    selected_ = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    return finish(move_step);
  }
  return finish(tool == DrawingTool::fill     ? fill_step
                : tool == DrawingTool::eraser ? erase_step
                                              : draw_step);
}

// Drops the copy but keeps width_, height_, last_ and the selection: dragging a selection still
// clamps to the size, and the next joined line starts at last_.
void DrawingBoard::cancel() {
  collection_ = -1;
  image_ = -1;
  selecting_ = false;
  moving_ = false;
  pairs_.clear();
  before_.clear();
  under_.clear();
  lifted_.clear();
}

void DrawingBoard::put(int x, int y, uint8_t pair_index, uint8_t pair_alpha, PixelArea& area) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
  // A pixel that already holds the pair is left out, so the area covers only real changes.
  if (pairs_[i] == pair_index && pairs_[i + 1] == pair_alpha) return;
  pairs_[i] = pair_index;
  pairs_[i + 1] = pair_alpha;
  area.grow(x, y);
}

void DrawingBoard::line(PixelPoint from, PixelPoint to, PixelArea& area) {
  const bool erasing = tool == DrawingTool::eraser;
  const uint8_t pair_index = erasing ? 0 : index;
  const uint8_t pair_alpha = erasing ? 0 : alpha;
  // Every pixel of the line, the ends included, each step moving one pixel along the longer
  // axis.
  const int dx = std::abs(to.x - from.x);
  const int dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1;
  const int sy = from.y < to.y ? 1 : -1;
  // dy is negative, and `error` weighs the two axes against each other. From (0, 0) to (3, 1) it
  // starts at 3 - 1 = 2, and the line takes (0, 0), (1, 0), (2, 1) and (3, 1).
  int error = dx + dy;
  PixelPoint p = from;
  for (;;) {
    put(p.x, p.y, pair_index, pair_alpha, area);
    // Tested after the pixel is put, so a line whose ends are equal still draws one pixel.
    if (p == to) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      p.x += sx;
    }
    if (twice <= dx) {
      error += dx;
      p.y += sy;
    }
  }
  last_ = to;
  last_collection_ = collection_;
  last_image_ = image_;
}

// `at` must lie within the image, which press checks before it calls this.
void DrawingBoard::fill(PixelPoint at, bool everywhere, PixelArea& area) {
  const size_t start = (static_cast<size_t>(at.y) * width_ + at.x) * 2;
  const uint8_t old_index = pairs_[start];
  const uint8_t old_alpha = pairs_[start + 1];
  // Needed for the loop below to end: if the new colour equalled the old, filled pixels would go
  // on matching and be pushed again.
  if (old_index == index && old_alpha == alpha) return;
  auto same = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
    return pairs_[i] == old_index && pairs_[i + 1] == old_alpha;
  };
  if (everywhere) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (same(x, y)) put(x, y, index, alpha, area);
      }
    }
    return;
  }
  // Span by span: each pixel taken from the stack fills its row both ways, and the rows
  // above and below are searched along that span.
  std::vector<PixelPoint> todo{at};
  while (!todo.empty()) {
    const PixelPoint p = todo.back();
    todo.pop_back();
    // Another span may have filled this pixel since it was pushed.
    if (!same(p.x, p.y)) continue;
    int left = p.x;
    while (left > 0 && same(left - 1, p.y)) --left;
    int right = p.x;
    while (right + 1 < width_ && same(right + 1, p.y)) ++right;
    for (int x = left; x <= right; ++x) put(x, p.y, index, alpha, area);
    // Only the rows straight above and below the span are searched, so the fill does not pass
    // through corners.
    for (const int y : {p.y - 1, p.y + 1}) {
      if (y < 0 || y >= height_) continue;
      bool in_run = false;
      for (int x = left; x <= right; ++x) {
        const bool match = same(x, y);
        // One point for each run is enough, as the span grows both ways once it is taken: matches
        // at 2, 3 and 6 push 2 and 6.
        if (match && !in_run) todo.push_back({x, y});
        in_run = match;
      }
    }
  }
}

}  // namespace fenwo::ui
