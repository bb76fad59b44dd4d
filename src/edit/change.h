#pragma once
// A change to the document, made of parts that each replace one entry whole (the sequence
// count, a sequence, an image's size and bounds, an image's run data, a whole image, a
// palette, the collection count, a collection's own fields) or move entries about (collection
// slots, image slots of a collection). Making it exchanges every part with the document in
// order, so that afterwards the change holds what the document held: making it again takes the
// parts back in the opposite order. A change is its own undo record, and keeps only what it
// changes; an image's old run data is kept as its buffer, not copied.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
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
  void set_collection_count(int32_t count);
  // A collection's own fields: name, counts, marker, block offset and source name.
  void set_collection_head(int c, const document::TImageCollection& from);
  // Image k of collection c whole, with its bounds; the run data is copied.
  void set_image(int c, int k, const document::TFrameImage& image,
                 const document::TFrameBounds& bounds);
  // The same taking the image as it is, run data and all.
  void set_image(int c, int k, document::TFrameImage&& image, const document::TFrameBounds& bounds);
  // A copy of the image, run data and all.
  static document::TFrameImage copy_of(const document::TFrameImage& image);
  // An image with no pixels, size or bounds, and no source name.
  void clear_image(int c, int k);
  // Moves entries: slot i takes what slot order[i] held, for every i below order.size();
  // order must be a permutation of 0 .. order.size() - 1.
  void move_collections(const std::vector<int>& order);
  void move_images(int c, const std::vector<int>& order);

  // Forgets the parts that would leave their entry as the document holds it; true when
  // something is left to change. A change that moves entries keeps all its parts.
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
  struct CollectionCount {
    int32_t count;
  };
  struct CollectionHead {
    int collection;
    int32_t image_block_offset;
    int32_t name_length;
    std::array<char, document::max_collection_name> name;
    int32_t frame_count;
    int32_t direction_count;
    char image_marker;
    uint32_t marker_extra;
    document::ShortText<document::max_source_name> source_file;
  };
  struct Image {
    int collection;
    int image;
    document::TFrameImage whole;
    document::TFrameBounds bounds;
  };
  // Exchanges of two slots, made in order, taken back in the opposite order.
  struct CollectionSwaps {
    std::vector<std::pair<int, int>> swaps;
  };
  struct ImageSwaps {
    int collection;
    std::vector<std::pair<int, int>> swaps;
  };
  using Part = std::variant<SequenceCount, Sequence, Geometry, Runs, Palette, CollectionCount,
                            CollectionHead, Image, CollectionSwaps, ImageSwaps>;

  void put(Part part);
  static bool same_entry(const Part& a, const Part& b);
  static bool unchanged(const TSprite& sprite, const Part& part);
  static void exchange(TSprite& sprite, Part& part, bool forward);

  std::vector<Part> parts_;
  bool made_ = false;   // the parts hold what the document held before the change
  bool moves_ = false;  // some part moves entries
};

}  // namespace fenwo::edit
