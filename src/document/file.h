#pragma once
// The one file layer. Every failure raises IoError with the runtime's text. Tests can make
// any call fail through the fault hooks at the end.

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

  static File open_read(const std::string& path);
  // Creates a new file that must not exist yet, with the permission bits given (less the
  // umask).
  static File create_new(const std::string& path, unsigned mode = 0666);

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
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Reads a whole file.
std::vector<uint8_t> read_whole_file(const std::string& path);
// Reads the first n bytes of a file; a shorter file raises "Read beyond end of file".
std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n);

// Writes a file without ever destroying the one it replaces: the bytes go to a new
// temporary file in the target's folder, which is flushed to the disk and renamed over the
// target only by commit(). Until then, and on any failure, the target keeps its old bytes
// (or stays absent) and the temporary file is removed. A target that is a symbolic link is
// written through to the file it points at; an existing target keeps its permission bits.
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
  void flush_buffer();
  void discard() noexcept;

  std::string target_;
  std::string temporary_;
  File file_;
  std::unique_ptr<uint8_t[]> buffer_;  // 1 MiB, left uncleared
  size_t used_ = 0;
  int64_t written_ = 0;
  bool committed_ = false;
};

// Writes bytes to path through a SafeWriter.
void write_file_safely(const std::string& path, std::span<const uint8_t> bytes);

// Fault hooks for tests: each file-layer call counts itself; an armed fault makes the n-th
// call (counted from 1 after arming) of one operation fail with the given errno, or, for
// reads and writes with error 0, come up short.
enum class FileOp { open, create, read, write, size, position, seek, sync, close, rename };
struct FileFault {
  FileOp op;
  long nth;
  int error;  // an errno value; 0 on read or write means a short transfer
};
void arm_file_fault(FileFault fault);
void disarm_file_faults();
long file_calls(FileOp op);
void reset_file_calls();

}  // namespace fenwo::document
