#pragma once
// The one family of errors. Each carries the text the user sees; the window's default
// handler shows what(), the batch tool prints it.

#include <stdexcept>
#include <string>

namespace fenwo::document {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input/output failure with the runtime's text: "File not found", "File access denied",
// "Read beyond end of file", "Disk full", "Not a regular file" or "I/O error N". path() names
// the file it is about, where the file layer knows it; what() never includes it.
class IoError : public Error {
 public:
  IoError(int code, std::string message) : Error(std::move(message)), code_(code) {}
  int code() const { return code_; }
  const std::string& path() const { return path_; }
  IoError& about(std::string path) {
    path_ = std::move(path);
    return *this;
  }

  static constexpr int file_not_found = 2;
  static constexpr int access_denied = 5;
  static constexpr int read_beyond_end = 100;
  static constexpr int disk_full = 101;
  static constexpr int not_regular = 102;

  // The error for an operating-system error number.
  static IoError from_errno(int err);
  static IoError short_read();
  static IoError short_write();
  // An input that is a folder's entry of another kind: a pipe, a device, a socket.
  static IoError not_a_regular_file();

 private:
  int code_;
  std::string path_;
};

// A text that is not a valid integer: "'%s' is not a valid integer value".
class ConversionError : public Error {
 public:
  explicit ConversionError(const std::string& text)
      : Error("'" + text + "' is not a valid integer value") {}
};

// An allocation that failed: "Out of memory".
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

}  // namespace fenwo::document
