/*
 * Collects edits to a sprite document as a list of parts and applies them by swapping values with
 * the document, so the same list serves to do, undo and redo. Setters check their slot numbers and
 * pass through put, which keeps one part per entry between moves; moves are appended directly. The
 * expected order is to gather the parts, call drop_unchanged if wanted, and then call make,
 * because after make the parts hold old values instead of new ones. A new kind of part needs a
 * case in the visitors of same_entry, unchanged and exchange, and also in held_bytes if it owns
 * memory, which the compiler will not point out.
 */
#include "edit/change.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace fenwo::edit {

namespace {

// Slots are checked against the table's capacity, not the count in use, so a change can fill a
// slot that its own count part brings into use.
bool is_sequence_slot(int s) {
  return s >= 0 && s < document::max_sequences;
}

bool is_image_slot(int c, int k) {
  return c >= 0 && c < document::max_collections && k >= 0 && k < document::max_images;
}

// The frame tables are compared whole, not just up to frame_count, because exchange swaps the
// entire sequence.
bool same_sequence(const document::TSequence& a, const document::TSequence& b) {
  return a.frame_count == b.frame_count && a.frame_image == b.frame_image &&
         a.frame_step == b.frame_step && a.name_length == b.name_length && a.name == b.name &&
         a.collection_index == b.collection_index;
}

// The exchanges of two slots that bring slot i what slot order[i] held.
std::vector<std::pair<int, int>> swaps_for(const std::vector<int>& order) {
  // Each exchange settles slot i for good, so at most n - 1 are needed. For order {2, 0, 1}, slot
  // 0 wants entry 2 and gives (0, 2); entry 0 now sits in slot 2, so slot 1 gives (1, 2); slot 2
  // is then right already. Applied to A B C this yields C B A, then C A B.
  const size_t n = order.size();
  std::vector<int> at(n);     // the original slot of what slot i holds now
  std::vector<int> where(n);  // where what original slot e held is now
  for (size_t i = 0; i < n; ++i) at[i] = where[i] = static_cast<int>(i);
  std::vector<std::pair<int, int>> swaps;
  for (size_t i = 0; i < n; ++i) {
    const int wanted = order[i];
    // Never below i, since the slots before i already hold their final entries and a permutation
    // wants each entry once.
    const int j = where[static_cast<size_t>(wanted)];
    if (j == static_cast<int>(i)) continue;
    swaps.emplace_back(static_cast<int>(i), j);
    // What slot i held goes to slot j, and both tables must record that, or a later slot would
    // look for the entry in the wrong place.
    const int displaced = at[i];
    at[i] = wanted;
    at[static_cast<size_t>(j)] = displaced;
    where[static_cast<size_t>(wanted)] = static_cast<int>(i);
    where[static_cast<size_t>(displaced)] = j;
  }
  return swaps;
}

// Guards swaps_for, which indexes its tables with these values unchecked. As many distinct values
// as slots, all in range, must cover every slot: {0, 2} fails on range, {1, 1} as a duplicate. An
// empty order passes and yields no swaps.
bool is_permutation_within(const std::vector<int>& order, size_t limit) {
  if (order.size() > limit) return false;
  std::vector<bool> seen(order.size());
  for (int e : order) {
    if (e < 0 || static_cast<size_t>(e) >= order.size() || seen[static_cast<size_t>(e)]) {
      return false;
    }
    seen[static_cast<size_t>(e)] = true;
  }
  return true;
}

}  // namespace

document::TFrameImage Change::copy_of(const document::TFrameImage& image) {
  document::TFrameImage copy;
  copy.opaque_1 = image.opaque_1;
  copy.width = image.width;
  copy.height = image.height;
  copy.opaque_2 = image.opaque_2;
  copy.source_file = image.source_file;
  if (image.data_size > 0 && image.data) {
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(image.data_size));
    std::memcpy(bytes.get(), image.data.get(), static_cast<size_t>(image.data_size));
    copy.replace_data(std::move(bytes), image.data_size);
  } else {
    // A size without a buffer is carried over as it stands, so the copy still compares equal to
    // its source in same_image.
    copy.data_size = image.data_size;
  }
  return copy;
}

