#include "document/sprite_io.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "document/convert.h"
#include "document/errors.h"
#include "document/file.h"
#include "document/text.h"

namespace fenwo::document {

std::string_view message_text(ReadMessage message) {
  switch (message) {
    case ReadMessage::not_a_sprite:
      return "This is not a .spr file";
    case ReadMessage::compressed_images:
      return "Sprite with compressed images. Images unaccesible";
    case ReadMessage::none:
      break;
  }
  return "";
}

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
// The reader takes the blocks one after the other (image_block_offset is not used to find
// them), compares nothing but the magic, refuses counts beyond the document's tables and
// counts that ask for more bytes than the file has left, and changes the document only when
// the whole file has been read. The writer writes the fixed bytes above whatever a file
// had there, 256 entries per palette, and an image block like marker "1" for any marker
// but " ".

namespace {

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
constexpr int64_t read_buffer_size = int64_t{64} << 10;
constexpr size_t direct_read_min = 4096;  // reads this large bypass the buffer
constexpr size_t lookahead = 512;         // what such a read also takes of what follows

int32_t load_i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

void store_i32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// ---------------------------------------------------------------------------------------
// Reading

// The numbers of the layout, read through a cursor's read().
template <class In>
class Fields {
 public:
  uint8_t u8() {
    uint8_t v;
    self().read(&v, 1);
    return v;
  }
  uint16_t u16() {
    uint8_t b[2];
    self().read(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() {
    uint8_t b[4];
    self().read(b, 4);
    return load_i32(b);
  }

 private:
  In& self() { return static_cast<In&>(*this); }
};

// A buffered cursor over the file that knows how many bytes remain and refuses any read
// that asks for more.
class Cursor : public Fields<Cursor> {
 public:
  Cursor(File& file, int64_t size)
      : file_(file),
        size_(size),
        buffer_(static_cast<size_t>(std::clamp<int64_t>(size, 1, read_buffer_size))) {}

  int64_t position() const { return position_; }
  int64_t remaining() const { return size_ - position_; }

  // Fails as a short read, without reading, when n bytes are not left.
  void need(int64_t n) const {
    if (n < 0 || n > remaining()) throw IoError::short_read();
  }

  void read(void* destination, size_t n) {
    need(static_cast<int64_t>(n));
    auto* out = static_cast<uint8_t*>(destination);
    size_t done = std::min(n, end_ - start_);
    std::memcpy(out, buffer_.data() + start_, done);
    start_ += done;
    if (n - done >= direct_read_min) {
      // Large blocks (image data) go straight to their destination, in one call together
      // with a little of what follows them.
      const auto after = static_cast<size_t>(remaining() - static_cast<int64_t>(n));
      const size_t ahead = std::min({lookahead, after, buffer_.size()});
      while (done < n) {
        const size_t rest = n - done;
        const size_t got = file_.read_some_split(out + done, rest, buffer_.data(), ahead);
        if (got == 0) throw IoError::short_read();  // the file shrank while being read
        if (got <= rest) {
          done += got;
        } else {
          done = n;
          start_ = 0;
          end_ = got - rest;
        }
      }
    }
    while (done < n) {
      fill();
      const size_t part = std::min(n - done, end_ - start_);
      std::memcpy(out + done, buffer_.data() + start_, part);
      start_ += part;
      done += part;
    }
    position_ += static_cast<int64_t>(n);
  }

  void skip(size_t n) {
    uint8_t scratch[16];
    assert(n <= sizeof scratch);
    read(scratch, n);
  }

  // Moves past n bytes without reading what the buffer does not already hold.
  void skip_over(int64_t n) {
    need(n);
    const auto buffered = static_cast<int64_t>(end_ - start_);
    if (n <= buffered) {
      start_ += static_cast<size_t>(n);
    } else {
      file_.seek(position_ + n);
      start_ = end_ = 0;
    }
    position_ += n;
  }

  // Reads the next n bytes and hands them to sink in pieces, through the buffer.
  template <class Sink>
  void pass(int64_t n, Sink&& sink) {
    need(n);
    position_ += n;
    while (n > 0) {
      if (start_ == end_) fill();
      const auto part = static_cast<size_t>(std::min<int64_t>(n, end_ - start_));
      sink(std::span<const uint8_t>(buffer_.data() + start_, part));
      start_ += part;
      n -= static_cast<int64_t>(part);
    }
  }

  static constexpr bool in_memory = false;

 private:
  void fill() {
    start_ = 0;
    end_ = 0;
    const auto wanted =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer_.size()), remaining()));
    end_ = file_.read_some(buffer_.data(), std::max<size_t>(wanted, 1));
    if (end_ == 0) throw IoError::short_read();  // the file shrank while being read
  }

