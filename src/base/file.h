#pragma once
// The one file layer. Every failure raises IoError with the runtime's text and the path it is
// about. Tests can make any call fail through the fault hooks (file_faults.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fenwo::base {

// What the system calls an open file: a descriptor on POSIX, a HANDLE's value on Windows.
// Either way -1 is none.
#ifdef _WIN32
using FileHandle = intptr_t;
#else
using FileHandle = int;
#endif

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
  // regular file". "-" is standard input, read into memory once. The file is read under a
  // shared lock, so that a save writing into it in place is never seen half done. On Windows
  // a device name (NUL, or nul.spr in any folder) opens as its device and is refused so.
  static File open_read(const std::string& path);
  // Creates a new file that must not exist yet, with the permission bits given (less the
  // umask) where the system keeps them.
  static File create_new(const std::string& path, unsigned mode = 0666);
  // Takes over an open descriptor; errors name path.
  static File adopt(FileHandle fd, std::string path) { return File(fd, std::move(path)); }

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
  // The size open_read found the file at once it held the shared lock; -1 for a file opened
  // otherwise.
  int64_t opened_size() const { return opened_size_; }
  int64_t position();
  void seek(int64_t offset);
  // Flushes the file's data to the disk.
  void sync();
  // Cuts the file to n bytes.
  void truncate(int64_t n);
  void close();
  bool is_open() const { return fd_ >= 0; }
  FileHandle fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  File(FileHandle fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  FileHandle fd_ = -1;
  std::string path_;
  int64_t opened_size_ = -1;
};

// Reads a whole file.
std::vector<uint8_t> read_whole_file(const std::string& path);
// Reads the first n bytes of a file; a shorter file raises "Read beyond end of file".
std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n);

// Writes a file without ever destroying the one it replaces.
//
// A new or ordinary target is written to a temporary file in its folder, readable by its
// creator only and unnamed where the file system allows (so that a killed process leaves
// nothing), flushed to the disk, given the target's owner, group, permission bits, extended
// attributes and access lists (a new one gets 0666 less the umask), and renamed over the
// target by commit(); the folder is then flushed too. The folder is opened once and every
// later step works relative to it, so another writer's rename cannot send the bytes astray.
// Where a rename would lose something (the owner cannot be given, the file has other hard
// links, the folder takes no new file), the bytes go into the target itself, under an
// exclusive lock, after its old bytes were kept in a synced backup copy beside it (or in the
// user's cache folder where the target's folder takes none), which is written back on
// failure and removed once the save is complete. A writer killed in the middle leaves that
// copy, which find_backup_copies_of() names. Until commit(), and on any failure, the target
// keeps its old bytes (or stays absent).
//
// Links are followed by the system, so its protections apply; a link loop is refused, and a
// link that points at no file yet creates that file. A target that is not a regular file (a
// pipe, a device), a standard stream ("-", /dev/stdout, /dev/fd/N, or the same file as
// standard output) is written directly, at its position; a folder, and a file the user may
// not write, are refused with "File access denied".
//
// On Windows the temporary file is named, and marked for removal by the system until just
// before its rename, so that a killed process leaves nothing; ReplaceFileW puts it over an
// existing target, which keeps its access list, owner and attributes, and a new one takes its
// name written through to the disk. A file with other hard links is written in place as
// above; a read-only file, and one that another program holds without sharing it, are
// refused with "File access denied", nothing changed. "-" is standard output.
class SafeWriter {
 public:
  explicit SafeWriter(const std::string& target);
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;
  ~SafeWriter();  // discards an uncommitted file

  // Buffered. Most writes are a few bytes the buffer has room for: they only copy.
  void write(const void* bytes, size_t n) {
    if (n - 1 < capacity_ - used_) {  // 0 < n <= room, in one comparison
      std::memcpy(buffer_.get() + used_, bytes, n);
      used_ += n;
      written_ += static_cast<int64_t>(n);
      return;
    }
    write_through(bytes, n);
  }
  void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
  int64_t position() const { return written_; }
  // Does every step that may fail but the last: the bytes are on the disk under a temporary
  // name (or in the target, its old bytes still kept), ready to be put in place. Writers
  // that must all succeed or none are prepared one after another, then committed.
  void prepare();
  void commit();

