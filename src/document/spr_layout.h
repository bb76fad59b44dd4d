#pragma once
// The .spr layout, shared by the reader and the writer: its fixed bytes, the sizes of its
// parts, and its little-endian numbers.

#include <cstdint>

#include "document/sprite.h"

namespace fenwo::document::layout {

// The .spr layout. Little-endian numbers, no gaps, nothing after the last block; N is a
// sequence's frame count, L a name length, F x D a collection's frames x directions, C a
// palette's entry count, S an image's data size.
//
//   file header, 29 bytes
//     0  11  magic "<sprite>" 00 "4" 00
//    11   1  depth            12  1  height         13  1  width
//    14   4  center_x         18  4  center_y       22  2  material
//    24   1  cover            25  4  sequence_count
//   sequence record, 10 + 6N + L bytes, sequence_count times
//     0   4  frame_count N    4  2N  frame_image    4+2N  4N  frame_step
//   4+6N  4  name_length L  8+6N  L  name         8+6N+L   2  collection_index
//   collection_count, 4 bytes
//   collection header, 28 + L + 16FD bytes, collection_count times
//     0  12  "<spranim>" 00 "1" 00
//    12   4  image_block_offset (file offset of this collection's image block)
//    16   4  name_length L   20  L  name
//  20+L   4  frame_count F 24+L  4  direction_count D
//  28+L 16FD bounds in image index order: left, top, right, bottom
//   image block, collection_count times, in the order of the headers
//     0  14  "<spranim_img>" 00
//    14   1  image_marker     15  1  00
//    marker "1": 4 palette records, then FD image entries in image index order
//    marker " ": marker_extra, 4 bytes
//    other:      nothing follows the marker byte pair
//   palette record, 4 + 4C bytes: C, then C entries of blue, green, red, fourth byte
//   image entry, 33 + S bytes
//     0   9  01 00 00 00 00 00 00 00 00
//     9   6  "<zar>" 00
//    15   1  opaque_1         16  1  00
//    17   4  width            21  4  height         25  1  opaque_2
//    26   4  data_size S      30  S  pixel runs  30+S  3  00 00 00
//

constexpr uint8_t sprite_magic[11] = {'<', 's', 'p', 'r', 'i', 't', 'e', '>', 0, '4', 0};
constexpr uint8_t collection_tag[12] = {'<', 's', 'p', 'r', 'a', 'n', 'i', 'm', '>', 0, '1', 0};
constexpr uint8_t image_block_tag[14] = {'<', 's', 'p', 'r', 'a', 'n', 'i',
                                         'm', '_', 'i', 'm', 'g', '>', 0};
constexpr uint8_t image_lead[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t image_tag[6] = {'<', 'z', 'a', 'r', '>', 0};
constexpr uint8_t image_tail[3] = {0, 0, 0};

constexpr int64_t header_size = 29;
constexpr int64_t min_sequence_record = 10;
constexpr int64_t min_collection_bytes = 28 + 16;  // a header and an image block, both empty
constexpr int64_t image_block_lead = 16;           // tag, marker, zero byte
constexpr int64_t image_entry_fixed = 33;          // an image entry without its data
constexpr int64_t image_entry_head = 30;           // the part before the data
constexpr int64_t written_palette_size = 4 + 4 * palette_entries;

inline int32_t load_i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

inline void store_i32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace fenwo::document::layout
