#pragma once
// The "Open recent" list: up to eight paths, the most recent first, each once. The window
// keeps it between runs in its settings; this is only the list's own rule.

#include <string>
#include <vector>

namespace fenwo::ui {

class RecentFiles {
 public:
  static constexpr size_t capacity = 8;

  RecentFiles() = default;
  // A list read back from the settings: empty entries and repeats dropped, at most eight.
  explicit RecentFiles(const std::vector<std::string>& paths);

  // Puts the path first, removing it from further down.
  void add(const std::string& path);
  void remove(const std::string& path);
  void clear() { paths_.clear(); }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

}  // namespace fenwo::ui
