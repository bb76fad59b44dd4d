#include "cli/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace fenwo::cli {

namespace {

constexpr uintptr_t huge_page = uintptr_t{2} << 20;
constexpr int64_t slack = int64_t{16} << 20;
constexpr int64_t largest_step = int64_t{1} << 30;  // beyond this the heap grows as it needs
constexpr int mmap_threshold = 16 << 20;            // image buffers stay in the heap
constexpr size_t probe_size = 256 << 10;            // more than the heap's free top at start
constexpr int usual_top_pad = 128 << 10;

bool prepared = false;

}  // namespace

void prepare_heap_for(int64_t file_size) {
  if (prepared || file_size <= 0) return;
  prepared = true;
  const int64_t step = std::min(file_size + slack, largest_step);
  mallopt(M_MMAP_THRESHOLD, mmap_threshold);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(largest_step));
  mallopt(M_TOP_PAD, static_cast<int>(step));
  // One allocation past the heap's free top makes the heap grow by the pad in one step.
  void* const failed = reinterpret_cast<void*>(intptr_t{-1});
  void* const old_end = sbrk(0);
  void* volatile probe = std::malloc(probe_size);
  void* const new_end = sbrk(0);
  std::free(probe);
  mallopt(M_TOP_PAD, usual_top_pad);
  if (old_end == failed || new_end == failed) return;
  const auto before = reinterpret_cast<uintptr_t>(old_end);
  const auto after = reinterpret_cast<uintptr_t>(new_end);
  const uintptr_t start = (before + huge_page - 1) & ~(huge_page - 1);
  if (after <= start) return;
  madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
}

}  // namespace fenwo::cli
