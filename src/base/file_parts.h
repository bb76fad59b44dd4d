#pragma once
// What the file layer's two system sides share: the names of its temporary files and backup
// copies, the sizes of its write buffer, and the list of files a save would leave behind if
// the process ended now. Only the file layer includes this.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"

namespace fenwo::base::file_parts {

// The buffer grows with what is written, fourfold from first_buffer_size up to
// write_buffer_size, so that a small file costs a small buffer; it is written out only when
// full.
inline constexpr size_t first_buffer_size = size_t{4} << 10;
inline constexpr size_t write_buffer_size = size_t{1} << 20;
inline constexpr int temporary_attempts = 16;
inline constexpr int start_attempts = 16;
inline constexpr std::string_view temporary_prefix = ".fenwo-";
inline constexpr std::string_view temporary_suffix = ".tmp";
inline constexpr std::string_view backup_marker = ".fenwo-backup-";
inline constexpr std::string_view backup_note_suffix = ".source";
// A leftover temporary changed more recently than this may still be its writer's: one that
// waits to be renamed holds no lock.
inline constexpr int64_t leftover_age_seconds = 60;

// The folder of a path with its final separator; "./" for a bare name.
std::string folder_path(std::string_view path);

// Random bits for names, from any thread.
uint64_t random_bits();

// A name for a temporary file, of the same length whatever the target's name, so that it
// fits beside any name the folder takes.
std::string temporary_name();
bool is_temporary_name(std::string_view name);

// A short fixed-width tag of a path, so that copies of files of the same name in different
// folders stay apart in the cache.
std::string path_tag(const std::string& path);

void newest_first(std::vector<BackupCopy>& copies);

// Stops counting a file a save made among those to remove should the process end now; a
// slot of -1 is none. Each system side keeps the list its own way.
void drop_pending(int& slot) noexcept;

}  // namespace fenwo::base::file_parts
