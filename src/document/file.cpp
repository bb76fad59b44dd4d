#include "document/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "document/errors.h"
#include "document/file_faults.h"
#include "document/sprite.h"

namespace fenwo::document {

namespace {

[[noreturn]] void fail(int err, const std::string& path) {
  throw IoError::from_errno(err).about(path);
}

// The system calls of the file layer, each counted and open to an armed fault; they report
// as the system does (-1 and errno).
int sys_open(FileOp op, const char* path, int flags, mode_t mode = 0) {
  if (faults::faulted(op)) return -1;
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int sys_fstat(int fd, struct stat* st) {
  if (faults::faulted(FileOp::stat)) return -1;
  return ::fstat(fd, st);
}

int sys_stat(const char* path, struct stat* st) {
  if (faults::faulted(FileOp::stat)) return -1;
  return ::stat(path, st);
}

int sys_lstat(const char* path, struct stat* st) {
  if (faults::faulted(FileOp::stat)) return -1;
  return ::lstat(path, st);
}

int sys_fsync(int fd) {
  if (faults::faulted(FileOp::sync)) return -1;
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// File

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File File::open_read(const std::string& path) {
  // Without blocking, so that a pipe with no writer or a device is refused, not waited on.
  const int fd = sys_open(FileOp::open, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno, path);
  File file(fd, path);
  struct stat st;
  if (sys_fstat(fd, &st) != 0) fail(errno, path);
  // A folder opens on POSIX but cannot be read as a file.
  if (S_ISDIR(st.st_mode)) fail(EACCES, path);
  if (!S_ISREG(st.st_mode)) throw IoError::not_a_regular_file().about(path);
  return file;
}

File File::create_new(const std::string& path, unsigned mode) {
  const int fd =
      sys_open(FileOp::create, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(mode));
  if (fd < 0) fail(errno, path);
  return File(fd, path);
}

size_t File::read_some(void* buffer, size_t n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none || n == 0) return 0;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, faults::first_ask(transfer, n));
  } while (got < 0 && errno == EINTR);
  if (got < 0) fail(errno, path_);
  return static_cast<size_t>(got);
}

size_t File::read_some_split(void* first, size_t first_n, void* second, size_t second_n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none || first_n + second_n == 0) return 0;
  const size_t wanted = faults::first_ask(transfer, first_n + second_n);
  iovec parts[2] = {{first, std::min(first_n, wanted)},
                    {second, wanted > first_n ? wanted - first_n : 0}};
  ssize_t got;
  do {
    got = ::readv(fd_, parts, parts[1].iov_len > 0 ? 2 : 1);
  } while (got < 0 && errno == EINTR);
  if (got < 0) fail(errno, path_);
  return static_cast<size_t>(got);
}

void File::read_exact(void* buffer, size_t n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none) throw IoError::short_read().about(path_);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  size_t ask = faults::first_ask(transfer, n);
  while (done < n) {
    const ssize_t got = ::read(fd_, out + done, ask - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, path_);
    }
    if (got == 0) throw IoError::short_read().about(path_);
    done += static_cast<size_t>(got);
    ask = n;
  }
}

void File::write_exact(const void* buffer, size_t n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::write, path_);
  const auto* in = static_cast<const uint8_t*>(buffer);
  // A short write puts part of the bytes down, as a full disk would.
  const size_t wanted = transfer == faults::Transfer::none ? n / 2 : n;
  size_t ask = faults::first_ask(transfer, wanted);
  size_t done = 0;
  while (done < wanted) {
    const ssize_t put = ::write(fd_, in + done, ask - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(errno, path_);
    }
    if (put == 0) throw IoError::short_write().about(path_);
    done += static_cast<size_t>(put);
    ask = wanted;
  }
  if (done < n) throw IoError::short_write().about(path_);
}

int64_t File::size() {
  faults::count_plain(FileOp::size, path_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(errno, path_);
  return static_cast<int64_t>(st.st_size);
}

int64_t File::position() {
  faults::count_plain(FileOp::position, path_);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) fail(errno, path_);
  return static_cast<int64_t>(at);
}

void File::seek(int64_t offset) {
  faults::count_plain(FileOp::seek, path_);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail(errno, path_);
}

