/*
 * Keeps one row of steps split at done_: undo moves the split back a step, redo moves it forward,
 * and both exchange the crossed step with the document. Recording cuts off what lies beyond the
 * split, appends the new step, then drops the oldest past the limit.
 */
#include "ui/history.h"

#include <utility>

namespace fenwo::ui {

Step::Step(std::string_view name, const Focus& on_undo, const Focus& on_redo, edit::Change change)
    : name_(name), on_undo_(on_undo), on_redo_(on_redo), change_(std::move(change)) {}

void History::record(Step step) {
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  // The clean point among the steps just forgotten can never come back.
  if (clean_ && *clean_ > done_) clean_.reset();
  steps_.push_back(std::move(step));
  ++done_;
  if (steps_.size() > max_steps) {
    steps_.erase(steps_.begin());
    --done_;
    // Dropping the front step moves the later positions down by one, so a clean point of 5 becomes
    // 4; one at 0 marked the state before the dropped step, which undoing can no longer reach.
    if (clean_) clean_ = *clean_ == 0 ? std::nullopt : std::optional<size_t>(*clean_ - 1);
  }
}

// The pointer returned leads into steps_, so a later record() or clear() can invalidate it.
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