namespace {

bool same_image(const document::TFrameImage& a, const document::TFrameImage& b) {
  if (a.opaque_1 != b.opaque_1 || a.width != b.width || a.height != b.height ||
      a.opaque_2 != b.opaque_2 || a.data_size != b.data_size ||
      a.source_file.view() != b.source_file.view()) {
    return false;
  }
  // Sharing one buffer, or both having none, settles equality without reading bytes. Past this
  // line the pointers differ, so at most one is null, and the next check keeps that one from
  // memcmp.
  if (a.data_size <= 0 || a.data.get() == b.data.get()) return true;
  if (!a.data || !b.data) return false;
  return std::memcmp(a.data.get(), b.data.get(), static_cast<size_t>(a.data_size)) == 0;
}

bool is_collection_slot(int c) {
  return c >= 0 && c < document::max_collections;
}

}  // namespace

void Change::set_collection_count(int32_t count) {
  put(CollectionCount{count});
}

// Leaves out the images, bounds and palettes, which have parts of their own; changing the counts
// here does not touch them.
void Change::set_collection_head(int c, const document::TImageCollection& from) {
  if (!is_collection_slot(c)) return;
  put(CollectionHead{c, from.image_block_offset, from.name_length, from.name, from.frame_count,
                     from.direction_count, from.image_marker, from.marker_extra, from.source_file});
}

void Change::set_image(int c, int k, const document::TFrameImage& image,
                       const document::TFrameBounds& bounds) {
  if (is_image_slot(c, k)) put(Image{c, k, copy_of(image), bounds});
}

void Change::set_image(int c, int k, document::TFrameImage&& image,
                       const document::TFrameBounds& bounds) {
  // Takes over the run buffer, so a large image enters the change without a second copy of its
  // pixels.
  if (is_image_slot(c, k)) put(Image{c, k, std::move(image), bounds});
}

void Change::clear_image(int c, int k) {
  if (is_image_slot(c, k)) put(Image{c, k, document::TFrameImage{}, {}});
}

void Change::move_collections(const std::vector<int>& order) {
  if (!is_permutation_within(order, document::max_collections)) return;
  // Appended without put, because a second move builds on the first and must not replace it.
  parts_.emplace_back(CollectionSwaps{swaps_for(order)});
  moves_ = true;
}

void Change::move_images(int c, const std::vector<int>& order) {
  if (!is_collection_slot(c) || !is_permutation_within(order, document::max_images)) return;
  parts_.emplace_back(ImageSwaps{c, swaps_for(order)});
  moves_ = true;
}

void Change::set_sequence_count(int32_t count) {
  put(SequenceCount{count});
}

void Change::set_sequence(int s, const document::TSequence& sequence) {
  if (is_sequence_slot(s)) put(Sequence{s, sequence});
}

void Change::set_geometry(int c, int k, int32_t width, int32_t height,
                          const document::TFrameBounds& bounds) {
  if (is_image_slot(c, k)) put(Geometry{c, k, width, height, bounds});
}

void Change::set_size(const TSprite& sprite, int c, int k, int32_t width, int32_t height) {
  // The range check has to come before the bounds are read, as set_geometry would check too late.
  // Bounds set earlier in this change for the same image are replaced by the document's, since a
  // Geometry part is replaced whole.
  if (is_image_slot(c, k)) set_geometry(c, k, width, height, sprite.collections[c].bounds[k]);
}

void Change::set_runs(int c, int k, base::RunBytes data, int32_t size) {
  if (is_image_slot(c, k)) put(Runs{c, k, size, std::move(data)});
}

void Change::set_runs(int c, int k, imaging::RunData runs) {
  set_runs(c, k, base::RunBytes(std::move(runs.bytes)), runs.size);
}

void Change::set_palette(int c, int palette, const document::TPalette& entries) {
  if (c >= 0 && c < document::max_collections && palette >= 0 &&
      palette < document::palettes_per_collection) {
    put(Palette{c, palette, entries});
  }
}

void Change::put(Part part) {
  // Two parts on one entry would not exchange back in order: the later one replaces, unless
  // entries were moved in between.
  for (auto held = parts_.rbegin(); held != parts_.rend(); ++held) {
    // Slot numbers before and after a move can mean different entries, so the search stops there.
    // Setting palette 1 of collection 0 twice leaves one part with the later value; with a move in
    // between, both parts stay.
    if (std::holds_alternative<CollectionSwaps>(*held) ||
        std::holds_alternative<ImageSwaps>(*held)) {
      break;
    }
    if (same_entry(*held, part)) {
      *held = std::move(part);
      return;
    }
  }
  parts_.push_back(std::move(part));
}