  File& file_;
  int64_t size_;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
};

// A cursor over a file read whole into memory, with the same refusals as the file cursor.
// Pixel runs are taken in place.
class MemoryCursor : public Fields<MemoryCursor> {
 public:
  MemoryCursor(const uint8_t* bytes, int64_t size, int64_t position)
      : bytes_(bytes), size_(size), position_(position) {}

  int64_t position() const { return position_; }
  int64_t remaining() const { return size_ - position_; }
  void need(int64_t n) const {
    if (n < 0 || n > remaining()) throw IoError::short_read();
  }
  void read(void* destination, size_t n) {
    std::memcpy(destination, take(static_cast<int64_t>(n)), n);
  }
  // The next n bytes where they are.
  const uint8_t* take(int64_t n) {
    need(n);
    const uint8_t* at = bytes_ + position_;
    position_ += n;
    return at;
  }
  void skip(size_t n) { take(static_cast<int64_t>(n)); }
  void skip_over(int64_t n) { take(n); }
  template <class Sink>
  void pass(int64_t n, Sink&& sink) {
    sink(std::span<const uint8_t>(take(n), static_cast<size_t>(n)));
  }

  static constexpr bool in_memory = true;

 private:
  const uint8_t* bytes_;
  int64_t size_;
  int64_t position_;
};

// Holds one use of a shared block for as long as it lives.
class BlockHold {
 public:
  BlockHold() = default;
  BlockHold(const BlockHold&) = delete;
  BlockHold& operator=(const BlockHold&) = delete;
  ~BlockHold() {
    if (block_ != nullptr) block_->remove_user();
  }
  SharedBlock* get() const { return block_; }
  // Takes a new block, which must have no user yet, in place of none.
  void hold(SharedBlock* block) {
    assert(block_ == nullptr);
    block_ = block;
    block_->add_user();
  }

 private:
  SharedBlock* block_ = nullptr;
};

// Which pixel runs a read keeps; the others are passed over, their sizes checked, and
// handed to runs where it is set.
struct PixelChoice {
  enum Kind { all, none, one } kind;
  int64_t collection = 0;  // for one: the image of this collection, frame and direction
  int64_t frame = 0;
  int64_t direction = 0;
  const RunsSink* runs = nullptr;

