// The file layer on Windows: handles, UTF-16 names, share modes, and files replaced whole.

#include "base/file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

#include "base/errors.h"
#include "base/file_faults.h"
#include "base/file_parts.h"
#include "base/paths.h"
#include "base/system.h"

namespace fenwo::base {

using namespace file_parts;

namespace {

HANDLE handle_of(FileHandle fd) {
  return reinterpret_cast<HANDLE>(fd);
}

FileHandle value_of(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Why the last call failed: the system's error code, or the C error number of an armed fault.
struct Failure {
  int code = 0;
  bool fault = false;
};
thread_local Failure last;

void note_system_failure() {
  last = {static_cast<int>(::GetLastError()), false};
}

// Counts a call; true when an armed fault makes it fail.
bool faulted(FileOp op) {
  if (!faults::faulted(op)) return false;
  last = {errno, true};
  return true;
}

[[noreturn]] void fail(const Failure& failure, const std::string& path) {
  throw(failure.fault ? IoError::from_errno(failure.code) : IoError::from_system(failure.code))
      .about(path);
}

[[noreturn]] void fail_system(const std::string& path) {
  note_system_failure();
  fail(last, path);
}

bool is_denied(const Failure& f) {
  if (f.fault) return f.code == EACCES || f.code == EPERM || f.code == EROFS;
  return f.code == ERROR_ACCESS_DENIED || f.code == ERROR_WRITE_PROTECT;
}

bool is_taken(const Failure& f) {
  if (f.fault) return f.code == EEXIST;
  return f.code == ERROR_FILE_EXISTS || f.code == ERROR_ALREADY_EXISTS;
}

// The folder of a path with its final separator ("" for a bare name), and its name.
std::string folder_part(std::string_view path) {
  return std::string(folder_of(path));
}

std::string name_part(std::string_view path) {
  return std::string(file_name_of(path));
}

// The system calls of the file layer, each counted and open to an armed fault; a failure
// leaves why in last.
HANDLE open_handle(FileOp op, const std::string& path, DWORD access, DWORD share,
                   DWORD disposition) {
  if (faulted(op)) return INVALID_HANDLE_VALUE;
  const HANDLE handle = ::CreateFileW(wide(path).c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) note_system_failure();
  return handle;
}

bool stat_handle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  if (faulted(FileOp::stat)) return false;
  if (::GetFileInformationByHandle(handle, info)) return true;
  note_system_failure();
  return false;
}

// Marks an open file to be removed when its last handle closes, as the end of the process
// closes them all; or takes the mark away.
bool mark_for_removal(HANDLE handle, bool remove) noexcept {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != 0;
}

// Takes a lock on the whole file for this handle: shared or exclusive, waiting for it or not.
// False only when another holds it (not waiting); a file system without locks is taken as
// unlocked.
bool lock_file(HANDLE handle, bool exclusive, bool wait) noexcept {
  OVERLAPPED at{};
  const DWORD flags =
      (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (::LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &at)) return true;
  return ::GetLastError() != ERROR_LOCK_VIOLATION;
}

// Moves up to n bytes at offset, or at the handle's position for an offset below 0. False on
// failure, with why in last; got 0 at the end.
bool read_at(HANDLE handle, void* buffer, size_t n, int64_t offset, size_t* got) noexcept {
  DWORD done = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  const DWORD ask = static_cast<DWORD>(std::min<size_t>(n, size_t{1} << 30));
  if (!::ReadFile(handle, buffer, ask, &done, offset < 0 ? nullptr : &at)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
      last = {static_cast<int>(error), false};
      return false;
    }
    done = 0;
  }
  *got = done;
  return true;
}

bool write_at(HANDLE handle, const void* buffer, size_t n, int64_t offset, size_t* put) noexcept {
  DWORD done = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  const DWORD ask = static_cast<DWORD>(std::min<size_t>(n, size_t{1} << 30));
  if (!::WriteFile(handle, buffer, ask, &done, offset < 0 ? nullptr : &at)) {
    note_system_failure();
    return false;
  }
  *put = done;
  return true;
}

bool set_end(HANDLE handle, int64_t n) noexcept {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = n;
  return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &info, sizeof info) != 0;
}

int64_t seconds_since_1970(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ull) - 11644473600ll;
}

