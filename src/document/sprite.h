#pragma once
// The sprite document: fixed-capacity records with counts, one instance for the whole run.
// Tables have their capacities and never shrink; slots at and above a count keep whatever
// they last held. The sequences, a collection slot and each page of its images and bounds
// take memory only when first written to: until then it reads as empty, so a fresh document costs
// only what is put into it. An image's run data is a buffer of its own or a slice of the block one
// file was read into, shared with the other images read from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fenwo::document {

constexpr int max_sequences = 50;
constexpr int max_sequence_frames = 100;
constexpr int max_collections = 50;
constexpr int max_images = 3840;  // images and bounds in one collection
constexpr int palettes_per_collection = 4;
constexpr int palette_entries = 256;
constexpr int max_sequence_name = 40;
constexpr int max_collection_name = 43;
constexpr int max_source_name = 30;

// A name of at most N single-byte (Windows-1252) characters with no length of its own,
// used for the source file stamps.
template <int N>
struct ShortText {
  std::array<char, N> chars{};
  uint8_t length = 0;

  std::string_view view() const { return {chars.data(), length}; }
  // Keeps the first N bytes.
  void assign(std::string_view text);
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

struct TFrameBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const TFrameBounds&) const = default;
};

// A block of bytes shared by the images read from one file, released with the last of them.
// The document belongs to one thread, so the count of users is a plain number.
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

// An image's run data: a buffer of its own, or a slice of a shared block.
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

struct TFrameImage {
  uint8_t opaque_1 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t opaque_2 = 0;
  int32_t data_size = 0;
  RunBytes data;  // the pixel runs, data_size bytes; absent when 0
  ShortText<max_source_name> source_file;

  // Puts new run data in, releasing what was held before.
  void replace_data(std::unique_ptr<uint8_t[]> buffer, int32_t size) {
    data = RunBytes(std::move(buffer));
    data_size = size;
  }
  void replace_data(RunBytes bytes, int32_t size) {
    data = std::move(bytes);
    data_size = size;
  }
  const uint8_t* begin_data() const { return data.get(); }
};

// 256 entries: blue in bits 0-7, green 8-15, red 16-23, a fourth byte nothing interprets.
using TPalette = std::array<uint32_t, palette_entries>;

struct TSequence {
  int32_t frame_count = 0;
  std::array<int16_t, max_sequence_frames> frame_image{};
  std::array<int32_t, max_sequence_frames> frame_step{};
  int32_t name_length = 0;
  std::array<char, max_sequence_name> name{};
  uint16_t collection_index = 0;

  std::string_view name_text() const { return {name.data(), static_cast<size_t>(name_length)}; }
  // Keeps the first 40 bytes and sets name_length with them.
  void set_name(std::string_view text);
};

struct TImageCollection {
  int32_t image_block_offset = 0;
  int32_t name_length = 0;
  std::array<char, max_collection_name> name{};
  int32_t frame_count = 0;
  int32_t direction_count = 0;
  PagedArray<TFrameBounds, max_images> bounds;
  char image_marker = 0;  // '1' when palettes and images were read
  uint32_t marker_extra = 0;
  std::array<TPalette, palettes_per_collection> palettes{};
  PagedArray<TFrameImage, max_images> images;
  ShortText<max_source_name> source_file;

  std::string_view name_text() const { return {name.data(), static_cast<size_t>(name_length)}; }
  void set_name(std::string_view text);
};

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

 private:
  // One empty T for every table, kept for the whole run.
  static const T& blank() {
    static const T* const empty = new T();
    return *empty;
  }
  std::array<T*, N> slots_{};
};

struct TSprite {
  uint8_t depth = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  int32_t center_x = 0;
  int32_t center_y = 0;
  uint16_t material = 0;
  uint8_t cover = 0;
  int32_t sequence_count = 0;
  PagedArray<TSequence, max_sequences, 10> sequences;
  int32_t collection_count = 0;
  LazyTable<TImageCollection, max_collections> collections;
};

// The memory the fixed document takes once every slot is in use.
constexpr size_t fixed_document_size =
    sizeof(TSprite) + max_collections * (sizeof(TImageCollection) +
                                         max_images * (sizeof(TFrameBounds) + sizeof(TFrameImage)));

// The editor's whole state besides its widgets: the document, whether the last image block
// read had its images, and the path of the sprite being edited.
struct Workspace {
  TSprite sprite;
  bool images_loaded = false;
  std::string current_file;
};

// The image index of frame f and direction d in a collection with direction_count D:
// f * D + d. Wide, so that callers can compare it with max_images without overflow.
inline int64_t image_index(int32_t direction_count, int32_t frame, int32_t direction) {
  return static_cast<int64_t>(frame) * direction_count + direction;
}

// Starts a new sprite: the seven header fields and both counts become 0; every slot keeps
// its contents and buffers.
void new_sprite(TSprite& sprite);

// The seven header values as the header edits show them, in edit order: depth, height,
// width, center_x, center_y, material, cover.
std::array<std::string, 7> header_texts(const TSprite& sprite);

// The label of direction d in a collection of n directions, as the direction list shows it:
// "One Sided"; "Up", "Down"; "NE", "NW", "SW", "SE"; eight from "NE" round to "E"; else d + 1.
std::string direction_label(int n, int d);

// The name of a path without its folder, and the folder with its final separator.
std::string_view file_name_of(std::string_view path);
std::string_view folder_of(std::string_view path);

}  // namespace fenwo::document
