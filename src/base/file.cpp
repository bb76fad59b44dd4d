/*
 * Holds the buffering of SafeWriter, the reads of whole files and prefixes, and small helpers for
 * names and sorting. Written bytes gather in the buffer and reach file_ when it would pass
 * write_buffer_size or when prepare() runs, while written_ counts both kinds. prepare() then
 * finishes the route's own steps and gives the buffer up. A writer destroyed before it is
 * committed discards its work.
 */
#include "base/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "base/errors.h"
#include "base/file_parts.h"
#include "base/paths.h"

// What the file layer does the same way on every system; the calls into the system are in
// file_posix.cpp and file_windows.cpp.

namespace fenwo::base {

namespace file_parts {

std::string folder_path(std::string_view path) {
  const std::string_view folder = folder_of(path);
  return folder.empty() ? std::string("./") : std::string(folder);
}

uint64_t random_bits() {
  // One generator per thread, seeded on first use, so callers need no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  return random();
}

std::string temporary_name() {
  char name[32];
  // The mask keeps 48 bits and the padding makes them exactly 12 digits, the length
  // is_temporary_name() demands.
  std::snprintf(name, sizeof name, ".fenwo-%012llx.tmp",
                static_cast<unsigned long long>(random_bits() & 0xFFFFFFFFFFFFull));
  return name;
}

bool is_temporary_name(std::string_view name) {
  // The exact length keeps prefix and suffix from overlapping and leaves just 12 characters
  // between them.
  if (name.size() != temporary_prefix.size() + 12 + temporary_suffix.size()) return false;
  if (!name.starts_with(temporary_prefix) || !name.ends_with(temporary_suffix)) return false;
  const std::string_view digits = name.substr(temporary_prefix.size(), 12);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string path_tag(const std::string& path) {
  uint64_t hash = 14695981039346656037ull;
  // Unsigned bytes give the same tag whether or not the platform's char is signed.
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  char tag[24];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

void newest_first(std::vector<BackupCopy>& copies) {
  // Stable, so copies made in the same second keep their order.
  std::stable_sort(copies.begin(), copies.end(),
                   [](const BackupCopy& a, const BackupCopy& b) { return a.time > b.time; });
}

}  // namespace file_parts

using namespace file_parts;

// ---------------------------------------------------------------------------------------
// Whole files

std::vector<uint8_t> read_whole_file(const std::string& path) {
  File file = File::open_read(path);
  // Sized as found under the lock; if fewer bytes come, read_exact raises.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.opened_size()));
  file.read_exact(bytes.data(), bytes.size());
  file.close();
  return bytes;
}

std::vector<uint8_t> read_file_prefix(const std::string& path, size_t n) {
  File file = File::open_read(path);
  std::vector<uint8_t> bytes(n);
  file.read_exact(bytes.data(), n);
  file.close();
  return bytes;
}

// ---------------------------------------------------------------------------------------
// SafeWriter: the buffer

SafeWriter::~SafeWriter() {
  if (!committed_) discard();
}

void SafeWriter::write_through(const void* bytes, size_t n) {
  // write() sends an empty write here too, because n - 1 wraps to the largest size_t.
  if (n == 0) return;
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (used_ + n > write_buffer_size) {
    flush_buffer();
    if (n >= write_buffer_size) {
      // flush_buffer() returns early on an empty buffer, so this step cannot be left to it.
      if (route_ == Route::in_place) drop_pending(pending_copy_);
      touched_ = true;
      file_.write_exact(in, n);
      written_ += static_cast<int64_t>(n);
      return;
    }
  }
  grow_buffer(used_ + n);
  std::memcpy(buffer_.get() + used_, in, n);
  used_ += n;
  written_ += static_cast<int64_t>(n);
}

void SafeWriter::grow_buffer(size_t needed) {
  if (needed <= capacity_) return;
  // Grows fourfold between first_buffer_size and write_buffer_size, or straight to needed if that
  // is more. Within those limits, 4096 bytes held and 5000 needed give 16384.
  const size_t capacity =
      std::max(needed, std::min(std::max(4 * capacity_, first_buffer_size), write_buffer_size));
  auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  if (used_ > 0) std::memcpy(bigger.get(), buffer_.get(), used_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

void SafeWriter::flush_buffer() {
  if (used_ == 0) return;
  // Once the target's own bytes change, its copy is all that holds the old ones: a signal
  // leaves it.
  if (route_ == Route::in_place) drop_pending(pending_copy_);
  // Set before the write, so one that fails halfway still counts as a change.
  touched_ = true;
  file_.write_exact(buffer_.get(), used_);
  used_ = 0;
}

void SafeWriter::prepare() {
  if (prepared_) return;
  flush_buffer();
  switch (route_) {
    case Route::direct:
      break;
    case Route::replace:
      prepare_replace();
      break;
    case Route::in_place:
      drop_pending(pending_copy_);
      touched_ = true;
      // Cuts off the old tail: 200 new bytes over 500 old ones would otherwise leave 300 behind.
      file_.truncate(written_);
      file_.sync();
      break;
  }
  prepared_ = true;
  // A prepared writer may wait long beside many others: it keeps only what the commit needs.
  buffer_.reset();
  // used_ is 0 after the flush, so write() sees no room and does not copy into the released
  // buffer.
  capacity_ = 0;
  old_ = File();
}

void write_file_safely(const std::string& path, std::span<const uint8_t> bytes) {
  // If write or commit throws, the destructor discards the unfinished work.
  SafeWriter writer(path);
  writer.write(bytes);
  writer.commit();
}

}  // namespace fenwo::base
