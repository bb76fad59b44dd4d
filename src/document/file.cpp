#include "document/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "document/errors.h"
#include "document/sprite.h"

namespace fenwo::document {

// ---------------------------------------------------------------------------------------
// Errors

IoError IoError::from_errno(int err) {
  switch (err) {
    case ENOENT:
      return IoError(file_not_found, "File not found");
    case EACCES:
    case EPERM:
      return IoError(access_denied, "File access denied");
    case ENOSPC:
      return IoError(disk_full, "Disk full");
    default:
      return IoError(err, "I/O error " + std::to_string(err));
  }
}

IoError IoError::short_read() {
  return IoError(read_beyond_end, "Read beyond end of file");
}
IoError IoError::short_write() {
  return IoError(disk_full, "Disk full");
}

// ---------------------------------------------------------------------------------------
// Fault hooks

namespace {

constexpr size_t op_count = static_cast<size_t>(FileOp::rename) + 1;

struct ArmedFault {
  FileFault fault;
  long fires_at;  // the call count of the operation at which it fires
  bool active;
};

std::array<long, op_count> calls{};
std::vector<ArmedFault> armed;

enum class Outcome { pass, fail, short_transfer };

// Counts one call of op and tells whether an armed fault makes it fail. The error to raise
// goes to *error.
Outcome count_call(FileOp op, int* error) {
  const long n = ++calls[static_cast<size_t>(op)];
  for (ArmedFault& a : armed) {
    if (a.active && a.fault.op == op && a.fires_at == n) {
      a.active = false;
      if (a.fault.error == 0) {
        if (op == FileOp::read || op == FileOp::write) return Outcome::short_transfer;
        *error = EIO;
      } else {
        *error = a.fault.error;
      }
      return Outcome::fail;
    }
  }
  return Outcome::pass;
}

// Counts a call that has no short form; raises the armed error.
void count_plain(FileOp op) {
  int error = 0;
  if (count_call(op, &error) != Outcome::pass) throw IoError::from_errno(error ? error : EIO);
}

}  // namespace

void arm_file_fault(FileFault fault) {
  armed.push_back({fault, calls[static_cast<size_t>(fault.op)] + fault.nth, true});
}

void disarm_file_faults() {
  armed.clear();
}

long file_calls(FileOp op) {
  return calls[static_cast<size_t>(op)];
}

void reset_file_calls() {
  calls.fill(0);
  // Armed faults keep their place relative to the calls made since arming.
  for (ArmedFault& a : armed) a.fires_at = a.fault.nth;
}

// ---------------------------------------------------------------------------------------
// File

File::File(File&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File File::open_read(const std::string& path) {
  count_plain(FileOp::open);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IoError::from_errno(errno);
  // A folder opens on POSIX but cannot be read as a file.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw IoError::from_errno(EACCES);
  }
  return File(fd);
}

File File::create_new(const std::string& path, unsigned mode) {
  count_plain(FileOp::create);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IoError::from_errno(errno);
  return File(fd);
}

size_t File::read_some(void* buffer, size_t n) {
  int error = 0;
  const Outcome outcome = count_call(FileOp::read, &error);
  if (outcome == Outcome::fail) throw IoError::from_errno(error);
  if (outcome == Outcome::short_transfer || n == 0) return 0;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw IoError::from_errno(errno);
  return static_cast<size_t>(got);
}

size_t File::read_some_split(void* first, size_t first_n, void* second, size_t second_n) {
  int error = 0;
  const Outcome outcome = count_call(FileOp::read, &error);
  if (outcome == Outcome::fail) throw IoError::from_errno(error);
  if (outcome == Outcome::short_transfer || first_n + second_n == 0) return 0;
  iovec parts[2] = {{first, first_n}, {second, second_n}};
  ssize_t got;
  do {
    got = ::readv(fd_, parts, 2);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw IoError::from_errno(errno);
  return static_cast<size_t>(got);
}

void File::read_exact(void* buffer, size_t n) {
  int error = 0;
  const Outcome outcome = count_call(FileOp::read, &error);
  if (outcome == Outcome::fail) throw IoError::from_errno(error);
  if (outcome == Outcome::short_transfer) throw IoError::short_read();
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    if (got == 0) throw IoError::short_read();
    done += static_cast<size_t>(got);
  }
}

void File::write_exact(const void* buffer, size_t n) {
  int error = 0;
  const Outcome outcome = count_call(FileOp::write, &error);
  if (outcome == Outcome::fail) throw IoError::from_errno(error);
  const auto* in = static_cast<const uint8_t*>(buffer);
  // A short write puts part of the bytes down, as a full disk would.
  const size_t wanted = outcome == Outcome::short_transfer ? n / 2 : n;
  size_t done = 0;
  while (done < wanted) {
    const ssize_t put = ::write(fd_, in + done, wanted - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    if (put == 0) throw IoError::short_write();
    done += static_cast<size_t>(put);
  }
  if (done < n) throw IoError::short_write();
}

int64_t File::size() {
  count_plain(FileOp::size);
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw IoError::from_errno(errno);
  return static_cast<int64_t>(st.st_size);
}

int64_t File::position() {
  count_plain(FileOp::position);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) throw IoError::from_errno(errno);
  return static_cast<int64_t>(at);
}

void File::seek(int64_t offset) {
  count_plain(FileOp::seek);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw IoError::from_errno(errno);
}

void File::sync() {
  count_plain(FileOp::sync);
  int result;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw IoError::from_errno(errno);
}

void File::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  int error = 0;
  if (count_call(FileOp::close, &error) != Outcome::pass) {
    ::close(fd);
    throw IoError::from_errno(error ? error : EIO);
  }
  // The descriptor is released whatever close reports; EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) throw IoError::from_errno(errno);
}

