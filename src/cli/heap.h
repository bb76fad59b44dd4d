#pragma once
// Heap set-up for a short run that loads a whole sprite.

#include <cstdint>

namespace fenwo::cli {

// The reader gives every image its own buffer: tens of thousands of small blocks for a large
// sprite, each on fresh pages. Before the first read, this grows the heap in one step large
// enough for a file of the given size, asks the system to back it with huge pages (far fewer
// page faults), and keeps freed memory in the process, which ends soon anyway. Only a hint:
// where the allocator or the system does not allow it, nothing changes.
void prepare_heap_for(int64_t file_size);

}  // namespace fenwo::cli
