#pragma once
// Watches the test program's allocations through operator new (which the program replaces
// by linking this hook): how many requests, the largest single one, the most memory held at
// once, and a bad_alloc thrown at the n-th request, to show what the code under test
// allocates and how it fails when memory runs out.

#include <cstddef>

namespace fenwo::testing {

struct AllocationReport {
  long calls = 0;
  size_t largest = 0;
  // The most held at once beyond what was held when watching started, in bytes.
  size_t peak = 0;
};

// Starts watching; when fail_at > 0 the fail_at-th allocation from now throws bad_alloc; when
// held_limit > 0 an allocation that would hold more than held_limit bytes beyond what was held
// at the start throws bad_alloc, so that code that would take gigabytes fails at once.
void watch_allocations(long fail_at = 0, size_t held_limit = 0);
AllocationReport stop_watching_allocations();

// What is held now beyond what was held when watching started; below 0 when more was
// released than taken.
long long held_memory();

}  // namespace fenwo::testing
