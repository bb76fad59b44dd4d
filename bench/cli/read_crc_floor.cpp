// The least work info --json must do on a sprite: read every byte of the file and take the
// CRC-32 of it, in a tight loop over one buffer. The floor that bench_cli sets info --json
// against.
//
//   read_crc_floor FILE

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_crc_floor FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  static uint8_t buffer[1 << 16];
  uint32_t crc = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    crc = libdeflate_crc32(crc, buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  std::printf("%08x\n", crc);
  return got < 0 ? 1 : 0;
}
