// The undo history on the document alone: how steps are taken back and done again, and where
// the clean point goes.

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
  // A step that set the count of sequences.
  Step count_step(int32_t count) {
    edit::Change change;
    change.set_sequence_count(count);
    change.make(sprite);
    return Step("Count", Focus::on_sequence(0), Focus::on_sequence(0), std::move(change));
  }

  std::unique_ptr<document::Workspace> workspace = fenwo::testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
  History history;
};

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
