// Making new animations in the window: the Collection menu and the lists' context menus, each
// command one step of the history, the lists showing what changed.

#include "document/sprite_writer.h"
#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

class MakingWindowTest : public WindowTest {
 protected:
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
  for (int i = 0; i < 3; ++i) choose("InsertFrameAfter1");
  EXPECT_EQ(rows(controls::collection_frame_list).size(), 4u);
  EXPECT_EQ(selected(controls::collection_frame_list), 3);

  // Frames of knight move; walk keeps showing the same images.
  list(controls::collection_list).user_select(0);
  list(controls::collection_frame_list).user_select(0);
  choose("InsertFrameBefore1");
  EXPECT_EQ(sprite.sequences[0].frame_image[1], 3);
  list(controls::sequence_list).user_select(0);
  EXPECT_EQ(list(controls::sequence_frame_list).row(1), "3 / 20");
  list(controls::collection_list).user_select(0);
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
  choose("DeleteFrame1");
  EXPECT_EQ(error(), "frame 2 of collection 0 is shown by sequence 0 'walk' (frame 1)");
  choose("DeleteCollection1");
  EXPECT_EQ(errors().back().message, "collection 0 is shown by sequences 0 'walk', 1 'idle'");
  EXPECT_EQ(bytes(), start);
  EXPECT_FALSE(kit.item(controls::undo_item).enabled());

  // Dropping directions that hold pixels asks first.
  std::vector<std::string> asked;
  bool answer = false;
  form.confirm = [&](std::string_view question) {
    asked.emplace_back(question);
    return answer;
  };
  choose("Directions1");
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(bytes(), start);
  answer = true;
  choose("Directions1");
  EXPECT_EQ(rows(controls::direction_list).size(), 1u);
  choose(controls::undo_item);
  EXPECT_EQ(bytes(), start);
  EXPECT_EQ(rows(controls::direction_list).size(), 2u);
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

}  // namespace
}  // namespace fenwo::ui
