/*
 * Answers the same questions about the process, the clock and files through two sets of functions,
 * one for Windows and one for POSIX, chosen when compiling. The file questions look the path up
 * afresh at each call and keep nothing, so two answers about one path may differ if the file
 * changes between them. On Windows both go through one helper that opens a handle, and the text
 * conversions serve its wide-character calls.
 */
#include "base/system.h"

#ifdef _WIN32
#ifndef NOMINMAX  // the C++ library defines it too
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fenwo::base {

#ifdef _WIN32

std::wstring wide(std::string_view utf8) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call, with no buffer, gives the length in UTF-16 units; the second fills a string of
  // that length. A failed first call leaves the text empty.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

namespace {

// What the system tells of a file (its volume, number, size and times), read through a handle
// that asks for its attributes only; nothing for a file that cannot be looked at.
std::optional<BY_HANDLE_FILE_INFORMATION> information_of(const std::string& path) {
  // Sharing everything lets the open succeed while others read, write or delete the file, and the
  // backup flag is what allows a folder to be opened too.
  const HANDLE handle = ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  return info;
}

}  // namespace

int64_t process_id() {
  return static_cast<int64_t>(::_getpid());
}

std::tm local_time(std::time_t time) {
  // The result goes into the caller's own buffer, not the static one std::localtime shares between
  // threads.
  std::tm local{};
  ::localtime_s(&local, &time);
  return local;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> known = information_of(path);
  if (!known) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& info = *known;
  // The file's number comes in two halves: high 1 and low 2 give 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> known = information_of(path);
  if (!known) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& info = *known;
  const uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;  // 100 ns since 1601
  return FileStamp{
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
      static_cast<int64_t>(ticks) * 100};
}

#else

int64_t process_id() {
  return static_cast<int64_t>(::getpid());
}

std::tm local_time(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  return local;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  // stat follows symbolic links, so a link gets the identity of the file it leads to.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // Seconds and the rest join into one count: 2 s and 5 ns give 2,000,000,005.
  return FileStamp{
      static_cast<int64_t>(status.st_size),
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

#endif

}  // namespace fenwo::base
