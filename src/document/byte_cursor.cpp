#include "document/byte_cursor.h"

#include <algorithm>
#include <cassert>

namespace fenwo::document {

using base::IoError;

namespace {

constexpr int64_t read_buffer_size = int64_t{128} << 10;
constexpr size_t direct_read_min = 4096;  // reads this large bypass the buffer
constexpr size_t lookahead = 512;         // what such a read also takes of what follows
// Stretches at least this long are sought past rather than read through: a seek and a short
// read cost less than copying them.
constexpr int64_t seek_min = 8 << 10;
// What the first fill after a seek reads: the few numbers that usually follow a skipped
// block of pixel runs, before the next block to skip.
constexpr size_t after_seek_fill = 1024;

}  // namespace

void throw_short_read() {
  throw IoError::short_read();
}

BufferedCursor::BufferedCursor(ByteSource& source, int64_t size)
    : source_(source),
      size_(size),
      buffer_(static_cast<size_t>(std::clamp<int64_t>(size, 1, read_buffer_size))) {}

void BufferedCursor::read_through(void* destination, size_t n) {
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
      const size_t got = source_.read_some_split(out + done, rest, buffer_.data(), ahead);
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

void BufferedCursor::skip(size_t n) {
  uint8_t scratch[16];
  assert(n <= sizeof scratch);
  read(scratch, n);
}

void BufferedCursor::skip_over(int64_t n) {
  need(n);
  const auto buffered = static_cast<int64_t>(end_ - start_);
  if (n <= buffered) {
    start_ += static_cast<size_t>(n);
    position_ += n;
    return;
  }
  position_ += buffered;
  n -= buffered;
  start_ = end_ = 0;
  if (n >= seek_min) {
    source_.seek(position_ + n);
    position_ += n;
    short_fill_ = true;
    return;
  }
  while (n > 0) {
    fill();
    const auto part = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(end_)));
    start_ = part;
    position_ += static_cast<int64_t>(part);
    n -= static_cast<int64_t>(part);
  }
}

void BufferedCursor::fill() {
  start_ = 0;
  end_ = 0;
  const size_t most = short_fill_ ? std::min(after_seek_fill, buffer_.size()) : buffer_.size();
  short_fill_ = false;
  const auto wanted =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(most), remaining()));
  end_ = source_.read_some(buffer_.data(), std::max<size_t>(wanted, 1));
  if (end_ == 0) throw IoError::short_read();  // the file shrank while being read
}

}  // namespace fenwo::document
