/*
 * Sorts system error numbers into the codes and texts of IoError, and words errors for the user.
 * The factories keep the system's number beside the code, and described() uses it later to ask the
 * system for a sentence where the text holds only a number. Errors made without a system number
 * keep 0 there and are shown with their own text.
 */
#include "base/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "base/system.h"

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
      // described() recognises this case by the text's "I/O error " start, so the two must change
      // together.
      return IoError(err, "I/O error " + std::to_string(err), err);
  }
}

#ifdef _WIN32

IoError IoError::from_system(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return IoError(file_not_found, "File not found", code);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return IoError(access_denied, "File access denied", code);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError(disk_full, "Disk full", code);
    default:
      return IoError(code, "I/O error " + std::to_string(code), code);
  }
}

#else

IoError IoError::from_system(int code) {
  return from_errno(code);
}

#endif

IoError IoError::short_read() {
  return IoError(read_beyond_end, "Read beyond end of file");
}
// Same code and text as ENOSPC, but with system_error() left at 0.
IoError IoError::short_write() {
  return IoError(disk_full, "Disk full");
}
IoError IoError::not_a_regular_file() {
  return IoError(not_regular, "Not a regular file");
}

std::string IoError::described() const {
  // Tested first, so that the flag wins over the text the error was built with.
  if (no_inodes_) return "No free inodes";
  if (system_error_ <= 0 || !std::string_view(what()).starts_with("I/O error ")) return what();
#ifdef _WIN32
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are given.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(system_error_), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  // The system's sentences end in a full stop and a line break.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  // Reached when the system has no sentence for the number, or when trimming left nothing.
  if (words.empty()) return what();
  return words + " (" + what() + ")";
#else
  // Gives null for an unknown number, and otherwise a static string that needs no freeing.
  const char* words = ::strerrordesc_np(system_error_);
  if (words == nullptr) return what();
  return std::string(words) + " (" + what() + ")";
#endif
}

std::string user_text(const std::exception& error) {
  // A vector asked for more than it can ever hold fails as a length error; to the user both are
  // a lack of memory.
  if (dynamic_cast<const std::bad_alloc*>(&error) ||
      dynamic_cast<const std::length_error*>(&error)) {
    // The text is copied into the returned string before the temporary OutOfMemory is destroyed.
    return OutOfMemory().what();
  }
  return error.what();
}

}  // namespace fenwo::base