bool Change::same_entry(const Part& a, const Part& b) {
  // Parts of different kinds never match, even on the same image: a Geometry and an Image part for
  // one slot are both kept and rely on being exchanged in order.
  if (a.index() != b.index()) return false;
  // The slot numbers that identify an entry within its kind; kinds that need fewer than two fill
  // the rest with a constant.
  struct Entry {
    int first;
    int second;
  };
  const auto entry = [](const Part& part) {
    struct Of {
      Entry operator()(const SequenceCount&) const { return {0, 0}; }
      Entry operator()(const Sequence& p) const { return {p.index, 0}; }
      Entry operator()(const Geometry& p) const { return {p.collection, p.image}; }
      Entry operator()(const Runs& p) const { return {p.collection, p.image}; }
      Entry operator()(const Palette& p) const { return {p.collection, p.index}; }
      Entry operator()(const CollectionCount&) const { return {0, 0}; }
      Entry operator()(const CollectionHead& p) const { return {p.collection, 0}; }
      Entry operator()(const Image& p) const { return {p.collection, p.image}; }
      Entry operator()(const CollectionSwaps&) const { return {-1, -1}; }
      Entry operator()(const ImageSwaps& p) const { return {p.collection, -1}; }
    };
    return std::visit(Of{}, part);
  };
  const Entry x = entry(a);
  const Entry y = entry(b);
  return x.first == y.first && x.second == y.second;
}

// Compares the part with the document as it stands now, without regard to other parts of the
// change.
bool Change::unchanged(const TSprite& sprite, const Part& part) {
  struct Compare {
    const TSprite& sprite;
    bool operator()(const SequenceCount& p) const { return p.count == sprite.sequence_count; }
    bool operator()(const Sequence& p) const {
      return same_sequence(p.sequence, sprite.sequences[p.index]);
    }
    bool operator()(const Geometry& p) const {
      const auto& collection = sprite.collections[p.collection];
      const auto& image = collection.images[p.image];
      return p.width == image.width && p.height == image.height &&
             p.bounds == collection.bounds[p.image];
    }
    bool operator()(const Runs& p) const {
      const auto& image = sprite.collections[p.collection].images[p.image];
      // Sizes must agree before the bytes are compared, as memcmp reads p.size bytes from both
      // buffers.
      if (p.size != image.data_size) return false;
      if (p.size <= 0 || p.data.get() == image.data.get()) return true;
      return std::memcmp(p.data.get(), image.data.get(), static_cast<size_t>(p.size)) == 0;
    }
    bool operator()(const Palette& p) const {
      return p.palette == sprite.collections[p.collection].palettes[p.index];
    }
    bool operator()(const CollectionCount& p) const { return p.count == sprite.collection_count; }
    bool operator()(const CollectionHead& p) const {
      const auto& c = sprite.collections[p.collection];
      return p.image_block_offset == c.image_block_offset && p.name_length == c.name_length &&
             p.name == c.name && p.frame_count == c.frame_count &&
             p.direction_count == c.direction_count && p.image_marker == c.image_marker &&
             p.marker_extra == c.marker_extra && p.source_file.view() == c.source_file.view();
    }
    bool operator()(const Image& p) const {
      const auto& c = sprite.collections[p.collection];
      return same_image(p.whole, c.images[p.image]) && p.bounds == c.bounds[p.image];
    }
    bool operator()(const CollectionSwaps& p) const { return p.swaps.empty(); }
    bool operator()(const ImageSwaps& p) const { return p.swaps.empty(); }
  };
  return std::visit(Compare{sprite}, part);
}

