#pragma once
// What every fuzz target shares: a scratch folder of its own, plain file helpers that stay
// outside the file layer under test, and a loud failure for a broken promise.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// For the targets' own checking code: not instrumented for coverage, so that the fuzzer
// spends its time on the code under test and steers by it alone. Never inlined, since code
// inlined into an instrumented caller is instrumented there.
#define FENWO_FUZZ_PLAIN __attribute__((no_sanitize("coverage"), noinline))

namespace fenwo::fuzz {

// A folder for this process alone, in memory where the system offers it (/dev/shm), removed
// with its contents when the process ends normally.
const std::string& scratch_folder();
std::string scratch_path(std::string_view name);
// A folder inside the scratch folder, removed with it.
void make_scratch_folder(std::string_view name);

void put_file(const std::string& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> get_file(const std::string& path);
bool file_exists(const std::string& path);
void remove_file(const std::string& path);
// The names in the scratch folder, sorted.
std::vector<std::string> scratch_entries();

// Reports a broken promise and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});
inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

// memcmp that also takes the null pointers of empty buffers.
inline bool same_bytes(const void* a, const void* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

// An error's text as what() shows it: up to its first zero byte.
inline std::string shown(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

inline int16_t get_le16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline int32_t get_le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace fenwo::fuzz
