#pragma once
// The one file layer. Every failure raises IoError with the runtime's text and the path it is
// about. Tests can make any call fail through the fault hooks (file_faults.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fenwo::document {

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes quietly

  // Opens an existing regular file for reading. Anything else is refused at once, without
  // waiting on it: a folder as "File access denied", a pipe, device or socket as "Not a
  // regular file".
  static File open_read(const std::string& path);
  // Creates a new file that must not exist yet, with the permission bits given (less the
  // umask).
  static File create_new(const std::string& path, unsigned mode = 0666);
  // Takes over an open descriptor; errors name path.
  static File adopt(int fd, std::string path) { return File(fd, std::move(path)); }

  // Reads exactly n bytes; fewer raises "Read beyond end of file".
  void read_exact(void* buffer, size_t n);
  // Reads up to n bytes, returning how many (0 at the end).
  size_t read_some(void* buffer, size_t n);
  // One scattered read of up to first_n + second_n bytes: first is filled before second.
  // Returns how many bytes came (0 at the end). Counts as one read.
  size_t read_some_split(void* first, size_t first_n, void* second, size_t second_n);
  // Writes exactly n bytes; fewer raises "Disk full".
  void write_exact(const void* buffer, size_t n);
  int64_t size();
  int64_t position();
  void seek(int64_t offset);
  // Flushes the file's data to the disk.
  void sync();
  // Cuts the file to n bytes.
  void truncate(int64_t n);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Reads a whole file.
std::vector<uint8_t> read_whole_file(const std::string& path);
// Reads the first n bytes of a file; a shorter file raises "Read beyond end of file".
std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n);

// Writes a file without ever destroying the one it replaces.
//
// A new or ordinary target is written to a temporary file in its folder, readable by its
// creator only and unnamed where the file system allows (so that a killed process leaves
// nothing), flushed to the disk, given the target's owner, group and permission bits (a new
// one gets 0666 less the umask), and renamed over the target by commit(); the folder is then
// flushed too. Where a rename would lose something (the owner cannot be given, the file has
// other hard links, the folder takes no new file), the bytes go into the target itself, after
// its old bytes were kept in a synced copy beside it (or in memory where the folder takes no
// copy), which is written back on failure. Until commit(), and on any failure, the target
// keeps its old bytes (or stays absent) and nothing is left beside it.
//
// Links are followed by the system, so its protections apply; a link loop is refused, and a
// link that points at no file yet creates that file. A target that is not a regular file (a
// pipe, a device) is opened and written directly; a folder, and a file the user may not
// write, are refused with "File access denied".
class SafeWriter {
 public:
  explicit SafeWriter(const std::string& target);
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;
  ~SafeWriter();  // discards an uncommitted file

  void write(const void* bytes, size_t n);  // buffered
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  int64_t position() const { return written_; }
  void commit();

 private:
  enum class Route { replace, in_place, direct };

  void start();
  void open_existing(int fd);
  std::string file_path(int fd) const;
  bool open_temporary();
  bool give_owner();
  void keep_old_bytes();
  void commit_replace();
  void commit_in_place();
  void flush_buffer();
  bool restore_old_bytes() noexcept;
  void drop_temporary() noexcept;
  void discard() noexcept;

  std::string target_;  // as given; errors name it
  std::string final_;   // the file the bytes end in, links followed
  Route route_ = Route::replace;
  bool existing_ = false;     // a regular file was there before
  bool placeholder_ = false;  // this writer created final_ through a dangling link
  unsigned old_mode_ = 0;     // permission bits an existing file keeps
  unsigned old_uid_ = 0;
  unsigned old_gid_ = 0;
  int64_t old_size_ = 0;
  std::string temporary_;              // a named temporary file or copy beside the target
  File file_;                          // where the new bytes go
  File copy_;                          // the old bytes, in place
  File spare_;                         // the target again, in place, to put the old bytes back
  std::vector<uint8_t> saved_;         // the old bytes, in place without a copy
  bool touched_ = false;               // in place: the target's bytes were changed
  std::unique_ptr<uint8_t[]> buffer_;  // 1 MiB, left uncleared
  size_t used_ = 0;
  int64_t written_ = 0;
  bool committed_ = false;
};

// Writes bytes to path through a SafeWriter.
void write_file_safely(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace fenwo::document