  // The image of collection c with frame_count F and direction_count D to keep, or -1.
  int64_t kept_image(int c, int32_t frames, int32_t directions) const {
    if (kind != one || c != collection || frame >= frames || direction >= directions) return -1;
    return frame * directions + direction;
  }
};

struct StagedImage {
  uint8_t opaque_1 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t opaque_2 = 0;
  int32_t data_size = 0;
  const uint8_t* slice = nullptr;  // the runs in the file's block
  std::unique_ptr<uint8_t[]> own;  // or in a buffer of their own
};

struct StagedCollection {
  int32_t image_block_offset = 0;
  int32_t name_length = 0;
  std::array<char, max_collection_name> name{};
  int32_t frame_count = 0;
  int32_t direction_count = 0;
  std::vector<TFrameBounds> bounds;
  char image_marker = 0;
  uint32_t marker_extra = 0;
  std::array<std::vector<uint32_t>, palettes_per_collection> palettes;  // as many as the file has
  std::vector<StagedImage> images;
};

// What a file supplies, held until the whole file has been read.
struct Staging {
  uint8_t depth = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  int32_t center_x = 0;
  int32_t center_y = 0;
  uint16_t material = 0;
  uint8_t cover = 0;
  int32_t sequence_count = 0;
  std::vector<TSequence> sequences;
  int32_t collection_count = 0;
  std::vector<StagedCollection> collections;
  BlockHold block;  // the file read whole, where the pixel runs are taken in place
};

std::string at_least_or_most(int64_t value, int64_t limit) {
  return value < 0 ? ", at least 0" : ", at most " + std::to_string(limit);
}

template <class In>
void read_sequence(In& in, TSequence& s, int index) {
  const std::string which = "sequence " + std::to_string(index);
  s.frame_count = in.i32();
  if (s.frame_count < 0 || s.frame_count > max_sequence_frames) {
    throw DamagedFile(which + " has " + std::to_string(s.frame_count) + " frames" +
                      at_least_or_most(s.frame_count, max_sequence_frames));
  }
  in.need(6 * int64_t{s.frame_count});
  for (int f = 0; f < s.frame_count; ++f) s.frame_image[static_cast<size_t>(f)] = in.i16();
  for (int f = 0; f < s.frame_count; ++f) s.frame_step[static_cast<size_t>(f)] = in.i32();
  s.name_length = in.i32();
  if (s.name_length < 0 || s.name_length > max_sequence_name) {
    throw DamagedFile(which + " has a name of " + std::to_string(s.name_length) + " characters" +
                      at_least_or_most(s.name_length, max_sequence_name));
  }
  in.read(s.name.data(), static_cast<size_t>(s.name_length));
  s.collection_index = in.u16();
}

template <class In>
void read_collection_header(In& in, StagedCollection& c, int index) {
  const std::string which = "collection " + std::to_string(index);
  in.skip(sizeof collection_tag);
  c.image_block_offset = in.i32();
  c.name_length = in.i32();
  if (c.name_length < 0 || c.name_length > max_collection_name) {
    throw DamagedFile(which + " has a name of " + std::to_string(c.name_length) + " characters" +
                      at_least_or_most(c.name_length, max_collection_name));
  }
  in.read(c.name.data(), static_cast<size_t>(c.name_length));
  c.frame_count = in.i32();
  if (c.frame_count < 0) {
    throw DamagedFile(which + " has " + std::to_string(c.frame_count) + " frames, at least 0");
  }
  c.direction_count = in.i32();
  if (c.direction_count < 0) {
    throw DamagedFile(which + " has " + std::to_string(c.direction_count) +
                      " directions, at least 0");
  }
  const int64_t count = int64_t{c.frame_count} * c.direction_count;
  if (count > max_images) {
    throw DamagedFile(which + " has " + std::to_string(c.frame_count) + " frames x " +
                      std::to_string(c.direction_count) + " directions = " + std::to_string(count) +
                      " images, at most " + std::to_string(max_images));
  }
  in.need(16 * count);
  c.bounds.resize(static_cast<size_t>(count));
  uint8_t raw[16];
  for (TFrameBounds& b : c.bounds) {
    in.read(raw, sizeof raw);
    b = {load_i32(raw), load_i32(raw + 4), load_i32(raw + 8), load_i32(raw + 12)};
  }
}

template <class In>
void read_image_block(In& in, StagedCollection& c, int index, const PixelChoice& choice) {
  in.skip(sizeof image_block_tag);
  c.image_marker = static_cast<char>(in.u8());
  in.skip(1);
  if (c.image_marker == ' ') {
    // The writer puts marker_extra after a space marker; taking it keeps the next block in
    // its place.
    c.marker_extra = static_cast<uint32_t>(in.i32());
    return;
  }
  if (c.image_marker != '1') return;

  const std::string which = "collection " + std::to_string(index);
  for (size_t p = 0; p < c.palettes.size(); ++p) {
    const int32_t count = in.i32();
    if (count < 0 || count > palette_entries) {
      throw DamagedFile(which + " palette " + std::to_string(p) + " has " + std::to_string(count) +
                        " entries" + at_least_or_most(count, palette_entries));
    }
    in.need(4 * int64_t{count});
    c.palettes[p].resize(static_cast<size_t>(count));
    uint8_t raw[4];
    for (uint32_t& entry : c.palettes[p]) {
      in.read(raw, 4);
      entry = static_cast<uint32_t>(load_i32(raw));
    }
  }

  const size_t count = c.bounds.size();
  in.need(image_entry_fixed * static_cast<int64_t>(count));
  const int64_t kept = choice.kept_image(index, c.frame_count, c.direction_count);
  c.images.resize(count);
  for (size_t k = 0; k < count; ++k) {
    StagedImage& image = c.images[k];
    uint8_t head[image_entry_head];
    in.read(head, sizeof head);
    image.opaque_1 = head[15];
    image.width = load_i32(head + 17);
    image.height = load_i32(head + 21);
    image.opaque_2 = head[25];
    image.data_size = load_i32(head + 26);
    if (image.data_size < 0) {
      throw DamagedFile(which + " image " + std::to_string(k) + " has " +
                        std::to_string(image.data_size) + " bytes of data, at least 0");
    }
    in.need(int64_t{image.data_size} + static_cast<int64_t>(sizeof image_tail));
    const bool keep = choice.kind == PixelChoice::all || static_cast<int64_t>(k) == kept;
    if (!keep && choice.runs != nullptr && image.data_size > 0) {
      in.pass(image.data_size, [&](std::span<const uint8_t> piece) {
        (*choice.runs)(index, static_cast<int>(k), piece);
      });
    } else if (!keep || image.data_size == 0) {
      in.skip_over(image.data_size);
    } else if constexpr (In::in_memory) {
      image.slice = in.take(image.data_size);
    } else {
      image.own = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(image.data_size));
      in.read(image.own.get(), static_cast<size_t>(image.data_size));
    }
    in.skip(sizeof image_tail);
  }
}

