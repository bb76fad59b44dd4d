#pragma once
// Work on many independent items spread over a bounded number of threads.

#include <cstddef>
#include <functional>

namespace fenwo::base {

// Runs work(0) to work(count - 1) on at most max_threads threads, this one among them. The
// first failure stops the rest from starting and is raised once all threads are done.
void for_each_side_by_side(size_t count, const std::function<void(size_t)>& work,
                           size_t max_threads);

// The threads that keep the machine's cores busy: one per core, at least one.
size_t core_threads();

}  // namespace fenwo::base