void File::sync() {
  if (sys_fsync(fd_) != 0) fail(errno, path_);
}

void File::truncate(int64_t n) {
  faults::count_plain(FileOp::truncate, path_);
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(n));
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail(errno, path_);
}

void File::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (faults::faulted(FileOp::close)) {
    const int error = errno;
    ::close(fd);
    fail(error, path_);
  }
  // The descriptor is released whatever close reports; EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) fail(errno, path_);
}

// ---------------------------------------------------------------------------------------
// Whole files

std::vector<uint8_t> read_whole_file(const std::string& path) {
  File file = File::open_read(path);
  const int64_t size = file.size();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  file.read_exact(bytes.data(), bytes.size());
  file.close();
  return bytes;
}

std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n) {
  File file = File::open_read(path);
  std::vector<uint8_t> bytes(n);
  file.read_exact(bytes.data(), n);
  file.close();
  return bytes;
}

// ---------------------------------------------------------------------------------------
// SafeWriter

namespace {

constexpr size_t write_buffer_size = size_t{1} << 20;
constexpr int temporary_attempts = 16;

// The folder of a path with its final separator; "./" for a bare name.
std::string folder_path(std::string_view path) {
  const std::string_view folder = folder_of(path);
  return folder.empty() ? std::string("./") : std::string(folder);
}

// A name for a temporary file in folder, of the same length whatever the target's name, so
// that it fits beside any name the folder takes.
std::string temporary_name(const std::string& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  char name[32];
  std::snprintf(name, sizeof name, ".fenwo-%012llx.tmp",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
  return folder + name;
}

// The name under which the system reaches an open descriptor.
std::string descriptor_link(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Creates a named temporary file in folder, readable by its creator only; a name that
// another file holds is drawn again. -1 with errno on failure.
int create_named_temporary(const std::string& folder, std::string* name) {
  for (int attempt = 0;; ++attempt) {
    *name = temporary_name(folder);
    const int fd = sys_open(FileOp::create, name->c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt + 1 >= temporary_attempts) {
      const int err = errno;
      name->clear();
      errno = err;
      return -1;
    }
  }
}

// The permission bits of a new file: 0666 less the process's umask, read without changing it
// where the system tells it.
unsigned new_file_mode() {
  unsigned mask = 0;
  bool known = false;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        known = true;
        break;
      }
    }
    std::fclose(status);
  }
  if (!known) {
    const mode_t old = ::umask(022);
    ::umask(old);
    mask = old;
  }
  return 0666u & ~mask;
}

// Writes all of n bytes at offset, quietly: false on failure.
bool put_all(int fd, const uint8_t* bytes, size_t n, off_t offset) noexcept {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, bytes, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
    offset += put;
  }
  return true;
}

}  // namespace

SafeWriter::SafeWriter(const std::string& target) : target_(target) {
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(write_buffer_size);
  try {
    start();
  } catch (...) {
    discard();
    throw;
  }
}

void SafeWriter::start() {
  // The system follows the links, with its protections; not blocking, so that a pipe with no
  // reader answers at once.
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  int fd = sys_open(FileOp::open, target_.c_str(), flags | O_NONBLOCK);
  if (fd >= 0) return open_existing(fd);
  const int err = errno;
  if (err == EISDIR) fail(EACCES, target_);
  struct stat st;
  if (err == ENXIO) {
    // A pipe that nobody reads yet is written once a reader comes, as any writer's is.
    if (sys_stat(target_.c_str(), &st) != 0) fail(errno, target_);
    if (!S_ISFIFO(st.st_mode)) fail(err, target_);
    fd = sys_open(FileOp::open, target_.c_str(), flags);
    if (fd < 0) fail(errno, target_);
    return open_existing(fd);
  }
  if (err != ENOENT) fail(err, target_);
  if (sys_lstat(target_.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) fail(err, target_);
    // A link to a file not yet there: the system creates the file it points at, through the
    // link, and the new bytes then replace that empty file.
    fd = sys_open(FileOp::create, target_.c_str(), flags | O_CREAT | O_NONBLOCK, 0600);
    if (fd < 0) fail(errno, target_);
    placeholder_ = true;
    return open_existing(fd);
  }
  if (errno != ENOENT) fail(errno, target_);
  final_ = target_;
  open_temporary();
}

