#include "ui/history.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fenwo::ui {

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

Step::Step(std::string_view name, const Focus& on_undo, const Focus& on_redo)
    : name_(name), on_undo_(on_undo), on_redo_(on_redo) {}

void Step::keep_sequence_count(const TSprite& sprite) {
  parts_.emplace_back(SequenceCount{sprite.sequence_count});
}

void Step::keep_sequence(const TSprite& sprite, int s) {
  if (is_sequence_slot(s)) parts_.emplace_back(Sequence{s, sprite.sequences[s]});
}

void Step::keep_geometry(const TSprite& sprite, int c, int k) {
  if (!is_image_slot(c, k)) return;
  const auto& collection = sprite.collections[c];
  parts_.emplace_back(Geometry{c, k, collection.images[k].width, collection.images[k].height,
                               collection.bounds[k]});
}

void Step::keep_palette(const TSprite& sprite, int c, int palette) {
  if (c >= 0 && c < document::max_collections && palette >= 0 &&
      palette < document::palettes_per_collection) {
    parts_.emplace_back(Palette{c, palette, sprite.collections[c].palettes[palette]});
  }
}

void Step::replace_run_data(TSprite& sprite, int c, int k, std::unique_ptr<uint8_t[]> data,
                            int32_t size) {
  if (!is_image_slot(c, k)) return;
  RunData part{c, k, size, base::RunBytes(std::move(data))};
  exchange(sprite, parts_.emplace_back(std::move(part)));
}

bool Step::unchanged(const TSprite& sprite, const Part& part) {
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
    bool operator()(const RunData& p) const {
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

void Step::exchange(TSprite& sprite, Part& part) {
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
    void operator()(RunData& p) const {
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

bool Step::drop_unchanged(const TSprite& sprite) {
  std::erase_if(parts_, [&](const Part& part) { return unchanged(sprite, part); });
  return !parts_.empty();
}

void Step::exchange(TSprite& sprite) {
  // The parts of a step are different entries, so their order does not matter.
  for (Part& part : parts_) exchange(sprite, part);
}

size_t Step::held_bytes() const {
  size_t bytes = name_.capacity() + parts_.capacity() * sizeof(Part);
  for (const Part& part : parts_) {
    if (const auto* runs = std::get_if<RunData>(&part); runs != nullptr && runs->data) {
      bytes += static_cast<size_t>(std::max(runs->size, 0));
    }
  }
  return bytes;
}

void History::record(Step step) {
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  // The clean point among the steps just forgotten can never come back.
  if (clean_ && *clean_ > done_) clean_.reset();
  steps_.push_back(std::move(step));
  ++done_;
  if (steps_.size() > max_steps) {
    steps_.erase(steps_.begin());
    --done_;
    if (clean_) clean_ = *clean_ == 0 ? std::nullopt : std::optional<size_t>(*clean_ - 1);
  }
}

const Step* History::undo(TSprite& sprite) {
  if (done_ == 0) return nullptr;
  Step& step = steps_[--done_];
  step.exchange(sprite);
  return &step;
}

const Step* History::redo(TSprite& sprite) {
  if (done_ == steps_.size()) return nullptr;
  Step& step = steps_[done_++];
  step.exchange(sprite);
  return &step;
}

std::optional<std::string_view> History::undo_name() const {
  if (done_ == 0) return std::nullopt;
  return steps_[done_ - 1].name();
}

std::optional<std::string_view> History::redo_name() const {
  if (done_ == steps_.size()) return std::nullopt;
  return steps_[done_].name();
}

void History::clear() {
  steps_.clear();
  done_ = 0;
  clean_ = 0;
}

size_t History::held_bytes() const {
  size_t bytes = steps_.capacity() * sizeof(Step);
  for (const Step& step : steps_) bytes += step.held_bytes();
  return bytes;
}

}  // namespace fenwo::ui
