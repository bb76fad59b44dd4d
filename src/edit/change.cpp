#include "edit/change.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fenwo::edit {

namespace {

bool is_sequence_slot(int s) {
  return s >= 0 && s < document::max_sequences;
}

bool is_image_slot(int c, int k) {
  return c >= 0 && c < document::max_collections && k >= 0 && k < document::max_images;
}

bool same_sequence(const document::TSequence& a, const document::TSequence& b) {
  return a.frame_count == b.frame_count && a.frame_image == b.frame_image &&
         a.frame_step == b.frame_step && a.name_length == b.name_length && a.name == b.name &&
         a.collection_index == b.collection_index;
}

}  // namespace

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
  // Two parts on one entry would not exchange back in order: the later one replaces.
  for (Part& held : parts_) {
    if (same_entry(held, part)) {
      held = std::move(part);
      return;
    }
  }
  parts_.push_back(std::move(part));
}

bool Change::same_entry(const Part& a, const Part& b) {
  if (a.index() != b.index()) return false;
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
    };
    return std::visit(Of{}, part);
  };
  const Entry x = entry(a);
  const Entry y = entry(b);
  return x.first == y.first && x.second == y.second;
}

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
      if (p.size != image.data_size) return false;
      if (p.size <= 0 || p.data.get() == image.data.get()) return true;
      return std::memcmp(p.data.get(), image.data.get(), static_cast<size_t>(p.size)) == 0;
    }
    bool operator()(const Palette& p) const {
      return p.palette == sprite.collections[p.collection].palettes[p.index];
    }
  };
  return std::visit(Compare{sprite}, part);
}

void Change::exchange(TSprite& sprite, Part& part) {
  struct Swap {
    TSprite& sprite;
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
      std::swap(p.size, image.data_size);
      std::swap(p.data, image.data);
    }
    void operator()(Palette& p) const {
      std::swap(p.palette, sprite.collections[p.collection].palettes[p.index]);
    }
  };
  std::visit(Swap{sprite}, part);
}

bool Change::drop_unchanged(const TSprite& sprite) {
  std::erase_if(parts_, [&](const Part& part) { return unchanged(sprite, part); });
  return !parts_.empty();
}

void Change::make(TSprite& sprite) {
  // The parts are different entries, so their order does not matter.
  for (Part& part : parts_) exchange(sprite, part);
}

size_t Change::held_bytes() const {
  size_t bytes = parts_.capacity() * sizeof(Part);
  for (const Part& part : parts_) {
    if (const auto* runs = std::get_if<Runs>(&part); runs != nullptr && runs->data) {
      bytes += static_cast<size_t>(std::max(runs->size, 0));
    }
  }
  return bytes;
}

}  // namespace fenwo::edit