// Standard input read into a temporary file once, so that "-" reads like a file: each
// opening gets a handle of its own onto the same bytes. INVALID_HANDLE_VALUE on failure.
HANDLE standard_input_copy() {
  static std::mutex mutex;
  static std::wstring copy;
  const std::lock_guard lock(mutex);
  if (copy.empty()) {
    ::_setmode(0, _O_BINARY);
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
      note_system_failure();
      return INVALID_HANDLE_VALUE;
    }
    const std::wstring name = std::wstring(folder, length) + wide(temporary_name());
    // Kept open for the whole run: the system removes it when the process ends.
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share_all, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      note_system_failure();
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::vector<uint8_t> part(size_t{1} << 16);
    for (;;) {
      size_t got = 0;
      size_t put = 0;
      if (!read_at(input, part.data(), part.size(), -1, &got)) {
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
      }
      if (got == 0) break;
      for (size_t done = 0; done < got; done += put) {
        if (!write_at(file, part.data() + done, got - done, -1, &put)) {
          ::CloseHandle(file);
          return INVALID_HANDLE_VALUE;
        }
      }
    }
    copy = name;
  }
  const HANDLE handle = ::CreateFileW(copy.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) note_system_failure();
  return handle;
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
    if (fd_ != -1) ::CloseHandle(handle_of(fd_));
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    opened_size_ = other.opened_size_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ != -1) ::CloseHandle(handle_of(fd_));
}

File File::open_read(const std::string& path) {
  // Shared with every other opener, so that a save may replace the file meanwhile.
  const HANDLE handle =
      path == "-" ? standard_input_copy()
                  : open_handle(FileOp::open, path, GENERIC_READ, share_all, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) fail(last, path);
  File file(value_of(handle), path);
  // A device name (NUL, CON, COM1, in any folder) opens as the device: it never ends.
  if (::GetFileType(handle) != FILE_TYPE_DISK) throw IoError::not_a_regular_file().about(path);
  // A save writing into the file in place holds it until the file is whole again.
  const bool locked = lock_file(handle, false, false);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!stat_handle(handle, &info)) fail(last, path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    fail({static_cast<int>(ERROR_ACCESS_DENIED), false}, path);
  }
  if (!locked) {
    lock_file(handle, false, true);
    if (!stat_handle(handle, &info)) fail(last, path);
  }
  file.opened_size_ =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return file;
}

File File::create_new(const std::string& path, unsigned) {
  const HANDLE handle = open_handle(FileOp::create, path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
  if (handle == INVALID_HANDLE_VALUE) fail(last, path);
  return File(value_of(handle), path);
}

size_t File::read_some(void* buffer, size_t n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none || n == 0) return 0;
  size_t got = 0;
  if (!read_at(handle_of(fd_), buffer, faults::first_ask(transfer, n), -1, &got)) {
    fail(last, path_);
  }
  return got;
}

size_t File::read_some_split(void* first, size_t first_n, void* second, size_t second_n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none || first_n + second_n == 0) return 0;
  const size_t wanted = faults::first_ask(transfer, first_n + second_n);
  size_t got = 0;
  if (!read_at(handle_of(fd_), first, std::min(first_n, wanted), -1, &got)) fail(last, path_);
  if (got < first_n || wanted <= first_n) return got;
  size_t more = 0;
  if (!read_at(handle_of(fd_), second, wanted - first_n, -1, &more)) fail(last, path_);
  return got + more;
}

void File::read_exact(void* buffer, size_t n) {
  const faults::Transfer transfer = faults::count_transfer(FileOp::read, path_);
  if (transfer == faults::Transfer::none) throw IoError::short_read().about(path_);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  size_t ask = faults::first_ask(transfer, n);
  while (done < n) {
    size_t got = 0;
    if (!read_at(handle_of(fd_), out + done, ask - done, -1, &got)) fail(last, path_);
    if (got == 0) throw IoError::short_read().about(path_);
    done += got;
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
    size_t put = 0;
    if (!write_at(handle_of(fd_), in + done, ask - done, -1, &put)) fail(last, path_);
    if (put == 0) throw IoError::short_write().about(path_);
    done += put;
    ask = wanted;
  }
  if (done < n) throw IoError::short_write().about(path_);
}

int64_t File::size() {
  faults::count_plain(FileOp::size, path_);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(fd_), &size)) fail_system(path_);
  return static_cast<int64_t>(size.QuadPart);
}

