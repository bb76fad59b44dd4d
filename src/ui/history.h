#pragma once
// Undo and redo. Each step is the change its command made, which holds the parts of the
// document it changed as they stood on the other side of the command: undoing and redoing
// exchange them with the document, so a step never copies what it does not change and an
// image's old run data is kept as its buffer, not copied.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"
#include "edit/change.h"
#include "ui/editing.h"

namespace fenwo::ui {

// Where the window shows a step taken back or done again: the entry it changed, and the
// refresh level it starts from.
struct Focus {
  enum class Level { sequence, frame, image };
  Level level = Level::sequence;
  int sequence = -1;
  int frame = -1;  // of the sequence, at the frame level
  ImageSelection image;

  static Focus on_sequence(int s) { return {Level::sequence, s, -1, {}}; }
  static Focus on_frame(int s, int j) { return {Level::frame, s, j, {}}; }
  static Focus on_image(const ImageSelection& image) { return {Level::image, -1, -1, image}; }
};

class Step {
 public:
  // on_undo: what to show once the step is taken back; on_redo: once it is done again. The
  // change is made already: it holds what the document held before it.
  Step(std::string_view name, const Focus& on_undo, const Focus& on_redo, edit::Change change);

  const std::string& name() const { return name_; }
  const Focus& on_undo() const { return on_undo_; }
  const Focus& on_redo() const { return on_redo_; }

  // Exchanges the change with the document: takes a done step back, or does an undone one
  // again.
  void exchange(TSprite& sprite) { change_.make(sprite); }
  // The memory the step holds beyond its own object.
  size_t held_bytes() const { return name_.capacity() + change_.held_bytes(); }

 private:
  std::string name_;
  Focus on_undo_;
  Focus on_redo_;
  edit::Change change_;
};

// The steps done and undone, and the clean point: the step at which the document matches
// the file last opened or saved.
class History {
 public:
  // Beyond this many steps the oldest is forgotten.
  static constexpr size_t max_steps = 1000;

  // A new step after an undo forgets the steps undone.
  void record(Step step);
  // The step taken back or done again, after exchanging it with the document; null when
  // there is none.
  const Step* undo(TSprite& sprite);
  const Step* redo(TSprite& sprite);

  // The name of the step an undo or redo would take; nothing when there is none.
  std::optional<std::string_view> undo_name() const;
  std::optional<std::string_view> redo_name() const;

  // Forgets every step; the document as it stands is the clean point.
  void clear();
  // The document as it stands is the clean point.
  void mark_clean() { clean_ = done_; }
  bool at_clean_point() const { return clean_ == done_; }
  // No state of the document matches its file: a document recovered from a copy.
  void forget_clean_point() { clean_.reset(); }

  size_t step_count() const { return steps_.size(); }
  size_t held_bytes() const;

 private:
  std::vector<Step> steps_;
  size_t done_ = 0;                  // steps_[0, done_) are done, the rest undone
  std::optional<size_t> clean_ = 0;  // none when the clean point was forgotten
};

}  // namespace fenwo::ui
