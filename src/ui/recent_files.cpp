/*
 * Keeps the list ordered by having add drop a path before inserting it in front.
 */
#include "ui/recent_files.h"

#include <algorithm>

namespace fenwo::ui {

RecentFiles::RecentFiles(const std::vector<std::string>& paths) {
  // Goes backwards, since add puts each path in front.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    if (!it->empty()) add(*it);
  }
}

void RecentFiles::add(const std::string& path) {
  remove(path);
  paths_.insert(paths_.begin(), path);
  if (paths_.size() > capacity) paths_.resize(capacity);
}

void RecentFiles::remove(const std::string& path) {
  std::erase(paths_, path);
}

}  // namespace fenwo::ui
