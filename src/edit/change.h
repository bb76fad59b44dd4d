#pragma once
// A change to the document, made of parts that each replace one entry whole: the sequence
// count, a sequence, an image's size and bounds, an image's run data, a palette. Making it
// exchanges every part with the document, so that afterwards the change holds what the
// document held: making it again takes it back. A change is its own undo record, and keeps only
// what it changes; an image's old run data is kept as its buffer, not copied.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "document/sprite.h"
#include "imaging/pixel_runs.h"

namespace fenwo::edit {

using document::TSprite;

class Change {
 public:
  // Each setter names the entry and its new value. A part for an entry the change already
  // holds replaces it; a part for an entry outside the tables is not kept.
  void set_sequence_count(int32_t count);
  void set_sequence(int s, const document::TSequence& sequence);
  // Width, height and bounds of image k of collection c.
  void set_geometry(int c, int k, int32_t width, int32_t height,
                    const document::TFrameBounds& bounds);
  // Width and height, the bounds as the document holds them.
  void set_size(const TSprite& sprite, int c, int k, int32_t width, int32_t height);
  void set_runs(int c, int k, base::RunBytes data, int32_t size);
  void set_runs(int c, int k, imaging::RunData runs);
  void set_palette(int c, int palette, const document::TPalette& entries);

  // Forgets the parts that would leave their entry as the document holds it; true when
  // something is left to change.
  bool drop_unchanged(const TSprite& sprite);
  bool empty() const { return parts_.empty(); }

  // Exchanges the parts with the document: makes the change, or takes a made one back. Nothing
  // in it fails.
  void make(TSprite& sprite);

  // The memory the change holds beyond its own object.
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
  struct Runs {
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
  using Part = std::variant<SequenceCount, Sequence, Geometry, Runs, Palette>;

  void put(Part part);
  static bool same_entry(const Part& a, const Part& b);
  static bool unchanged(const TSprite& sprite, const Part& part);
  static void exchange(TSprite& sprite, Part& part);

  std::vector<Part> parts_;
};

}  // namespace fenwo::edit
