#include "ui/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "document/queries.h"

namespace fenwo::ui {
namespace {

// Images beyond this many pixels are not drawn on: the picture never shows more.
constexpr int64_t largest_drawn_image = int64_t{largest_picture_side} * largest_picture_side;

int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

void PixelArea::grow(int x, int y) {
  if (empty()) {
    *this = {x, y, 1, 1};
    return;
  }
  const int right = std::max(left + width, x + 1);
  const int bottom = std::max(top + height, y + 1);
  left = std::min(left, x);
  top = std::min(top, y);
  width = right - left;
  height = bottom - top;
}

PixelPoint image_pixel_at(int canvas_x, int canvas_y, int zoom, const PreviewPicture& picture) {
  const int z = std::max(zoom, 1);
  return {static_cast<int>(floor_div(canvas_x, z) - picture.image_left),
          static_cast<int>(floor_div(canvas_y, z) - picture.image_top)};
}

PixelArea DrawingBoard::press(const PreviewSession& session, PixelPoint at, bool line) {
  cancel();
  PixelArea area;
  const document::Workspace& workspace = session.workspace();
  const int c = session.shown_collection();
  const int k = session.shown_image();
  if (session.playing() || !workspace.images_loaded ||
      !document::has_collection(workspace.sprite, c) || k < 0 || k >= document::max_images) {
    return area;
  }
  const document::TFrameImage& image = workspace.sprite.collections[c].images[k];
  if (image.width <= 0 || image.height <= 0 ||
      int64_t{image.width} * image.height > largest_drawn_image) {
    return area;
  }
  const bool inside = at.x >= 0 && at.y >= 0 && at.x < image.width && at.y < image.height;
  if (!inside && tool != DrawingTool::pencil && tool != DrawingTool::eraser) return area;

  width_ = image.width;
  height_ = image.height;
  pairs_.assign(static_cast<size_t>(width_) * height_ * 2, 0);
  imaging::decode_pixel_runs(image, pairs_, true);
  if (tool == DrawingTool::eyedropper) {
    const size_t i = (static_cast<size_t>(at.y) * width_ + at.x) * 2;
    index = pairs_[i];
    alpha = pairs_[i + 1];
    pairs_.clear();
    return area;
  }
  before_ = pairs_;
  collection_ = c;
  image_ = k;
  if (tool == DrawingTool::fill) {
    fill(at, line, area);
  } else {
    const bool same_image = last_collection_ == c && last_image_ == k;
    this->line(line && same_image ? last_ : at, at, area);
  }
  return area;
}

PixelArea DrawingBoard::drag(PixelPoint at) {
  PixelArea area;
  if (!drawing() || (tool != DrawingTool::pencil && tool != DrawingTool::eraser)) return area;
  if (at == last_) return area;
  line(last_, at, area);
  return area;
}

std::optional<Drawing> DrawingBoard::release() {
  if (!drawing()) return std::nullopt;
  std::optional<Drawing> drawn;
  if (pairs_ != before_) {
    const std::string_view name = tool == DrawingTool::fill     ? fill_step
                                  : tool == DrawingTool::eraser ? erase_step
                                                                : draw_step;
    drawn = Drawing{name, collection_, image_, imaging::encode_compact(pairs_, width_)};
  }
  cancel();
  return drawn;
}

void DrawingBoard::cancel() {
  collection_ = -1;
  image_ = -1;
  pairs_.clear();
  before_.clear();
}

void DrawingBoard::put(int x, int y, uint8_t pair_index, uint8_t pair_alpha, PixelArea& area) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t i = (static_cast<size_t>(y) * width_ + x) * 2;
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
  int error = dx + dy;
  PixelPoint p = from;
  for (;;) {
    put(p.x, p.y, pair_index, pair_alpha, area);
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

void DrawingBoard::fill(PixelPoint at, bool everywhere, PixelArea& area) {
  const size_t start = (static_cast<size_t>(at.y) * width_ + at.x) * 2;
  const uint8_t old_index = pairs_[start];
  const uint8_t old_alpha = pairs_[start + 1];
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
    if (!same(p.x, p.y)) continue;
    int left = p.x;
    while (left > 0 && same(left - 1, p.y)) --left;
    int right = p.x;
    while (right + 1 < width_ && same(right + 1, p.y)) ++right;
    for (int x = left; x <= right; ++x) put(x, p.y, index, alpha, area);
    for (const int y : {p.y - 1, p.y + 1}) {
      if (y < 0 || y >= height_) continue;
      bool in_run = false;
      for (int x = left; x <= right; ++x) {
        const bool match = same(x, y);
        if (match && !in_run) todo.push_back({x, y});
        in_run = match;
      }
    }
  }
}

}  // namespace fenwo::ui
