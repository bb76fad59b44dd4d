// The link with a painting program, the painter played by the test: each save it makes is
// taken back as one step, a save with a colour not in the palette is refused in the status bar
// and changes nothing, and the link ends on request and on Open.

#include <filesystem>

#include "document/sprite_writer.h"
#include "formats/png.h"
#include "support/png_maker.h"
#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::TempDir;

class LiveLinkTest : public WindowTest {
 protected:
  void SetUp() override {
    testing::add_collection(sprite, "knight", 2, 1);
    show();
    list(controls::collection_list).user_select(0);
    list(controls::collection_frame_list).user_select(1);
    list(controls::direction_list).user_select(0);
    form.open_in_painter = [this](const std::string& path) { opened.push_back(path); };
    form.watch_file = [this](const std::string& path) { watched = path; };
  }
  std::vector<uint8_t> bytes() {
    return document::sprite_bytes(sprite, document::header_texts(sprite));
  }
  // The painter saves: new bytes, a new time of change.
  void painter_saves(const std::vector<uint8_t>& png) {
    testing::write_bytes(path, png);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(++saves));
    form.LinkedFileChanged();
  }

  TempDir dir;
  const std::string path = dir.path("knight.png");
  std::vector<std::string> opened;
  std::string watched;
  int saves = 0;
};

TEST_F(LiveLinkTest, SavesComeBackAsStepsAndRefusalsChangeNothing) {
  kit.dialog(controls::png_save_dialog).answer(path);
  choose("EditInPainter1");
  EXPECT_EQ(opened, std::vector<std::string>{path});
  EXPECT_EQ(watched, path);
  EXPECT_TRUE(kit.item("StopPainter1").enabled());
  EXPECT_EQ(status(), "Editing in the painting program: " + path);

  // Nothing new yet: no step.
  form.LinkedFileChanged();
  EXPECT_FALSE(kit.item(controls::undo_item).enabled());

  const auto& knight = sprite.collections[0];
  const uint32_t c = knight.palettes[0][9];
  const uint8_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  painter_saves(testing::make_rgba_png(2, 1, {r, g, b, 255, 0, 0, 0, 0}));
  EXPECT_EQ(status(), "Updated from the painting program: " + path);
  EXPECT_EQ(knight.images[1].width, 2);
  EXPECT_EQ(kit.item(controls::undo_item).caption(), "Undo Update from painting program");
  const std::vector<uint8_t> updated = bytes();

  // A colour not in the palette: said in the status bar, no error box, nothing changed.
  painter_saves(testing::make_rgba_png(2, 1, {1, 2, 3, 255, 0, 0, 0, 0}));
  EXPECT_EQ(
      status().rfind("Not taken from the painting program: " + path + ": The colour #010203", 0),
      0u)
      << status();
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(bytes(), updated);

  choose("StopPainter1");
  EXPECT_EQ(watched, "");
  EXPECT_FALSE(kit.item("StopPainter1").enabled());
  painter_saves(testing::make_rgba_png(1, 1, {r, g, b, 255}));
  EXPECT_EQ(bytes(), updated);
}

TEST_F(LiveLinkTest, ASheetComesBackWholeAndOpenEndsTheLink) {
  kit.dialog(controls::png_save_dialog).answer(path);
  choose("EditSheetInPainter1");
  ASSERT_TRUE(form.linked());
  EXPECT_TRUE(std::filesystem::exists(dir.path("knight.json")));
  // The sheet saved again as it is: taken, and the images keep their bytes.
  const std::vector<uint8_t> before = bytes();
  painter_saves(testing::read_bytes(path));
  EXPECT_EQ(status(), "Updated from the painting program: " + path);
  EXPECT_EQ(bytes(), before);

  const std::string other = dir.path("other.spr");
  testing::save(sprite, other);
  kit.dialog(controls::sprite_open_dialog).answer(other);
  choose(controls::open_item);
  EXPECT_FALSE(form.linked());
  EXPECT_EQ(watched, "");
}

}  // namespace
}  // namespace fenwo::ui
