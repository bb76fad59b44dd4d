#pragma once
// Hand-made .spr bytes for files no document can produce: little-endian fields appended in
// order, and a small file whose counts can be set to anything, its contents following the
// counts.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fenwo::testing {

class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  Bytes& i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return u16(static_cast<uint16_t>(u)).u16(static_cast<uint16_t>(u >> 16));
  }
  Bytes& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  Bytes& magic() {
    return text(
        std::string_view("<sprite>\0"
                         "4\0",
                         11));
  }
  Bytes& collection_tag() {
    return text(
        std::string_view("<spranim>\0"
                         "1\0",
                         12));
  }
  Bytes& image_block_tag() { return text(std::string_view("<spranim_img>\0", 14)); }
  // An image entry whose data is `written` bytes of 0x04 (by default data_size of them).
  Bytes& image_entry(int32_t width, int32_t height, int32_t data_size, int32_t written = -1) {
    text(std::string_view("\x01\0\0\0\0\0\0\0\0", 9)).text(std::string_view("<zar>\0", 6));
    u8(7).u8(0).i32(width).i32(height).u8(9).i32(data_size);
    if (written < 0) written = data_size;
    if (written > 0) bytes_.insert(bytes_.end(), static_cast<size_t>(written), 0x04);
    return zeros(3);
  }
  // The magic, the header values 1, 2, 3, 4, 5, 6, 7 and the sequence count.
  Bytes& header(int32_t sequence_count) {
    return magic().u8(1).u8(2).u8(3).i32(4).i32(5).u16(6).u8(7).i32(sequence_count);
  }
  // A collection header named "c" with its bounds present for the first `bounds` images.
  Bytes& collection(int32_t frames, int32_t directions, size_t bounds) {
    collection_tag().i32(0).i32(1).u8('c');
    return i32(frames).i32(directions).zeros(16 * bounds);
  }
  // An image block's tag and the marker "1".
  Bytes& block_lead() { return image_block_tag().u8('1').u8(0); }
  // The lead and four palettes of count entries, present.
  Bytes& image_block(int32_t palette_entries) {
    block_lead();
    for (int p = 0; p < 4; ++p)
      i32(palette_entries).zeros(4 * static_cast<size_t>(palette_entries));
    return *this;
  }
  // An image entry's fixed part, 8 x 8 pixels, up to its data.
  Bytes& image(int32_t data_size) {
    text(std::string_view("\x01\0\0\0\0\0\0\0\0", 9)).text(std::string_view("<zar>\0", 6));
    return u8(0).u8(0).i32(8).i32(8).u8(0).i32(data_size);
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A file of one sequence and one collection whose counts are set freely; what follows each
// count matches it (nothing for a negative one), so that a count is judged on its own.
struct FileShape {
  int32_t sequence_count = 1;
  int32_t sequence_frames = 2;
  int32_t sequence_name = 3;
  int32_t collection_count = 1;
  int32_t collection_name = 4;
  int32_t frames = 2;
  int32_t directions = 1;
  int32_t palette_entries = 256;
  int32_t data_size = 5;
};

inline std::vector<uint8_t> shaped_file(const FileShape& shape) {
  auto payload = [](int32_t n) { return n > 0 ? static_cast<size_t>(n) : size_t{0}; };
  Bytes b;
  b.magic().u8(1).u8(2).u8(3).i32(4).i32(5).u16(6).u8(7).i32(shape.sequence_count);
  for (int32_t s = 0; s < shape.sequence_count; ++s) {
    b.i32(shape.sequence_frames).zeros(6 * payload(shape.sequence_frames));
    b.i32(shape.sequence_name).text(std::string(payload(shape.sequence_name), 's')).u16(0);
  }
  b.i32(shape.collection_count);
  // Beyond the tables nothing after the counts matters: the reader stops at them.
  const int64_t product = int64_t{shape.frames} * shape.directions;
  const size_t images = shape.frames > 0 && shape.directions > 0 && product <= 4000
                            ? static_cast<size_t>(product)
                            : 0;
  for (int32_t c = 0; c < shape.collection_count; ++c) {
    b.collection_tag().i32(0).i32(shape.collection_name);
    b.text(std::string(payload(shape.collection_name), 'c'));
    b.i32(shape.frames).i32(shape.directions).zeros(16 * images);
  }
  for (int32_t c = 0; c < shape.collection_count; ++c) {
    b.image_block_tag().u8('1').u8(0);
    for (int p = 0; p < 4; ++p)
      b.i32(shape.palette_entries).zeros(4 * payload(shape.palette_entries));
    // A data size too large to write ends the file after its field.
    const int32_t written = shape.data_size <= (1 << 20) ? shape.data_size : 0;
    for (size_t k = 0; k < images; ++k) b.image_entry(2, 2, shape.data_size, written);
  }
  return b.bytes();
}

}  // namespace fenwo::testing