// Reads the whole file after the magic into staging, keeping the pixel runs chosen; the
// others are passed over, their sizes checked all the same.
template <class In>
void read_staging(In& in, Staging& st, const PixelChoice& choice) {
  st.depth = in.u8();
  st.height = in.u8();
  st.width = in.u8();
  st.center_x = in.i32();
  st.center_y = in.i32();
  st.material = in.u16();
  st.cover = in.u8();
  st.sequence_count = in.i32();
  if (st.sequence_count > max_sequences) {
    throw DamagedFile("there are " + std::to_string(st.sequence_count) + " sequences, at most " +
                      std::to_string(max_sequences));
  }
  // A count of 0 or below reads nothing and leaves the document without sequences.
  st.sequence_count = std::max(st.sequence_count, 0);
  if (st.sequence_count > 0) {
    in.need(min_sequence_record * int64_t{st.sequence_count});
    st.sequences.resize(static_cast<size_t>(st.sequence_count));
    for (int s = 0; s < st.sequence_count; ++s) {
      read_sequence(in, st.sequences[static_cast<size_t>(s)], s);
    }
  }

  st.collection_count = in.i32();
  if (st.collection_count > max_collections) {
    throw DamagedFile("there are " + std::to_string(st.collection_count) +
                      " collections, at most " + std::to_string(max_collections));
  }
  st.collection_count = std::max(st.collection_count, 0);
  if (st.collection_count > 0) {
    in.need(min_collection_bytes * int64_t{st.collection_count});
    st.collections.resize(static_cast<size_t>(st.collection_count));
    for (int c = 0; c < st.collection_count; ++c) {
      read_collection_header(in, st.collections[static_cast<size_t>(c)], c);
    }
    for (int c = 0; c < st.collection_count; ++c) {
      read_image_block(in, st.collections[static_cast<size_t>(c)], c, choice);
    }
  }
}

