/*
 * Starts one child process and waits for it, with a Windows half built on CreateProcessW and a
 * POSIX half built on posix_spawn. Both redirect a standard stream only when its path is not
 * empty, then wait without a time limit and turn the outcome into one int. The Windows half must
 * first join the arguments into a single quoted command line, while the POSIX half passes them on
 * as an array.
 */
#include "support/process.h"

#ifdef _WIN32
#ifndef NOMINMAX  // the C++ library defines it too
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string_view>

#include "base/system.h"

namespace fenwo::testing {

#ifdef _WIN32

using base::wide;

namespace {

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so the count is held back until the next
    // character is known. One backslash and a quote become three backslashes and a quote; in
    // C:\dir the backslash stays single.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A handle the child inherits: the file opened for reading, or created for writing.
HANDLE inherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int run_program(const std::vector<std::string>& args, const std::string& stdin_path,
                const std::string& stdout_path, const std::string& stderr_path) {
  std::wstring line;
  for (const std::string& arg : args) append_argument(line, wide(arg));
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  HANDLE in = stdin_path.empty() ? ::GetStdHandle(STD_INPUT_HANDLE) : inherited(stdin_path, false);
  HANDLE out =
      stdout_path.empty() ? ::GetStdHandle(STD_OUTPUT_HANDLE) : inherited(stdout_path, true);
  HANDLE err =
      stderr_path.empty() ? ::GetStdHandle(STD_ERROR_HANDLE) : inherited(stderr_path, true);
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into the command line, hence the mutable line.data(). The TRUE lets
  // the child inherit the handles opened above.
  const bool started = ::CreateProcessW(wide(args.at(0)).c_str(), line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &start, &child) != 0;
  // Only handles opened here are closed, whether or not the child started; those from GetStdHandle
  // still serve this process.
  if (!stdin_path.empty() && in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  if (!stdout_path.empty() && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (!stderr_path.empty() && err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  if (!started) return -1;
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  const bool exited = ::GetExitCodeProcess(child.hProcess, &status) != 0;
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return exited ? static_cast<int>(status) : -1;
}

#else

int run_program(const std::vector<std::string>& args, const std::string& stdin_path,
                const std::string& stdout_path, const std::string& stderr_path) {
  // argv needs writable strings, so the arguments are copied. The pointers lead into this copy,
  // which must not change until the spawn is done.
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdin_path.empty())
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  if (!stdout_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (!stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Destroyed before the result is tested, so a failed spawn releases the actions too.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace fenwo::testing
