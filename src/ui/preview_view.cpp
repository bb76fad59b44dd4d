/*
 * Composes the preview picture in two passes over the same images. The first works in collection
 * coordinates, growing one area around the image, its onion neighbours, the held images and the
 * outlines asked for. The second makes a picture of that area, fills in the background, draws the
 * neighbours and then the image on top, and shifts the outlines to picture coordinates. An area
 * too large for one picture falls back to the image alone.
 */
#include "ui/preview_view.h"

#include <algorithm>
#include <optional>

#include "imaging/layout.h"
#include "imaging/pixel_runs.h"
#include "ui/editing.h"

namespace fenwo::ui {
namespace {

struct Rect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t right() const { return left + width; }
  int64_t bottom() const { return top + height; }
};

Rect united(const Rect& a, const Rect& b) {
  const int64_t left = std::min(a.left, b.left);
  const int64_t top = std::min(a.top, b.top);
  return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

}  // namespace

uint32_t preview_background_at(const PreviewViewOptions& options, int x, int y) {
  switch (options.background) {
    case PreviewBackground::grey:
      return 0x646464;
    case PreviewBackground::colour:
      return options.colour & 0xFFFFFF;
    case PreviewBackground::checkerboard:
      // Squares of 8 by 8 pixels: (8, 0) gives 1 and the darker grey, (8, 8) gives 2 and the
      // lighter one. Coordinates count from the picture's corner, so the pattern does not move
      // with the document.
      return ((x / 8 + y / 8) % 2) ? 0x999999 : 0xCCCCCC;
  }
  return 0;
}

namespace {

class Composer {
 public:
  // Keeps references only, so the workspace, collection and options must outlive the composer.
  Composer(const document::Workspace& workspace, const document::TImageCollection& collection,
           const PreviewViewOptions& options)
      : workspace_(workspace), collection_(collection), options_(options) {}

  static bool has_pixels(const document::TFrameImage& image) {
    return image.width > 0 && image.height > 0;
  }

  Rect rect_of(int k) const {
    const auto& bounds = collection_.bounds[k];
    const auto& image = collection_.images[k];
    // The place comes from the bounds but the size from the image itself; a negative size counts
    // as zero, so that united() never gets a rectangle turned inside out.
    return {bounds.left, bounds.top, std::max(image.width, 0), std::max(image.height, 0)};
  }

  // Draws image k with its top-left pixel at (x0, y0) of the picture, its alphas scaled by
  // opacity percent.
  void draw(PreviewPicture& picture, int k, int64_t x0, int64_t y0, uint32_t opacity) const {
    const auto& image = collection_.images[k];
    if (!has_pixels(image) || !workspace_.images_loaded) return;
    const auto& palette = collection_.palettes[options_.palette & 3];
    // Row by row, as far as the picture or the run data reaches, whichever ends first: the
    // work follows the bytes read and the pixels shown, never a size the image declares.
    imaging::PairRows rows(image);
    const int64_t last_row = std::min<int64_t>(image.height, picture.height - y0);
    const int64_t first_column = std::max<int64_t>(0, -x0);
    // With x0 = -5, an image 20 wide and a picture 10 wide, columns 5 to 14 are drawn, landing on
    // 0 to 9 of the line.
    const int64_t end_column = std::min<int64_t>(image.width, picture.width - x0);
    for (int64_t r = 0; r < last_row && !rows.exhausted(); ++r) {
      const uint8_t* pairs = rows.next();
      const int64_t y = y0 + r;
      // The row is fetched before this test because rows come in order: skipping the fetch would
      // put the wrong data on the lines that follow.
      if (y < 0) continue;
      uint32_t* line = &picture.pixels[static_cast<size_t>(y) * picture.width];
      for (int64_t i = first_column; i < end_column; ++i) {
        // Pairs hold the palette index first, then the alpha. An alpha of 200 at 50 percent
        // becomes 100; the division drops any fraction.
        const uint32_t alpha = pairs[2 * i + 1] * opacity / 100;
        uint32_t& out = line[x0 + i];
        out = imaging::blend_rgb(palette[pairs[2 * i]] & 0xFFFFFF, out, alpha);
      }
    }
  }

