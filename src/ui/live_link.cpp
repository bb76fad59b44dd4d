#include "ui/live_link.h"

#include <sys/stat.h>

#include <utility>

namespace fenwo::ui {

std::optional<LiveLink::Stamp> LiveLink::stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{static_cast<int64_t>(st.st_size),
               static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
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
  if (!now || now == seen_) return false;
  seen_ = now;
  return true;
}

}  // namespace fenwo::ui
