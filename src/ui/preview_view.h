#pragma once
// What the preview window shows: the selected image at one picture pixel per image pixel,
// over a chosen background, with the neighbouring frames of a sequence faintly beneath it
// (onion skin), and the outlines the user switched on. The window zooms the picture with
// nearest-neighbour scaling and draws the outlines on top.
//
// Everything is placed in the collection's own coordinates, as the bounds place it: an image
// sits with its top-left pixel at (left, top) of its bounds. The picture is the smallest
// rectangle that holds what is shown; when that would be absurdly large (bounds far apart),
// it holds the selected image alone.

#include <cstdint>
#include <span>
#include <vector>

#include "document/sprite.h"

namespace fenwo::ui {

enum class PreviewBackground { grey, checkerboard, colour };

struct PreviewViewOptions {
  PreviewBackground background = PreviewBackground::grey;
  uint32_t colour = 0x646464;  // red << 16 | green << 8 | blue, for PreviewBackground::colour
  int palette = 0;             // 0 to 3
  bool show_rectangle = false;
  bool show_align_boxes = false;
  bool show_centre = false;
  int onion_opacity = 35;  // percent, for the frames beneath
};

// A rectangle or point of the outlines, in picture pixels.
struct Outline {
  enum Kind { image_rectangle, bounds, big_box, small_box, centre };
  Kind kind;
  int64_t left;
  int64_t top;
  int64_t width;
  int64_t height;
  bool operator==(const Outline&) const = default;
};

struct PreviewPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // red << 16 | green << 8 | blue, row by row
  std::vector<Outline> outlines;
  // Where the image's top-left pixel sits in the picture.
  int64_t image_left = 0;
  int64_t image_top = 0;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest side the picture is allowed; what lies beyond it is not drawn.
constexpr int largest_picture_side = 4096;

// Image `image` of collection `collection`, and beneath it the images of `onion` (drawn in
// the order given, each at onion_opacity); an index out of range draws nothing. The picture
// also holds the places of the images of `hold` without drawing them, so that the frames of
// a sequence keep one picture as it plays.
PreviewPicture compose_preview(const document::Workspace& workspace, int collection, int image,
                               std::span<const int> onion, const PreviewViewOptions& options,
                               std::span<const int> hold = {});

// The background colour at picture pixel (x, y).
uint32_t preview_background_at(const PreviewViewOptions& options, int x, int y);

// The largest zoom from 1 to 16 at which a picture fits the viewport; 1 when none does.
int zoom_to_fit(int picture_width, int picture_height, int viewport_width, int viewport_height);

}  // namespace fenwo::ui
