#pragma once
// Cursors the reader takes the layout's numbers through: a buffered cursor over a byte
// source, and a cursor over bytes already in memory. Both know how many bytes remain and
// refuse, as a short read, any read that asks for more.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "document/spr_layout.h"

namespace fenwo::document {

// Raises the short read of a cursor asked for more than remains: out of line, so that the
// cursors' checks stay small enough to be inlined.
[[noreturn]] void throw_short_read();

// Where a buffered cursor takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes; 0 only at the end.
  virtual size_t read_some(void* buffer, size_t n) = 0;
  // Up to first_n bytes into first and then up to second_n into second, in one call.
  virtual size_t read_some_split(void* first, size_t first_n, void* second, size_t second_n) = 0;
  virtual void seek(int64_t offset) = 0;
};

// An open file as a byte source.
class FileSource : public ByteSource {
 public:
  explicit FileSource(base::File& file) : file_(file) {}
  size_t read_some(void* buffer, size_t n) override { return file_.read_some(buffer, n); }
  size_t read_some_split(void* first, size_t first_n, void* second, size_t second_n) override {
    return file_.read_some_split(first, first_n, second, second_n);
  }
  void seek(int64_t offset) override { file_.seek(offset); }

 private:
  base::File& file_;
};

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
    return layout::load_i32(b);
  }

 private:
  In& self() { return static_cast<In&>(*this); }
};

// A buffered cursor over a source of size bytes, from its start.
class BufferedCursor : public Fields<BufferedCursor> {
 public:
  BufferedCursor(ByteSource& source, int64_t size);

  int64_t position() const { return position_; }
  int64_t remaining() const { return size_ - position_; }

  // Fails as a short read, without reading, when n bytes are not left.
  void need(int64_t n) const {
    if (n < 0 || n > remaining()) [[unlikely]]
      throw_short_read();
  }

  void read(void* destination, size_t n) {
    // Most reads are a few bytes the buffer already holds.
    if (n <= end_ - start_) {
      std::memcpy(destination, buffer_.data() + start_, n);
      start_ += n;
      position_ += static_cast<int64_t>(n);
      return;
    }
    read_through(destination, n);
  }

  // Reads n bytes, at most 16, into nothing.
  void skip(size_t n);

  // Moves past n bytes: a short stretch is read through, a longer one sought past, and the
  // fill after such a seek reads only a little.
  void skip_over(int64_t n);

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
  void read_through(void* destination, size_t n);
  void fill();

  ByteSource& source_;
  int64_t size_;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool short_fill_ = false;  // the next fill follows a seek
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
    if (n < 0 || n > remaining()) [[unlikely]]
      throw_short_read();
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

}  // namespace fenwo::document
