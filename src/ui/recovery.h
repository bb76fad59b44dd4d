#pragma once
// Unsaved work kept across a close: copies of documents with changes not yet in their file,
// written to a recovery folder, listed under File > "Recover unsaved work" beside the copies
// the file writer leaves of the files it was writing in place, and removed once their work is
// saved or discarded.
//
// A recovery copy is two files in the folder: SECONDS-PID-N.spr, the document as Save would
// write it, and SECONDS-PID-N.spr.source, the path of the file it was opened from (empty for
// a document that has none). SECONDS is the time it was made. The .source is written first,
// so a listed copy always knows its source.

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace fenwo::ui {

struct RecoveryCopy {
  enum class Kind {
    recovery,  // written by the editor for unsaved work
    backup,    // the old bytes of a file the writer was writing in place
  };
  std::string path;    // the copy
  std::string source;  // the file it stands for
  int64_t time = 0;    // when it was made, in seconds since 1970
  Kind kind = Kind::recovery;
  bool operator==(const RecoveryCopy&) const = default;
};

// The writer's backup copies still lying about, as recovery entries: those in the user's cache
// and those beside any of files. This is where the copies the file writer keeps of a target
// it writes in place join the list.
std::vector<RecoveryCopy> writer_backup_copies(const std::vector<std::string>& files);

// How an entry reads in the menu: its local time, its source, and what kind of copy it is.
std::string recovery_entry_text(const RecoveryCopy& copy);

// The copies, newest first, at most per_source for each source.
std::vector<RecoveryCopy> newest_per_source(std::vector<RecoveryCopy> copies, size_t per_source);

// What the user would lose by closing now.
struct UnsavedWork {
  bool document_changed = false;  // steps since the file was last opened or saved
  bool typing = false;            // text typed into an editing field and not yet stored
  bool header_typed = false;      // header values typed since the last open or save
  bool saved_elsewhere = false;   // saved as another file than the one it came from
  bool any() const { return document_changed || typing || header_typed || saved_elsewhere; }
};

// The recovery folder. Safe to use from several threads: a copy may be written in the
// background while the window lists or removes others.
class RecoveryStore {
 public:
  static constexpr size_t per_source = 8;

  explicit RecoveryStore(std::string folder);

  const std::string& folder() const { return folder_; }

  // A mark taken before the document's bytes are made; a copy whose mark is older than the
  // last settle of its source is dropped as soon as it is written.
  uint64_t mark(const std::string& source) const;

  // Writes a new copy of the bytes for source, made at time (the folder is made when
  // missing), through the safe writer; returns its path, or "" when the copy was dropped
  // because its source was settled since mark. This run's earlier copy for the same source
  // goes once the new one is complete, and copies beyond per_source for that source go,
  // oldest first.
  std::string write(const std::string& source, int64_t time, std::span<const uint8_t> bytes,
                    uint64_t mark);

  // The recovery copies in the folder, newest first, at most per_source per source, with the
  // extra entries (the writer's backup copies) merged in under the same rule.
  std::vector<RecoveryCopy> list(const std::vector<RecoveryCopy>& extra = {}) const;

  // Removes a copy, and its .source when it is a recovery copy. A copy already gone is no
  // error.
  void remove(const RecoveryCopy& copy);

  // The work for source is in its file: this run's copy for it goes, and copies being
  // written for it are dropped.
  void settle(const std::string& source);

 private:
  std::vector<RecoveryCopy> read_folder() const;
  void prune(const std::string& source);

  std::string folder_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> mine_;  // this run's latest copy per source
  std::map<std::string, uint64_t> settled_;  // settle count per source
};

}  // namespace fenwo::ui
