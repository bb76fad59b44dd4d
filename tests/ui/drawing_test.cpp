// The preview window's drawing tools on small images: the run data a stroke leaves decodes to
// exactly the pixels painted, the fill keeps to its region, the eyedropper takes a pixel, and
// a stroke becomes one step of the window's history that undoes to the same bytes.

#include "ui/drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using Pairs = std::vector<uint8_t>;

// A picture of pairs from rows of letters: '.' is transparent (0, 0), a digit d is index d
// opaque, a lower-case letter is index 1 at alpha 100 + (letter - 'a').
Pairs pairs_of(const std::vector<std::string>& rows) {
  Pairs pairs;
  for (const std::string& row : rows) {
    for (const char ch : row) {
      if (ch == '.') {
        pairs.insert(pairs.end(), {0, 0});
      } else if (ch >= '0' && ch <= '9') {
        pairs.insert(pairs.end(), {static_cast<uint8_t>(ch - '0'), 255});
      } else {
        // Every character but '.' and the digits lands here, so 'b' gives (1, 101) and 'f' gives
        // (1, 105).
        pairs.insert(pairs.end(), {1, static_cast<uint8_t>(100 + ch - 'a')});
      }
    }
  }
  return pairs;
}

// The decoder fills a buffer of the caller's, so it is sized here first: two bytes, index and
// alpha, for each pixel. The cast comes first so that the product is worked out in size_t.
Pairs decoded(const document::TFrameImage& image) {
  Pairs pairs(static_cast<size_t>(image.width) * image.height * 2);
  imaging::decode_pixel_runs(image, pairs, true);
  return pairs;
}

// Decoding takes an image, so the runs are put into a temporary one. The width and height come
// from the caller, who must know the size the runs were made for.
Pairs decoded(const imaging::RunData& runs, int width, int height) {
  document::TFrameImage image;
  fenwo::testing::set_runs(image, width, height, {runs.bytes.get(), size_t(runs.size)});
  return decoded(image);
}

// The encoded bytes, not the pixels. One picture can be encoded in more than one way, so comparing
// these also shows a re-encoding that leaves every pixel the same.
Pairs stored_bytes(const document::TFrameImage& image) {
  const uint8_t* data = image.begin_data();
  return Pairs(data, data + image.data_size);
}

// Drives a DrawingBoard on a PreviewSession without a window. The collection has two frames of one
// direction, so frame 1 is image 1. The board hands a finished stroke back as a Drawing, and a
// test that wants a second stroke on top of the first stores the runs itself.
class DrawingTest : public ::testing::Test {
 protected:
  DrawingTest() {
    workspace->images_loaded = true;
    fenwo::testing::add_collection(workspace->sprite, "knight", 2, 1);
    session.follow({-1, 0, 1, 0});
  }
  // Image 1 of collection 0, the one the session shows, made from the rows in the single-pixel
  // encoding (not the one a stroke writes).
  void set_image(const std::vector<std::string>& rows) {
    // The first row gives the width, so there must be at least one row and all must be equally
    // long. Both sizes are kept because after() needs them to decode a stroke.
    width = static_cast<int>(rows[0].size());
    height = static_cast<int>(rows.size());
    const imaging::RunData runs = imaging::encode_pixel_pairs(pairs_of(rows));
    fenwo::testing::set_runs(shown(), width, height, {runs.bytes.get(), size_t(runs.size)});
  }
  document::TFrameImage& shown() { return workspace->sprite.collections[0].images[1]; }
  // The pixels after the stroke, as its run data decodes.
  Pairs after(const std::optional<Drawing>& drawing) {
    // A missing drawing is reported and then returns no pixels, so the optional is not read while
    // empty. The checks after it make sure that the stroke is meant for the image shown.
    EXPECT_TRUE(drawing.has_value());
    if (!drawing) return {};
    EXPECT_EQ(drawing->collection, 0);
    EXPECT_EQ(drawing->image, 1);
    return decoded(drawing->runs, width, height);
  }

  // Must stay declared before session, which is built from *workspace; members are made in this
  // order and destroyed in the reverse one.
  std::unique_ptr<document::Workspace> workspace = fenwo::testing::make_workspace();
  PreviewSession session{*workspace};
  DrawingBoard board;
  int width = 0;
  int height = 0;
};

