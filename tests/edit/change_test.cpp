// A change made on the document and taken back: what it keeps, and that making it again
// restores the document exactly.

#include "edit/change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/sprite_builder.h"

namespace fenwo::edit {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

class ChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    add_sequence(sprite, "walk", 0, {{1, 10}});
    add_sequence(sprite, "run", 0, {{0, 5}, {1, 6}});
  }

  std::unique_ptr<document::Workspace> workspace = fenwo::testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
};

TEST_F(ChangeTest, MakingItExchangesItsPartsWithTheDocument) {
  // A sequence brought back into use, entries beyond its counts included.
  auto& slot = sprite.sequences[2];
  slot.frame_image[7] = 42;
  slot.set_name("old name");
  document::TSequence fresh = slot;
  fresh.set_name("<new_sequence>");
  fresh.frame_image[7] = 0;
  Change change;
  change.set_sequence_count(3);
  change.set_sequence(2, fresh);
  ASSERT_TRUE(change.drop_unchanged(sprite));

  change.make(sprite);
  EXPECT_EQ(sprite.sequence_count, 3);
  EXPECT_EQ(slot.name_text(), "<new_sequence>");
  EXPECT_EQ(slot.frame_image[7], 0);
  change.make(sprite);  // taken back
  EXPECT_EQ(sprite.sequence_count, 2);
  EXPECT_EQ(slot.name_text(), "old name");
  EXPECT_EQ(slot.frame_image[7], 42);
  change.make(sprite);
  EXPECT_EQ(sprite.sequence_count, 3);
  EXPECT_EQ(slot.name_text(), "<new_sequence>");
}

TEST_F(ChangeTest, RunDataIsKeptAsItsBufferNotCopied) {
  auto& image = sprite.collections[0].images[3];
  const uint8_t* old_runs = image.data.get();
  const int32_t old_size = image.data_size;
  auto fresh = std::make_unique<uint8_t[]>(1);
  fresh[0] = 0x04;
  const uint8_t* new_runs = fresh.get();
  Change change;
  change.set_runs(0, 3, base::RunBytes(std::move(fresh)), 1);
  ASSERT_TRUE(change.drop_unchanged(sprite));
  change.make(sprite);
  EXPECT_EQ(image.data.get(), new_runs);
  EXPECT_GE(change.held_bytes(), static_cast<size_t>(old_size));

  change.make(sprite);
  EXPECT_EQ(image.data.get(), old_runs);
  EXPECT_EQ(image.data_size, old_size);
  change.make(sprite);
  EXPECT_EQ(image.data.get(), new_runs);
  EXPECT_EQ(image.data_size, 1);
}

TEST_F(ChangeTest, PartsThatChangeNothingAreDropped) {
  const auto& collection = sprite.collections[0];
  const auto& image = collection.images[1];
  Change same;
  same.set_geometry(0, 1, image.width, image.height, collection.bounds[1]);
  same.set_palette(0, 0, collection.palettes[0]);
  same.set_sequence(1, sprite.sequences[1]);
  same.set_sequence_count(sprite.sequence_count);
  EXPECT_FALSE(same.drop_unchanged(sprite));

  // The same run data in a new buffer is no change either.
  Change copy;
  auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(image.data_size));
  std::copy_n(image.data.get(), image.data_size, bytes.get());
  copy.set_runs(0, 1, base::RunBytes(std::move(bytes)), image.data_size);
  EXPECT_FALSE(copy.drop_unchanged(sprite));

  // Entries outside the tables are never kept.
  Change outside;
  outside.set_sequence(document::max_sequences, sprite.sequences[0]);
  outside.set_geometry(0, document::max_images, 1, 1, {});
  outside.set_runs(document::max_collections, 0, base::RunBytes(), 0);
  outside.set_palette(-1, 0, collection.palettes[0]);
  outside.set_palette(0, document::palettes_per_collection, collection.palettes[0]);
  EXPECT_TRUE(outside.empty());
}

TEST_F(ChangeTest, ALaterPartOnTheSameEntryReplacesTheEarlierOne) {
  // Two parts on one sequence would take it back to the first part's value, not the
  // document's: the later one stands alone.
  const document::TSequence before = sprite.sequences[0];
  Change change;
  for (const char* name : {"first", "second"}) {
    document::TSequence renamed = before;
    renamed.set_name(name);
    change.set_sequence(0, renamed);
  }
  change.make(sprite);
  EXPECT_EQ(sprite.sequences[0].name_text(), "second");
  change.make(sprite);
  EXPECT_EQ(sprite.sequences[0].name_text(), "walk");
}

}  // namespace
}  // namespace fenwo::edit
