// Making new animations in the window: the Collection menu and the lists' context menus, each
// command one step of the history, the lists showing what changed.

#include "document/sprite_writer.h"
#include "formats/png.h"
#include "imaging/pixel_runs.h"
#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

// The tests choose menu items by name and then look at the lists, the document and its written
// bytes. Comparing bytes with an earlier copy also catches changes that no list shows.
class MakingWindowTest : public WindowTest {
 protected:
  // knight has 3 frames of 2 directions, so frame f in direction d is image f * 2 + d. Each pair
  // of a sequence is a frame image and its step. The document is filled directly, so show() must
  // come last to bring it into the lists.
  void SetUp() override {
    add_collection(sprite, "knight", 3, 2);
    add_sequence(sprite, "walk", 0, {{0, 10}, {2, 20}});
    add_sequence(sprite, "idle", 0, {{1, 5}});
    show();
  }
  std::vector<uint8_t> bytes() {
    return document::sprite_bytes(sprite, document::header_texts(sprite));
  }
};

TEST_F(MakingWindowTest, CollectionsAndFramesAreMadeAndUndoneToTheSameBytes) {
  const std::vector<uint8_t> start = bytes();
  choose("AddCollection8");
  EXPECT_EQ(rows(controls::collection_list),
            (std::vector<std::string>{"knight", "<new_collection>"}));
  EXPECT_EQ(selected(controls::collection_list), 1);
  EXPECT_EQ(rows(controls::direction_list).size(), 8u);
  EXPECT_EQ(sprite.collections[1].palettes, sprite.collections[0].palettes);
  // The new collection starts with one frame, so three more make four. Each insert selects the
  // frame it made, which is why the selection ends on the last, 3.
  for (int i = 0; i < 3; ++i) choose("InsertFrameAfter1");
  EXPECT_EQ(rows(controls::collection_frame_list).size(), 4u);
  EXPECT_EQ(selected(controls::collection_frame_list), 3);

  // Frames of knight move; walk keeps showing the same images.
  list(controls::collection_list).user_select(0);
  list(controls::collection_frame_list).user_select(0);
  choose("InsertFrameBefore1");
  // walk showed image 2, and a frame put in before it moves that image to 3. The step of 20 stays.
  EXPECT_EQ(sprite.sequences[0].frame_image[1], 3);
  list(controls::sequence_list).user_select(0);
  EXPECT_EQ(list(controls::sequence_frame_list).row(1), "3 / 20");
  list(controls::collection_list).user_select(0);
  // Frame 3 is the one walk shows. Moving it up to 2 takes the selection and walk's reference
  // along.
  list(controls::collection_frame_list).user_select(3);
  choose("MoveFrameUp1");
  EXPECT_EQ(selected(controls::collection_frame_list), 2);
  EXPECT_EQ(sprite.sequences[0].frame_image[1], 2);
  choose("DuplicateFrame1");
  EXPECT_EQ(sprite.collections[0].frame_count, 5);
  EXPECT_EQ(kit.item("DuplicateFrame1").caption(), "Duplicate frame");
  EXPECT_EQ(errors().size(), 0u);

  // Back to the start, step by step.
  for (int i = 0; i < 7; ++i) choose(controls::undo_item);
  EXPECT_EQ(bytes(), start);
  EXPECT_EQ(rows(controls::collection_list), (std::vector<std::string>{"knight"}));
}

TEST_F(MakingWindowTest, RefusalsShowInTheErrorBoxAndChangeNothing) {
  const std::vector<uint8_t> start = bytes();
  list(controls::collection_list).user_select(0);
  list(controls::collection_frame_list).user_select(2);
  // walk shows image 2 in its second frame, counted as frame 1 in the message, so deleting it
  // would leave the sequence without its image.
  choose("DeleteFrame1");
  EXPECT_EQ(error(), "frame 2 of collection 0 is shown by sequence 0 'walk' (frame 1)");
  choose("DeleteCollection1");
  EXPECT_EQ(errors().back().message, "collection 0 is shown by sequences 0 'walk', 1 'idle'");
  EXPECT_EQ(bytes(), start);
  // A refused command records no step, so there is still nothing to undo.
  EXPECT_FALSE(kit.item(controls::undo_item).enabled());

  // Dropping directions that hold pixels asks first.
  std::vector<std::string> asked;
  // Captured by reference, so changing it later changes the reply without setting a new handler.
  bool answer = false;
  form.confirm = [&](std::string_view question) {
    asked.emplace_back(question);
    return answer;
  };
  // Going from two directions to one would drop pixels. The answer is no, so the question is asked
  // once and nothing changes.
  choose("Directions1");
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(bytes(), start);
  answer = true;
  choose("Directions1");
  EXPECT_EQ(rows(controls::direction_list).size(), 1u);
  // The undo brings back the pixels of the dropped direction as well as its row, as the equal
  // bytes show.
  choose(controls::undo_item);
  EXPECT_EQ(bytes(), start);
  EXPECT_EQ(rows(controls::direction_list).size(), 2u);
}

