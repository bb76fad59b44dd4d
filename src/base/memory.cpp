#include "base/memory.h"

#include <algorithm>

namespace fenwo::base {

// Shared blocks this large are mapped on their own (map_memory); smaller ones come from the
// heap.
constexpr size_t huge_page = size_t{2} << 20;

SharedBlock* SharedBlock::create(size_t size) {
  if (size < huge_page) {
    auto own = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(size, 1));
    auto* block = new SharedBlock(own.get(), size, 0);
    own.release();
    return block;
  }
  uint8_t* bytes = map_memory(size);
  try {
    return new SharedBlock(bytes, size, size);
  } catch (...) {
    unmap_memory(bytes, size);
    throw;
  }
}

void SharedBlock::remove_user() {
  if (--users_ > 0) return;
  if (mapped_ > 0) {
    unmap_memory(bytes_, mapped_);
  } else {
    delete[] bytes_;
  }
  delete this;
}

}  // namespace fenwo::base
