/*
 * Notices new saves of a linked file by comparing its size and change time with the stamp last
 * seen, which start() takes as the baseline.
 */
#include "ui/live_link.h"

#include <utility>

#include "base/system.h"

namespace fenwo::ui {

std::optional<LiveLink::Stamp> LiveLink::stamp_of(const std::string& path) {
  const std::optional<base::FileStamp> stamp = base::file_stamp(path);
  if (!stamp) return std::nullopt;
  return Stamp{stamp->size, stamp->changed};
}

void LiveLink::start(std::string path, std::string description, const Target& target) {
  path_ = std::move(path);
  description_ = std::move(description);
  target_ = target;
  seen_ = stamp_of(path_);
  active_ = true;
}

void LiveLink::stop() {
  active_ = false;
  path_.clear();
  description_.clear();
  seen_.reset();
}

bool LiveLink::take_change() {
  if (!active_) return false;
  const std::optional<Stamp> now = stamp_of(path_);
  // A missing file leaves seen_ as it was, so one that comes back with the same stamp is no
  // change.
  if (!now || now == seen_) return false;
  seen_ = now;
  return true;
}

}  // namespace fenwo::ui
