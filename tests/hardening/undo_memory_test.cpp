// Undo on the largest sprites: a step keeps only what its command changed, so a hundred
// bounding-box edits and a halving hold little more than the halved image's old run data.

#include <gtest/gtest.h>

#include <string>

#include "support/allocation_hook.h"
#include "support/memory_toolkit.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/form.h"

namespace controls = fenwo::ui::controls;

namespace fenwo {
namespace {

TEST(UndoMemory, BoundingBoxEditsAndAHalveOnTheLargeSprite) {
  auto ws = testing::make_workspace();
  testing::build_benchmark_sprite(ws->sprite, testing::BenchSprite::large);
  ui::MemoryToolkit kit;
  ui::TForm1 form(kit, *ws);
  ws->images_loaded = true;
  form.gui_head_ref();
  form.gui_seq_box_ref();
  kit.list(controls::collection_list).user_select(3);
  kit.list(controls::collection_frame_list).user_select(50);
  kit.list(controls::direction_list).user_select(5);
  const auto& image = ws->sprite.collections[3].images[50 * 8 + 5];
  const auto old_data = static_cast<long long>(image.data_size);
  const uint8_t* old_runs = image.data.get();

  testing::watch_allocations();
  for (int i = 0; i < 100; ++i) {
    auto& field = kit.field(i % 2 == 0 ? controls::left_field : controls::bottom_field);
    field.type(std::to_string(-i));
    field.leave();
  }
  ASSERT_TRUE(kit.item(controls::halve_image_item).click());
  const long long added = testing::held_memory();
  testing::stop_watching_allocations();

  EXPECT_TRUE(kit.errors().shown().empty());
  EXPECT_EQ(form.history().step_count(), 101u);
  EXPECT_LT(added, (1 << 20) + old_data);
  EXPECT_LT(static_cast<long long>(form.history().held_bytes()), (1 << 20) + old_data);

  // Undoing the halving gives back the very buffer it replaced.
  ASSERT_TRUE(kit.item(controls::undo_item).click());
  EXPECT_EQ(image.data.get(), old_runs);
}

}  // namespace
}  // namespace fenwo
