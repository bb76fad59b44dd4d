/*
 * Stores, lists and clears copies of unsaved documents, with the folder itself as the record of
 * what exists: listing and pruning read it afresh, while memory holds just this run's latest copy
 * and a settle count for each source. A caller takes a mark, makes the bytes, then writes; a
 * settle in between makes the mark stale, and the new copy is dropped. The mutex guards the two
 * maps and is never held during disk work, so a slow write does not block taking a mark.
 */
#include "ui/recovery.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "base/file.h"
#include "base/paths.h"
#include "base/system.h"

namespace fenwo::ui {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view copy_extension = ".spr";
constexpr std::string_view source_extension = ".source";

std::string source_path_of(const std::string& copy) {
  return copy + std::string(source_extension);
}

// The time at the start of a copy's name, or nothing for a name that is no copy's.
std::optional<int64_t> time_of_name(std::string_view name) {
  // Turns away .source files, so each copy counts once, by its .spr.
  if (name.size() <= copy_extension.size() ||
      name.substr(name.size() - copy_extension.size()) != copy_extension) {
    return std::nullopt;
  }
  int64_t seconds = 0;
  size_t i = 0;
  // Eighteen digits always fit an int64_t; a longer run stops at a digit where the dash must be,
  // and is refused. 1700000000-4242-3.spr gives 1700000000.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 18; ++i) {
    seconds = seconds * 10 + (name[i] - '0');
  }
  if (i == 0 || i >= name.size() || name[i] != '-') return std::nullopt;
  return seconds;
}

// Copies named by this process, in any store: with the time and the process id, a name no
// other copy has.
std::atomic<uint64_t> copies_named = 0;

bool newer(const RecoveryCopy& a, const RecoveryCopy& b) {
  // Equal seconds fall back to the path, which keeps the order fixed.
  if (a.time != b.time) return a.time > b.time;
  return a.path > b.path;
}

}  // namespace

std::vector<RecoveryCopy> writer_backup_copies(const std::vector<std::string>& files) {
  // Those in the user's cache, and those beside the files the user worked on.
  std::vector<base::BackupCopy> found = base::find_cached_backup_copies();
  for (const std::string& file : files) {
    for (base::BackupCopy& copy : base::find_backup_copies_of(file)) {
      // Compares by the copy's own path, so a file named twice in files adds its copies once.
      const bool known = std::any_of(found.begin(), found.end(),
                                     [&](const auto& c) { return c.copy == copy.copy; });
      if (!known) found.push_back(std::move(copy));
    }
  }
  std::vector<RecoveryCopy> copies;
  for (base::BackupCopy& copy : found) {
    copies.push_back(
        {std::move(copy.copy), std::move(copy.source), copy.time, RecoveryCopy::Kind::backup});
  }
  return copies;
}

std::string recovery_entry_text(const RecoveryCopy& copy) {
  const std::time_t time = static_cast<std::time_t>(copy.time);
  const std::tm local = base::local_time(time);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string(when) + "  " + (copy.source.empty() ? "(no file)" : copy.source);
  if (copy.kind == RecoveryCopy::Kind::backup) text += "  (backup copy)";
  return text;
}

