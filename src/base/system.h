#pragma once
// The few things the program asks of the system beyond its files, the same on every
// platform.

#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace fenwo::base {

// This process's number.
int64_t process_id();

// A time as the user's clock shows it.
std::tm local_time(std::time_t time);

// What tells one file from every other: the device (volume) and the file's number on it.
// Two paths with the same identity name the same file, through links or other spellings.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// Nothing for a path that names no file the user may see.
std::optional<FileIdentity> file_identity(const std::string& path);

// A file's size and the time it last changed, in nanoseconds; nothing when it is missing.
struct FileStamp {
  int64_t size = 0;
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::string& path);

#ifdef _WIN32
// UTF-8, as the program keeps every name and text, and UTF-16, as Windows takes them.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view text);
#endif

}  // namespace fenwo::base