// Puts what was read into the document, whose slots up to the counts read are in memory
// already. Nothing here allocates or fails: run data moves into the images, and what the
// images held before is released.
ReadMessage commit(Staging& st, Workspace& workspace, std::string_view source_name) noexcept {
  TSprite& sprite = workspace.sprite;
  sprite.depth = st.depth;
  sprite.height = st.height;
  sprite.width = st.width;
  sprite.center_x = st.center_x;
  sprite.center_y = st.center_y;
  sprite.material = st.material;
  sprite.cover = st.cover;
  sprite.sequence_count = st.sequence_count;
  for (size_t s = 0; s < st.sequences.size(); ++s) {
    const TSequence& from = st.sequences[s];
    TSequence& to = sprite.sequences[s];
    const auto n = static_cast<size_t>(from.frame_count);
    to.frame_count = from.frame_count;
    std::copy_n(from.frame_image.begin(), n, to.frame_image.begin());
    std::copy_n(from.frame_step.begin(), n, to.frame_step.begin());
    to.name_length = from.name_length;
    std::copy_n(from.name.begin(), static_cast<size_t>(from.name_length), to.name.begin());
    to.collection_index = from.collection_index;
  }

  sprite.collection_count = st.collection_count;
  ReadMessage message = ReadMessage::none;
  for (size_t c = 0; c < st.collections.size(); ++c) {
    StagedCollection& from = st.collections[c];
    TImageCollection& to = sprite.collections[c];
    to.image_block_offset = from.image_block_offset;
    to.name_length = from.name_length;
    std::copy_n(from.name.begin(), static_cast<size_t>(from.name_length), to.name.begin());
    to.frame_count = from.frame_count;
    to.direction_count = from.direction_count;
    std::copy(from.bounds.begin(), from.bounds.end(), to.bounds.begin());
    to.image_marker = from.image_marker;
    if (from.image_marker == ' ') to.marker_extra = from.marker_extra;
    workspace.images_loaded = from.image_marker == '1';
    if (from.image_marker != '1') {
      message = ReadMessage::compressed_images;
      continue;
    }
    for (size_t p = 0; p < from.palettes.size(); ++p) {
      std::copy(from.palettes[p].begin(), from.palettes[p].end(), to.palettes[p].begin());
    }
    to.source_file.assign(source_name);
    for (size_t k = 0; k < from.images.size(); ++k) {
      StagedImage& image = from.images[k];
      TFrameImage& slot = to.images[k];
      slot.opaque_1 = image.opaque_1;
      slot.width = image.width;
      slot.height = image.height;
      slot.opaque_2 = image.opaque_2;
      if (image.own) {
        slot.replace_data(std::move(image.own), image.data_size);
      } else if (image.slice != nullptr) {
        slot.replace_data(RunBytes(st.block.get(), const_cast<uint8_t*>(image.slice)),
                          image.data_size);
      } else {
        slot.replace_data(RunBytes(), 0);  // none, or runs passed over
      }
      slot.source_file.assign(source_name);
    }
  }
  return message;
}

// ---------------------------------------------------------------------------------------
// Writing

// Fixed-width little-endian fields onto a SafeWriter.
class Output {
 public:
  explicit Output(SafeWriter& writer) : writer_(writer) {}
  void bytes(const void* p, size_t n) { writer_.write(p, n); }
  void u8(uint8_t v) { writer_.write(&v, 1); }
  void u16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    writer_.write(b, 2);
  }
  void i32(int32_t v) {
    uint8_t b[4];
    store_i32(b, v);
    writer_.write(b, 4);
  }
  void u32(uint32_t v) { i32(static_cast<int32_t>(v)); }
  int64_t position() const { return writer_.position(); }

 private:
  SafeWriter& writer_;
};

int64_t image_count_of(const TImageCollection& c) {
  const int64_t count = int64_t{c.frame_count} * c.direction_count;
  assert(c.frame_count >= 0 && c.direction_count >= 0 && count <= max_images);
  return count;
}

int64_t sequence_record_size(const TSequence& s) {
  return 10 + 6 * int64_t{s.frame_count} + s.name_length;
}