int64_t File::position() {
  faults::count_plain(FileOp::position, path_);
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handle_of(fd_), LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    fail_system(path_);
  }
  return static_cast<int64_t>(at.QuadPart);
}

void File::seek(int64_t offset) {
  faults::count_plain(FileOp::seek, path_);
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handle_of(fd_), to, nullptr, FILE_BEGIN)) fail_system(path_);
}

void File::sync() {
  faults::trace(FileOp::sync, fd_);
  if (faulted(FileOp::sync)) fail(last, path_);
  if (!::FlushFileBuffers(handle_of(fd_))) fail_system(path_);
}

void File::truncate(int64_t n) {
  faults::trace(FileOp::truncate, fd_);
  faults::count_plain(FileOp::truncate, path_);
  if (!set_end(handle_of(fd_), n)) fail_system(path_);
}

void File::close() {
  if (fd_ == -1) return;
  const HANDLE handle = handle_of(fd_);
  fd_ = -1;
  if (faulted(FileOp::close)) {
    ::CloseHandle(handle);
    fail(last, path_);
  }
  if (!::CloseHandle(handle)) fail_system(path_);
}

// ---------------------------------------------------------------------------------------
// Saves under way, for the end of the process

namespace {

// The open files a save made that must not outlive the process: each is marked for removal
// while its handle is listed here, so that the system removes it however the process ends,
// a kill included. Slots are claimed and released without locks.
constexpr size_t pending_count = 4096;
std::array<std::atomic<intptr_t>, pending_count> pending{};

int add_pending(HANDLE handle) noexcept {
  if (!mark_for_removal(handle, true)) return -1;
  for (size_t i = 0; i < pending_count; ++i) {
    intptr_t free = 0;
    if (pending[i].compare_exchange_strong(free, reinterpret_cast<intptr_t>(handle))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Files that lost their mark to be renamed, named here until they are: a console's event
// removes them by name. Their slots come after those of the marked files.
std::mutex named_mutex;
std::array<std::wstring, pending_count> named;

int add_named(const std::wstring& path) noexcept {
  try {
    const std::lock_guard lock(named_mutex);
    for (size_t i = 0; i < pending_count; ++i) {
      if (named[i].empty()) {
        named[i] = path;
        return static_cast<int>(pending_count + i);
      }
    }
  } catch (...) {  // a name that cannot be kept is left to the next save's clean-up
  }
  return -1;
}

// Forgets a slot whose file goes away anyway, or has its final name.
void forget_pending(int& slot) noexcept {
  if (slot >= static_cast<int>(pending_count)) {
    const std::lock_guard lock(named_mutex);
    named[static_cast<size_t>(slot) - pending_count].clear();
  } else if (slot >= 0) {
    pending[static_cast<size_t>(slot)] = 0;
  }
  slot = -1;
}

std::atomic<bool> signals_installed = false;

BOOL WINAPI on_console_event(DWORD) {
  remove_pending_temporaries();
  return FALSE;  // the next handler, the system's last, ends the process
}

}  // namespace

// The file must now stay: its mark goes.
void file_parts::drop_pending(int& slot) noexcept {
  if (slot >= static_cast<int>(pending_count)) {
    forget_pending(slot);
  } else if (slot >= 0) {
    const intptr_t handle = pending[static_cast<size_t>(slot)].exchange(0);
    if (handle != 0) mark_for_removal(reinterpret_cast<HANDLE>(handle), false);
  }
  slot = -1;
}

void remove_pending_temporaries() noexcept {
  // The marked files go when the process ends; this only makes sure of the marks.
  for (std::atomic<intptr_t>& slot : pending) {
    const intptr_t handle = slot;
    if (handle != 0) mark_for_removal(reinterpret_cast<HANDLE>(handle), true);
  }
  const std::lock_guard lock(named_mutex);
  for (std::wstring& path : named) {
    if (!path.empty()) ::DeleteFileW(path.c_str());
    path.clear();
  }
}

void remove_temporaries_on_signals() {
  if (signals_installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// ---------------------------------------------------------------------------------------
// SafeWriter

namespace {

// Removes the temporary files that writers now gone left in a folder: held by nobody, and
// not just made. Each folder is looked at once in a process.
void remove_leftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  static long settings = 0;
  {
    const std::lock_guard lock(mutex);
    if (settings != faults::leftover_settings()) {
      settings = faults::leftover_settings();
      seen.clear();
    }
    if (!seen.insert(folder).second) return;
  }
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  const int64_t age = faults::leftover_age(leftover_age_seconds);
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = ::FindFirstFileW(wide(folder + "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = narrow(entry.cFileName);
    if (!is_temporary_name(name) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (now - seconds_since_1970(entry.ftLastWriteTime) < age) continue;
    // Shared with nobody: a file another holds open stays.
    const HANDLE file = ::CreateFileW(wide(folder + name).c_str(), DELETE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    mark_for_removal(file, true);
    ::CloseHandle(file);
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
}

// A path made whole from the current folder, for notes that outlive the process.
std::string absolute_path(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD length = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring whole(length, L'\0');
  const DWORD written = ::GetFullPathNameW(name.c_str(), length, whole.data(), nullptr);
  if (written == 0 || written >= length) return path;
  whole.resize(written);
  return narrow(whole);
}

// Removes a file a save made: through its handle where it is open, else by name.
void remove_made_file(File& file, const std::string& path) noexcept {
  if (file.is_open()) {
    mark_for_removal(handle_of(file.fd()), true);
    File closing = std::move(file);
  } else if (!path.empty()) {
    ::DeleteFileW(wide(path).c_str());
  }
}

}  // namespace

std::string backup_folder() {
  const wchar_t* cache = ::_wgetenv(L"LOCALAPPDATA");
  if (cache != nullptr && cache[0] != L'\0') return narrow(cache) + "\\fenwo\\backup";
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  return narrow(std::wstring_view(folder, length <= MAX_PATH ? length : 0)) + "fenwo\\backup";
}

SafeWriter::SafeWriter(const std::string& target) : target_(target) {
  try {
    if (!start()) fail({static_cast<int>(ERROR_BUSY), false}, target_);
  } catch (...) {
    discard();
    throw;
  }
}

bool SafeWriter::start() {
  if (target_ == "-") {
    ::_setmode(1, _O_BINARY);
    open_stream(value_of(::GetStdHandle(STD_OUTPUT_HANDLE)));
    return true;
  }
  // Shared with every other opener; one that shares nothing, or a read-only file or a folder,
  // refuses it.
  const HANDLE handle =
      open_handle(FileOp::open, target_, GENERIC_READ | GENERIC_WRITE, share_all, OPEN_EXISTING);
  if (handle != INVALID_HANDLE_VALUE) return open_existing(value_of(handle));
  if (last.fault || last.code != ERROR_FILE_NOT_FOUND) fail(last, target_);
  open_folder(target_);
  open_temporary();
  return true;
}

void SafeWriter::open_stream(FileHandle stream) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(stream), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    fail_system(target_);
  }
  route_ = Route::direct;
  file_ = File::adopt(value_of(copy), target_);
}

void SafeWriter::open_folder(const std::string& path) {
  // The folder is named, not held open: Windows renames by name alone.
  final_ = path;
  name_ = name_part(path);
}

bool SafeWriter::open_existing(FileHandle fd) {
  File target = File::adopt(fd, target_);
  const HANDLE handle = handle_of(fd);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    // A device or a pipe takes the bytes itself, as they come.
    route_ = Route::direct;
    file_ = std::move(target);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!stat_handle(handle, &info)) fail(last, target_);
  // The file standard output goes to is written there, at its position.
  BY_HANDLE_FILE_INFORMATION out{};
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE &&
      ::GetFileType(output) == FILE_TYPE_DISK && ::GetFileInformationByHandle(output, &out) &&
      out.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
      out.nFileIndexHigh == info.nFileIndexHigh && out.nFileIndexLow == info.nFileIndexLow) {
    open_stream(value_of(output));
    return true;
  }
  existing_ = true;
  old_mode_ = info.dwFileAttributes;
  old_size_ =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  open_folder(target_);
  old_ = std::move(target);
  if (info.nNumberOfLinks == 1 && open_temporary()) return true;

  // In place: the target's own bytes are replaced, its old ones kept until the commit. Only
  // one writer at a time, and no reader of ours while it writes.
  route_ = Route::in_place;
  lock_file(handle_of(old_.fd()), true, true);
  HANDLE spare = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(old_.fd()), ::GetCurrentProcess(), &spare,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
    fail_system(target_);
  }
  spare_ = File::adopt(value_of(spare), target_);
  file_ = std::move(old_);
  keep_old_bytes();
  return true;
}

bool SafeWriter::open_temporary() {
  // Marked for removal until it is renamed, so that a killed process leaves nothing.
  for (int attempt = 0;; ++attempt) {
    temporary_ = folder_part(final_) + temporary_name();
    const HANDLE handle =
        open_handle(FileOp::create, temporary_, GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      file_ = File::adopt(value_of(handle), target_);
      pending_temporary_ = add_pending(handle);
      remove_leftovers(folder_part(final_));
      return true;
    }
    temporary_.clear();
    if (is_taken(last) && attempt + 1 < temporary_attempts) continue;
    // A folder that takes no new file leaves an existing target to be written in place.
    if (existing_ && is_denied(last)) return false;
    fail(last, target_);
  }
}

void SafeWriter::keep_old_bytes() {
  make_backup_copy();
  grow_buffer(static_cast<size_t>(std::min<int64_t>(old_size_, write_buffer_size)));
  int64_t copied = 0;
  while (copied < old_size_) {
    const size_t n = file_.read_some(buffer_.get(), static_cast<size_t>(std::min<int64_t>(
                                                        old_size_ - copied, write_buffer_size)));
    if (n == 0) throw IoError::short_read().about(target_);
    copy_.write_exact(buffer_.get(), n);
    copied += static_cast<int64_t>(n);
  }
  copy_.sync();
  file_.seek(0);
}

void SafeWriter::make_backup_copy() {
  // Beside the target, named after it, so that a person who finds it knows whose it is. Held
  // unshared for writing while the save is under way, so that nobody takes it for a leftover.
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08llx",
                static_cast<unsigned long long>(random_bits() & 0xFFFFFFFFull));
  constexpr DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  std::string path = folder_part(final_) + name_ + std::string(backup_marker) + tag;
  HANDLE handle = open_handle(FileOp::create, path, access, share, CREATE_NEW);
  if (handle != INVALID_HANDLE_VALUE) {
    copy_path_ = path;
    copy_ = File::adopt(value_of(handle), target_);
    pending_copy_ = add_pending(handle);
    return;
  }
  const Failure beside = last;
  const bool no_room =
      beside.fault ? (beside.code == ENAMETOOLONG || beside.code == ENOSPC)
                   : (beside.code == ERROR_FILENAME_EXCED_RANGE || beside.code == ERROR_DISK_FULL ||
                      beside.code == ERROR_HANDLE_DISK_FULL);
  if (!is_denied(beside) && !no_room) fail(beside, target_);
  // Else in the user's cache, with a note of the file it belongs to.
  const std::string folder = backup_folder();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(wide(folder)), error);
  const std::string source = absolute_path(final_);
  const std::string name =
      name_part(source).substr(0, 100) + "." + path_tag(source) + std::string(backup_marker) + tag;
  copy_path_ = folder + "\\" + name;
  handle = open_handle(FileOp::create, copy_path_, access, share, CREATE_NEW);
  if (handle == INVALID_HANDLE_VALUE) {
    copy_path_.clear();
    fail(last, target_);
  }
  copy_ = File::adopt(value_of(handle), target_);
  copy_note_ = copy_path_ + std::string(backup_note_suffix);
  const std::string note = source + "\n";
  File note_file = File::create_new(copy_note_);
  note_file.write_exact(note.data(), note.size());
  note_file.sync();
  note_file.close();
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
      forget_pending(pending_copy_);
      remove_made_file(copy_, copy_path_);
      if (!copy_note_.empty()) ::DeleteFileW(wide(copy_note_).c_str());
      copy_path_.clear();
      copy_note_.clear();
      spare_ = File();
      break;
  }
}

