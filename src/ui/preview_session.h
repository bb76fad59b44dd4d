#pragma once
// The preview window's own state and rules, apart from its widgets: what it shows for the
// main window's selection, zoom, palette, background, outlines, onion skin, and playback of
// the selected sequence. It only reads the document.

#include <string>
#include <vector>

#include "document/sprite.h"
#include "imaging/step_timing.h"
#include "ui/player.h"
#include "ui/preview_view.h"

namespace fenwo::ui {

// The main window's selections, -1 where a list has none.
struct ViewSelection {
  int sequence = -1;
  int collection = -1;
  int frame = -1;  // collection frame
  int direction = -1;
};

class PreviewSession {
 public:
  static constexpr int min_zoom = 1;
  static constexpr int max_zoom = 16;

  explicit PreviewSession(const document::Workspace& workspace) : workspace_(workspace) {}

  void follow(const ViewSelection& selection);
  const ViewSelection& selection() const { return selection_; }

  void play();
  void stop();
  bool playing() const { return playing_; }
  // The sequence frame playing now.
  int frame() const { return frame_; }
  // The timer's tick: moves playback on by elapsed_ms.
  void tick(double elapsed_ms);
  // How long until another frame shows, in milliseconds; infinite when nothing plays.
  double until_next_frame_ms() const;

  int zoom() const { return zoom_; }
  void set_zoom(int zoom);
  void zoom_in() { set_zoom(zoom_ + 1); }
  void zoom_out() { set_zoom(zoom_ - 1); }
  void zoom_to_fit(int viewport_width, int viewport_height);

  // The collection and image shown now: the playing frame, or the selected image; -1 image
  // for none (a pause, or no selection).
  int shown_collection() const;
  int shown_image() const;
  PreviewPicture picture() const;
  const document::Workspace& workspace() const { return workspace_; }
  std::string status() const;

  PreviewViewOptions options;
  imaging::StepTiming timing;
  int onion_before = 0;
  int onion_after = 0;

 private:
  const document::TSequence* playing_sequence() const;
  std::vector<int> onion_images() const;

  const document::Workspace& workspace_;
  ViewSelection selection_;
  bool playing_ = false;
  int played_sequence_ = -1;
  SequencePlayer player_;
  int frame_ = 0;
  int zoom_ = 1;
};

}  // namespace fenwo::ui
