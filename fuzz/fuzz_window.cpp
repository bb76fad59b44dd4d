// The editor's window over arbitrary files, on in-memory widgets. Each input is opened
// through File / Open; then the last row of every list is chosen in turn (which draws the
// last image of the last frame), the image is halved, exported and its palette exported, and
// the document is saved through File / Save as. Whatever the file holds, every failure ends
// in the window's message box and nothing crashes or reaches outside its buffers; and a
// document whose image blocks were all read saves to a file that reads back the same.

#include <cstdint>
#include <memory>
#include <string>

#include "document/sprite.h"
#include "document/sprite_reader.h"
#include "scratch.h"
#include "support/memory_toolkit.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/form.h"
#include "workspace_reset.h"

namespace controls = fenwo::ui::controls;

namespace {

using namespace fenwo;

// Exports of images larger than this are not tried: they write what the image claims.
constexpr int64_t max_export_bytes = 1 << 22;

struct State {
  std::unique_ptr<document::Workspace> ws = testing::make_workspace();
  std::unique_ptr<document::Workspace> saved = testing::make_workspace();
  std::unique_ptr<document::Workspace> pristine = testing::make_workspace();
};

State& state() {
  static State* s = new State;
  return *s;
}

void choose_last(ui::MemoryToolkit& kit, const char* list) {
  ui::MemoryListBox& box = kit.list(list);
  if (box.count() > 0) box.user_select(box.count() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch_folder("saved");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State& s = state();
  const std::string input = fuzz::scratch_path("input.spr");
  fuzz::put_file(input, {data, size});
  {
    ui::MemoryToolkit kit;
    ui::TForm1 form(kit, *s.ws);
    kit.dialog(controls::sprite_open_dialog).answer(input);
    kit.item(controls::open_item).click();
    for (const char* list :
         {controls::sequence_list, controls::sequence_frame_list, controls::collection_list,
          controls::collection_frame_list, controls::direction_list}) {
      choose_last(kit, list);
    }
    kit.item(controls::halve_image_item).click();
    // The halved image, if one is selected, is at most half the size it claimed.
    const auto& sprite = s.ws->sprite;
    const int c = kit.list(controls::collection_list).selected();
    const int f = kit.list(controls::collection_frame_list).selected();
    const int d = kit.list(controls::direction_list).selected();
    if (c >= 0 && f >= 0 && d >= 0) {
      const auto& collection = sprite.collections[c];
      const int64_t k = document::image_index(collection.direction_count, f, d);
      fuzz::check(k >= 0 && k < document::max_images, "a selection outside the image table");
      const auto& image = collection.images[k];
      if (int64_t{image.width} * image.height * 2 <= max_export_bytes) {
        kit.dialog(controls::raw_image_save_dialog).answer(fuzz::scratch_path("image.raw"));
        kit.item(controls::export_image_item).click();
      }
    }
    kit.dialog(controls::palette_save_dialog).answer(fuzz::scratch_path("palette.act"));
    kit.item(controls::export_palette_item).click();
    // Saved under the same name in another folder, so that the source names agree.
    const std::string saved = fuzz::scratch_path("saved/input.spr");
    kit.dialog(controls::sprite_save_dialog).answer(saved);
    kit.item(controls::save_as_item).click();
    bool all_read = true;
    for (int c = 0; c < fuzz::clamp_count(sprite.collection_count, document::max_collections);
         ++c) {
      all_read = all_read && sprite.collections[c].image_marker == '1';
    }
    if (kit.status().text() == "Sprite saved" && all_read) {
      s.saved->current_file = saved;
      document::read_sprite(saved, *s.saved);
      std::string diff = testing::compare_documents(sprite, s.saved->sprite);
      fuzz::check(diff.empty(), "a sprite saved from the window reads back differently", diff);
      fuzz::restore(*s.saved, *s.pristine);
    }
  }
  for (const char* name : {"input.spr", "image.raw", "palette.act", "saved/input.spr"}) {
    fuzz::remove_file(fuzz::scratch_path(name));
  }
  fuzz::check(fuzz::scratch_entries() == std::vector<std::string>{"saved"},
              "a command left a file behind");
  fuzz::restore(*s.ws, *s.pristine);
  return 0;
}