// Swapping leaves the document's former value in the part, ready for the way back. The direction
// matters just for the two kinds of moves, as exchanging a single value is its own inverse.
void Change::exchange(TSprite& sprite, Part& part, bool forward) {
  struct Swap {
    TSprite& sprite;
    bool forward;
    void operator()(SequenceCount& p) const { std::swap(p.count, sprite.sequence_count); }
    void operator()(Sequence& p) const { std::swap(p.sequence, sprite.sequences[p.index]); }
    void operator()(Geometry& p) const {
      auto& collection = sprite.collections[p.collection];
      auto& image = collection.images[p.image];
      std::swap(p.width, image.width);
      std::swap(p.height, image.height);
      std::swap(p.bounds, collection.bounds[p.image]);
    }
    void operator()(Runs& p) const {
      auto& image = sprite.collections[p.collection].images[p.image];
      // Size and buffer are exchanged together because the one gives the length of the other; only
      // the pointer moves, not the pixels.
      std::swap(p.size, image.data_size);
      std::swap(p.data, image.data);
    }
    void operator()(Palette& p) const {
      std::swap(p.palette, sprite.collections[p.collection].palettes[p.index]);
    }
    void operator()(CollectionCount& p) const { std::swap(p.count, sprite.collection_count); }
    void operator()(CollectionHead& p) const {
      auto& c = sprite.collections[p.collection];
      std::swap(p.image_block_offset, c.image_block_offset);
      std::swap(p.name_length, c.name_length);
      std::swap(p.name, c.name);
      std::swap(p.frame_count, c.frame_count);
      std::swap(p.direction_count, c.direction_count);
      std::swap(p.image_marker, c.image_marker);
      std::swap(p.marker_extra, c.marker_extra);
      std::swap(p.source_file, c.source_file);
    }
    void operator()(Image& p) const {
      auto& c = sprite.collections[p.collection];
      std::swap(p.whole, c.images[p.image]);
      std::swap(p.bounds, c.bounds[p.image]);
    }
    void operator()(CollectionSwaps& p) const {
      const auto one = [&](const std::pair<int, int>& s) {
        sprite.collections.swap_slots(static_cast<size_t>(s.first), static_cast<size_t>(s.second));
      };
      if (forward) {
        std::for_each(p.swaps.begin(), p.swaps.end(), one);
      } else {
        // Exchanges that share a slot do not commute, so undoing starts from the last. After (0,
        // 2) and (1, 2) turned A B C into C A B, taking back (1, 2) gives C B A, and (0, 2)
        // restores A B C.
        std::for_each(p.swaps.rbegin(), p.swaps.rend(), one);
      }
    }
    void operator()(ImageSwaps& p) const {
      auto& c = sprite.collections[p.collection];
      const auto one = [&](const std::pair<int, int>& s) {
        // Images and bounds sit in parallel tables under the same index, so both move, or an image
        // would end up with another's bounds.
        std::swap(c.images[s.first], c.images[s.second]);
        std::swap(c.bounds[s.first], c.bounds[s.second]);
      };
      if (forward) {
        std::for_each(p.swaps.begin(), p.swaps.end(), one);
      } else {
        std::for_each(p.swaps.rbegin(), p.swaps.rend(), one);
      }
    }
  };
  std::visit(Swap{sprite, forward}, part);
}

bool Change::drop_unchanged(const TSprite& sprite) {
  // Once entries move, a later part no longer meets the document as it stands now.
  if (!moves_) {
    // Needs the parts to hold their new values still, so it belongs before make. The parts that
    // remain keep their order.
    std::erase_if(parts_, [&](const Part& part) { return unchanged(sprite, part); });
  }
  return !parts_.empty();
}

// Every call flips the direction: the first makes the change, the second takes it back, the third
// makes it again.
void Change::make(TSprite& sprite) {
  if (!made_) {
    for (Part& part : parts_) exchange(sprite, part, true);
  } else {
    // Parts after a move use the slot numbers that hold after it. Where a palette was set in
    // collection 0 after a move, the palette must go back first, while that collection is still in
    // slot 0.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
      exchange(sprite, *part, false);
    }
  }
  made_ = !made_;
}

size_t Change::held_bytes() const {
  // Capacity is used because reserved but unused slots take memory too. This covers what lies
  // inside the parts, so the loop adds run buffers and swap lists. The total can change with make:
  // a part that brought 100 bytes of runs and got back 4000 then counts 4000.
  size_t bytes = parts_.capacity() * sizeof(Part);
  for (const Part& part : parts_) {
    if (const auto* runs = std::get_if<Runs>(&part); runs != nullptr && runs->data) {
      // A negative size counts as 0; cast directly to size_t it would become an enormous number.
      bytes += static_cast<size_t>(std::max(runs->size, 0));
    } else if (const auto* image = std::get_if<Image>(&part); image != nullptr) {
      bytes += image->whole.data ? static_cast<size_t>(std::max(image->whole.data_size, 0)) : 0;
    } else if (const auto* moves = std::get_if<CollectionSwaps>(&part); moves != nullptr) {
      bytes += moves->swaps.capacity() * sizeof(moves->swaps[0]);
    } else if (const auto* moves = std::get_if<ImageSwaps>(&part); moves != nullptr) {
      bytes += moves->swaps.capacity() * sizeof(moves->swaps[0]);
    }
  }
  return bytes;
}

}  // namespace fenwo::edit
