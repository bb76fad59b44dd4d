#pragma once
// The seam between the file layer and its tests: every system call of the file layer counts
// itself here first, and a test can arm a fault that makes a chosen call fail.

#include <cstddef>
#include <string>

#include "base/file.h"

namespace fenwo::base {

// Fault hooks for tests: each file-layer call counts itself; an armed fault makes the n-th
// call (counted from 1 after arming) of one operation fail with the given errno, or, for
// reads and writes with error 0, come up short (end of file, full disk); with partial, a
// read or write moves only part of the bytes at first, as the system may, which is no
// failure. stat counts every stat, lstat and fstat; readlink asks which file a descriptor
// names; link gives an unnamed temporary file its name.
enum class FileOp {
  open,
  create,
  read,
  write,
  size,
  position,
  seek,
  sync,
  close,
  rename,
  stat,
  chmod,
  chown,
  link,
  readlink,
  truncate
};
constexpr int partial = -1;
// As the error of a fault: the call ends the process at once, as a kill would.
constexpr int kill_process = -2;
struct FileFault {
  FileOp op;
  long nth;
  int error;  // an errno value; 0 on read or write means a short transfer, partial a partial,
              // kill_process a killed process
};
void arm_file_fault(FileFault fault);
void disarm_file_faults();
long file_calls(FileOp op);
void reset_file_calls();

// Tells a test the order in which files are written and flushed: called with each write,
// sync and truncate and the inode number of the file it is about. nullptr stops it.
using FileTrace = void (*)(FileOp op, unsigned long long inode);
void set_file_trace(FileTrace trace);

// How long a temporary file left in a folder must have been untouched before a save there
// removes it; a test sets 0 to see leftovers removed at once, -1 goes back to the default.
// Folders already looked at are looked at again.
void set_leftover_age(long seconds);

// What the file layer asks of the seam before each call.
namespace faults {

// What an armed fault lets a read or write do: move all bytes, none at all (end of file, a
// full disk), or only part of them at first.
enum class Transfer { whole, none, part };

// Counts a read or write of op; raises the armed failure about path.
Transfer count_transfer(FileOp op, const std::string& path);

// Counts a call that has no short form; raises the armed failure about path.
void count_plain(FileOp op, const std::string& path);

// Counts a call that reports through errno: true when an armed fault made it fail, with errno
// set to the armed error.
bool faulted(FileOp op);

// The age set by a test, else the default.
long leftover_age(long default_seconds);
// Counts the settings of the age, so that the folders seen are forgotten at each.
long leftover_settings();

// Reports a call on descriptor fd to the test's trace, where one is set.
void trace(FileOp op, FileHandle fd);

// The bytes a transfer of n asks the system for first.
inline size_t first_ask(Transfer transfer, size_t n) {
  return transfer == Transfer::part && n > 1 ? n / 2 : n;
}

}  // namespace faults

}  // namespace fenwo::base
