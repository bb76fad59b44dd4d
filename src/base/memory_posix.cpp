// Memory mapped on its own, on POSIX systems.

#include "base/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace fenwo::base {

namespace {

// Shared blocks this large are mapped on their own, so that filling them takes few page
// faults and releasing them hands the memory straight back; smaller ones come from the heap.
constexpr size_t huge_page = size_t{2} << 20;

}  // namespace

uint8_t* map_memory(size_t size) {
  const size_t length = (size + huge_page - 1) / huge_page * huge_page;
  if (size == 0 || length > SIZE_MAX - huge_page) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // Keep the aligned part only.
  auto* start = static_cast<uint8_t*>(mapped);
  const auto misalign = reinterpret_cast<uintptr_t>(start) % huge_page;
  const size_t head = misalign == 0 ? 0 : huge_page - misalign;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + length, huge_page - head);
  uint8_t* bytes = start + head;
#ifdef MADV_HUGEPAGE
  ::madvise(bytes, length, MADV_HUGEPAGE);
#endif
  return bytes;
}

void unmap_memory(uint8_t* bytes, size_t size) noexcept {
  const size_t length = (size + huge_page - 1) / huge_page * huge_page;
  ::munmap(bytes, length);
}

}  // namespace fenwo::base
