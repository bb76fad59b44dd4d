// Memory mapped on its own, on Windows.

#include "base/memory.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace fenwo::base {

namespace {

// Shared blocks this large are mapped on their own, so that releasing them hands the memory
// straight back; smaller ones come from the heap.
constexpr size_t huge_page = size_t{2} << 20;

}  // namespace

uint8_t* map_memory(size_t size) {
  const size_t length = (size + huge_page - 1) / huge_page * huge_page;
  if (size == 0 || length > SIZE_MAX - huge_page) throw std::bad_alloc();
  // A region can only be released whole: a larger one is reserved to find an aligned place,
  // given back, and the aligned part taken. Another thread may take that place meanwhile,
  // so it is tried a few times, and then any place will do.
  for (int attempt = 0; attempt < 4; ++attempt) {
    void* probe = ::VirtualAlloc(nullptr, length + huge_page, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) break;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    void* aligned = reinterpret_cast<void*>((at + huge_page - 1) / huge_page * huge_page);
    ::VirtualFree(probe, 0, MEM_RELEASE);
    if (void* bytes = ::VirtualAlloc(aligned, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) {
      return static_cast<uint8_t*>(bytes);
    }
  }
  void* bytes = ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (bytes == nullptr) throw std::bad_alloc();
  return static_cast<uint8_t*>(bytes);
}

void unmap_memory(uint8_t* bytes, size_t) noexcept {
  ::VirtualFree(bytes, 0, MEM_RELEASE);
}

}  // namespace fenwo::base
