// Palette and raw image import on arbitrary files, and both exports. Input: width and height
// for an export (32 bits each), a flags byte (bit 0: images_loaded for that export), then the
// file's contents. A palette import takes the first 768 bytes or, from a shorter file,
// nothing; a raw image import exported again at its own pixel count gives the file back (less
// a trailing odd byte, with transparent pixels losing their index); an export at any other
// size writes that many pixel pairs or, for sizes it refuses, no file at all.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "imaging/exchange.h"
#include "scratch.h"

namespace {

using namespace fenwo;

constexpr size_t header_size = 9;
constexpr int64_t max_export_bytes = 1 << 20;  // larger exports are not tried

uint32_t initial_entry(uint32_t i) {
  return 0x5A000000u | (i * 0x00030507u & 0xFFFFFFu);
}

void check_export(const std::vector<uint8_t>& file, const std::vector<uint8_t>& expected,
                  std::string_view what) {
  fuzz::check(file == expected, what,
              std::to_string(file.size()) + " bytes, expected " + std::to_string(expected.size()));
}

FENWO_FUZZ_PLAIN std::vector<uint8_t> palette_bytes(const document::TPalette& palette) {
  std::vector<uint8_t> bytes(3 * palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    bytes[3 * i] = static_cast<uint8_t>(palette[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(palette[i]);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < header_size) return 0;
  const int32_t width = fuzz::get_le32(data);
  const int32_t height = fuzz::get_le32(data + 4);
  const bool images_loaded = data[8] & 1;
  const std::vector<uint8_t> contents(data + header_size, data + size);
  const std::string input = fuzz::scratch_path("input.raw");
  const std::string output = fuzz::scratch_path("output.raw");
  fuzz::put_file(input, contents);

  // Palette import and export.
  static document::TPalette palette;
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = initial_entry(i);
  const std::vector<uint8_t> initial_bytes = palette_bytes(palette);
  std::string error;
  try {
    imaging::import_palette(palette, input);
  } catch (const base::Error& e) {
    error = e.what();
  }
  if (contents.size() >= 768) {
    fuzz::check(error.empty(), "a palette file of 768 bytes or more failed", error);
    for (uint32_t i = 0; i < palette.size(); ++i) {
      fuzz::check(palette[i] == ((uint32_t{contents[3 * i]} << 16) |
                                 (uint32_t{contents[3 * i + 1]} << 8) | contents[3 * i + 2]),
                  "a palette entry was not taken");
    }
  } else {
    fuzz::check(error == "Read beyond end of file", "a short palette file did not fail", error);
    for (uint32_t i = 0; i < palette.size(); ++i) {
      fuzz::check(palette[i] == initial_entry(i), "a short palette file changed an entry");
    }
  }
  imaging::export_palette(palette, output);
  check_export(fuzz::get_file(output),
               contents.size() >= 768
                   ? std::vector<uint8_t>(contents.begin(), contents.begin() + 768)
                   : initial_bytes,
               "the exported palette differs");

  // Raw image import, exported at its own pixel count.
  static document::TFrameImage image;
  image.width = 3;
  image.height = 4;
  imaging::RunData raw = imaging::read_raw_image(input);
  image.replace_data(std::move(raw.bytes), raw.size);
  fuzz::check(image.width == 3 && image.height == 4, "a raw image import changed the size");
  const size_t pairs = contents.size() / 2;
  std::vector<uint8_t> normal(contents.begin(), contents.begin() + pairs * 2);
  for (size_t i = 0; i < normal.size(); i += 2) {
    if (normal[i + 1] == 0) normal[i] = 0;
  }
  image.width = static_cast<int32_t>(pairs);
  image.height = 1;
  imaging::export_image(image, true, output);
  check_export(fuzz::get_file(output), normal, "an imported image exports differently");

  // Export at any size.
  image.width = width;
  image.height = height;
  // The signs first: two negative sizes would overflow the product.
  const bool negative = width < 0 || height < 0;
  const int64_t bytes = negative ? -1 : static_cast<int64_t>(width) * height * 2;
  const bool refused = negative || bytes > INT32_MAX;
  if (refused || bytes <= max_export_bytes) {
    fuzz::remove_file(output);
    error.clear();
    try {
      imaging::export_image(image, images_loaded, output);
    } catch (const base::Error& e) {
      error = e.what();
    }
    if (refused) {
      fuzz::check(!error.empty(), "an export of an impossible size was not refused");
      fuzz::check(!fuzz::file_exists(output), "a refused export wrote a file");
    } else {
      fuzz::check(error.empty(), "an export failed", error);
      std::vector<uint8_t> expected(static_cast<size_t>(bytes), 0);
      if (images_loaded) {
        size_t reached = std::min(expected.size(), normal.size());
        std::copy(normal.begin(), normal.begin() + reached, expected.begin());
      }
      check_export(fuzz::get_file(output), expected, "an export at another size differs");
    }
  }
  fuzz::remove_file(output);
  fuzz::remove_file(input);
  fuzz::check(fuzz::scratch_entries().empty(), "an import or export left a file behind");
  return 0;
}
