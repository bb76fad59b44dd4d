// Import by name on arbitrary file names. Input: a flags byte, then the name. The name is
// split as the rules for such names say (checked against a plain version written here), its
// height and width texts go through the integer conversion, and, when the name can be a
// file's, the whole import runs against files made in the scratch folder: it either takes
// everything (run data, height, width, palette) or changes nothing and names the first thing
// that failed.
//
// Flags: bits 0-4 the raw file's length; bit 5 makes the palette file, bit 6 makes it short.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/convert.h"
#include "base/errors.h"
#include "imaging/exchange.h"
#include "imaging/pixel_runs.h"
#include "scratch.h"

namespace {

using namespace fenwo;

// The substring of count characters from position start (counted from 1): a start below 1
// counts as 1; a start past the end or a negative count gives nothing; the end stops it.
std::string copy(std::string_view s, int64_t start, int64_t count) {
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(s.size()) || count <= 0) return {};
  return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

// The position of the first c, counted from 1; 0 when there is none.
int64_t position(std::string_view s, char c) {
  size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

imaging::ImportName split(std::string_view name) {
  int64_t u = position(name, '_');
  int64_t p = position(name, '.');
  std::string size_text = copy(name, u + 1, p - u - 1);
  int64_t q = position(size_text, 'x');
  return {copy(name, 1, u - 1), copy(size_text, 1, q - 1),
          copy(size_text, q + 1, static_cast<int64_t>(size_text.size()) - q)};
}

std::optional<std::string> conversion_error(const std::string& text) {
  try {
    base::parse_integer(text);
    return std::nullopt;
  } catch (const base::ConversionError& e) {
    return std::string(e.what());
  }
}

bool usable_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

constexpr int32_t initial_width = 7;
constexpr int32_t initial_height = 5;
constexpr uint8_t initial_runs[] = {0x0D, 1, 2, 3, 0x06, 9, 0x80, 0x04};

void reset(document::TFrameImage& image, document::TPalette& palette) {
  image.width = initial_width;
  image.height = initial_height;
  std::unique_ptr<uint8_t[]> runs(new uint8_t[sizeof initial_runs]);
  std::memcpy(runs.get(), initial_runs, sizeof initial_runs);
  image.replace_data(std::move(runs), sizeof initial_runs);
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = 0x00102030u + i;
}

bool unchanged(const document::TFrameImage& image, const document::TPalette& palette) {
  if (image.width != initial_width || image.height != initial_height ||
      image.data_size != static_cast<int32_t>(sizeof initial_runs) ||
      !fuzz::same_bytes(image.data.get(), initial_runs, sizeof initial_runs))
    return false;
  for (uint32_t i = 0; i < palette.size(); ++i) {
    if (palette[i] != 0x00102030u + i) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  const imaging::ImportName parsed = imaging::parse_import_name(name);
  const imaging::ImportName expected = split(name);
  fuzz::check(parsed.prefix == expected.prefix, "the prefix is split wrongly", expected.prefix);
  fuzz::check(parsed.width_text == expected.width_text, "the width text is split wrongly",
              expected.width_text);
  fuzz::check(parsed.height_text == expected.height_text, "the height text is split wrongly",
              expected.height_text);
  // Both conversions agree with each other.
  for (const std::string* text : {&parsed.height_text, &parsed.width_text}) {
    std::optional<int32_t> value = base::try_parse_integer(*text);
    std::optional<std::string> error = conversion_error(*text);
    fuzz::check(value.has_value() != error.has_value(), "the two conversions disagree", *text);
    if (error) {
      fuzz::check(*error == fuzz::shown("'" + *text + "' is not a valid integer value"),
                  "the conversion error names the wrong text", *error);
    }
  }
  if (!usable_file_name(name)) return 0;

  // The whole import against files in the scratch folder.
  static document::TFrameImage image;
  static document::TPalette palette;
  reset(image, palette);
  const std::string raw_path = fuzz::scratch_path(name);
  const std::string palette_path = fuzz::scratch_path(parsed.prefix + ".act");
  std::vector<uint8_t> raw(flags & 0x1F);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 + 1);
  std::vector<uint8_t> colours((flags & 0x40) ? 767 : 768);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 7 + 3);
  const bool palette_made = (flags & 0x20) && palette_path != raw_path;
  if (palette_made) fuzz::put_file(palette_path, colours);
  fuzz::put_file(raw_path, raw);

  std::string expected_error;
  std::optional<int32_t> height = base::try_parse_integer(parsed.height_text);
  std::optional<int32_t> width = base::try_parse_integer(parsed.width_text);
  if (!height) {
    expected_error = *conversion_error(parsed.height_text);
  } else if (!width) {
    expected_error = *conversion_error(parsed.width_text);
  } else if (palette_path == raw_path) {
    // The raw file is its own palette file.
    expected_error = raw.size() >= 768 ? "" : "Read beyond end of file";
  } else if (!palette_made) {
    expected_error = "File not found";
  } else if (colours.size() < 768) {
    expected_error = "Read beyond end of file";
  }

  std::string error;
  try {
    imaging::NamedImport read = imaging::read_by_name(raw_path);
    image.replace_data(std::move(read.runs.bytes), read.runs.size);
    image.width = read.width;
    image.height = read.height;
    palette = read.palette;
  } catch (const base::Error& e) {
    error = e.what();
  }
  fuzz::check(error == expected_error, "import by name ended otherwise than expected",
              "got \"" + error + "\", expected \"" + expected_error + "\"");
  if (error.empty()) {
    fuzz::check(image.height == *height && image.width == *width, "the size was not taken");
    imaging::RunData runs = imaging::encode_pixel_pairs(raw);
    fuzz::check(
        image.data_size == runs.size &&
            (runs.size == 0 || fuzz::same_bytes(image.data.get(), runs.bytes.get(), runs.size)),
        "the run data was not taken");
    for (size_t i = 0; i < palette.size(); ++i) {
      uint32_t entry = (static_cast<uint32_t>(colours[3 * i]) << 16) |
                       (static_cast<uint32_t>(colours[3 * i + 1]) << 8) | colours[3 * i + 2];
      fuzz::check(palette[i] == entry, "the palette was not taken");
    }
  } else {
    fuzz::check(unchanged(image, palette), "a failed import by name changed something", error);
  }
  fuzz::remove_file(raw_path);
  if (palette_made) fuzz::remove_file(palette_path);
  fuzz::check(fuzz::scratch_entries().empty(), "import by name left a file behind");
  return 0;
}