void SafeWriter::prepare_replace() {
  // The replacement takes the old file's attributes itself: not every system's ReplaceFileW
  // carries them over.
  constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (existing_ && (old_mode_ & kept) != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = old_mode_ & kept;
    ::SetFileInformationByHandle(handle_of(file_.fd()), FileBasicInfo, &basic, sizeof basic);
  }
  file_.sync();
  // From here the file must outlive its handle, to be renamed; until it is, it is known by
  // name.
  if (pending_temporary_ >= 0) {
    forget_pending(pending_temporary_);
    if (!mark_for_removal(handle_of(file_.fd()), false)) fail_system(target_);
  }
  pending_temporary_ = add_named(wide(temporary_));
  file_.close();
}

void SafeWriter::commit_replace() {
  faults::count_plain(FileOp::rename, target_);
  const std::wstring from = wide(temporary_);
  const std::wstring to = wide(final_);
  // An existing file keeps its access list, owner and attributes; a new one takes the name,
  // written through to the disk.
  bool done = existing_ ? ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                        : ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  if (!done) {
    note_system_failure();
    // The old file went but the new one could not take its name, or another writer's file
    // took it meanwhile: the new one takes it now, as a rename over it would.
    if (existing_ && last.code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      done = ::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!done) fail(last, target_);
  }
  committed_ = true;
  forget_pending(pending_temporary_);
  temporary_.clear();
}

