/*
 * Serializes a sprite document into .spr bytes, to a file or to memory, through one shared
 * routine, write_document, so both destinations get the same content. The entry points first parse
 * the header texts, then wrap the destination in an Output. Writing runs strictly front to back
 * with no seeking, yet the collection headers must name the offsets of image blocks that come
 * later, so the size functions work those offsets out in advance. They therefore have to change
 * together with the code that writes the same records; the position asserts in write_document
 * compare the two.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "base/convert.h"
#include "base/errors.h"
#include "base/file.h"
#include "document/spr_layout.h"
#include "document/sprite_writer.h"

// The writer writes the fixed bytes of the layout whatever a file had there, 256 entries per
// palette, and an image block like marker "1" for any marker but " ".

namespace fenwo::document {

using base::low16;
using base::low8;
using base::parse_integer;
using base::SafeWriter;

namespace {

using namespace layout;

// Fixed-width little-endian fields onto a SafeWriter, or into memory.
class Output {
 public:
  explicit Output(SafeWriter& writer) : writer_(&writer) {}
  explicit Output(std::vector<uint8_t>& memory) : memory_(&memory) {}
  void bytes(const void* p, size_t n) {
    if (writer_ != nullptr) {
      writer_->write(p, n);
    } else {
      const auto* first = static_cast<const uint8_t*>(p);
      memory_->insert(memory_->end(), first, first + n);
    }
  }
  void u8(uint8_t v) { bytes(&v, 1); }
  void u16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    bytes(b, 2);
  }
  void i32(int32_t v) {
    uint8_t b[4];
    store_i32(b, v);
    bytes(b, 4);
  }
  void u32(uint32_t v) { i32(static_cast<int32_t>(v)); }
  // Counted from the start of the destination. A memory vector must be empty when the Output is
  // made, or positions will not match the file offsets computed in write_document.
  int64_t position() const {
    return writer_ != nullptr ? writer_->position() : static_cast<int64_t>(memory_->size());
  }

 private:
  // The constructor sets one of the two and leaves the other null, which is how bytes() picks the
  // destination. Neither is owned, so the destination must outlive the Output.
  SafeWriter* writer_ = nullptr;
  std::vector<uint8_t>* memory_ = nullptr;
};

// One factor is widened first, so the product is formed in 64 bits and cannot overflow before the
// assert looks at it.
int64_t image_count_of(const TImageCollection& c) {
  const int64_t count = int64_t{c.frame_count} * c.direction_count;
  assert(c.frame_count >= 0 && c.direction_count >= 0 && count <= max_images);
  return count;
}

// The fixed 10 bytes are the frame count (4), the name length (4) and the collection index (2);
// each frame adds a 2-byte image number and a 4-byte step. Three frames and a 4-letter name give
// 10 + 18 + 4 = 32.
int64_t sequence_record_size(const TSequence& s) {
  return 10 + 6 * int64_t{s.frame_count} + s.name_length;
}

// The fixed 28 bytes are the tag and four 32-bit fields: block offset, name length, frame count
// and direction count. Each image adds 16 bytes of bounds, so a 5-letter name with 2 frames in 4
// directions gives 28 + 5 + 128 = 161.
int64_t collection_header_size(const TImageCollection& c) {
  return 28 + int64_t{c.name_length} + 16 * image_count_of(c);
}

// Must follow the same two cases as the block loop in write_document: a block marked ' ' ends
// after one 32-bit value, while the others carry palettes and then one entry per image, whose
// length varies with its run data.
int64_t image_block_size(const TImageCollection& c) {
  if (c.image_marker == ' ') return image_block_lead + 4;
  int64_t size = image_block_lead + palettes_per_collection * written_palette_size;
  const int64_t count = image_count_of(c);
  for (int64_t k = 0; k < count; ++k) {
    size += image_entry_fixed + c.images[static_cast<size_t>(k)].data_size;
  }
  return size;
}

void write_image(Output& out, const TFrameImage& image) {
  assert(image.data_size >= 0 && (image.data_size == 0 || image.data != nullptr));
  // Zeroed first, because the head is written whole and the bytes that no store below fills must
  // go out as 0.
  uint8_t head[image_entry_head] = {};
  std::memcpy(head, image_lead, sizeof image_lead);
  std::memcpy(head + 9, image_tag, sizeof image_tag);
  head[15] = image.opaque_1;
  store_i32(head + 17, image.width);
  store_i32(head + 21, image.height);
  head[25] = image.opaque_2;
  store_i32(head + 26, image.data_size);
  out.bytes(head, sizeof head);
  if (image.data_size > 0) out.bytes(image.data.get(), static_cast<size_t>(image.data_size));
  out.bytes(image_tail, sizeof image_tail);
}

void write_document(Output& out, const TSprite& sprite, const std::array<int32_t, 7>& header) {
  assert(sprite.sequence_count <= max_sequences && sprite.collection_count <= max_collections);
  out.bytes(sprite_magic, sizeof sprite_magic);
  out.u8(low8(header[0]));
  out.u8(low8(header[1]));
  out.u8(low8(header[2]));
  out.i32(header[3]);
  out.i32(header[4]);
  out.u16(low16(header[5]));
  out.u8(low8(header[6]));
  out.i32(sprite.sequence_count);

  // A running total of where the headers will end, kept apart from the real position so that the
  // assert after the collection headers can check the size functions.
  int64_t headers_end = header_size;
  for (int s = 0; s < sprite.sequence_count; ++s) {
    const TSequence& seq = sprite.sequences[static_cast<size_t>(s)];
    assert(seq.frame_count >= 0 && seq.frame_count <= max_sequence_frames);
    assert(seq.name_length >= 0 && seq.name_length <= max_sequence_name);
    headers_end += sequence_record_size(seq);
    out.i32(seq.frame_count);
    for (int f = 0; f < seq.frame_count; ++f) {
      out.u16(static_cast<uint16_t>(seq.frame_image[static_cast<size_t>(f)]));
    }
    for (int f = 0; f < seq.frame_count; ++f) out.i32(seq.frame_step[static_cast<size_t>(f)]);
    out.i32(seq.name_length);
    // Exactly name_length bytes go out, with no terminator; the length written just before is what
    // delimits the name.
    out.bytes(seq.name.data(), static_cast<size_t>(seq.name_length));
    out.u16(seq.collection_index);
  }
  out.i32(sprite.collection_count);
  headers_end += 4;

  // The image blocks follow the collection headers; each header names its block's offset.
  const int collections = std::max(sprite.collection_count, 0);
  for (int c = 0; c < collections; ++c) {
    headers_end += collection_header_size(sprite.collections[static_cast<size_t>(c)]);
  }
  // Starts at the first block and grows by each block's size as the headers are written. With
  // headers ending at 500 and a first block of 2000 bytes, the first two collections name 500 and
  // 2500.
  int64_t block_offset = headers_end;
  for (int c = 0; c < collections; ++c) {
    const TImageCollection& col = sprite.collections[static_cast<size_t>(c)];
    assert(col.name_length >= 0 && col.name_length <= max_collection_name);
    out.bytes(collection_tag, sizeof collection_tag);
    out.i32(static_cast<int32_t>(static_cast<uint32_t>(block_offset)));
    out.i32(col.name_length);
    out.bytes(col.name.data(), static_cast<size_t>(col.name_length));
    out.i32(col.frame_count);
    out.i32(col.direction_count);
    const int64_t count = image_count_of(col);
    for (int64_t k = 0; k < count; ++k) {
      const TFrameBounds& b = col.bounds[static_cast<size_t>(k)];
      uint8_t raw[16];
      store_i32(raw, b.left);
      store_i32(raw + 4, b.top);
      store_i32(raw + 8, b.right);
      store_i32(raw + 12, b.bottom);
      out.bytes(raw, sizeof raw);
    }
    block_offset += image_block_size(col);
  }
  assert(out.position() == headers_end);

  for (int c = 0; c < collections; ++c) {
    const TImageCollection& col = sprite.collections[static_cast<size_t>(c)];
    out.bytes(image_block_tag, sizeof image_block_tag);
    out.u8(static_cast<uint8_t>(col.image_marker));
    out.u8(0);
    if (col.image_marker == ' ') {
      // Nothing else belongs to such a block, so the palettes and images the collection may hold
      // in memory are not written.
      out.u32(col.marker_extra);
      continue;
    }
    for (const TPalette& palette : col.palettes) {
      uint8_t raw[written_palette_size];
      // The entry count comes first, so entry i lies at 4 + 4 * i: entry 2 starts at byte 12.
      store_i32(raw, palette_entries);
      for (size_t i = 0; i < palette.size(); ++i) {
        store_i32(raw + 4 + 4 * i, static_cast<int32_t>(palette[i]));
      }
      out.bytes(raw, sizeof raw);
    }
    const int64_t count = image_count_of(col);
    for (int64_t k = 0; k < count; ++k) write_image(out, col.images[static_cast<size_t>(k)]);
  }
  assert(out.position() == block_offset);
}

}  // namespace

namespace {

std::array<int32_t, 7> header_values(const std::array<std::string, 7>& header_texts) {
  std::array<int32_t, 7> header{};
  for (size_t i = 0; i < header.size(); ++i) header[i] = parse_integer(header_texts[i]);
  return header;
}

}  // namespace

std::vector<uint8_t> sprite_bytes(const TSprite& sprite,
                                  const std::array<std::string, 7>& header_texts) {
  const std::array<int32_t, 7> header = header_values(header_texts);
  std::vector<uint8_t> bytes;
  Output out(bytes);
  write_document(out, sprite, header);
  return bytes;
}

void write_sprite(const std::string& path, const TSprite& sprite,
                  const std::array<std::string, 7>& header_texts) {
  // The header texts are converted before anything is created.
  const std::array<int32_t, 7> header = header_values(header_texts);
  SafeWriter writer(path);
  Output out(writer);
  write_document(out, sprite, header);
  // Reached only when every write has succeeded; an exception before it leaves the writer
  // uncommitted.
  writer.commit();
}

}  // namespace fenwo::document