 private:
  enum class Route { replace, in_place, direct };

  bool start();
  bool open_existing(FileHandle fd);
  void open_stream(FileHandle fd);
  void open_folder(const std::string& path);
  bool open_temporary();
  bool give_owner();
  void keep_old_bytes();
  void make_backup_copy();
  void prepare_replace();
  void commit_replace();
  void flush_buffer();
  // write() of what the buffer has no room for.
  void write_through(const void* bytes, size_t n);
  // Makes the buffer hold at least needed bytes, keeping those used.
  void grow_buffer(size_t needed);
  bool restore_old_bytes() noexcept;
  void drop_temporary() noexcept;
  void discard() noexcept;

  std::string target_;  // as given; errors name it
  std::string final_;   // the file the bytes end in, links followed
  std::string name_;    // final_ without its folder
  Route route_ = Route::replace;
  bool existing_ = false;     // a regular file was there before
  bool placeholder_ = false;  // this writer created final_ through a dangling link
  unsigned old_mode_ = 0;     // permission bits (attributes on Windows) an existing file keeps
  unsigned old_uid_ = 0;
  unsigned old_gid_ = 0;
  int64_t old_size_ = 0;
  File folder_;                 // the folder of final_
  File old_;                    // the target as it was, for its attributes
  std::string temporary_;       // a named temporary file in the folder
  std::string copy_path_;       // in place: the backup copy of the old bytes
  std::string copy_note_;       // in place: the note beside a copy in the cache
  int pending_temporary_ = -1;  // places known to the signal clean-up
  int pending_copy_ = -1;
  File file_;                          // where the new bytes go
  File copy_;                          // the old bytes, in place
  File spare_;                         // the target again, in place, to put the old bytes back
  bool touched_ = false;               // in place: the target's bytes were changed
  std::unique_ptr<uint8_t[]> buffer_;  // capacity_ bytes, at most 1 MiB, left uncleared
  size_t capacity_ = 0;
  size_t used_ = 0;
  int64_t written_ = 0;
  bool prepared_ = false;
  bool committed_ = false;
  // commit_all flushes each folder once, after every file has taken its name.
  bool folder_sync_deferred_ = false;
  void sync_folder();
  friend void commit_all(std::span<SafeWriter* const> writers);
};

// Prepares every writer, then commits them: either all targets get their new bytes or, on a
// failure while writing, none is changed. Each folder is flushed once, when all are in place.
void commit_all(std::span<SafeWriter* const> writers);

// A copy of a file's bytes kept by an in-place save that did not complete (its writer was
// killed, or could not write the old bytes back): copy is where they are, source the file
// they belong to, time when the copy was made (seconds since 1970).
struct BackupCopy {
  std::string copy;
  std::string source;
  int64_t time = 0;
};
// The backup copies of one file, beside it and in the user's cache folder, newest first;
// copies held by a save still under way are left out.
std::vector<BackupCopy> find_backup_copies_of(const std::string& path);
// Every backup copy in the user's cache folder, newest first.
std::vector<BackupCopy> find_cached_backup_copies();
// The folder in the user's cache where backup copies go when a target's folder takes none.
std::string backup_folder();

// On SIGINT, SIGTERM and SIGHUP, removes the temporary files of the saves under way, then
// ends the process as the signal would. For programs that do nothing else on those signals.
// On Windows, where the system removes those files with the process however it ends, a
// console's Ctrl+C, Ctrl+Break or close only makes sure of their marks before it ends.
void remove_temporaries_on_signals();
// Removes the temporary files of the saves under way; safe to call in a signal handler.
void remove_pending_temporaries() noexcept;

// Writes bytes to path through a SafeWriter.
void write_file_safely(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace fenwo::base