// The drag reports three points, yet the stroke has to join them without gaps. From (0, 0) to (2,
// 1) the line also takes (1, 1), and from there to (5, 1) it fills the rest of row 1.
TEST_F(DrawingTest, PencilDrawsEveryPixelOfTheDraggedPathAndShiftDrawsALine) {
  set_image({"......", "......", "......", "......"});
  board.index = 3;
  board.press(session, {0, 0}, false);
  board.drag({2, 1});
  // The area holds left, top, width and height of what this drag added: columns 3 to 5 of row 1.
  // Pixel (2, 1) was painted by the drag before and is not in it.
  EXPECT_EQ(board.drag({5, 1}), (PixelArea{3, 1, 3, 1}));
  std::optional<Drawing> stroke = board.release();
  EXPECT_EQ(stroke->name, "Draw");
  EXPECT_EQ(after(stroke), pairs_of({"3.....", ".33333", "......", "......"}));
  // The stroke's runs go into the image so that the next one starts from these pixels; the
  // expected picture below holds both strokes.
  fenwo::testing::set_runs(shown(), width, height,
                           {stroke->runs.bytes.get(), size_t(stroke->runs.size)});

  // From the last point of the last stroke, (5, 1), straight to (5, 3), that point included;
  // beyond the image's edge the line is cut.
  board.index = 7;
  board.alpha = 130;
  // With Shift the press alone draws the line, so its area already covers rows 1 to 3 of column 5.
  EXPECT_EQ(board.press(session, {5, 3}, true), (PixelArea{5, 1, 1, 3}));
  // Column 9 is outside the six columns, so this drag adds no pixel to the stroke.
  board.drag({9, 3});
  Pairs expected = pairs_of({"3.....", ".33333", "......", "......"});
  for (const int y : {1, 2, 3}) {
    // Pixel (5, y) starts at byte (y * 6 + 5) * 2, which is 22 for y = 1; its alpha is the byte
    // after it.
    expected[(y * 6 + 5) * 2] = 7;
    expected[(y * 6 + 5) * 2 + 1] = 130;
  }
  EXPECT_EQ(after(board.release()), expected);
}

// The erased line from (0, 1) to (2, 0) passes through (1, 0). As '.' stands for the pair (0, 0),
// the comparison fails if only the alpha is cleared and the old index stays.
TEST_F(DrawingTest, EraserLeavesTransparentPixelsOfIndexZero) {
  set_image({"123", "a45"});
  board.tool = DrawingTool::eraser;
  board.press(session, {0, 1}, false);
  board.drag({2, 0});
  std::optional<Drawing> stroke = board.release();
  EXPECT_EQ(stroke->name, "Erase");
  EXPECT_EQ(after(stroke), pairs_of({"1..", ".45"}));
}

TEST_F(DrawingTest, FillTakesTheRegionOfOneIndexAndAlpha) {
  const std::vector<std::string> image = {
      "11a1.",  //
      "12111",  //
      "121.1",  //
      "11211",  //
  };
  struct Case {
    PixelPoint at;
    // Passed as the last argument of press, the one that makes the pencil draw a line; for the
    // fill it drops the need for pixels to be joined.
    bool everywhere;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Index 1 at another alpha and index 2 bound the region; it goes round corners,
      // 4-connected, but not diagonally.
      {{0, 0}, false, {"99a1.", "92111", "921.1", "99211"}},
      {{4, 3}, false, {"11a9.", "12999", "129.9", "11299"}},
      {{2, 0}, false, {"1191.", "12111", "121.1", "11211"}},
      {{4, 0}, false, {"11a19", "12111", "121.1", "11211"}},
      // With Shift every pixel of that index and alpha, joined or not.
      {{3, 2}, true, {"11a19", "12111", "12191", "11211"}},
      {{1, 1}, true, {"11a1.", "19111", "191.1", "11911"}},
  };
  // The board's alpha is not set here, so the opaque 9s expected also check that a new board
  // paints at alpha 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
    set_image(image);
    board.tool = DrawingTool::fill;
    board.index = 9;
    board.press(session, c.at, c.everywhere);
    std::optional<Drawing> stroke = board.release();
    EXPECT_EQ(stroke->name, "Fill");
    EXPECT_EQ(after(stroke), pairs_of(c.expected));
  }
}