int64_t collection_header_size(const TImageCollection& c) {
  return 28 + int64_t{c.name_length} + 16 * image_count_of(c);
}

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
      out.u32(col.marker_extra);
      continue;
    }
    for (const TPalette& palette : col.palettes) {
      uint8_t raw[written_palette_size];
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

// Reads the file at path into staging: false when its magic is wrong. With all pixel runs
// chosen, the file is read whole into one block and the runs are taken from it in place;
// otherwise it is read piece by piece and what is not chosen is passed over.
bool read_file(const std::string& path, Staging& staging, const PixelChoice& choice) {
  File file = File::open_read(path);
  const int64_t size = file.size();
  uint8_t magic[sizeof sprite_magic];
  if (choice.kind == PixelChoice::all) {
    // The magic first, so that a file of another kind is not read whole.
    if (size < static_cast<int64_t>(sizeof magic)) throw IoError::short_read();
    file.read_exact(magic, sizeof magic);
    if (!std::equal(std::begin(magic), std::end(magic), std::begin(sprite_magic))) {
      file.close();
      return false;
    }
    staging.block.hold(SharedBlock::create(static_cast<size_t>(size)));
    uint8_t* bytes = staging.block.get()->bytes();
    std::memcpy(bytes, magic, sizeof magic);
    file.read_exact(bytes + sizeof magic, static_cast<size_t>(size) - sizeof magic);
    file.close();
    MemoryCursor in(bytes, size, sizeof magic);
    read_staging(in, staging, choice);
    return true;
  }
  Cursor in(file, size);
  in.read(magic, sizeof magic);
  if (!std::equal(std::begin(magic), std::end(magic), std::begin(sprite_magic))) {
    file.close();
    return false;
  }
  read_staging(in, staging, choice);
  file.close();
  return true;
}

// Reads the file into the workspace, all or nothing.
ReadMessage load(const std::string& path, Workspace& workspace, const PixelChoice& choice) {
  try {
    Staging staging;
    if (!read_file(path, staging, choice)) {
      workspace.current_file.clear();
      return ReadMessage::not_a_sprite;
    }
    // A slot not yet in memory reads as empty, so making it changes nothing seen.
    for (int c = 0; c < staging.collection_count; ++c) {
      workspace.sprite.collections.materialise(static_cast<size_t>(c));
    }
    // The stamp is a name like the others: the file's name in single bytes, cut to 30.
    return commit(staging, workspace, utf8_to_cp1252(file_name_of(path)));
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  }
}

}  // namespace

ReadMessage read_sprite(const std::string& path, Workspace& workspace) {
  return load(path, workspace, {PixelChoice::all});
}

ReadMessage read_sprite_image(const std::string& path, Workspace& workspace, int64_t collection,
                              int64_t frame, int64_t direction) {
  return load(path, workspace, {PixelChoice::one, collection, frame, direction});
}

ReadMessage read_sprite_passing_runs(const std::string& path, Workspace& workspace,
                                     const RunsSink& runs) {
  return load(path, workspace, {PixelChoice::none, 0, 0, 0, runs ? &runs : nullptr});
}

ReadMessage check_sprite(const std::string& path) {
  try {
    Staging staging;
    if (!read_file(path, staging, {PixelChoice::none})) return ReadMessage::not_a_sprite;
    for (const StagedCollection& c : staging.collections) {
      if (c.image_marker != '1') return ReadMessage::compressed_images;
    }
    return ReadMessage::none;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  }
}

void write_sprite(const std::string& path, const TSprite& sprite,
                  const std::array<std::string, 7>& header_texts) {
  // The header texts are converted before anything is created.
  std::array<int32_t, 7> header{};
  for (size_t i = 0; i < header.size(); ++i) header[i] = parse_integer(header_texts[i]);
  try {
    SafeWriter writer(path);
    Output out(writer);
    write_document(out, sprite, header);
    writer.commit();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory();
  }
}

}  // namespace fenwo::document
