#include "base/errors.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

namespace fenwo::base {

IoError IoError::from_errno(int err) {
  switch (err) {
    case ENOENT:
      return IoError(file_not_found, "File not found", err);
    case EACCES:
    case EPERM:
    case EROFS:
      return IoError(access_denied, "File access denied", err);
    case ENOSPC:
      return IoError(disk_full, "Disk full", err);
    default:
      return IoError(err, "I/O error " + std::to_string(err), err);
  }
}

IoError IoError::short_read() {
  return IoError(read_beyond_end, "Read beyond end of file");
}
IoError IoError::short_write() {
  return IoError(disk_full, "Disk full");
}
IoError IoError::not_a_regular_file() {
  return IoError(not_regular, "Not a regular file");
}

std::string IoError::described() const {
  if (no_inodes_) return "No free inodes";
  if (system_error_ <= 0 || !std::string_view(what()).starts_with("I/O error ")) return what();
  const char* words = ::strerrordesc_np(system_error_);
  if (words == nullptr) return what();
  return std::string(words) + " (" + what() + ")";
}

std::string user_text(const std::exception& error) {
  // A vector asked for more than it can ever hold fails as a length error; to the user both are
  // a lack of memory.
  if (dynamic_cast<const std::bad_alloc*>(&error) ||
      dynamic_cast<const std::length_error*>(&error)) {
    return OutOfMemory().what();
  }
  return error.what();
}

}  // namespace fenwo::base
