#include "base/file_faults.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/errors.h"

namespace fenwo::base {

namespace {

constexpr size_t op_count = static_cast<size_t>(FileOp::truncate) + 1;

struct ArmedFault {
  FileFault fault;
  long fires_at;  // the call count of the operation at which it fires
  bool active;
};

// Counted from any thread: a batch command writes its files side by side. Faults are armed
// by a test between commands; while any is armed, each call looks at them under the lock.
std::array<std::atomic<long>, op_count> calls{};
std::vector<ArmedFault> armed;
std::mutex armed_mutex;
std::atomic<bool> any_armed = false;
std::atomic<FileTrace> tracer = nullptr;
std::atomic<long> leftover_seconds = -1;
std::atomic<long> leftover_setting_count = 0;

// Ends the process as a kill would: nothing of it runs any more.
[[noreturn]] void end_at_once() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), 9);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::abort();
}

// Counts one call of op. Returns the fault armed for it, or nullptr.
const FileFault* count_call(FileOp op) {
  const long n = ++calls[static_cast<size_t>(op)];
  if (!any_armed) return nullptr;
  const std::lock_guard lock(armed_mutex);
  for (ArmedFault& a : armed) {
    if (a.active && a.fault.op == op && a.fires_at == n) {
      a.active = false;
      if (a.fault.error == kill_process) end_at_once();
      return &a.fault;
    }
  }
  return nullptr;
}

// The error an armed failure raises: its own, or EIO where it names none.
int armed_error(const FileFault& fault) {
  return fault.error > 0 ? fault.error : EIO;
}

}  // namespace

void arm_file_fault(FileFault fault) {
  const std::lock_guard lock(armed_mutex);
  armed.push_back({fault, calls[static_cast<size_t>(fault.op)] + fault.nth, true});
  any_armed = true;
}

void disarm_file_faults() {
  const std::lock_guard lock(armed_mutex);
  armed.clear();
  any_armed = false;
}

long file_calls(FileOp op) {
  return calls[static_cast<size_t>(op)];
}

void reset_file_calls() {
  for (std::atomic<long>& n : calls) n = 0;
  // Armed faults keep their place relative to the calls made since arming.
  const std::lock_guard lock(armed_mutex);
  for (ArmedFault& a : armed) a.fires_at = a.fault.nth;
}

void set_file_trace(FileTrace trace) {
  tracer = trace;
}

void set_leftover_age(long seconds) {
  leftover_seconds = seconds;
  ++leftover_setting_count;
}

namespace faults {

long leftover_settings() {
  return leftover_setting_count;
}

long leftover_age(long default_seconds) {
  const long seconds = leftover_seconds;
  return seconds >= 0 ? seconds : default_seconds;
}

void trace(FileOp op, FileHandle fd) {
  const FileTrace trace = tracer;
  if (trace == nullptr) return;
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(reinterpret_cast<HANDLE>(fd), &info)) {
    trace(op, (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  }
#else
  struct stat st {};
  if (::fstat(fd, &st) == 0) trace(op, static_cast<unsigned long long>(st.st_ino));
#endif
}

Transfer count_transfer(FileOp op, const std::string& path) {
  const FileFault* fault = count_call(op);
  if (fault == nullptr) return Transfer::whole;
  if (fault->error == partial) return Transfer::part;
  if (fault->error == 0) return Transfer::none;
  throw IoError::from_errno(fault->error).about(path);
}

void count_plain(FileOp op, const std::string& path) {
  const FileFault* fault = count_call(op);
  // A partial fault on a call that moves no bytes changes nothing.
  if (fault != nullptr && fault->error != partial) {
    throw IoError::from_errno(armed_error(*fault)).about(path);
  }
}

bool faulted(FileOp op) {
  const FileFault* fault = count_call(op);
  if (fault == nullptr || fault->error == partial) return false;
  errno = armed_error(*fault);
  return true;
}

}  // namespace faults

}  // namespace fenwo::base