bool SafeWriter::restore_old_bytes() noexcept {
  if (!touched_) return true;
  if (!copy_.is_open() || !spare_.is_open()) return false;
  const HANDLE from = handle_of(copy_.fd());
  const HANDLE to = handle_of(spare_.fd());
  // What the buffer held is no longer needed: it only carries the old bytes back.
  const size_t chunk = static_cast<size_t>(std::min<int64_t>(old_size_, write_buffer_size));
  if (capacity_ < chunk) {
    buffer_.reset(new (std::nothrow) uint8_t[chunk]);
    capacity_ = buffer_ ? chunk : 0;
    used_ = 0;
  }
  if (!buffer_ && old_size_ > 0) return false;
  for (int64_t at = 0; at < old_size_;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(old_size_ - at, write_buffer_size));
    size_t got = 0;
    if (!read_at(from, buffer_.get(), n, at, &got) || got == 0) return false;
    for (size_t done = 0; done < got;) {
      size_t put = 0;
      if (!write_at(to, buffer_.get() + done, got - done, at + static_cast<int64_t>(done), &put) ||
          put == 0) {
        return false;
      }
      done += put;
    }
    at += static_cast<int64_t>(got);
  }
  return set_end(to, old_size_) && ::FlushFileBuffers(to);
}

void SafeWriter::drop_temporary() noexcept {
  forget_pending(pending_temporary_);
  if (!temporary_.empty()) remove_made_file(file_, temporary_);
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
      forget_pending(pending_copy_);
      remove_made_file(copy_, copy_path_);
      if (!copy_note_.empty()) ::DeleteFileW(wide(copy_note_).c_str());
    }
    drop_pending(pending_copy_);
    copy_path_.clear();
    copy_note_.clear();
    copy_ = File();
    spare_ = File();
  }
  drop_temporary();
}

