// The undo history on the document alone: what a step keeps, how it is taken back and done
// again, and where the clean point goes.

#include "ui/history.h"

#include <gtest/gtest.h>

#include "support/sprite_builder.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    add_sequence(sprite, "walk", 0, {{1, 10}});
    add_sequence(sprite, "run", 0, {{0, 5}, {1, 6}});
  }
  // A step that sets the count of sequences.
  Step count_step(int32_t count) {
    Step step("Count", Focus::on_sequence(0), Focus::on_sequence(0));
    step.keep_sequence_count(sprite);
    sprite.sequence_count = count;
    return step;
  }

  std::unique_ptr<document::Workspace> workspace = fenwo::testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
  History history;
};

TEST_F(HistoryTest, StepsExchangeWhatTheyKeptWithTheDocument) {
  // A sequence brought back into use, entries beyond its counts included.
  auto& slot = sprite.sequences[2];
  slot.frame_image[7] = 42;
  slot.set_name("old name");
  Step step("Add sequence", Focus::on_sequence(2), Focus::on_sequence(2));
  step.keep_sequence_count(sprite);
  step.keep_sequence(sprite, 2);
  sprite.sequence_count = 3;
  slot.set_name("<new_sequence>");
  slot.frame_image[7] = 0;
  ASSERT_TRUE(step.drop_unchanged(sprite));
  history.record(std::move(step));

  history.undo(sprite);
  EXPECT_EQ(sprite.sequence_count, 2);
  EXPECT_EQ(slot.name_text(), "old name");
  EXPECT_EQ(slot.frame_image[7], 42);
  history.redo(sprite);
  EXPECT_EQ(sprite.sequence_count, 3);
  EXPECT_EQ(slot.name_text(), "<new_sequence>");
  EXPECT_EQ(slot.frame_image[7], 0);
}

TEST_F(HistoryTest, RunDataIsKeptAsItsBufferNotCopied) {
  auto& image = sprite.collections[0].images[3];
  const uint8_t* old_runs = image.data.get();
  const int32_t old_size = image.data_size;
  auto fresh = std::make_unique<uint8_t[]>(1);
  fresh[0] = 0x04;
  const uint8_t* new_runs = fresh.get();
  Step step("Import image", Focus::on_image({0, 1, 1}), Focus::on_image({0, 1, 1}));
  step.replace_run_data(sprite, 0, 3, std::move(fresh), 1);
  EXPECT_EQ(image.data.get(), new_runs);
  EXPECT_EQ(step.held_bytes() >= static_cast<size_t>(old_size), true);
  ASSERT_TRUE(step.drop_unchanged(sprite));
  history.record(std::move(step));

  history.undo(sprite);
  EXPECT_EQ(image.data.get(), old_runs);
  EXPECT_EQ(image.data_size, old_size);
  history.redo(sprite);
  EXPECT_EQ(image.data.get(), new_runs);
  EXPECT_EQ(image.data_size, 1);
}

TEST_F(HistoryTest, AStepThatChangedNothingIsDropped) {
  const auto& image = sprite.collections[0].images[1];
  Step same("Edit bounding box", Focus::on_image({0, 0, 1}), Focus::on_image({0, 0, 1}));
  same.keep_geometry(sprite, 0, 1);
  same.keep_palette(sprite, 0);
  same.keep_sequence(sprite, 1);
  EXPECT_FALSE(same.drop_unchanged(sprite));

  // The same run data in a new buffer is no change either.
  Step copy("Import image", Focus::on_image({0, 0, 1}), Focus::on_image({0, 0, 1}));
  auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(image.data_size));
  std::copy_n(image.data.get(), image.data_size, bytes.get());
  copy.replace_run_data(sprite, 0, 1, std::move(bytes), image.data_size);
  EXPECT_FALSE(copy.drop_unchanged(sprite));

  // Entries outside the tables are never kept.
  Step outside("Count", Focus::on_sequence(0), Focus::on_sequence(0));
  outside.keep_sequence(sprite, document::max_sequences);
  outside.keep_geometry(sprite, 0, document::max_images);
  outside.keep_palette(sprite, -1);
  EXPECT_FALSE(outside.drop_unchanged(sprite));
}

TEST_F(HistoryTest, NamesRedoAndTheCleanPoint) {
  EXPECT_FALSE(history.undo_name());
  EXPECT_EQ(history.undo(sprite), nullptr);
  EXPECT_TRUE(history.at_clean_point());
  history.record(count_step(1));
  history.record(count_step(0));
  EXPECT_EQ(history.undo_name(), "Count");
  EXPECT_FALSE(history.at_clean_point());
  history.mark_clean();
  history.undo(sprite);
  EXPECT_EQ(sprite.sequence_count, 1);
  EXPECT_FALSE(history.at_clean_point());
  history.redo(sprite);
  EXPECT_TRUE(history.at_clean_point());

  // Undone below the clean point, then a new step: the clean point is gone for good.
  history.undo(sprite);
  history.record(count_step(2));
  EXPECT_FALSE(history.redo_name());
  history.undo(sprite);
  history.undo(sprite);
  EXPECT_EQ(sprite.sequence_count, 2);
  EXPECT_FALSE(history.at_clean_point());

  history.clear();
  EXPECT_FALSE(history.undo_name());
  EXPECT_TRUE(history.at_clean_point());
}

TEST_F(HistoryTest, TheOldestStepsGoBeyondTheLimit) {
  const size_t steps = History::max_steps + 5;
  for (size_t i = 0; i < steps; ++i) history.record(count_step(static_cast<int32_t>(i % 40)));
  EXPECT_EQ(history.step_count(), History::max_steps);
  size_t undone = 0;
  while (history.undo(sprite) != nullptr) ++undone;
  EXPECT_EQ(undone, History::max_steps);
  EXPECT_EQ(sprite.sequence_count, 4);  // the value before step 5, the oldest kept
  EXPECT_FALSE(history.at_clean_point());
}

}  // namespace
}  // namespace fenwo::ui
