/*
 * Keeps a process's temporary files in one folder, made the first time a path in it is asked for.
 * That first call also registers the clean-up, which empties the recorded subfolders, then the
 * folder itself. File helpers use system calls directly and end in fail when they cannot do their
 * work; since fail aborts, exit handlers do not run and the folder stays behind.
 */
#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fenwo::fuzz {
namespace {

std::string make_folder() {
  std::string base = "/dev/shm";
  struct stat st {};
  if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(base.c_str(), W_OK) != 0) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  // mkdtemp writes the final name over the X characters in place, so the returned string is the
  // real path.
  std::string pattern = base + "/fenwo-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("cannot make the scratch folder", std::strerror(errno));
  return pattern;
}

// Exit handlers and static destructors run in reverse order of registration. The first
// scratch_folder call must therefore come after this list is set up, or it would be destroyed
// before remove_folder walks it.
std::vector<std::string> subfolders;

void remove_folder() {
  const std::string& folder = scratch_folder();
  // rmdir takes only empty folders, so files go first. One level is handled: a folder inside a
  // subfolder would stay and keep its parents.
  for (const std::string& sub : subfolders) {
    if (DIR* dir = opendir(sub.c_str())) {
      while (dirent* e = readdir(dir)) ::unlink((sub + "/" + e->d_name).c_str());
      closedir(dir);
    }
    rmdir(sub.c_str());
  }
  for (const std::string& name : scratch_entries()) remove_file(folder + "/" + name);
  rmdir(folder.c_str());
}

}  // namespace

const std::string& scratch_folder() {
  // Never destroyed, so that the exit handler still finds it.
  static const std::string* folder = [] {
    auto* f = new std::string(make_folder());
    std::atexit(remove_folder);
    return f;
  }();
  return *folder;
}

std::string scratch_path(std::string_view name) {
  return scratch_folder() + "/" + std::string(name);
}

void make_scratch_folder(std::string_view name) {
  std::string path = scratch_path(name);
  // An existing folder is a failure too, so a name can be made once per process.
  if (mkdir(path.c_str(), 0700) != 0) fail("cannot make a scratch folder", path);
  subfolders.push_back(path);
}

void put_file(const std::string& path, std::span<const uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create a scratch file", path);
  size_t done = 0;
  // write may take fewer bytes than offered; the loop goes on from where it stopped.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot write a scratch file", path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::vector<uint8_t> get_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open a scratch file", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("cannot look at a scratch file", path);
  // Read straight into place, one byte more than the file claims to see its end.
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
  size_t done = 0;
  for (;;) {
    // A read into no space would return 0 and look like the end of the file, hence the growth. An
    // unchanged 10-byte file gets 11 bytes of room: one read returns 10, the next 0.
    if (done == bytes.size()) bytes.resize(2 * bytes.size());
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) fail("cannot read a scratch file", path);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}

// Subfolder names are included, and a folder that cannot be opened gives the same empty list as an
// empty one. Sorting lets callers compare against a fixed list, as readdir promises no order.
std::vector<std::string> scratch_entries() {
  std::vector<std::string> names;
  DIR* dir = opendir(scratch_folder().c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty())
    std::fprintf(stderr, ": %.*s", static_cast<int>(detail.size()), detail.data());
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace fenwo::fuzz
