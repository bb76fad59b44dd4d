/*
 * Replaces the global operator new and delete so that a test can measure the memory it holds. Each
 * form here ends in allocate or release, which add or subtract a block's usable size in held while
 * counting is on, and peak keeps the highest sum. start_counting_memory comes first, as it clears
 * both figures.
 */
#include "peak_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace fenwo::testing {
namespace {

bool counting = false;
long long held = 0;  // may go below 0 when blocks from before the start are released
long long peak = 0;

void* allocate(size_t n) {
  // malloc(0) may return null, which would pass for a failure below, so an empty request takes 1
  // byte.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) {
    held += static_cast<long long>(malloc_usable_size(p));
    if (held > peak) peak = held;
  }
  return p;
}

void release(void* p) noexcept {
  // The size must be read before free gives the block up.
  if (p != nullptr && counting) held -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void start_counting_memory() {
  held = 0;
  peak = 0;
  counting = true;
}

long long held_memory() {
  return held;
}

size_t stop_counting_memory() {
  counting = false;
  // peak starts at 0 and only rises, so the cast never meets a negative number.
  return static_cast<size_t>(peak);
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