// The letter 'b' is index 1 at alpha 101, so the first press must change both values. A
// transparent pixel is taken like any other and gives 0 and 0.
TEST_F(DrawingTest, EyedropperTakesThePixelsIndexAndAlpha) {
  set_image({"1b", ".4"});
  board.tool = DrawingTool::eyedropper;
  board.press(session, {1, 0}, false);
  // Taking a colour paints nothing, so there is no drawing to hand over.
  EXPECT_FALSE(board.release());
  EXPECT_EQ(board.index, 1);
  EXPECT_EQ(board.alpha, 101);
  board.press(session, {0, 1}, false);
  EXPECT_EQ(board.index, 0);
  EXPECT_EQ(board.alpha, 0);
  board.press(session, {2, 1}, false);  // outside: nothing taken
  EXPECT_EQ(board.index, 0);
  EXPECT_EQ(board.alpha, 0);
}

TEST_F(DrawingTest, NothingChangesWithoutAStrokeThatChangesAPixel) {
  set_image({"12", "3."});
  // set_image writes another encoding than a stroke does, so these bytes would also show an image
  // that was rewritten with equal pixels.
  const Pairs bytes = stored_bytes(shown());
  struct Case {
    const char* what;
    DrawingTool tool;
    PixelPoint at;
  };
  const Case cases[] = {
      {"pencil on its own colour", DrawingTool::pencil, {0, 0}},
      {"pencil outside", DrawingTool::pencil, {-1, 5}},
      {"eraser on a transparent pixel", DrawingTool::eraser, {1, 1}},
      {"fill of its own colour", DrawingTool::fill, {0, 0}},
      {"fill outside", DrawingTool::fill, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.tool = c.tool;
    board.index = 1;
    board.alpha = 255;
    // An empty area means nothing to repaint, and release must then give no drawing; otherwise a
    // click without effect would become a step of the history.
    EXPECT_TRUE(board.press(session, c.at, false).empty());
    EXPECT_FALSE(board.release());
  }
  EXPECT_EQ(stored_bytes(shown()), bytes);
}

TEST_F(DrawingTest, ToolsRestWhileASequencePlaysOrNoImageIsShown) {
  set_image({"12", "3."});
  fenwo::testing::add_sequence(workspace->sprite, "walk", 0, {{1, 80}});
  // The first number now picks sequence 0, where the fixture has -1 for none, so that there is
  // something to play.
  session.follow({0, 0, 1, 0});
  session.play();
  board.index = 9;
  for (const DrawingTool tool : {DrawingTool::pencil, DrawingTool::fill, DrawingTool::eyedropper}) {
    board.tool = tool;
    EXPECT_TRUE(board.press(session, {0, 0}, false).empty());
    EXPECT_FALSE(board.drawing());
    EXPECT_FALSE(board.release());
  }
  // The eyedropper was among the tools tried, and pixel (0, 0) has index 1; that 9 is still here
  // shows that it took nothing.
  EXPECT_EQ(board.index, 9);
  // Playing is ended first, so that the empty selection is the only thing left that can keep the
  // pencil from drawing.
  session.stop();
  session.follow({});
  board.tool = DrawingTool::pencil;
  board.press(session, {0, 0}, false);
  EXPECT_FALSE(board.release());
}

TEST_F(DrawingTest, ASelectionMovedLeavesTransparentPixelsAndIsCutAtTheEdge) {
  set_image({"12345", "6789a", "bcdef"});
  board.tool = DrawingTool::select;
  board.press(session, {1, 0}, false);
  board.drag({2, 7});  // down to the last row, no further
  // Choosing an area changes no pixel, so it leaves no drawing. The drag to row 7 is cut to row 2,
  // which makes the selection three rows high.
  EXPECT_FALSE(board.release());
  EXPECT_EQ(board.selection(session), (PixelArea{1, 0, 2, 3}));

  // Lifted and put back where it was: nothing changed.
  board.press(session, {1, 1}, false);
  board.drag({3, 2});
  board.drag({1, 1});
  EXPECT_FALSE(board.release());

  // Lifted at (2, 1) and put down three pixels right: its right column falls off the image.
  board.press(session, {2, 1}, false);
  board.drag({4, 2});
  // The last column is 4, but the distance is still taken from the point itself: 5 - 2 is three to
  // the right, and the detour through row 2 leaves no trace.
  board.drag({5, 1});
  std::optional<Drawing> moved = board.release();
  EXPECT_EQ(moved->name, "Move");
  // In the first row 2 and 3 leave columns 1 and 2 empty. The 2 lands on column 4 over the 5, and
  // the 3 would land on column 5 and is lost.
  EXPECT_EQ(after(moved), pairs_of({"1..42", "6..97", "b..ec"}));
  // The selection moves along and is cut as the pixels were, from two columns to one.
  EXPECT_EQ(board.selection(session), (PixelArea{4, 0, 1, 3}));
}

TEST_F(DrawingTest, TheSelectionOrTheWholeImageIsCopiedWithItsPlaceInTheBounds) {
  set_image({"12345", "6789a", "bcdef"});
  const document::TFrameBounds bounds = workspace->sprite.collections[0].bounds[1];
  const auto whole = board.copy_selection(session);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->pairs, pairs_of({"12345", "6789a", "bcdef"}));
  // Right and bottom are worked out from the image's size. set_image changed that size without
  // touching the stored bounds, so only their left and top are used.
  EXPECT_EQ(whole->bounds,
            (document::TFrameBounds{bounds.left, bounds.top, bounds.left + 5, bounds.top + 3}));
  EXPECT_EQ(whole->palette, workspace->sprite.collections[0].palettes[0]);

  board.tool = DrawingTool::select;
  board.press(session, {1, 1}, false);
  board.drag({2, 2});
  board.release();
  const auto part = board.copy_selection(session);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width, 2);
  EXPECT_EQ(part->height, 2);
  EXPECT_EQ(part->pairs, pairs_of({"78", "cd"}));
  // The selection starts one pixel in and one down and is 2 x 2, so its right is left + 1 + 2 and
  // its bottom is top + 1 + 2.
  EXPECT_EQ(part->bounds, (document::TFrameBounds{bounds.left + 1, bounds.top + 1, bounds.left + 3,
                                                  bounds.top + 3}));
  // The clipboard's form of it reads back whole.
  const auto again = formats::read_clip_image(formats::clip_image_bytes(*part));
  ASSERT_TRUE(again);
  // The clip has to carry the bounds along with the pixels, or a paste could not tell where the
  // part came from.
  EXPECT_EQ(again->pairs, part->pairs);
  EXPECT_EQ(again->bounds, part->bounds);
}

