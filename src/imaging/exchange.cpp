#include "imaging/exchange.h"

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "base/convert.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "document/queries.h"
#include "imaging/palette_formats.h"
#include "imaging/pixel_runs.h"

namespace fenwo::imaging {
namespace {

// Palette file: 256 entries of red, green, blue, one byte each, entry 0 first; nothing else.
constexpr size_t palette_file_size = 3 * document::palette_entries;

document::TPalette palette_from_bytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < palette_file_size) throw base::IoError::short_read();
  document::TPalette palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  }
  return palette;
}

// Text positions counted from 1 as the name rules count them; 0 when absent.
size_t position_of(std::string_view text, char c) {
  const size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// count characters from position start (counted from 1): a start below 1 counts as 1, a
// start past the end or a negative count gives "", a count past the end stops there.
std::string_view substring(std::string_view text, int64_t start, int64_t count) {
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(text.size()) || count < 0) return {};
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

}  // namespace

// Raw image file: width x height pixel pairs (palette index, then alpha), row by row from the
// top, no header. Read as consecutive pairs whatever its length; an odd last byte is ignored.
RunData read_raw_image(const std::string& path) {
  return encode_pixel_pairs(base::read_whole_file(path));
}

void import_palette(document::TPalette& palette, const std::string& path) {
  palette = palette_from_bytes(base::read_file_prefix(path, palette_file_size));
}

void export_palette(const document::TPalette& palette, const std::string& path) {
  export_palette_file(palette, path, PaletteFormat::act);
}

void check_export_size(const document::TFrameImage& image) {
  const std::string dimensions = std::to_string(image.width) + " x " + std::to_string(image.height);
  if (image.width < 0 || image.height < 0) {
    throw base::Refusal("Cannot export an image of " + dimensions + " pixels");
  }
  if (!document::export_size_allowed(image.width, image.height)) {
    throw base::Refusal("Image too large to export: " + dimensions + " pixels");
  }
}

void export_image(const document::TFrameImage& image, bool images_loaded, const std::string& path) {
  check_export_size(image);
  // Row by row, so that memory stays a row whatever size the image declares; zeros where the
  // runs do not reach. A 0 x 0 image gives an empty file.
  base::SafeWriter file(path);
  if (image.width > 0 && image.height > 0) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(image.width) * 2);
    std::optional<PairRows> rows;
    if (images_loaded) rows.emplace(image);
    for (int32_t y = 0; y < image.height; ++y) {
      file.write(rows ? rows->next() : zeros.data(), zeros.size());
    }
  }
  file.commit();
}

ImportName parse_import_name(std::string_view file_name) {
  const int64_t underscore = static_cast<int64_t>(position_of(file_name, '_'));
  const int64_t dot = static_cast<int64_t>(position_of(file_name, '.'));
  ImportName parts;
  parts.prefix = substring(file_name, 1, underscore - 1);
  const std::string_view size = substring(file_name, underscore + 1, dot - underscore - 1);
  const int64_t x = static_cast<int64_t>(position_of(size, 'x'));  // lower case only
  parts.width_text = substring(size, 1, x - 1);
  parts.height_text = substring(size, x + 1, static_cast<int64_t>(size.size()) - x);
  return parts;
}

NamedImport read_by_name(const std::string& path) {
  const ImportName name = parse_import_name(base::file_name_of(path));
  NamedImport read;
  read.height = base::parse_integer(name.height_text);
  read.width = base::parse_integer(name.width_text);
  read.runs = encode_pixel_pairs(base::read_whole_file(path));
  const std::string palette_path = std::string(base::folder_of(path)) + name.prefix + ".act";
  read.palette = palette_from_bytes(base::read_file_prefix(palette_path, palette_file_size));
  return read;
}

}  // namespace fenwo::imaging
