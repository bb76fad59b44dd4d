/*
 * Splits UTF-8 paths and converts them to and from std::filesystem::path. Both splitting functions
 * cut at the same point, so folder and name joined give the path back. The conversions go through
 * char8_t text, which the standard library takes as UTF-8 on every platform.
 */
#include "base/paths.h"

namespace fenwo::base {

namespace {

// Where the folder of a path ends: just after its last separator, or 0 for a bare name.
size_t folder_end(std::string_view path) {
#ifdef _WIN32
  const size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  // Reached when no separator was found: "C:name" gives 2, so its folder is "C:".
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? 2 : 0;
#else
  const size_t separator = path.rfind('/');
  return separator == std::string_view::npos ? 0 : separator + 1;
#endif
}

}  // namespace

// The result views the caller's characters and must not outlive them.
std::string_view file_name_of(std::string_view path) {
  return path.substr(folder_end(path));
}

std::string_view folder_of(std::string_view path) {
  return path.substr(0, folder_end(path));
}

std::filesystem::path native_path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace fenwo::base
