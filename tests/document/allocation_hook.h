#pragma once
// Watches the test binary's allocations through operator new: the largest single request,
// and a bad_alloc thrown at the n-th request, to show what the reader allocates and how it
// fails when memory runs out.

#include <cstddef>

namespace fenwo::testing {

struct AllocationReport {
  long calls = 0;
  size_t largest = 0;
};

// Starts counting; when fail_at > 0 the fail_at-th allocation from now throws bad_alloc.
void watch_allocations(long fail_at = 0);
AllocationReport stop_watching_allocations();

}  // namespace fenwo::testing
