/*
 * Decides which collection, image and neighbours the preview shows, and hands them to
 * compose_preview to be drawn. Most queries first ask playing_sequence(): while it gives a
 * sequence, the playing frame decides; otherwise the main window's selection does. Time enters
 * through tick(), which moves the player on and stores the frame that the later queries read. The
 * document is read afresh on each call, so edits show without any notice to the session.
 */
#include "ui/preview_session.h"

#include <algorithm>
#include <limits>

#include "document/queries.h"
#include "imaging/layout.h"
#include "ui/editing.h"

namespace fenwo::ui {

void PreviewSession::follow(const ViewSelection& selection) {
  selection_ = selection;
  // Selecting the same sequence again, or changing only the collection, frame or direction, lets
  // playback run on. While stopped, played_sequence_ may lag behind, as play() takes it from the
  // selection anew.
  if (playing_ && selection.sequence != played_sequence_) {
    // Another sequence selected: play that one from its start.
    played_sequence_ = selection.sequence;
    player_.restart();
    frame_ = 0;
  }
}

const document::TSequence* PreviewSession::playing_sequence() const {
  const auto& sprite = workspace_.sprite;
  // The index is checked against the present count on each call, so if the playing sequence is
  // deleted and its index falls outside, the queries turn to the selection although playing_ stays
  // true.
  if (!playing_ || played_sequence_ < 0 ||
      played_sequence_ >= std::clamp(sprite.sequence_count, 0, document::max_sequences)) {
    return nullptr;
  }
  return &sprite.sequences[played_sequence_];
}

void PreviewSession::play() {
  playing_ = true;
  played_sequence_ = selection_.sequence;
  player_.restart();
  frame_ = 0;
}

void PreviewSession::stop() {
  playing_ = false;
}

void PreviewSession::tick(double elapsed_ms) {
  if (const document::TSequence* sequence = playing_sequence()) {
    // For a sequence without frames this stores -1 in frame_.
    frame_ = player_.advance(*sequence, elapsed_ms, timing);
  }
}

double PreviewSession::until_next_frame_ms() const {
  if (const document::TSequence* sequence = playing_sequence()) {
    return player_.until_next_ms(*sequence, timing);
  }
  return std::numeric_limits<double>::infinity();
}

void PreviewSession::set_zoom(int zoom) {
  zoom_ = std::clamp(zoom, min_zoom, max_zoom);
}

void PreviewSession::zoom_to_fit(int viewport_width, int viewport_height) {
  const PreviewPicture shown = picture();
  // The ui:: is needed because the member of the same name hides the free function. Its result
  // lies within 1 to 16, so it needs no clamping here.
  zoom_ = ui::zoom_to_fit(shown.width, shown.height, viewport_width, viewport_height);
}

int PreviewSession::shown_collection() const {
  if (const document::TSequence* sequence = playing_sequence()) return sequence->collection_index;
  return selection_.collection;
}

int PreviewSession::shown_image() const {
  const auto& sprite = workspace_.sprite;
  if (const document::TSequence* sequence = playing_sequence()) {
    return imaging::sequence_image_index(sprite, *sequence, frame_, selection_.direction);
  }
  return document::image_slot(sprite, selection_.collection, selection_.frame, selection_.direction)
      .value_or(-1);
}

// The neighbours to draw beneath: the sequence's frames around the playing one (looping),
// or the collection's frames around the selected one, in the same direction.
std::vector<int> PreviewSession::onion_images() const {
  std::vector<int> images;
  const auto& sprite = workspace_.sprite;
  if (const document::TSequence* sequence = playing_sequence()) {
    const int count = std::clamp(sequence->frame_count, 0, document::max_sequence_frames);
    // Leaving here also keeps the remainders below from dividing by zero.
    if (count == 0) return images;
    // Farthest first, so that nearer frames lie on top of farther ones.
    for (int i = onion_before; i >= 1; --i) {
      // The remainder of a negative number is negative in C++, hence the added count: with 4
      // frames, frame 0 and i = 1, -1 becomes 3, the last frame.
      images.push_back(imaging::sequence_image_index(
          sprite, *sequence, ((frame_ - i) % count + count) % count, selection_.direction));
    }
    for (int i = onion_after; i >= 1; --i) {
      images.push_back(imaging::sequence_image_index(sprite, *sequence, (frame_ + i) % count,
                                                     selection_.direction));
    }
    return images;
  }
  if (!is_collection(sprite, selection_.collection) || selection_.frame < 0) return images;
  const auto& collection = sprite.collections[selection_.collection];
  auto image_of = [&](int f) -> int {
    return document::image_slot(collection, f, selection_.direction).value_or(-1);
  };
  for (int i = onion_before; i >= 1; --i) images.push_back(image_of(selection_.frame - i));
  // Unlike a sequence, a collection's frames do not loop: where image_slot finds nothing, -1 goes
  // into the list and compose_preview passes over it.
  for (int i = onion_after; i >= 1; --i) images.push_back(image_of(selection_.frame + i));
  return images;
}

PreviewPicture PreviewSession::picture() const {
  std::vector<int> hold;
  if (const document::TSequence* sequence = playing_sequence()) {
    // Every frame of the sequence in this direction, so that the picture keeps its place.
    const int count = std::clamp(sequence->frame_count, 0, document::max_sequence_frames);
    for (int j = 0; j < count; ++j) {
      hold.push_back(
          imaging::sequence_image_index(workspace_.sprite, *sequence, j, selection_.direction));
    }
  }
  // While a sequence plays, hold makes room for all its images without drawing them; otherwise it
  // is empty and the picture is sized by what is shown.
  return compose_preview(workspace_, shown_collection(), shown_image(), onion_images(), options,
                         hold);
}

std::string PreviewSession::status() const {
  if (const document::TSequence* sequence = playing_sequence()) {
    return playback_status(*sequence, frame_);
  }
  const auto& sprite = workspace_.sprite;
  const int k = shown_image();
  // This must come before the indexing below, where k would be a negative index.
  if (k < 0) return "";
  const auto& collection = sprite.collections[selection_.collection];
  const auto& image = collection.images[k];
  return std::string(collection.name_text()) + ": frame " + std::to_string(selection_.frame) +
         ", direction " + std::to_string(selection_.direction) + " (" +
         std::to_string(image.width) + " x " + std::to_string(image.height) + ", zoom " +
         std::to_string(zoom_) + "x)";
}

}  // namespace fenwo::ui
