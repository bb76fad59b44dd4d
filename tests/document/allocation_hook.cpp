/*
 * Replaces global new and delete with versions over malloc and free; between watch_allocations and
 * stop_watching_allocations, allocate also records the requests and can make one fail.
 */
#include "allocation_hook.h"

#include <cstdlib>
#include <new>

namespace fenwo::testing {

namespace {

bool watching = false;
long fail_at_call = 0;
AllocationReport report;

void* allocate(size_t n) {
  if (watching) {
    ++report.calls;
    if (n > report.largest) report.largest = n;
    // Equality fails a single request, so later ones, such as those made while handling the
    // exception, go through.
    if (fail_at_call > 0 && report.calls == fail_at_call) throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void watch_allocations(long fail_at) {
  report = {};
  fail_at_call = fail_at;
  watching = true;
}

AllocationReport stop_watching_allocations() {
  watching = false;
  return report;
}

}  // namespace fenwo::testing

void* operator new(size_t n) {
  return fenwo::testing::allocate(n);
}
void* operator new[](size_t n) {
  return fenwo::testing::allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
