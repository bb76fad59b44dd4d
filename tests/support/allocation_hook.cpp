/*
 * Replaces the global operator new and delete with versions built on malloc and free, which keep
 * counts while watching is on. The operator forms here all end in one allocate and one release
 * function, and those share the counters below. A test starts watching, runs its code, then stops
 * and reads the report.
 */
#include "allocation_hook.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

#ifdef _WIN32
// The size the allocator gave a block.
inline size_t malloc_usable_size(void* p) {
  return _msize(p);
}
#endif

namespace fenwo::testing {
namespace {

bool watching = false;
long fail_at_call = 0;
long long limit = 0;
AllocationReport report;
long long held = 0;  // may go below 0 when blocks from before the start are released
long long peak = 0;

void* allocate(size_t n) {
  if (watching) {
    // Counted before the checks below, so a refused request still shows in calls and largest.
    ++report.calls;
    if (n > report.largest) report.largest = n;
    if (fail_at_call > 0 && report.calls == fail_at_call) throw std::bad_alloc();
    // Refusing n above the limit first means the cast in the next check cannot overflow. With
    // limit 100 and 64 held, a request for 40 passes here but fails there, as 104 > 100.
    if (limit > 0 && n > static_cast<size_t>(limit)) throw std::bad_alloc();
    if (limit > 0 && held + static_cast<long long>(n) > limit) throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be taken for exhausted memory.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (watching) {
    // The block's usable size is counted, not n, because release has only the pointer and must
    // subtract the same amount.
    held += static_cast<long long>(malloc_usable_size(p));
    if (held > peak) peak = held;
  }
  return p;
}

void release(void* p) noexcept {
  if (p != nullptr && watching) held -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void watch_allocations(long fail_at, size_t held_limit) {
  report = {};
  limit = static_cast<long long>(held_limit);
  held = 0;
  peak = 0;
  fail_at_call = fail_at;
  watching = true;
}

AllocationReport stop_watching_allocations() {
  watching = false;
  report.peak = static_cast<size_t>(peak);
  return report;
}

long long held_memory() {
  return held;
}

}  // namespace fenwo::testing

void* operator new(size_t n) {
  return fenwo::testing::allocate(n);
}
void* operator new[](size_t n) {
  return fenwo::testing::allocate(n);
}
void operator delete(void* p) noexcept {
  fenwo::testing::release(p);
}
void operator delete[](void* p) noexcept {
  fenwo::testing::release(p);
}
void operator delete(void* p, size_t) noexcept {
  fenwo::testing::release(p);
}
void operator delete[](void* p, size_t) noexcept {
  fenwo::testing::release(p);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return fenwo::testing::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  fenwo::testing::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  fenwo::testing::release(p);
}