std::vector<RecoveryCopy> newest_per_source(std::vector<RecoveryCopy> copies, size_t per_source) {
  std::sort(copies.begin(), copies.end(), newer);
  std::map<std::string, size_t> counts;
  // Sorted newest first, so the count passes per_source at the older ones: with 8, a source's
  // ninth copy goes. Backup and recovery copies of one source share the count.
  std::erase_if(copies,
                [&](const RecoveryCopy& copy) { return ++counts[copy.source] > per_source; });
  return copies;
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

uint64_t RecoveryStore::mark(const std::string& source) const {
  std::lock_guard lock(mutex_);
  const auto found = settled_.find(source);
  return found == settled_.end() ? 0 : found->second;
}

std::string RecoveryStore::write(const std::string& source, int64_t time,
                                 std::span<const uint8_t> bytes, uint64_t mark) {
  std::string path = base::utf8_path(
      base::native_path(folder_) /
      base::native_path(std::to_string(time) + "-" + std::to_string(base::process_id()) + "-" +
                        std::to_string(++copies_named) + std::string(copy_extension)));
  fs::create_directories(base::native_path(folder_));
  base::write_file_safely(
      source_path_of(path),
      std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
  // Without its .spr, the .source would stay for good, since read_folder and so prune pass over
  // it.
  try {
    base::write_file_safely(path, bytes);
  } catch (...) {
    std::error_code ignored;
    fs::remove(source_path_of(path), ignored);
    throw;
  }

  std::string earlier;
  {
    std::lock_guard lock(mutex_);
    const auto settled = settled_.find(source);
    // A mark of 0 against a count of 1 means the source was settled while the bytes were made or
    // written: the new copy itself becomes the one to remove, and the returned path is empty.
    if ((settled == settled_.end() ? 0 : settled->second) != mark) {
      earlier = path;
      path.clear();
    } else {
      std::string& latest = mine_[source];
      earlier = std::exchange(latest, path);
    }
  }
  // After the lock is released, because remove takes the same mutex, which is not recursive.
  if (!earlier.empty()) remove({earlier, source, 0, RecoveryCopy::Kind::recovery});
  prune(source);
  return path;
}

std::vector<RecoveryCopy> RecoveryStore::read_folder() const {
  std::vector<RecoveryCopy> copies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(base::native_path(folder_), error)) {
    const std::string name = base::utf8_path(entry.path().filename());
    const auto time = time_of_name(name);
    if (!time) continue;
    const std::string path = base::utf8_path(entry.path());
    std::string source;
    try {
      const std::vector<uint8_t> bytes = base::read_whole_file(source_path_of(path));
      source.assign(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
      continue;  // not a copy of ours, or one being written
    }
    copies.push_back({path, source, *time, RecoveryCopy::Kind::recovery});
  }
  return copies;
}

std::vector<RecoveryCopy> RecoveryStore::list(const std::vector<RecoveryCopy>& extra) const {
  std::vector<RecoveryCopy> copies = read_folder();
  copies.insert(copies.end(), extra.begin(), extra.end());
  return newest_per_source(std::move(copies), per_source);
}

void RecoveryStore::remove(const RecoveryCopy& copy) {
  std::error_code ignored;
  fs::remove(base::native_path(copy.path), ignored);
  if (copy.kind == RecoveryCopy::Kind::recovery) {
    fs::remove(base::native_path(source_path_of(copy.path)), ignored);
  }
  std::lock_guard lock(mutex_);
  // Forgets the path if it was a latest copy, so settle and the next write do not go after it
  // again.
  for (auto it = mine_.begin(); it != mine_.end(); ++it) {
    if (it->second == copy.path) {
      mine_.erase(it);
      break;
    }
  }
}

void RecoveryStore::settle(const std::string& source) {
  std::string mine;
  {
    std::lock_guard lock(mutex_);
    // Counted under the same lock as the lookup: a write that registered its copy first has it
    // removed below, and one still under way finds its mark stale and drops its own.
    ++settled_[source];
    if (const auto found = mine_.find(source); found != mine_.end()) {
      mine = found->second;
      mine_.erase(found);
    }
  }
  if (!mine.empty()) remove({mine, source, 0, RecoveryCopy::Kind::recovery});
}

void RecoveryStore::prune(const std::string& source) {
  std::vector<RecoveryCopy> copies = read_folder();
  std::erase_if(copies, [&](const RecoveryCopy& copy) { return copy.source != source; });
  std::sort(copies.begin(), copies.end(), newer);
  // Ten copies lose those at 8 and 9, the oldest.
  for (size_t i = per_source; i < copies.size(); ++i) remove(copies[i]);
}

}  // namespace fenwo::ui