 private:
  const document::Workspace& workspace_;
  const document::TImageCollection& collection_;
  const PreviewViewOptions& options_;
};

}  // namespace

PreviewPicture compose_preview(const document::Workspace& workspace, int collection, int image,
                               std::span<const int> onion, const PreviewViewOptions& options,
                               std::span<const int> hold) {
  PreviewPicture picture;
  const auto& sprite = workspace.sprite;
  if (!is_collection(sprite, collection)) return picture;
  const auto& c = sprite.collections[collection];
  const Composer composer(workspace, c, options);
  auto placed = [&](int k) {
    return k >= 0 && k < document::max_images && Composer::has_pixels(c.images[k]);
  };
  const bool shows_image = image >= 0 && image < document::max_images;

  // The area in collection coordinates, grown by each thing shown; none yet.
  std::optional<Rect> area;
  auto grow = [&](const Rect& r) { area = area ? united(*area, r) : r; };
  std::vector<Outline> outlines;
  if (shows_image) {
    const Rect own = composer.rect_of(image);
    grow(own);
    if (options.show_rectangle) {
      outlines.push_back({Outline::image_rectangle, own.left, own.top, own.width, own.height});
    }
  }
  // Taken before anything else grows the area, as the fallback for when everything together is too
  // large.
  const std::optional<Rect> image_area = area;
  for (int k : onion) {
    if (placed(k)) grow(composer.rect_of(k));
  }
  for (int k : hold) {
    // Held images only widen the area and are not drawn, so the picture keeps its size and place
    // from one playing frame to the next.
    if (placed(k)) grow(composer.rect_of(k));
  }
  if (shows_image && options.show_align_boxes) {
    const auto& b = c.bounds[image];
    const Rect bounds{b.left, b.top, int64_t{b.right} - b.left, int64_t{b.bottom} - b.top};
    outlines.push_back({Outline::big_box, 0, 0, 130, 54});
    outlines.push_back({Outline::small_box, 0, 0, 65, 27});
    outlines.push_back({Outline::bounds, bounds.left, bounds.top, bounds.width, bounds.height});
    grow({0, 0, 130, 54});
    // Bounds whose right lies before their left give a negative width; the area takes it as zero,
    // while the outline keeps the width as computed.
    grow({bounds.left, bounds.top, std::max<int64_t>(bounds.width, 0),
          std::max<int64_t>(bounds.height, 0)});
  }
  if (options.show_centre) {
    outlines.push_back({Outline::centre, sprite.center_x, sprite.center_y, 0, 0});
    grow({sprite.center_x, sprite.center_y, 1, 1});
  }
  if (!area) return picture;
  if (area->width > largest_picture_side || area->height > largest_picture_side) {
    // Too far apart to show together: the image alone.
    if (!image_area) return picture;
    area = image_area;
    // The neighbours and the other outlines may lie outside the smaller area, so they are dropped
    // along with it.
    onion = {};
    std::erase_if(outlines, [](const Outline& o) { return o.kind != Outline::image_rectangle; });
  }

  // The image alone can still exceed the limit; it is then cut off at the right or bottom, and
  // draw() stops at the picture's edge.
  picture.width = static_cast<int>(std::min<int64_t>(area->width, largest_picture_side));
  picture.height = static_cast<int>(std::min<int64_t>(area->height, largest_picture_side));
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<size_t>(y) * picture.width + x] =
          preview_background_at(options, x, y);
    }
  }
  // Clamped before the cast, since a negative percentage would turn into a huge unsigned one.
  const auto opacity = static_cast<uint32_t>(std::clamp(options.onion_opacity, 0, 100));
  for (int k : onion) {
    if (!placed(k)) continue;
    const Rect r = composer.rect_of(k);
    composer.draw(picture, k, r.left - area->left, r.top - area->top, opacity);
  }
  if (shows_image) {
    const Rect own = composer.rect_of(image);
    composer.draw(picture, image, own.left - area->left, own.top - area->top, 100);
    picture.image_left = own.left - area->left;
    picture.image_top = own.top - area->top;
  }
  for (Outline& o : outlines) {
    // With the area's left at -10, an outline at 0 moves to 10.
    o.left -= area->left;
    o.top -= area->top;
  }
  picture.outlines = std::move(outlines);
  return picture;
}

// Tries zooms from the largest down: a 100 x 50 picture in a 450 x 300 viewport gets 4, as 5 would
// need a width of 500. A picture too large even at 1 still gets 1.
int zoom_to_fit(int picture_width, int picture_height, int viewport_width, int viewport_height) {
  for (int zoom = 16; zoom > 1; --zoom) {
    if (int64_t{picture_width} * zoom <= viewport_width &&
        int64_t{picture_height} * zoom <= viewport_height) {
      return zoom;
    }
  }
  return 1;
}

}  // namespace fenwo::ui
