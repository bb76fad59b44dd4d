#pragma once
// Undo and redo. Each step keeps only the parts of the document that its command changed (a
// sequence count, sequences, one image's size and bounds, one image's run data, a palette),
// as they stood on the other side of the command: undoing and redoing exchange them with the
// document, so a step never copies what it does not change and an image's old run data is
// kept as its buffer, not copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/sprite.h"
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
  // on_undo: what to show once the step is taken back; on_redo: once it is done again.
  Step(std::string_view name, const Focus& on_undo, const Focus& on_redo);

  const std::string& name() const { return name_; }
  const Focus& on_undo() const { return on_undo_; }
  const Focus& on_redo() const { return on_redo_; }

  // Keep a part as it stands now, before the command changes it. Entries outside the tables
  // are not kept.
  void keep_sequence_count(const TSprite& sprite);
  void keep_sequence(const TSprite& sprite, int s);
  void keep_geometry(const TSprite& sprite, int c, int k);           // width, height and bounds
  void keep_palette(const TSprite& sprite, int c, int palette = 0);  // of collection c
  // Puts new run data into image k of collection c, keeping the old buffer.
  void replace_run_data(TSprite& sprite, int c, int k, std::unique_ptr<uint8_t[]> data,
                        int32_t size);

  // Forgets the parts the command left as they were; true when something changed.
  bool drop_unchanged(const TSprite& sprite);
  // Exchanges the kept parts with the document: takes a done step back, or does an undone
  // one again.
  void exchange(TSprite& sprite);
  // The memory the step holds beyond its own object.
  size_t held_bytes() const;

 private:
  struct SequenceCount {
    int32_t count;
  };
  struct Sequence {
    int index;
    document::TSequence sequence;
  };
  struct Geometry {
    int collection;
    int image;
    int32_t width;
    int32_t height;
    document::TFrameBounds bounds;
  };
  struct RunData {
    int collection;
    int image;
    int32_t size;
    base::RunBytes data;
  };
  struct Palette {
    int collection;
    int index;
    document::TPalette palette;
  };
  using Part = std::variant<SequenceCount, Sequence, Geometry, RunData, Palette>;

  static bool unchanged(const TSprite& sprite, const Part& part);
  static void exchange(TSprite& sprite, Part& part);

  std::string name_;
  Focus on_undo_;
  Focus on_redo_;
  std::vector<Part> parts_;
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
