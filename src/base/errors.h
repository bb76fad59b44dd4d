#pragma once
// The one family of errors. Each carries the text the user sees; the window's default
// handler shows what(), the batch tool prints it.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace fenwo::base {

// path() names the file the error is about, where it is known: set once, where the file is
// opened or read; what() never includes it.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  const std::string& path() const { return path_; }
  Error& about(std::string path) {
    path_ = std::move(path);
    return *this;
  }

 private:
  std::string path_;
};

// The error given, about the file at path.
template <class E>
E about_file(E error, std::string path) {
  error.about(std::move(path));
  return error;
}

// Input/output failure with the runtime's text: "File not found", "File access denied",
// "Read beyond end of file", "Disk full", "Not a regular file" or "I/O error N". code() is the
// runtime's error code (below); system_error() the operating system's error number, 0 where the
// failure is not the system's (a short read).
class IoError : public Error {
 public:
  IoError(int code, std::string message, int system_error = 0)
      : Error(std::move(message)), code_(code), system_error_(system_error) {}
  int code() const { return code_; }
  int system_error() const { return system_error_; }
  IoError& about(std::string path) {
    Error::about(std::move(path));
    return *this;
  }
  // A file system that has room left but no free inodes: the batch tool says so.
  IoError& out_of_inodes() {
    no_inodes_ = true;
    return *this;
  }
  // What happened in the system's own words where the runtime's text is only a number
  // ("Too many levels of symbolic links (I/O error 40)"), and "No free inodes" for a full
  // inode table; otherwise what().
  std::string described() const;

  static constexpr int file_not_found = 2;
  static constexpr int access_denied = 5;
  static constexpr int read_beyond_end = 100;
  static constexpr int disk_full = 101;
  static constexpr int not_regular = 102;

  // The error for a C library error number (errno).
  static IoError from_errno(int err);
  // The error for the system's own error code: errno on POSIX, GetLastError() on Windows.
  static IoError from_system(int code);
  static IoError short_read();
  static IoError short_write();
  // An input that is a folder's entry of another kind: a pipe, a device, a socket.
  static IoError not_a_regular_file();

 private:
  int code_;
  int system_error_;
  bool no_inodes_ = false;
};

// A text that is not a valid integer: "'%s' is not a valid integer value".
class ConversionError : public Error {
 public:
  explicit ConversionError(const std::string& text)
      : Error("'" + text + "' is not a valid integer value") {}
};

// A size beyond what the program will hold: "Out of memory". A failed allocation raises
// std::bad_alloc, which reaches the top-level handlers and reads the same there (user_text).
class OutOfMemory : public Error {
 public:
  OutOfMemory() : Error("Out of memory") {}
};

// A sprite file whose counts or sizes leave the document's tables.
class DamagedFile : public Error {
 public:
  explicit DamagedFile(const std::string& detail) : Error("Damaged sprite file: " + detail) {}
};

// Any other refusal with its own text (an image too large to export, say).
class Refusal : public Error {
 public:
  using Error::Error;
};

// The text the user sees for an error that reached a top-level handler: a failed allocation
// reads as "Out of memory", any other error as its own text.
std::string user_text(const std::exception& error);

}  // namespace fenwo::base