TEST_F(DrawingTest, TheSelectionIsClearedOrFlippedTheWholeImageFlipsWithoutOne) {
  const std::vector<std::string> image = {"1234", "5678", "9abc"};
  struct Case {
    const char* what;
    std::optional<PixelArea> selected;  // dragged from its top-left to its bottom-right
    int action;                         // 0 clear, 1 flip left to right, 2 top to bottom
    std::string_view name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"clear", PixelArea{1, 1, 2, 2}, 0, "Clear", {"1234", "5..8", "9..c"}},
      {"flip across", PixelArea{0, 0, 3, 2}, 1, "Flip", {"3214", "7658", "9abc"}},
      {"flip down", PixelArea{1, 0, 1, 3}, 2, "Flip", {"1a34", "5678", "92bc"}},
      {"whole image across", std::nullopt, 1, "Flip", {"4321", "8765", "cba9"}},
      {"whole image down", std::nullopt, 2, "Flip", {"9abc", "5678", "1234"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_image(image);
    // The board outlives a case and keeps its selection, so without this the whole-image cases
    // would flip the area chosen before them.
    board.drop_selection();
    if (c.selected) {
      board.tool = DrawingTool::select;
      board.press(session, {c.selected->left, c.selected->top}, false);
      // The drag ends on the last pixel inside the area, hence the - 1: an area at (1, 1) of 2 x 2
      // is dragged to (2, 2).
      board.drag(
          {c.selected->left + c.selected->width - 1, c.selected->top + c.selected->height - 1});
      board.release();
    }
    // The flag of flip is true for left to right and false for top to bottom.
    std::optional<Drawing> drawn =
        c.action == 0 ? board.clear_selection(session) : board.flip(session, c.action == 1);
    EXPECT_EQ(drawn->name, c.name);
    EXPECT_EQ(after(drawn), pairs_of(c.expected));
  }
  // Nothing selected: nothing to clear. A selection stays with its image.
  board.drop_selection();
  // Unlike a flip, clearing does not fall back to the whole image when nothing is selected.
  EXPECT_FALSE(board.clear_selection(session));
  board.tool = DrawingTool::select;
  board.press(session, {0, 0}, false);
  board.release();
  ASSERT_TRUE(board.selection(session));
  // Frame 0 shows image 0, while the selection was made on image 1. Were it kept, a clear would
  // wipe pixels of an image on which nothing was chosen.
  session.follow({-1, 0, 0, 0});
  EXPECT_FALSE(board.selection(session));
  EXPECT_FALSE(board.clear_selection(session));
}

// The pixel is the canvas position divided by the zoom, less the image's left or top: 24 / 8 - 3 =
// 0. The division must round down, not towards zero: -1 / 8 has to give -1, so that x = -1 maps to
// -4 and not to -3.
TEST(ImagePixelAt, MapsTheCanvasThroughTheZoomAndTheImagesPlace) {
  PreviewPicture picture;
  picture.image_left = 3;
  picture.image_top = 1;
  struct Case {
    int x, y, zoom;
    PixelPoint expected;
  };
  const Case cases[] = {
      {24, 8, 8, {0, 0}},   {31, 15, 8, {0, 0}},   {32, 16, 8, {1, 1}},
      {23, 7, 8, {-1, -1}}, {-1, -1, 8, {-4, -2}}, {5, 1, 1, {2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_pixel_at(c.x, c.y, c.zoom, picture), c.expected) << c.x << "," << c.y;
  }
}

class DrawingStepTest : public WindowTest {};

// Goes through the real window and its history. The raw bytes are compared as well as the pixels,
// since undo has to bring back the old encoding and redo the new one.
TEST_F(DrawingStepTest, AStrokeIsOneStepThatUndoesToTheSameBytes) {
  fenwo::testing::add_collection(sprite, "knight", 2, 1);
  show();
  list(controls::collection_list).user_select(0);
  list(controls::collection_frame_list).user_select(1);
  list(controls::direction_list).user_select(0);
  document::TFrameImage& image = sprite.collections[0].images[1];
  const Pairs before = stored_bytes(image);
  const int width = image.width;
  const int height = image.height;
  const auto bounds = sprite.collections[0].bounds[1];
  Pairs painted = decoded(image);
  // Only the first pixel is changed, to index 42 and opaque.
  painted[0] = 42;
  painted[1] = 255;

  form.record_drawing("Draw", 0, 1, imaging::encode_compact(painted, width));
  EXPECT_EQ(form.history().step_count(), 1u);
  EXPECT_EQ(decoded(image), painted);
  const Pairs drawn = stored_bytes(image);
  form.Undo1Click();
  EXPECT_EQ(stored_bytes(image), before);
  form.Redo1Click();
  EXPECT_EQ(stored_bytes(image), drawn);
  form.Undo1Click();
  EXPECT_EQ(stored_bytes(image), before);
  // A drawing replaces the run data alone, so size and bounds must come through drawing, undo and
  // redo unchanged.
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  EXPECT_EQ(sprite.collections[0].bounds[1].right, bounds.right);

  // The same runs again: no step.
  form.record_drawing("Draw", 0, 1,
                      imaging::RunData{[&] {
                                         // RunData owns its bytes, so it gets a copy; before
                                         // itself stays a plain vector.
                                         auto bytes = std::make_unique<uint8_t[]>(before.size());
                                         std::copy(before.begin(), before.end(), bytes.get());
                                         return bytes;
                                       }(),
                                       static_cast<int32_t>(before.size())});
  // The undo above left nothing to undo, so a name here would mean that the same runs had been
  // recorded as a step.
  EXPECT_EQ(form.history().undo_name(), std::nullopt);
}

}  // namespace
}  // namespace fenwo::ui
