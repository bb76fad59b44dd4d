#include "formats/png_import.h"

#include <array>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "document/errors.h"
#include "imaging/pixel_runs.h"

namespace fenwo::formats {

namespace {

constexpr uint32_t rgb_mask = 0xFFFFFF;

uint32_t rgb_at(const uint8_t* pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// Rule 1 holds for the whole picture or not at all: an indexed PNG whose palette agrees with
// the collection's at every index that a visible pixel uses.
bool keeps_own_indexes(const PngPicture& picture, const document::TPalette& palette) {
  if (!picture.indexed) return false;
  std::array<bool, document::palette_entries> used{};
  for (size_t k = 0; k < picture.indexes.size(); ++k) {
    if (picture.rgba[4 * k + 3] != 0) used[picture.indexes[k]] = true;
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i] && (i >= picture.palette.size() || picture.palette[i] != (palette[i] & rgb_mask))) {
      return false;
    }
  }
  return true;
}

uint8_t nearest_index(const document::TPalette& palette, uint32_t rgb) {
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  size_t best = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    int64_t distance = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t d = int64_t{(rgb >> shift) & 0xFF} - int64_t{(palette[i] >> shift) & 0xFF};
      distance += d * d;
    }
    if (distance < best_distance) {  // ties keep the lower index
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

MatchedPairs match_to_palette(const PngPicture& picture, const document::TPalette& palette,
                              std::span<const uint8_t> current, bool nearest) {
  const size_t count = picture.rgba.size() / 4;
  const bool own_indexes = keeps_own_indexes(picture, palette);
  const bool same_size = current.size() == 2 * count;
  // The lowest index of each colour of the palette.
  std::unordered_map<uint32_t, uint8_t> exact;
  for (size_t i = palette.size(); i-- > 0;) exact[palette[i] & rgb_mask] = static_cast<uint8_t>(i);
  // Colours not in the palette, with the index they take when nearest is asked for.
  std::unordered_map<uint32_t, uint8_t> missing;

  MatchedPairs matched;
  matched.pairs.resize(2 * count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* pixel = &picture.rgba[4 * k];
    const uint32_t rgb = rgb_at(pixel);
    const uint8_t alpha = pixel[3];
    uint8_t* pair = &matched.pairs[2 * k];
    pair[1] = alpha;
    if (own_indexes && alpha != 0) {
      pair[0] = picture.indexes[k];
    } else if (same_size && current[2 * k + 1] == alpha &&
               (alpha == 0 || (palette[current[2 * k]] & rgb_mask) == rgb)) {
      pair[0] = current[2 * k];
    } else if (alpha == 0) {
      pair[0] = 0;
    } else if (const auto found = exact.find(rgb); found != exact.end()) {
      pair[0] = found->second;
    } else {
      if (matched.missing_pixels++ == 0) matched.first_missing = k;
      const auto [entry, added] = missing.try_emplace(rgb, 0);
      if (added && nearest) entry->second = nearest_index(palette, rgb);
      pair[0] = entry->second;
    }
  }
  matched.missing_rgb.reserve(missing.size());
  for (const auto& [rgb, index] : missing) matched.missing_rgb.push_back(rgb);
  return matched;
}

PreparedPngImport prepare_picture_import(const document::Workspace& workspace,
                                         const PngTarget& target, const PngPicture& picture,
                                         bool nearest) {
  const document::TImageCollection& collection =
      workspace.sprite.collections[static_cast<size_t>(target.collection)];
  const document::TFrameImage& image = collection.images.at(target.image);
  const document::TPalette& palette = collection.palettes.at(target.palette);

  const bool same_size = picture.width == image.width && picture.height == image.height;
  std::vector<uint8_t> current;
  if (same_size) {
    current.resize(2 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    imaging::decode_pixel_runs(image, current, true);  // index 0, alpha 0 beyond the runs
  }
  MatchedPairs matched = match_to_palette(picture, palette, current, nearest);
  PreparedPngImport prepared;
  if (matched.missing_pixels != 0 && !nearest) {
    const uint8_t* pixel = &picture.rgba[4 * matched.first_missing];
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", pixel[0], pixel[1], pixel[2]);
    const size_t width = static_cast<size_t>(picture.width);
    prepared.missing_pixels = matched.missing_pixels;
    prepared.missing_text =
        std::string("The colour ") + colour + " at x " +
        std::to_string(matched.first_missing % width) + ", y " +
        std::to_string(matched.first_missing / width) +
        " is not in the palette; not in the palette: " +
        counted(static_cast<int64_t>(matched.missing_rgb.size()), "colour", "colours") + " in " +
        counted(matched.missing_pixels, "pixel", "pixels");
    return prepared;
  }
  if (nearest) {
    prepared.report.mapped_pixels = matched.missing_pixels;
    prepared.report.mapped_rgb = std::move(matched.missing_rgb);
  }
  if (same_size && matched.pairs == current) return prepared;  // the run data stays as it is
  prepared.runs = imaging::encode_compact(matched.pairs, picture.width);
  prepared.width = picture.width;
  prepared.height = picture.height;
  prepared.report.changed = true;
  prepared.report.size_changed = !same_size;
  return prepared;
}

PreparedPngImport prepare_png_import(const document::Workspace& workspace, const PngTarget& target,
                                     std::span<const uint8_t> bytes, const std::string& name,
                                     bool nearest) {
  PreparedPngImport prepared =
      prepare_picture_import(workspace, target, decode_png(bytes, name), nearest);
  if (prepared.missing_pixels != 0) throw document::Refusal(name + ": " + prepared.missing_text);
  return prepared;
}

PreparedPngImport prepare_png_file_import(const document::Workspace& workspace,
                                          const PngTarget& target, const std::string& path,
                                          bool nearest) {
  return prepare_png_import(workspace, target, read_named_file(path), path, nearest);
}

PngImportReport import_png_bytes(document::Workspace& workspace, const PngTarget& target,
                                 std::span<const uint8_t> bytes, const std::string& name,
                                 bool nearest) {
  PreparedPngImport prepared = prepare_png_import(workspace, target, bytes, name, nearest);
  if (prepared.report.changed) {
    // Nothing fails from here on.
    document::TFrameImage& image =
        workspace.sprite.collections[static_cast<size_t>(target.collection)].images.at(
            target.image);
    image.replace_data(std::move(prepared.runs.bytes), prepared.runs.size);
    image.width = prepared.width;
    image.height = prepared.height;
  }
  return prepared.report;
}

PngImportReport import_png_image(document::Workspace& workspace, const PngTarget& target,
                                 const std::string& path, bool nearest) {
  return import_png_bytes(workspace, target, read_named_file(path), path, nearest);
}

std::string nearest_text(const PngImportReport& report) {
  if (report.mapped_pixels == 0) return "";
  return counted(report.mapped_pixels, "pixel", "pixels") + " in " +
         counted(report.mapped_colours(), "colour", "colours") +
         " not in the palette took the nearest colours";
}

}  // namespace fenwo::formats
