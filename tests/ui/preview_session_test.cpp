/*
 * Drives a preview session over a small sprite whose knight collection has four frames in two
 * directions. The tests set the selection with follow(), move time with tick(), and read back the
 * image, status and picture; an image index is frame * 2 + direction. The session works on the
 * fixture's workspace by reference, so edits to the sprite reach it without another call.
 */
#include "ui/preview_session.h"

#include <gtest/gtest.h>

#include "support/sprite_builder.h"

namespace fenwo::ui {
namespace {

struct PreviewSessionTest : ::testing::Test {
  PreviewSessionTest() {
    auto& sprite = workspace->sprite;
    workspace->images_loaded = true;
    testing::add_collection(sprite, "knight", 4, 2);
    testing::add_sequence(sprite, "walk", 0, {{3, 80}, {2, 80}, {1, 80}, {0, 80}, {-1, 250}});
    testing::add_sequence(sprite, "idle", 0, {{1, 100}});
    session.follow({0, 0, 1, 1});
  }
  // Declared before the session, which binds to it; the constructor body fills the sprite only
  // after both exist.
  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
  PreviewSession session{*workspace};
};

TEST_F(PreviewSessionTest, StoppedItShowsTheSelectedImage) {
  EXPECT_EQ(session.shown_image(), 1 * 2 + 1);
  EXPECT_EQ(session.status(),
            "knight: frame 1, direction 1 (" +
                std::to_string(workspace->sprite.collections[0].images[3].width) + " x " +
                std::to_string(workspace->sprite.collections[0].images[3].height) + ", zoom 1x)");
  // An empty selection is valid input: it gives image -1 and a picture of width 0.
  session.follow({});
  EXPECT_EQ(session.shown_image(), -1);
  EXPECT_EQ(session.picture().width, 0);
}

TEST_F(PreviewSessionTest, PlaysTheSequenceLiveInTheSelectedDirection) {
  session.play();
  EXPECT_EQ(session.shown_image(), 3 * 2 + 1);
  const PreviewPicture first = session.picture();
  session.tick(80);
  EXPECT_EQ(session.shown_image(), 2 * 2 + 1);
  EXPECT_EQ(session.status(), "walk: frame 2 of 5 (image 2, step 80)");
  session.follow({0, 0, 1, 0});  // another direction: no restart
  EXPECT_EQ(session.shown_image(), 2 * 2 + 0);
  session.follow({0, 0, 1, 1});
  // 80 + 240 = 320 ms is exactly where the four 80 ms frames end and the image -1 frame begins.
  session.tick(240);  // the pause: background only, in the picture every frame shares
  EXPECT_EQ(session.shown_image(), -1);
  const PreviewPicture pause = session.picture();
  EXPECT_EQ(pause.width, first.width);
  EXPECT_EQ(pause.height, first.height);
  session.follow({1, 0, 1, 1});  // another sequence: it plays from its start
  EXPECT_EQ(session.status(), "idle: frame 1 of 1 (image 1, step 100)");
  workspace->sprite.sequences[1].frame_image[0] = 2;  // an edit while playing shows at once
  EXPECT_EQ(session.shown_image(), 2 * 2 + 1);
  // Stopping returns to the selected frame 1, direction 1, not to the last frame played.
  session.stop();
  EXPECT_EQ(session.shown_image(), 1 * 2 + 1);
}

TEST_F(PreviewSessionTest, ZoomStaysWithinItsRange) {
  for (int i = 0; i < 20; ++i) session.zoom_in();
  EXPECT_EQ(session.zoom(), 16);
  session.set_zoom(0);
  EXPECT_EQ(session.zoom(), 1);
  const PreviewPicture shown = session.picture();
  // The two spare pixels are too few for a sixth multiple, so the fit must round down to 5.
  session.zoom_to_fit(shown.width * 5 + 2, shown.height * 5 + 2);
  EXPECT_EQ(session.zoom(), 5);
}

}  // namespace
}  // namespace fenwo::ui