void commit_all(std::span<SafeWriter* const> writers) {
  // Each rename is written through: no folder needs flushing after.
  for (SafeWriter* writer : writers) writer->prepare();
  for (SafeWriter* writer : writers) writer->commit();
}

// ---------------------------------------------------------------------------------------
// Backup copies

namespace {

// A copy still held by its writer is no leftover: the writer shares it with no other writer,
// nor with one who would have it to themselves.
bool held_by_a_writer(const std::string& path) {
  const HANDLE handle =
      ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  }
  ::CloseHandle(handle);
  return false;
}

bool exists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int64_t change_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return seconds_since_1970(data.ftLastWriteTime);
}

// The names in a folder that carry the backup mark.
std::vector<std::string> backup_names_in(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = ::FindFirstFileW(wide(folder + "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = narrow(entry.cFileName);
    if (name.find(backup_marker) != std::string::npos) names.push_back(std::move(name));
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  return names;
}

std::vector<BackupCopy> cached_copies(const std::string* only) {
  std::vector<BackupCopy> copies;
  const std::string folder = backup_folder() + "\\";
  for (const std::string& name : backup_names_in(folder)) {
    const std::string path = folder + name;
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
    if (!exists(copy) || held_by_a_writer(copy)) continue;
    copies.push_back({copy, source, change_time(copy)});
  }
  return copies;
}

}  // namespace

std::vector<BackupCopy> find_backup_copies_of(const std::string& path) {
  const std::string source = absolute_path(path);
  std::vector<BackupCopy> copies = cached_copies(&source);
  const std::string prefix = name_part(path) + std::string(backup_marker);
  for (const std::string& name : backup_names_in(folder_part(path))) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 8) continue;
    const std::string copy = folder_part(path) + name;
    if (held_by_a_writer(copy)) continue;
    copies.push_back({copy, path, change_time(copy)});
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