// ---------------------------------------------------------------------------------------
// Whole files

std::vector<uint8_t> read_whole_file(const std::string& path) {
  File file = File::open_read(path);
  const int64_t size = file.size();
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  } catch (const std::length_error&) {
    throw OutOfMemory();
  }
  file.read_exact(bytes.data(), bytes.size());
  file.close();
  return bytes;
}

std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n) {
  File file = File::open_read(path);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(n);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  } catch (const std::length_error&) {
    throw OutOfMemory();
  }
  file.read_exact(bytes.data(), n);
  file.close();
  return bytes;
}

// ---------------------------------------------------------------------------------------
// SafeWriter

namespace {

constexpr size_t write_buffer_size = size_t{1} << 20;
constexpr int max_link_depth = 40;
constexpr int temporary_attempts = 16;

// The file a path finally names: symbolic links in its last component are followed (also
// one that points at a file not yet there), and the folder is taken by its real path.
std::string resolve_target(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) break;
    link.resize(static_cast<size_t>(n));
    if (!link.empty() && link.front() == '/') {
      current = link;
    } else {
      current = std::string(folder_of(current)) + link;
    }
  }
  std::string folder(folder_of(current));
  const std::string name(file_name_of(current));
  if (folder.empty()) folder = "./";
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    folder = real;
    std::free(real);
    if (folder.back() != '/') folder += '/';
  }
  return folder + name;
}

std::string temporary_name(const std::string& target) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%012llx~",
                static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
  return std::string(folder_of(target)) + "." + std::string(file_name_of(target)) + suffix;
}

}  // namespace

SafeWriter::SafeWriter(const std::string& target) {
  try {
    target_ = resolve_target(target);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(write_buffer_size);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  }

  // An existing target keeps its permission bits; a new one gets 0666 less the umask.
  struct stat st;
  const bool existing = ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);

  for (int attempt = 0;; ++attempt) {
    try {
      temporary_ = temporary_name(target_);
    } catch (const std::bad_alloc&) {
      throw OutOfMemory();
    }
    try {
      file_ = File::create_new(temporary_, 0666);
      break;
    } catch (const IoError& e) {
      // Only a name that another writer holds is tried again.
      if (e.code() != EEXIST || attempt + 1 >= temporary_attempts) throw;
    }
  }
  if (existing && ::fchmod(file_.fd(), st.st_mode & 07777) != 0) {
    const int err = errno;
    discard();
    throw IoError::from_errno(err);
  }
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
  file_.write_exact(buffer_.get(), used_);
  used_ = 0;
}

void SafeWriter::commit() {
  flush_buffer();
  file_.sync();
  file_.close();
  count_plain(FileOp::rename);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw IoError::from_errno(errno);
  // The data was on the disk before the rename, so after a crash the target holds either
  // its old bytes or the new ones, whole.
  committed_ = true;
}

void SafeWriter::discard() noexcept {
  if (file_.is_open()) {
    File closing = std::move(file_);  // its destructor closes quietly
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void write_file_safely(const std::string& path, std::span<const uint8_t> bytes) {
  SafeWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

}  // namespace fenwo::document
