// File > "Open recent" and files dropped on the window.

#include <filesystem>

#include "support/png_maker.h"
#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::TempDir;
using fenwo::testing::write_bytes;
using Paths = std::vector<std::string>;

class DesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    auto source = fenwo::testing::make_workspace();
    add_collection(source->sprite, "a", 2, 2);
    fenwo::testing::save(source->sprite, a);
    add_collection(source->sprite, "b", 1, 1);
    fenwo::testing::save(source->sprite, b);
    write_bytes(not_sprite, "no sprite here, but long enough to hold a magic");
    form.keep_recent_files = [this](const Paths& paths) { kept.push_back(paths); };
  }
  Paths entries() { return kit.submenu(controls::open_recent_menu).entries(); }
  void choose_recent(int index) { kit.submenu(controls::open_recent_menu).choose(index); }
  std::string caption() { return kit.main_window().caption(); }

  TempDir dir;
  const std::string a = dir.path("a.spr");
  const std::string b = dir.path("b.spr");
  const std::string not_sprite = dir.path("notes.txt");
  std::vector<Paths> kept;  // every list handed over to be kept between runs
};

TEST_F(DesktopTest, OpenAndSaveAsPutTheirFileFirst) {
  EXPECT_EQ(entries(), Paths{});
  EXPECT_FALSE(kit.item(controls::clear_recent_item).enabled());
  open(a);
  kit.dialog(controls::sprite_open_dialog).cancel();
  choose(controls::open_item);
  open(b);
  EXPECT_EQ(entries(), (Paths{b, a}));
  EXPECT_EQ(kept.back(), (Paths{b, a}));
  // A file that is no sprite, or a failed read, is not remembered.
  open(not_sprite);
  open(dir.path("missing.spr"));
  EXPECT_EQ(entries(), (Paths{b, a}));
  const std::string copy = dir.path("copy.spr");
  save_as(copy);
  open(a);
  EXPECT_EQ(entries(), (Paths{a, copy, b}));
  EXPECT_EQ(kept.size(), 4u);
  EXPECT_TRUE(kit.item(controls::clear_recent_item).enabled());

  choose(controls::clear_recent_item);
  EXPECT_EQ(entries(), Paths{});
  EXPECT_EQ(kept.back(), Paths{});
  EXPECT_FALSE(kit.item(controls::clear_recent_item).enabled());
}

TEST_F(DesktopTest, ChoosingAnEntryOpensIt) {
  form.set_recent_files({b, a, b, ""});
  EXPECT_EQ(entries(), (Paths{b, a}));
  EXPECT_TRUE(kept.empty());  // the list read back is not written again
  choose_recent(1);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(caption(), "Fenwo (" + a + ")");
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(rows(controls::collection_list), (Paths{"a"}));
  EXPECT_EQ(entries(), (Paths{a, b}));
  EXPECT_EQ(kept.back(), (Paths{a, b}));
}

// A file that is gone is dropped with the error shown; one that is there but fails to read
// stays, since it may be read again once mended.
TEST_F(DesktopTest, AnEntryThatIsGoneIsDropped) {
  form.set_recent_files({b, not_sprite, a});
  open(b);
  std::filesystem::remove(a);
  choose_recent(2);
  EXPECT_EQ(error(), "File not found.");
  EXPECT_EQ(entries(), (Paths{b, not_sprite}));
  EXPECT_EQ(kept.back(), (Paths{b, not_sprite}));
  EXPECT_EQ(caption(), "Fenwo (" + b + ")");
  EXPECT_EQ(rows(controls::collection_list), (Paths{"a", "b"}));

  kit.errors().forget();
  choose_recent(1);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "This is not a .spr file");
  EXPECT_EQ(entries(), (Paths{b, not_sprite}));
}

TEST_F(DesktopTest, OneFileDroppedOnTheWindowOpens) {
  kit.main_window().on_drop({{b, true}});
  EXPECT_EQ(error(), "");
  EXPECT_EQ(caption(), "Fenwo (" + b + ")");
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(rows(controls::collection_list), (Paths{"a", "b"}));
  EXPECT_EQ(entries(), Paths{b});

  kit.main_window().on_drop({{not_sprite, true}});
  EXPECT_EQ(status(), "This is not a .spr file");
  EXPECT_EQ(caption(), "Fenwo ()");
  EXPECT_EQ(rows(controls::collection_list), (Paths{"a", "b"}));

  kit.main_window().on_drop({{dir.path("missing.spr"), true}});
  EXPECT_EQ(error(), "File not found.");
}

TEST_F(DesktopTest, OtherDropsAreIgnoredWithAWord) {
  open(a);
  const struct {
    std::vector<Dropped> dropped;
    const char* status;
  } cases[] = {
      {{{a, true}, {b, true}}, "Drop one file at a time"},
      {{}, "Drop one file at a time"},
      {{{dir.root(), true}}, "A folder cannot be opened"},
      {{{"https://example.org/b.spr", false}}, "Only files on this computer can be opened"},
  };
  for (const auto& c : cases) {
    for (const auto& drop : {kit.main_window().on_drop, kit.preview().on_drop}) {
      kit.status().set_text("");
      drop(c.dropped);
      EXPECT_EQ(status(), c.status);
      EXPECT_EQ(caption(), "Fenwo (" + a + ")");
      EXPECT_EQ(rows(controls::collection_list), Paths{"a"});
    }
  }
  EXPECT_TRUE(errors().empty());
}

// A PNG on the preview goes into the selected image as Import PNG takes it; any other file
// dropped there opens as on the rest of the window.
TEST_F(DesktopTest, PngDroppedOnThePreviewIsImported) {
  open(a);
  list(controls::collection_frame_list).user_select(1);
  list(controls::direction_list).user_select(1);
  const std::string png = dir.path("three.PNG");
  write_bytes(png, fenwo::testing::make_rgba_png(3, 1, std::vector<uint8_t>(12, 0)));
  kit.preview().on_drop({{png, true}});
  EXPECT_EQ(error(), "");
  EXPECT_EQ(status(), "Image imported");
  const auto k = selected_image_index(sprite, form.image_selection());
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(sprite.collections[0].images[*k].width, 3);
  EXPECT_EQ(text(controls::image_width_field), "3");
  EXPECT_EQ(form.history().undo_name(), "Import PNG");

  // On the rest of the window a PNG is a file to open like any other.
  kit.main_window().on_drop({{png, true}});
  EXPECT_EQ(status(), "This is not a .spr file");

  kit.preview().on_drop({{b, true}});
  EXPECT_EQ(caption(), "Fenwo (" + b + ")");
  EXPECT_EQ(status(), "Sprite loaded");
}

}  // namespace
}  // namespace fenwo::ui
