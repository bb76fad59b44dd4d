#pragma once
// Memory for the document: blocks shared by what was read from one file, run data that is a
// buffer of its own or a slice of such a block, and tables that take memory for a slot or a
// page only when it is first written to.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace fenwo::base {

// Memory for large blocks: mapped on its own, aligned to huge pages and advised to use them,
// so that touching it takes few page faults; it reads as zeros until written. Raises
// std::bad_alloc when there is none.
uint8_t* map_memory(size_t size);
void unmap_memory(uint8_t* bytes, size_t size) noexcept;

// A table of N slots that takes memory for a slot only when it is first written to (reached
// through a non-const reference). A slot never written reads as a default T; a written one
// keeps its contents, at the same address, for the table's life.
template <class T, int N>
class LazyTable {
 public:
  LazyTable() = default;
  LazyTable(const LazyTable&) = delete;
  LazyTable& operator=(const LazyTable&) = delete;
  ~LazyTable() {
    for (T* slot : slots_) delete slot;
  }

  static constexpr size_t size() { return N; }
  const T& operator[](size_t i) const { return slots_[i] ? *slots_[i] : blank(); }
  T& operator[](size_t i) { return materialise(i); }
  // Raises std::bad_alloc when the slot cannot be made.
  T& materialise(size_t i) {
    if (slots_[i] == nullptr) slots_[i] = new T();
    return *slots_[i];
  }
  bool materialised(size_t i) const { return slots_[i] != nullptr; }
  // Exchanges two slots whole, contents and memory.
  void swap_slots(size_t a, size_t b) noexcept { std::swap(slots_[a], slots_[b]); }

 private:
  // One empty T for every table, kept for the whole run.
  static const T& blank() {
    static const T* const empty = new T();
    return *empty;
  }
  std::array<T*, N> slots_{};
};

// An array of N elements kept in pages of Page elements, each taken when one of its elements
// is first reached through a non-const reference. An element of a page never taken reads as
// a default T; a taken page keeps its elements, at the same addresses, for the array's life.
template <class T, int N, int Page = 64>
class PagedArray {
 public:
  PagedArray() = default;
  PagedArray(const PagedArray&) = delete;
  PagedArray& operator=(const PagedArray&) = delete;
  ~PagedArray() {
    for (T* page : pages_) delete[] page;
  }

  static constexpr size_t size() { return N; }
  const T& operator[](size_t i) const {
    const T* page = pages_[i / Page];
    return page != nullptr ? page[i % Page] : blank();
  }
  // Raises std::bad_alloc when the page cannot be made.
  T& operator[](size_t i) { return take_page(i / Page)[i % Page]; }
  // As [], raising std::out_of_range for an index beyond the array.
  const T& at(size_t i) const { return (*this)[checked(i)]; }
  T& at(size_t i) { return (*this)[checked(i)]; }
  // Takes the pages of the first n elements, so that writing them cannot fail.
  void take(size_t n) {
    for (size_t p = 0; p * Page < n; ++p) take_page(p);
  }

 private:
  static size_t checked(size_t i) {
    if (i >= N) throw std::out_of_range("index beyond the array");
    return i;
  }
  T* take_page(size_t p) {
    if (pages_[p] == nullptr) pages_[p] = new T[Page]();
    return pages_[p];
  }
  static const T& blank() {
    static const T empty{};
    return empty;
  }
  std::array<T*, (N + Page - 1) / Page> pages_{};
};

// A block of bytes shared by the images read from one file, released with the last of them.
// Its users belong to one thread, so the count of users is a plain number.
class SharedBlock {
 public:
  // A block of size bytes, uncleared. Raises std::bad_alloc when there is no memory.
  static SharedBlock* create(size_t size);
  uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  void add_user() { ++users_; }
  void remove_user();

 private:
  SharedBlock(uint8_t* bytes, size_t size, size_t mapped)
      : bytes_(bytes), size_(size), mapped_(mapped) {}
  uint8_t* bytes_;
  size_t size_;
  size_t mapped_;  // the size given to map_memory for bytes_, or 0 for a heap buffer
  size_t users_ = 0;
};

// Run data: a buffer of its own, or a slice of a shared block.
class RunBytes {
 public:
  RunBytes() = default;
  explicit RunBytes(std::unique_ptr<uint8_t[]> own) : bytes_(own.release()) {}
  // A slice starting at bytes within block.
  RunBytes(SharedBlock* block, uint8_t* bytes) : bytes_(bytes), block_(block) {
    block_->add_user();
  }
  RunBytes(RunBytes&& other) noexcept : bytes_(other.bytes_), block_(other.block_) {
    other.bytes_ = nullptr;
    other.block_ = nullptr;
  }
  RunBytes& operator=(RunBytes&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = other.bytes_;
      block_ = other.block_;
      other.bytes_ = nullptr;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~RunBytes() { release(); }

  uint8_t* get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  friend bool operator==(const RunBytes& a, std::nullptr_t) { return a.bytes_ == nullptr; }

 private:
  void release() noexcept {
    if (block_ != nullptr) {
      block_->remove_user();
    } else {
      delete[] bytes_;
    }
    bytes_ = nullptr;
    block_ = nullptr;
  }
  uint8_t* bytes_ = nullptr;
  SharedBlock* block_ = nullptr;  // null when bytes_ is the image's own buffer
};

}  // namespace fenwo::base
