#include "document/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace fenwo::document {
namespace {

// Bytes whose every 4-byte word at offset 4n holds n, served in reads of at most max_read
// bytes, counting the seeks.
class WordSource : public ByteSource {
 public:
  WordSource(size_t words, size_t max_read) : bytes_(4 * words), max_read_(max_read) {
    for (size_t n = 0; n < words; ++n) layout::store_i32(bytes_.data() + 4 * n, int32_t(n));
  }
  size_t read_some(void* buffer, size_t n) override {
    n = std::min({n, max_read_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    bytes_read += static_cast<int64_t>(n);
    return n;
  }
  size_t read_some_split(void* first, size_t first_n, void* second, size_t second_n) override {
    const size_t got = read_some(first, first_n);
    return got < first_n ? got : got + read_some(second, second_n);
  }
  void seek(int64_t offset) override {
    at_ = static_cast<size_t>(offset);
    ++seeks;
  }
  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
  int seeks = 0;
  int64_t bytes_read = 0;

 private:
  std::vector<uint8_t> bytes_;
  size_t max_read_;
  size_t at_ = 0;
};

// Skips short and long, across the buffer's end and onto it, land where they should, whether
// the source gives whole reads or short ones. A short stretch is read through; a long one is
// sought past, and the read after that seek takes little.
TEST(BufferedCursor, SkipsLandOnTheirWordAndLongStretchesAreNotRead) {
  constexpr int64_t kib = 1024;
  const std::vector<int64_t> skips = {
      0,         4, 60 * kib, 68 * kib, 128 * kib - 8, 128 * kib, 128 * kib + 4,
      300 * kib, 4, 1 * kib,  4 * kib,  200 * kib,     4};
  for (const size_t max_read : {size_t{1} << 20, size_t{1000}}) {
    WordSource source(1 << 19, max_read);  // 2 MiB
    BufferedCursor in(source, source.size());
    int64_t at = 0;
    for (const int64_t skip : skips) {
      const int seeks_before = source.seeks;
      const int64_t read_before = source.bytes_read;
      in.skip_over(skip);
      at += skip;
      ASSERT_EQ(in.position(), at);
      ASSERT_EQ(in.i32(), at / 4) << "after a skip of " << skip << ", reads of " << max_read;
      at += 4;
      if (skip < 4 * kib) {
        EXPECT_EQ(source.seeks, seeks_before) << "a skip of " << skip;
      }
      // Beyond a full buffer and a few pages more, the stretch is sought past and the word
      // after it comes with a short read.
      if (skip >= 140 * kib) {
        EXPECT_EQ(source.seeks, seeks_before + 1) << "a skip of " << skip;
        EXPECT_LE(source.bytes_read - read_before, 4 * kib) << "a skip of " << skip;
      }
    }
    EXPECT_EQ(in.remaining(), source.size() - at);
  }
}

}  // namespace
}  // namespace fenwo::document
