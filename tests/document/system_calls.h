#pragma once
// What the file tests ask of the system, the same on POSIX and on Windows: the user's cache
// folder, hard links, folders, a file's identity, and running one test of this program in a
// child process.

#include <cstdlib>
#include <string>

#include "base/system.h"
#include "support/sprite_builder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fenwo::testing {

#ifdef _WIN32

using base::wide;

inline bool hard_link(const std::string& existing, const std::string& link) {
  return ::CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr) != 0;
}

inline bool make_folder(const std::string& path) {
  return ::CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
}

inline bool running_as_administrator() {
  return false;  // owners are given on POSIX only
}

// Wine, which runs Windows programs on POSIX systems, tells itself by an export of its own.
inline bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The exit code a process killed by an armed fault ends with.
inline bool killed(int status) {
  return status == 9;
}

// Starts this program's test of the given name (one that is disabled, so that only a parent
// runs it) in a child process, with the environment of this one; nullptr when it cannot.
inline HANDLE start_test_in_child(const std::string& test) {
  wchar_t program[MAX_PATH + 1];
  const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return nullptr;
  std::wstring line = L"\"" + std::wstring(program, length) + L"\" --gtest_filter=" + wide(test) +
                      L" --gtest_also_run_disabled_tests";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &start, &child)) {
    return nullptr;
  }
  ::CloseHandle(child.hThread);
  return child.hProcess;
}

// Waits for a child to end; returns its exit code, -1 for one that never started.
inline int wait_for_child(HANDLE child) {
  if (child == nullptr) return -1;
  ::WaitForSingleObject(child, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child, &code);
  ::CloseHandle(child);
  return static_cast<int>(code);
}

inline int run_test_in_child(const std::string& test) {
  return wait_for_child(start_test_in_child(test));
}

#else

inline bool hard_link(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

inline bool make_folder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0;
}

inline bool running_as_administrator() {
  return ::geteuid() == 0;
}

inline bool running_under_wine() {
  return false;
}

// The wait status of a process killed by an armed fault.
inline bool killed(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#endif

// Backup copies go to a cache folder of the test's choosing.
inline void set_cache_folder(const std::string& folder) {
  set_environment(user_cache_variable, folder.c_str());
}

// What tells one file from another; 0 for a file that cannot be looked at.
inline unsigned long long file_identity(const std::string& path) {
  const auto identity = base::file_identity(path);
  return identity ? identity->file : 0;
}

}  // namespace fenwo::testing
