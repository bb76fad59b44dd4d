#pragma once
// Counts the memory taken through operator new (which this test program replaces): how much
// was held at most at once, beyond what was held when counting started.

#include <cstddef>

namespace fenwo::testing {

void start_counting_memory();
// The peak, in bytes, since start_counting_memory().
size_t stop_counting_memory();
// What is held now beyond what was held when counting started; below 0 when more was
// released than taken.
long long held_memory();

}  // namespace fenwo::testing