void SafeWriter::open_existing(int fd) {
  File target = File::adopt(fd, target_);
  struct stat st;
  if (sys_fstat(fd, &st) != 0) fail(errno, target_);
  if (!S_ISREG(st.st_mode)) {
    // A pipe or a device takes the bytes itself, as they come.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    route_ = Route::direct;
    file_ = std::move(target);
    return;
  }
  if (placeholder_ && st.st_size != 0) placeholder_ = false;  // someone else's file after all
  existing_ = !placeholder_;
  old_mode_ = st.st_mode & 07777;
  old_uid_ = st.st_uid;
  old_gid_ = st.st_gid;
  old_size_ = st.st_size;
  final_ = file_path(fd);
  struct stat named;
  if (sys_stat(final_.c_str(), &named) != 0) fail(errno, target_);
  const bool same = named.st_dev == st.st_dev && named.st_ino == st.st_ino;
  if (same && st.st_nlink == 1 && open_temporary() && give_owner()) return;

  // In place: the target's own bytes are replaced, its old ones kept until the commit.
  route_ = Route::in_place;
  const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) fail(errno, target_);
  spare_ = File::adopt(spare, target_);
  file_ = std::move(target);
  keep_old_bytes();
}

std::string SafeWriter::file_path(int fd) const {
  if (faults::faulted(FileOp::readlink)) fail(errno, target_);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(descriptor_link(fd).c_str(), path.data(), path.size());
  if (n > 0 && static_cast<size_t>(n) < path.size() && path.front() == '/') {
    path.resize(static_cast<size_t>(n));
    return path;
  }
  // Without the system's list of descriptors, the path is taken apart here.
  if (char* real = ::realpath(target_.c_str(), nullptr)) {
    path = real;
    std::free(real);
    return path;
  }
  fail(errno, target_);
}

bool SafeWriter::open_temporary() {
  const std::string folder = folder_path(final_);
  int fd = sys_open(FileOp::create, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, removed on failure.
    fd = create_named_temporary(folder, &temporary_);
  }
  if (fd < 0) {
    // A folder that takes no new file leaves an existing target to be written in place.
    if ((existing_ || placeholder_) && (errno == EACCES || errno == EPERM)) {
      return false;
    }
    fail(errno, target_);
  }
  file_ = File::adopt(fd, target_);
  return true;
}

bool SafeWriter::give_owner() {
  struct stat st;
  if (sys_fstat(file_.fd(), &st) != 0) fail(errno, target_);
  if (st.st_uid == old_uid_ && st.st_gid == old_gid_) return true;
  if (!faults::faulted(FileOp::chown) && ::fchown(file_.fd(), old_uid_, old_gid_) == 0) return true;
  if (errno != EPERM) fail(errno, target_);
  // Only the owner's own administrator can give the file away: written in place instead.
  drop_temporary();
  return false;
}

void SafeWriter::keep_old_bytes() {
  // The same file opened again for reading.
  int fd =
      sys_open(FileOp::open, descriptor_link(file_.fd()).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno, target_);
  File source = File::adopt(fd, target_);

  // A synced copy beside the target, or the bytes in memory where the folder takes none.
  fd = create_named_temporary(folder_path(final_), &temporary_);
  if (fd < 0) {
    if (errno != EACCES && errno != EPERM) fail(errno, target_);
    saved_.resize(static_cast<size_t>(old_size_));
    source.read_exact(saved_.data(), saved_.size());
  } else {
    copy_ = File::adopt(fd, target_);
    int64_t copied = 0;
    while (copied < old_size_) {
      const size_t n = source.read_some(buffer_.get(), static_cast<size_t>(std::min<int64_t>(
                                                           old_size_ - copied, write_buffer_size)));
      if (n == 0) throw IoError::short_read().about(target_);
      copy_.write_exact(buffer_.get(), n);
      copied += static_cast<int64_t>(n);
    }
    copy_.sync();
  }
  source.close();
}

SafeWriter::~SafeWriter() {
  if (!committed_) discard();
}

