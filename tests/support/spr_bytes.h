#pragma once
// Hand-made .spr bytes for files no document can produce: little-endian fields appended in
// order. Counts below 0 are followed by nothing.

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
  // A sequence record of `frames` zeroed frames and a name of name_length bytes 's'.
  Bytes& sequence(int32_t frames, int32_t name_length) {
    i32(frames).zeros(6 * present(frames));
    return i32(name_length).text(std::string(present(name_length), 's')).u16(0);
  }
  // A collection header with a name of name_length bytes 'c' ("c" by default) and its bounds
  // present for the first `bounds` images.
  Bytes& collection(int32_t frames, int32_t directions, size_t bounds, int32_t name_length = 1) {
    collection_tag().i32(0).i32(name_length).text(std::string(present(name_length), 'c'));
    return i32(frames).i32(directions).zeros(16 * bounds);
  }
  // An image block's tag and the marker "1".
  Bytes& block_lead() { return image_block_tag().u8('1').u8(0); }
  // The lead and four palettes of count entries, present.
  Bytes& image_block(int32_t palette_entries) {
    block_lead();
    for (int p = 0; p < 4; ++p) i32(palette_entries).zeros(4 * present(palette_entries));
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
  static size_t present(int32_t count) { return count > 0 ? static_cast<size_t>(count) : 0; }

  std::vector<uint8_t> bytes_;
};

}  // namespace fenwo::testing