TEST_F(MakingWindowTest, AnEmptyDirectionTakesTheMirrorOfItsOpposite) {
  form.confirm = [](std::string_view) { return true; };
  list(controls::collection_list).user_select(0);
  // With eight directions, frame f in direction d is now image f * 8 + d, the numbering used
  // below. Only the first two directions had pixels before.
  choose("Directions8");
  list(controls::direction_list).user_select(2);  // NW, empty; NE mirrors it
  EXPECT_EQ(list(controls::direction_list).row(2).substr(0, 2), "NW");
  choose("MirrorDirection1");
  const auto& knight = sprite.collections[0];
  for (int f = 0; f < 3; ++f) {
    const auto& from = knight.bounds[f * 8];
    // Mirroring swaps left and right and changes their signs: a box from -3 to 5 becomes one from
    // -5 to 3. Top and bottom stay.
    EXPECT_EQ(knight.bounds[f * 8 + 2],
              (document::TFrameBounds{-from.right, from.top, -from.left, from.bottom}));
    EXPECT_EQ(knight.images[f * 8 + 2].width, knight.images[f * 8].width);
  }
  EXPECT_EQ(selected(controls::direction_list), 2);
  // A direction that holds pixels takes no mirror; N has no opposite.
  choose("MirrorDirection1");
  // The first mirror filled this direction, so the same command is now refused in the error box. A
  // direction without an opposite is only mentioned in the status bar.
  EXPECT_NE(error().find("holds pixels"), std::string::npos);
  list(controls::direction_list).user_select(1);
  choose("MirrorDirection1");
  EXPECT_EQ(status(), "No other direction mirrors this one");
}

TEST_F(MakingWindowTest, SequenceContextMenus) {
  list(controls::sequence_list).user_select(0);
  list(controls::sequence_frame_list).user_select(0);
  choose("DuplicateSequenceFrame1");
  EXPECT_EQ(rows(controls::sequence_frame_list),
            (std::vector<std::string>{"0 / 10", "0 / 10", "2 / 20"}));
  EXPECT_EQ(selected(controls::sequence_frame_list), 1);
  choose("MoveSequenceFrameDown1");
  EXPECT_EQ(rows(controls::sequence_frame_list),
            (std::vector<std::string>{"0 / 10", "2 / 20", "0 / 10"}));
  // Relies on the selection having followed the moved row to the end. Had it stayed on row 1, "2 /
  // 20" would be deleted instead.
  choose("DeleteSequenceFrame1");
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / 10", "2 / 20"}));
  choose("DuplicateSequence1");
  EXPECT_EQ(rows(controls::sequence_list),
            (std::vector<std::string>{"walk / 0", "walk / 0", "idle / 0"}));
  list(controls::sequence_list).user_select(0);
  choose("DeleteSequence1");
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"walk / 0", "idle / 0"}));
  EXPECT_EQ(kit.item(controls::undo_item).caption(), "Undo Delete sequence");
}

TEST_F(MakingWindowTest, ImagesAreCopiedAndPastedThroughTheClipboard) {
  // Takes the place of the system clipboard. Both handlers refer to this variable, so the test can
  // read what was copied and put in something else.
  TForm1::Clipboard clipboard;
  form.put_on_clipboard = [&](const TForm1::Clipboard& put) { clipboard = put; };
  form.take_from_clipboard = [&] { return clipboard; };
  // The collection comes first, because the frame and direction lists show what belongs to it.
  const auto select_image = [&](int c, int f, int d) {
    list(controls::collection_list).user_select(c);
    list(controls::collection_frame_list).user_select(f);
    list(controls::direction_list).user_select(d);
  };
  const std::vector<uint8_t> start = bytes();
  // Frame 1 in direction 1 is image 1 * 2 + 1 = 3, and it is pasted over image 0.
  select_image(0, 1, 1);
  choose("CopyImage1");
  EXPECT_EQ(status(), "Image copied");
  EXPECT_FALSE(clipboard.png.empty());
  select_image(0, 0, 0);
  choose("PasteImage1");
  EXPECT_EQ(status(), "Image pasted");
  const auto& knight = sprite.collections[0];
  EXPECT_EQ(knight.bounds[0], knight.bounds[3]);
  // Decodes to two bytes a pixel, index and alpha, so the comparison is of pixels and not of how
  // their runs are stored.
  const auto pairs = [](const document::TFrameImage& image) {
    std::vector<uint8_t> out(size_t{2} * image.width * image.height);
    imaging::decode_pixel_runs(image, out, true);
    return out;
  };
  ASSERT_EQ(knight.images[0].width, knight.images[3].width);
  EXPECT_EQ(pairs(knight.images[0]), pairs(knight.images[3]));  // every index and alpha
  EXPECT_EQ(text(controls::image_width_field), std::to_string(knight.images[3].width));

  // Into a collection of other colours: matched, refused when a colour is missing unless the
  // nearest colours are asked for.
  add_collection(sprite, "elf", 1, 1);
  show();
  select_image(1, 0, 0);
  const std::vector<uint8_t> before_refusal = bytes();
  choose("PasteImage1");
  EXPECT_NE(error().find("is not in the palette"), std::string::npos) << error();
  EXPECT_EQ(bytes(), before_refusal);
  choose("PasteImageNearest1");
  EXPECT_NE(status().find("took the nearest colours"), std::string::npos) << status();

  // A picture from another program pastes as Import PNG takes it.
  clipboard = {{}, formats::image_png(knight.images[5], sprite.collections[1].palettes[0])};
  choose("PasteImage1");
  EXPECT_EQ(sprite.collections[1].images[0].width, knight.images[5].width);
  // Three pastes succeeded. The copy and the refused paste made no step.
  for (int i = 0; i < 3; ++i) choose(controls::undo_item);
  // Takes the second collection out by hand, since no step covers it, before comparing with the
  // bytes from the start.
  sprite.collection_count = 1;
  EXPECT_EQ(bytes(), start);
}

}  // namespace
}  // namespace fenwo::ui
