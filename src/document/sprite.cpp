#include "document/sprite.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace fenwo::document {

namespace {

// Shared blocks this large are mapped on their own, so that filling them takes few page
// faults and releasing them hands the memory straight back; smaller ones come from the heap.
constexpr size_t huge_page = size_t{2} << 20;

}  // namespace

uint8_t* map_memory(size_t size) {
  const size_t length = (size + huge_page - 1) / huge_page * huge_page;
  if (size == 0 || length > SIZE_MAX - huge_page) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // Keep the aligned part only.
  auto* start = static_cast<uint8_t*>(mapped);
  const auto misalign = reinterpret_cast<uintptr_t>(start) % huge_page;
  const size_t head = misalign == 0 ? 0 : huge_page - misalign;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + length, huge_page - head);
  uint8_t* bytes = start + head;
#ifdef MADV_HUGEPAGE
  ::madvise(bytes, length, MADV_HUGEPAGE);
#endif
  return bytes;
}

void unmap_memory(uint8_t* bytes, size_t size) noexcept {
  const size_t length = (size + huge_page - 1) / huge_page * huge_page;
  ::munmap(bytes, length);
}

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

template <int N>
void ShortText<N>::assign(std::string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(N));
  std::copy_n(text.begin(), n, chars.begin());
  length = static_cast<uint8_t>(n);
}

template struct ShortText<max_source_name>;

void TSequence::set_name(std::string_view text) {
  const size_t n = std::min(text.size(), name.size());
  std::copy_n(text.begin(), n, name.begin());
  name_length = static_cast<int32_t>(n);
}

void TImageCollection::set_name(std::string_view text) {
  const size_t n = std::min(text.size(), name.size());
  std::copy_n(text.begin(), n, name.begin());
  name_length = static_cast<int32_t>(n);
}

void new_sprite(TSprite& sprite) {
  sprite.depth = 0;
  sprite.height = 0;
  sprite.width = 0;
  sprite.center_x = 0;
  sprite.center_y = 0;
  sprite.material = 0;
  sprite.cover = 0;
  sprite.sequence_count = 0;
  sprite.collection_count = 0;
}

std::array<std::string, 7> header_texts(const TSprite& sprite) {
  return {std::to_string(sprite.depth),    std::to_string(sprite.height),
          std::to_string(sprite.width),    std::to_string(sprite.center_x),
          std::to_string(sprite.center_y), std::to_string(sprite.material),
          std::to_string(sprite.cover)};
}

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

namespace {

constexpr std::array<std::string_view, 1> one_direction = {"One Sided"};
constexpr std::array<std::string_view, 2> two_directions = {"Up", "Down"};
constexpr std::array<std::string_view, 4> four_directions = {"NE", "NW", "SW", "SE"};
constexpr std::array<std::string_view, 8> eight_directions = {"NE", "N", "NW", "W",
                                                              "SW", "S", "SE", "E"};

}  // namespace

std::string direction_label(int n, int d) {
  switch (n) {
    case 1:
      return std::string(one_direction[d]);
    case 2:
      return std::string(two_directions[d]);
    case 4:
      return std::string(four_directions[d]);
    case 8:
      return std::string(eight_directions[d]);
    default:
      return std::to_string(d + 1);
  }
}

}  // namespace fenwo::document
