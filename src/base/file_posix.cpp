// The file layer on POSIX systems: descriptors, links, owners and permission bits.

#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string_view>

#include "base/errors.h"
#include "base/file_faults.h"
#include "base/file_parts.h"
#include "base/paths.h"

namespace fenwo::base {

using namespace file_parts;

namespace {

[[noreturn]] void fail(int err, const std::string& path) {
  IoError error = IoError::from_errno(err);
  error.about(path);
  if (err == ENOSPC) {
    // A disk with room left whose file system has no inode to give.
    const std::string_view folder = folder_of(path);
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : std::string(folder).c_str(), &fs) == 0 && fs.f_files > 0 &&
        fs.f_ffree == 0) {
      error.out_of_inodes();
    }
  }
  throw error;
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

int sys_openat(FileOp op, int folder, const char* name, int flags, mode_t mode = 0) {
  if (faults::faulted(op)) return -1;
  int fd;
  do {
    fd = ::openat(folder, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int sys_fstatat(int folder, const char* name, struct stat* st) {
  if (faults::faulted(FileOp::stat)) return -1;
  return ::fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW);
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
  faults::trace(FileOp::sync, fd);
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

File::File(File&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), opened_size_(other.opened_size_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    opened_size_ = other.opened_size_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Writes all of n bytes at offset, or at the descriptor's position for an offset below 0,
// quietly: false with errno on failure.
bool put_all(int fd, const uint8_t* bytes, size_t n, off_t offset) noexcept {
  while (n > 0) {
    const ssize_t put = offset < 0 ? ::write(fd, bytes, n) : ::pwrite(fd, bytes, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
    if (offset >= 0) offset += put;
  }
  return true;
}

// Takes a lock on the whole file for this open file: shared or exclusive, waiting for it or
// not. False only when another holds it (not waiting); a file system without locks is taken
// as unlocked.
bool lock_file(int fd, short type, bool wait) noexcept {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    return !(errno == EAGAIN || errno == EACCES);
  }
}

// Standard input read into memory once, so that "-" reads like a file: each opening gets a
// descriptor of its own onto the same bytes. -1 with errno on failure.
int standard_input_copy() {
  static std::mutex mutex;
  static int copy = -1;
  const std::lock_guard lock(mutex);
  if (copy < 0) {
    const int fd = ::memfd_create("standard input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<uint8_t> part(size_t{1} << 16);
    for (;;) {
      const ssize_t got = ::read(0, part.data(), part.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      if (got == 0) break;
      if (!put_all(fd, part.data(), static_cast<size_t>(got), -1)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
    }
    copy = fd;
  }
  return ::open(("/proc/self/fd/" + std::to_string(copy)).c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

File File::open_read(const std::string& path) {
  // Without blocking, so that a pipe with no writer or a device is refused, not waited on.
  const int fd = path == "-" ? standard_input_copy()
                             : sys_open(FileOp::open, path.c_str(),
                                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno, path);
  File file(fd, path);
  // A save writing into the file in place holds it until the file is whole again. Most
  // often nobody holds it: the shared lock is taken at once, and the one look at the file
  // that follows sees its final size.
  const bool locked = lock_file(fd, F_RDLCK, false);
  struct stat st;
  if (sys_fstat(fd, &st) != 0) fail(errno, path);
  // A folder opens on POSIX but cannot be read as a file.
  if (S_ISDIR(st.st_mode)) fail(EACCES, path);
  if (!S_ISREG(st.st_mode)) throw IoError::not_a_regular_file().about(path);
  if (!locked) {
    // A save holds it: its size is known once the save has let go.
    lock_file(fd, F_RDLCK, true);
    if (sys_fstat(fd, &st) != 0) fail(errno, path);
  }
  file.opened_size_ = static_cast<int64_t>(st.st_size);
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
  faults::trace(FileOp::write, fd_);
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
  faults::trace(FileOp::truncate, fd_);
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
// Saves under way, for the signal clean-up

namespace {

// A file a save made that a signal should remove: its folder's descriptor and its name there.
// Slots are claimed and released without locks, so that a signal handler may read them.
struct Pending {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 to be removed on a signal
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr size_t pending_count = 4096;  // every image of a collection, and more
std::array<Pending, pending_count> pending;

int add_pending(int folder, const std::string& name) noexcept {
  if (name.size() > NAME_MAX) return -1;
  for (size_t i = 0; i < pending_count; ++i) {
    int free = 0;
    if (pending[i].state.compare_exchange_strong(free, 1)) {
      pending[i].folder = folder;
      std::memcpy(pending[i].name, name.c_str(), name.size() + 1);
      pending[i].state = 2;
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::atomic<bool> signals_installed = false;

void on_signal(int number) {
  const int saved = errno;
  remove_pending_temporaries();
  // Ends the process as the signal would have.
  ::signal(number, SIG_DFL);
  ::raise(number);
  errno = saved;
}

}  // namespace

void file_parts::drop_pending(int& slot) noexcept {
  if (slot >= 0) pending[static_cast<size_t>(slot)].state = 0;
  slot = -1;
}

void remove_pending_temporaries() noexcept {
  for (Pending& p : pending) {
    if (p.state == 2) ::unlinkat(p.folder, p.name, 0);
  }
}

void remove_temporaries_on_signals() {
  if (signals_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the process was started to ignore stays ignored.
    if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// SafeWriter

namespace {

// The name under which the system reaches an open descriptor.
std::string descriptor_link(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A file system or a user that cannot store a mode, an owner or an attribute.
bool cannot_store(int err) {
  return err == ENOSYS || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EINVAL;
}

// Creates a named temporary file in a folder, readable by its creator only and locked; a
// name that another file holds is drawn again. -1 with errno on failure.
int create_named_temporary(int folder, std::string* name) {
  for (int attempt = 0;; ++attempt) {
    *name = temporary_name();
    const int fd = sys_openat(FileOp::create, folder, name->c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      lock_file(fd, F_WRLCK, false);
      return fd;
    }
    if (errno != EEXIST || attempt + 1 >= temporary_attempts) {
      const int err = errno;
      name->clear();
      errno = err;
      return -1;
    }
  }
}

// Removes the temporary files that writers now gone left in a folder: unlocked, and not
// just made. Each folder is looked at once in a process.
void remove_leftovers(int folder) {
  static std::mutex mutex;
  static std::vector<std::pair<dev_t, ino_t>> seen;
  static long settings = 0;
  struct stat st {};
  if (::fstat(folder, &st) != 0) return;
  {
    const std::lock_guard lock(mutex);
    if (settings != faults::leftover_settings()) {
      settings = faults::leftover_settings();
      seen.clear();
    }
    const auto key = std::pair(st.st_dev, st.st_ino);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
    seen.push_back(key);
  }
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  const int64_t age = faults::leftover_age(leftover_age_seconds);
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_temporary_name(entry->d_name)) continue;
    const int fd =
        ::openat(folder, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat file {};
    struct stat named {};
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
        now - static_cast<int64_t>(std::max(file.st_mtime, file.st_ctime)) >= age &&
        lock_file(fd, F_WRLCK, false) &&
        ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == file.st_ino && named.st_dev == file.st_dev) {
      ::unlinkat(folder, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(entries);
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

// Gives a new file the extended attributes of an old one, access lists included; those the
// file system or the user cannot set are passed over.
void copy_attributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
    if (got < 0) continue;
    ::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0);
  }
}

// The standard stream or open descriptor a path names: "-" and /dev/stdout standard output,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N; -1 for any other path.
int stream_descriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return -1;
    }
    return std::stoi(std::string(digits));
  }
  return -1;
}

// Follows the links of a path to the entry it ends in; a loop fails as the system's does.
std::string follow_links(std::string path, const std::string& target) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (sys_lstat(path.c_str(), &st) != 0) fail(errno, target);
    if (!S_ISLNK(st.st_mode)) return path;
    if (faults::faulted(FileOp::readlink)) fail(errno, target);
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) fail(errno, target);
    to.resize(static_cast<size_t>(n));
    path = to.front() == '/' ? to : std::string(folder_of(path)) + to;
  }
  fail(ELOOP, target);
}

// A path made whole from the current folder, for notes that outlive the process.
std::string absolute_path(const std::string& path) {
  const std::string folder = folder_path(path);
  std::string name(file_name_of(path));
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    std::string whole = real;
    std::free(real);
    return (whole == "/" ? whole : whole + "/") + name;
  }
  return path;
}

}  // namespace

std::string backup_folder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/fenwo/backup";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.cache/fenwo/backup";
}

SafeWriter::SafeWriter(const std::string& target) : target_(target) {
  try {
    // A file that another writer replaces while this one looks at it is looked at again.
    for (int attempt = 0; !start(); ++attempt) {
      discard();
      route_ = Route::replace;
      existing_ = placeholder_ = touched_ = false;
      old_ = File();
      folder_ = File();
      if (attempt + 1 >= start_attempts) fail(EBUSY, target_);
    }
  } catch (...) {
    discard();
    throw;
  }
}

bool SafeWriter::start() {
  if (const int stream = stream_descriptor(target_); stream >= 0) {
    open_stream(stream);
    return true;
  }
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
  open_folder(final_);
  open_temporary();
  return true;
}

void SafeWriter::open_stream(int stream) {
  const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(errno, target_);
  File file = File::adopt(fd, target_);
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) fail(EBADF, target_);
  route_ = Route::direct;
  file_ = std::move(file);
}

void SafeWriter::open_folder(const std::string& path) {
  final_ = path;
  name_ = std::string(file_name_of(path));
  const int fd =
      sys_open(FileOp::open, folder_path(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, target_);
  folder_ = File::adopt(fd, target_);
}

bool SafeWriter::open_existing(int fd) {
  File target = File::adopt(fd, target_);
  struct stat st;
  if (sys_fstat(fd, &st) != 0) fail(errno, target_);
  if (!S_ISREG(st.st_mode)) {
    // A pipe or a device takes the bytes itself, as they come.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    route_ = Route::direct;
    file_ = std::move(target);
    return true;
  }
  // The file standard output goes to is written there, at its position.
  for (const int stream : {1, 2}) {
    struct stat out;
    if (::fstat(stream, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
      const int mode = ::fcntl(stream, F_GETFL);
      if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) {
        open_stream(stream);
        return true;
      }
    }
  }
  if (placeholder_ && st.st_size != 0) placeholder_ = false;  // someone else's file after all
  existing_ = !placeholder_;
  old_mode_ = st.st_mode & 07777;
  old_uid_ = st.st_uid;
  old_gid_ = st.st_gid;
  old_size_ = st.st_size;
  open_folder(follow_links(target_, target_));
  struct stat named;
  if (sys_fstatat(folder_.fd(), name_.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;  // renamed away meanwhile
    fail(errno, target_);
  }
  // Another writer's file took the name after this one opened the old: start again.
  if (named.st_dev != st.st_dev || named.st_ino != st.st_ino) return false;
  old_ = std::move(target);
  if (st.st_nlink == 1 && open_temporary() && give_owner()) return true;

  // In place: the target's own bytes are replaced, its old ones kept until the commit. Only
  // one writer at a time, and no reader of ours while it writes.
  route_ = Route::in_place;
  lock_file(old_.fd(), F_WRLCK, true);
  if (sys_fstatat(folder_.fd(), name_.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    fail(errno, target_);
  }
  if (named.st_dev != st.st_dev || named.st_ino != st.st_ino) return false;
  const int spare = ::fcntl(old_.fd(), F_DUPFD_CLOEXEC, 0);
  if (spare < 0) fail(errno, target_);
  spare_ = File::adopt(spare, target_);
  file_ = std::move(old_);
  keep_old_bytes();
  return true;
}

bool SafeWriter::open_temporary() {
  int fd = sys_openat(FileOp::create, folder_.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    lock_file(fd, F_WRLCK, false);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    // A file system without unnamed files: a named one, removed on failure.
    fd = create_named_temporary(folder_.fd(), &temporary_);
    if (fd >= 0) pending_temporary_ = add_pending(folder_.fd(), temporary_);
  }
  if (fd < 0) {
    // A folder that takes no new file leaves an existing target to be written in place.
    if ((existing_ || placeholder_) && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      return false;
    }
    fail(errno, target_);
  }
  file_ = File::adopt(fd, target_);
  remove_leftovers(folder_.fd());
  return true;
}

bool SafeWriter::give_owner() {
  struct stat st;
  if (sys_fstat(file_.fd(), &st) != 0) fail(errno, target_);
  if (st.st_uid == old_uid_ && st.st_gid == old_gid_) return true;
  if (!faults::faulted(FileOp::chown) && ::fchown(file_.fd(), old_uid_, old_gid_) == 0) return true;
  if (errno != EPERM) {
    // A file system that keeps no owners gives every file the same: nothing to keep.
    if (cannot_store(errno)) return true;
    fail(errno, target_);
  }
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
  make_backup_copy();
  grow_buffer(static_cast<size_t>(std::min<int64_t>(old_size_, write_buffer_size)));
  int64_t copied = 0;
  while (copied < old_size_) {
    const size_t n = source.read_some(buffer_.get(), static_cast<size_t>(std::min<int64_t>(
                                                         old_size_ - copied, write_buffer_size)));
    if (n == 0) throw IoError::short_read().about(target_);
    copy_.write_exact(buffer_.get(), n);
    copied += static_cast<int64_t>(n);
  }
  copy_.sync();
  source.close();
}

void SafeWriter::make_backup_copy() {
  // Beside the target, named after it, so that a person who finds it knows whose it is.
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08llx",
                static_cast<unsigned long long>(random_bits() & 0xFFFFFFFFull));
  std::string name = name_ + std::string(backup_marker) + tag;
  int fd = sys_openat(FileOp::create, folder_.fd(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    lock_file(fd, F_WRLCK, false);
    copy_path_ = folder_path(final_) + name;
    pending_copy_ = add_pending(folder_.fd(), name);
    copy_ = File::adopt(fd, target_);
    return;
  }
  const int beside = errno;
  if (beside != EACCES && beside != EPERM && beside != EROFS && beside != ENAMETOOLONG &&
      beside != ENOSPC && beside != EDQUOT) {
    fail(beside, target_);
  }
  // Else in the user's cache, with a note of the file it belongs to.
  const std::string folder = backup_folder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  const std::string source = absolute_path(final_);
  name = std::string(file_name_of(source)).substr(0, 100) + "." + path_tag(source) +
         std::string(backup_marker) + tag;
  copy_path_ = folder + "/" + name;
  fd = sys_open(FileOp::create, copy_path_.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    copy_path_.clear();
    fail(errno, target_);
  }
  lock_file(fd, F_WRLCK, false);
  copy_ = File::adopt(fd, target_);
  copy_note_ = copy_path_ + std::string(backup_note_suffix);
  const std::string note = source + "\n";
  File note_file = File::create_new(copy_note_, 0600);
  note_file.write_exact(note.data(), note.size());
  note_file.sync();
  note_file.close();
  const int cache = sys_open(FileOp::open, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cache < 0) fail(errno, target_);
  const File cache_folder = File::adopt(cache, target_);
  if (sys_fsync(cache) != 0) fail(errno, target_);
}

void SafeWriter::commit() {
  prepare();
  switch (route_) {
    case Route::direct:
      file_.close();
      committed_ = true;
      break;
    case Route::replace:
      commit_replace();
      break;
    case Route::in_place:
      // The old bytes are no longer needed.
      file_.close();
      committed_ = true;
      copy_ = File();
      if (!copy_path_.empty()) ::unlink(copy_path_.c_str());
      if (!copy_note_.empty()) ::unlink(copy_note_.c_str());
      copy_path_.clear();
      copy_note_.clear();
      break;
  }
}

void SafeWriter::prepare_replace() {
  // The bits are given only now, so that nobody else could read the file while it was
  // written; after the owner, which would clear a set-user-ID bit. A file system that keeps
  // no modes takes the file without them.
  const unsigned mode = existing_ ? old_mode_ : new_file_mode();
  if (faults::faulted(FileOp::chmod) || ::fchmod(file_.fd(), static_cast<mode_t>(mode)) != 0) {
    if (!cannot_store(errno)) fail(errno, target_);
  }
  if (old_.is_open()) copy_attributes(old_.fd(), file_.fd());
  file_.sync();
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    // The unnamed file takes a name just before the rename.
    const std::string name = temporary_name();
    int result = -1;
    if (!faults::faulted(FileOp::link)) {
      result = ::linkat(AT_FDCWD, descriptor_link(file_.fd()).c_str(), folder_.fd(), name.c_str(),
                        AT_SYMLINK_FOLLOW);
      if (result != 0 && errno == ENOENT) {
        result = ::linkat(file_.fd(), "", folder_.fd(), name.c_str(), AT_EMPTY_PATH);
      }
    }
    if (result == 0) {
      temporary_ = name;
      pending_temporary_ = add_pending(folder_.fd(), temporary_);
    } else if (errno != EEXIST || attempt + 1 >= temporary_attempts) {
      fail(errno, target_);
    }
  }
  file_.close();
}

void SafeWriter::commit_replace() {
  faults::count_plain(FileOp::rename, target_);
  if (::renameat(folder_.fd(), temporary_.c_str(), folder_.fd(), name_.c_str()) != 0) {
    fail(errno, target_);
  }
  // The data was on the disk before the rename, so after a crash the target holds either
  // its old bytes or the new ones, whole; the folder is flushed so that the rename stays.
  committed_ = true;
  drop_pending(pending_temporary_);
  temporary_.clear();
  placeholder_ = false;
  if (!folder_sync_deferred_) sync_folder();
}

void SafeWriter::sync_folder() {
  const int fd = sys_openat(FileOp::open, folder_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, target_);
  const File folder_file = File::adopt(fd, target_);
  if (sys_fsync(fd) != 0 && errno != EINVAL) fail(errno, target_);
}

bool SafeWriter::restore_old_bytes() noexcept {
  if (!touched_) return true;
  const int fd = spare_.fd();
  if (!copy_.is_open()) return false;
  // What the buffer held is no longer needed: it only carries the old bytes back.
  const size_t chunk = static_cast<size_t>(std::min<int64_t>(old_size_, write_buffer_size));
  if (capacity_ < chunk) {
    buffer_.reset(new (std::nothrow) uint8_t[chunk]);
    capacity_ = buffer_ ? chunk : 0;
    used_ = 0;
  }
  if (!buffer_ && old_size_ > 0) return false;
  bool restored = true;
  for (off_t at = 0; restored && at < old_size_;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(old_size_ - at, write_buffer_size));
    const ssize_t got = ::pread(copy_.fd(), buffer_.get(), n, at);
    if (got < 0 && errno == EINTR) continue;
    restored = got > 0 && put_all(fd, buffer_.get(), static_cast<size_t>(got), at);
    at += got > 0 ? got : 0;
  }
  return restored && ::ftruncate(fd, static_cast<off_t>(old_size_)) == 0 && ::fsync(fd) == 0;
}

void SafeWriter::drop_temporary() noexcept {
  if (!temporary_.empty()) ::unlinkat(folder_.fd(), temporary_.c_str(), 0);
  drop_pending(pending_temporary_);
  temporary_.clear();
  if (file_.is_open()) {
    File closing = std::move(file_);  // its destructor closes quietly
  }
}

void SafeWriter::discard() noexcept {
  if (route_ == Route::in_place) {
    if (file_.is_open()) {
      File closing = std::move(file_);
    }
    // Where the old bytes could not be put back, their copy stays.
    if (restore_old_bytes()) {
      if (!copy_path_.empty()) ::unlink(copy_path_.c_str());
      if (!copy_note_.empty()) ::unlink(copy_note_.c_str());
    }
    drop_pending(pending_copy_);
    copy_path_.clear();
    copy_note_.clear();
    copy_ = File();
    spare_ = File();
  }
  drop_temporary();
  if (placeholder_) ::unlinkat(folder_.fd(), name_.c_str(), 0);
  placeholder_ = false;
}

void commit_all(std::span<SafeWriter* const> writers) {
  for (SafeWriter* writer : writers) writer->prepare();
  // The files take their names first; then each folder that got one is flushed once, so that
  // the names stay. A failure part way still flushes the folders of the names already taken.
  std::vector<SafeWriter*> renamed;
  const auto flush_folders = [&] {
    std::vector<std::pair<dev_t, ino_t>> flushed;
    for (SafeWriter* writer : renamed) {
      struct stat st {};
      if (::fstat(writer->folder_.fd(), &st) == 0) {
        const std::pair<dev_t, ino_t> folder{st.st_dev, st.st_ino};
        if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
        flushed.push_back(folder);
      }
      writer->sync_folder();
    }
  };
  try {
    for (SafeWriter* writer : writers) {
      writer->folder_sync_deferred_ = true;
      writer->commit();
      if (writer->route_ == SafeWriter::Route::replace) renamed.push_back(writer);
    }
  } catch (...) {
    try {
      flush_folders();
    } catch (...) {  // the first failure is the one told
    }
    throw;
  }
  flush_folders();
}

// ---------------------------------------------------------------------------------------
// Backup copies

namespace {

// A copy still held by its writer is no leftover.
bool held_by_a_writer(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = lock_file(fd, F_RDLCK, false);
  ::close(fd);
  return !free;
}

int64_t change_time(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// The names in a folder that carry the backup mark. A folder is listed again only once it has
// changed, so that asking about each of many files in one folder lists it once.
std::vector<std::string> backup_names_in(const std::string& folder) {
  struct Listing {
    timespec changed{};
    std::vector<std::string> names;
  };
  static std::mutex mutex;
  static std::map<std::string, Listing> listings;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  const std::lock_guard lock(mutex);
  Listing& listing = listings[folder];
  if (listing.changed.tv_sec == st.st_mtim.tv_sec &&
      listing.changed.tv_nsec == st.st_mtim.tv_nsec) {
    return listing.names;
  }
  // A folder changed within the last seconds may change again under the same time stamp,
  // which the file system keeps only to its clock's tick: it is not taken as listed.
  const bool settled = static_cast<int64_t>(::time(nullptr)) - st.st_mtim.tv_sec >= 2;
  listing = {settled ? st.st_mtim : timespec{}, {}};
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.find(backup_marker) != std::string::npos) listing.names.push_back(std::move(name));
  }
  return listing.names;
}

std::vector<BackupCopy> cached_copies(const std::string* only) {
  std::vector<BackupCopy> copies;
  const std::string folder = backup_folder();
  for (const std::string& name : backup_names_in(folder)) {
    const std::string path = folder + "/" + name;
    if (!path.ends_with(backup_note_suffix)) continue;
    const std::string copy = path.substr(0, path.size() - backup_note_suffix.size());
    std::string source;
    try {
      const std::vector<uint8_t> note = read_whole_file(path);
      source.assign(note.begin(), note.end());
    } catch (const Error&) {
      continue;
    }
    while (!source.empty() && source.back() == '\n') source.pop_back();
    if (only != nullptr && source != *only) continue;
    if (::access(copy.c_str(), F_OK) != 0 || held_by_a_writer(copy)) continue;
    copies.push_back({copy, source, change_time(copy)});
  }
  return copies;
}

}  // namespace

std::vector<BackupCopy> find_backup_copies_of(const std::string& path) {
  std::string final;
  try {
    final = follow_links(path, path);
  } catch (const Error&) {
    final = path;
  }
  const std::string source = absolute_path(final);
  std::vector<BackupCopy> copies = cached_copies(&source);
  const std::string prefix = std::string(file_name_of(final)) + std::string(backup_marker);
  for (const std::string& name : backup_names_in(folder_path(final))) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 8) continue;
    const std::string copy = folder_path(final) + name;
    if (held_by_a_writer(copy)) continue;
    copies.push_back({copy, final, change_time(copy)});
  }
  newest_first(copies);
  return copies;
}

std::vector<BackupCopy> find_cached_backup_copies() {
  std::vector<BackupCopy> copies = cached_copies(nullptr);
  newest_first(copies);
  return copies;
}

}  // namespace fenwo::base