void SafeWriter::write(const void* bytes, size_t n) {
  if (n == 0) return;
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (used_ + n > write_buffer_size) {
    flush_buffer();
    if (n >= write_buffer_size) {
      touched_ = true;
      file_.write_exact(in, n);
      written_ += static_cast<int64_t>(n);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, in, n);
  used_ += n;
  written_ += static_cast<int64_t>(n);
}

void SafeWriter::flush_buffer() {
  if (used_ == 0) return;
  touched_ = true;
  file_.write_exact(buffer_.get(), used_);
  used_ = 0;
}

void SafeWriter::commit() {
  flush_buffer();
  switch (route_) {
    case Route::direct:
      file_.close();
      committed_ = true;
      break;
    case Route::replace:
      commit_replace();
      break;
    case Route::in_place:
      commit_in_place();
      break;
  }
}

void SafeWriter::commit_replace() {
  // The bits are given only now, so that nobody else could read the file while it was
  // written; after the owner, which would clear a set-user-ID bit.
  const unsigned mode = existing_ ? old_mode_ : new_file_mode();
  if (faults::faulted(FileOp::chmod) || ::fchmod(file_.fd(), static_cast<mode_t>(mode)) != 0) {
    fail(errno, target_);
  }
  file_.sync();
  const std::string folder = folder_path(final_);
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    // The unnamed file takes a name just before the rename.
    const std::string name = temporary_name(folder);
    int result = -1;
    if (!faults::faulted(FileOp::link)) {
      result = ::linkat(AT_FDCWD, descriptor_link(file_.fd()).c_str(), AT_FDCWD, name.c_str(),
                        AT_SYMLINK_FOLLOW);
      if (result != 0 && errno == ENOENT) {
        result = ::linkat(file_.fd(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      }
    }
    if (result == 0) {
      temporary_ = name;
    } else if (errno != EEXIST || attempt + 1 >= temporary_attempts) {
      fail(errno, target_);
    }
  }
  file_.close();
  faults::count_plain(FileOp::rename, target_);
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) fail(errno, target_);
  // The data was on the disk before the rename, so after a crash the target holds either
  // its old bytes or the new ones, whole; the folder is flushed so that the rename stays.
  committed_ = true;
  temporary_.clear();
  placeholder_ = false;
  const int fd = sys_open(FileOp::open, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, target_);
  const File folder_file = File::adopt(fd, target_);
  if (sys_fsync(fd) != 0 && errno != EINVAL) fail(errno, target_);
}

void SafeWriter::commit_in_place() {
  touched_ = true;
  file_.truncate(written_);
  file_.sync();
  file_.close();
  committed_ = true;
  // The old bytes are no longer needed.
  copy_ = File();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool SafeWriter::restore_old_bytes() noexcept {
  if (!touched_) return true;
  const int fd = spare_.fd();
  bool restored = true;
  if (copy_.is_open()) {
    for (off_t at = 0; restored && at < old_size_;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(old_size_ - at, write_buffer_size));
      const ssize_t got = ::pread(copy_.fd(), buffer_.get(), n, at);
      if (got < 0 && errno == EINTR) continue;
      restored = got > 0 && put_all(fd, buffer_.get(), static_cast<size_t>(got), at);
      at += got > 0 ? got : 0;
    }
  } else {
    restored = put_all(fd, saved_.data(), saved_.size(), 0);
  }
  return restored && ::ftruncate(fd, static_cast<off_t>(old_size_)) == 0 && ::fsync(fd) == 0;
}

void SafeWriter::drop_temporary() noexcept {
  if (file_.is_open()) {
    File closing = std::move(file_);  // its destructor closes quietly
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void SafeWriter::discard() noexcept {
  if (route_ == Route::in_place) {
    if (file_.is_open()) {
      File closing = std::move(file_);
    }
    // Where the old bytes could not be put back, their copy stays beside the target.
    if (!restore_old_bytes()) temporary_.clear();
    copy_ = File();
  }
  drop_temporary();
  if (placeholder_) ::unlink(final_.c_str());
  placeholder_ = false;
}

void write_file_safely(const std::string& path, std::span<const uint8_t> bytes) {
  SafeWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

}  // namespace fenwo::document
