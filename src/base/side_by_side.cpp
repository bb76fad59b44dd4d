/*
 * Spreads the calls over threads by a shared counter: a thread takes the next index when its last
 * item is done, so uneven items balance out. With a count of 0 or 1 no thread is started and the
 * caller does the work.
 */
#include "base/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace fenwo::base {

void for_each_side_by_side(size_t count, const std::function<void(size_t)>& work,
                           size_t max_threads) {
  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false;
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto run = [&] {
    for (size_t i = next++; i < count && !failed; i = next++) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        // Later failures are dropped; items already running still finish before the rethrow.
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < std::min(count, max_threads); ++t) threads.emplace_back(run);
  run();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

size_t core_threads() {
  return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

}  // namespace fenwo::base
