/*
 * Matches a picture's pixels to a target palette and packs the resulting index and alpha pairs
 * into runs, working on a preparation object and leaving the workspace as it is. Rows go from a
 * decoded picture or a PNG reader through RowImport into RowMatcher, which picks indexes, counts
 * colours the palette lacks and compares with the current image. Whether a picture keeps its own
 * indexes is settled before the first row, since it depends on the pixels as a whole. Once the
 * last row is in, finishing yields missing-colour text, an unchanged result or new runs.
 */
#include "formats/png_import.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/errors.h"
#include "imaging/pixel_runs.h"

namespace fenwo::formats {

namespace {

// Palette entries are masked before comparison, so bits above the low 24 never make equal colours
// differ.
constexpr uint32_t rgb_mask = 0xFFFFFF;

// Packs a pixel in the palette's channel order: bytes 0x12, 0x34, 0x56 give 0x123456. Alpha is
// left out.
uint32_t rgb_at(const uint8_t* pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// Rule 1 holds for the whole picture or not at all: an indexed PNG whose palette agrees with
// the collection's at every index that a visible pixel uses.

void note_used(OwnIndexes::Used& used, const uint8_t* rgba, const uint8_t* indexes, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    // Fully transparent pixels leave no mark, so a palette difference at an index that only they
    // use does not count.
    if (rgba[4 * k + 3] != 0) used[indexes[k]] = true;
  }
}

bool agrees(const OwnIndexes::Used& used, const std::vector<uint32_t>& own,
            const document::TPalette& palette) {
  for (size_t i = 0; i < used.size(); ++i) {
    // A used index past the end of the PNG's own palette counts as a disagreement. Unused indexes
    // may differ freely.
    if (used[i] && (i >= own.size() || own[i] != (palette[i] & rgb_mask))) return false;
  }
  return true;
}

bool keeps_own_indexes(const PngPicture& picture, const document::TPalette& palette) {
  if (!picture.indexed) return false;
  OwnIndexes::Used used{};
  // A decoded picture is at hand whole, so one pass marks all of its pixels. The indexed check
  // comes first because only an indexed PNG has indexes to mark.
  note_used(used, picture.rgba.data(), picture.indexes.data(), picture.indexes.size());
  return agrees(used, picture.palette, palette);
}

uint8_t nearest_index(const document::TPalette& palette, uint32_t rgb) {
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  size_t best = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    int64_t distance = 0;
    for (int shift : {16, 8, 0}) {
      const int64_t d = int64_t{(rgb >> shift) & 0xFF} - int64_t{(palette[i] >> shift) & 0xFF};
      // Squared distance over the three channels: 0x102030 against 0x112233 gives 1 + 4 + 9 = 14.
      // Alpha plays no part.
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

namespace {

// Matches a picture's rows to the palette as they come, by the rules in the header, and
// encodes them into compact runs at once: the memory of a row and of the runs.
class RowMatcher {
 public:
  // current: the image whose pairs rule 2 compares with, or null when its size differs.
  RowMatcher(const document::TPalette& palette, const document::TFrameImage* current, int32_t width,
             bool own_indexes, bool nearest)
      : palette_(palette),
        width_(static_cast<size_t>(width)),
        own_indexes_(own_indexes),
        nearest_(nearest),
        pairs_(2 * width_) {
    // Without a current image the pair comparison in add_row is skipped and unchanged() stays
    // false.
    if (current != nullptr) current_.emplace(*current);
    exact_.reserve(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
      exact_.emplace_back(palette[i] & rgb_mask, static_cast<uint8_t>(i));
    }
    // By colour, the lowest index first; lookups take the first of each colour.
    std::stable_sort(exact_.begin(), exact_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // Chooses an index for each pixel in a fixed order: its own, the current image's, then the
  // lowest with that exact colour. If indexes 3 and 7 are both the same red, an opaque red pixel
  // that is 7 in the current image stays 7; with no current image it becomes 3.
  void add_row(const uint8_t* rgba, const uint8_t* indexes) {
    // Fetched even when own indexes are kept, so that both pictures stay on the same row and the
    // comparison below has its data.
    const uint8_t* current = current_ ? current_->next() : nullptr;
    for (size_t x = 0; x < width_; ++x) {
      const uint8_t* pixel = &rgba[4 * x];
      const uint32_t rgb = rgb_at(pixel);
      const uint8_t alpha = pixel[3];
      uint8_t* pair = &pairs_[2 * x];
      pair[1] = alpha;
      // Only here are the indexes read, so they may be null when own_indexes_ is false.
      // Transparent pixels fall through to the cases below.
      if (own_indexes_ && alpha != 0) {
        pair[0] = indexes[x];
      } else if (current != nullptr && current[2 * x + 1] == alpha &&
                 (alpha == 0 || (palette_[current[2 * x]] & rgb_mask) == rgb)) {
        // For a transparent pixel equal alpha is enough: its index is kept whatever its colour, so
        // hidden indexes survive a round trip.
        pair[0] = current[2 * x];
      } else if (alpha == 0) {
        pair[0] = 0;
      } else if (const auto found = std::lower_bound(
                     exact_.begin(), exact_.end(), rgb,
                     [](const auto& entry, uint32_t colour) { return entry.first < colour; });
                 found != exact_.end() && found->first == rgb) {
        pair[0] = found->second;
      } else {
        if (missing_pixels_++ == 0) {
          // Position counted row by row: x 3 in row 2 of a picture 10 wide is 23, which
          // finish_import turns back with 23 % 10 and 23 / 10.
          first_missing_ = row_ * width_ + x;
          first_missing_rgb_ = rgb;
        }
        const auto [entry, added] = missing_.try_emplace(rgb, 0);
        // The palette search runs once for each distinct missing colour; later pixels reuse the
        // entry. Without nearest the index stays 0, and finish_import gives out no runs.
        if (added && nearest_) entry->second = nearest_index(palette_, rgb);
        pair[0] = entry->second;
      }
    }
    // Compares indexes as well as alphas, so a pixel with the same colour under another index is a
    // change. One differing row settles it for the picture.
    if (current != nullptr && std::memcmp(current, pairs_.data(), pairs_.size()) != 0) {
      unchanged_ = false;
    }
    runs_.add_row(pairs_);
    ++row_;
  }

  // unchanged_ starts true, so the test for a current image is what keeps a picture of another
  // size from passing as unchanged.
  bool unchanged() const { return current_.has_value() && unchanged_; }
  int64_t missing_pixels() const { return missing_pixels_; }
  size_t first_missing() const { return first_missing_; }
  uint32_t first_missing_rgb() const { return first_missing_rgb_; }
  // The colours come in no particular order, as the map is unordered.
  std::vector<uint32_t> missing_rgb() const {
    std::vector<uint32_t> colours;
    colours.reserve(missing_.size());
    for (const auto& [rgb, index] : missing_) colours.push_back(rgb);
    return colours;
  }
  imaging::RunData take_runs() { return runs_.take(); }

 private:
  // Held by reference: the palette must outlive the matcher.
  const document::TPalette& palette_;
  // Declared before pairs_, whose size is computed from it during construction.
  size_t width_;
  bool own_indexes_;
  bool nearest_;
  std::optional<imaging::PairRows> current_;
  // Each colour of the palette with its index, sorted by colour, lower indexes first.
  std::vector<std::pair<uint32_t, uint8_t>> exact_;
  // Colours not in the palette, with the index they take when nearest is asked for.
  std::unordered_map<uint32_t, uint8_t> missing_;
  std::vector<uint8_t> pairs_;
  imaging::CompactRows runs_;
  size_t row_ = 0;
  bool unchanged_ = true;
  int64_t missing_pixels_ = 0;
  size_t first_missing_ = 0;
  uint32_t first_missing_rgb_ = 0;
};

// Three outcomes: missing colours without nearest give only a count and a text, a picture equal to
// the current image gives no runs, and anything else gives runs with their size.
PreparedPngImport finish_import(RowMatcher& matcher, int32_t width, int32_t height, bool same_size,
                                bool nearest) {
  PreparedPngImport prepared;
  if (matcher.missing_pixels() != 0 && !nearest) {
    const uint32_t rgb = matcher.first_missing_rgb();
    // Room for the hash sign, six digits and the terminator; rgb_at never yields more than 24
    // bits.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06X", rgb);
    const auto w = static_cast<size_t>(width);
    // A count other than zero marks the import as refused, so callers must test it before using
    // the rest.
    prepared.missing_pixels = matcher.missing_pixels();
    prepared.missing_text =
        std::string("The colour ") + colour + " at x " +
        std::to_string(matcher.first_missing() % w) + ", y " +
        std::to_string(matcher.first_missing() / w) +
        " is not in the palette; not in the palette: " +
        counted(static_cast<int64_t>(matcher.missing_rgb().size()), "colour", "colours") + " in " +
        counted(matcher.missing_pixels(), "pixel", "pixels");
    return prepared;
  }
  // Filled in before the unchanged test, because both can hold: a missing colour may map to the
  // very index the current image already has there.
  if (nearest) {
    prepared.report.mapped_pixels = matcher.missing_pixels();
    prepared.report.mapped_rgb = matcher.missing_rgb();
  }
  if (same_size && matcher.unchanged()) return prepared;  // the run data stays as it is
  prepared.runs = matcher.take_runs();
  prepared.width = width;
  prepared.height = height;
  prepared.report.changed = true;
  prepared.report.size_changed = !same_size;
  return prepared;
}

}  // namespace

struct RowImport::Matching {
  Matching(const document::TPalette& palette, const document::TFrameImage& image, int32_t width,
           int32_t height, bool own_indexes, bool nearest)
      : same_size(width == image.width && height == image.height),
        matcher(palette, same_size ? &image : nullptr, width, own_indexes, nearest) {}
  // Declared before matcher, whose construction reads it to decide whether the current image is
  // passed on.
  bool same_size;
  RowMatcher matcher;
};

// The matcher keeps a reference to the palette inside the workspace, so the workspace must stay in
// place until the import is finished. The collection number must already be valid, as it is used
// without a range check.
RowImport::RowImport(const document::Workspace& workspace, const PngTarget& target, int32_t width,
                     int32_t height, bool own_indexes, bool nearest)
    : width_(width), height_(height), nearest_(nearest) {
  const document::TImageCollection& collection =
      workspace.sprite.collections[static_cast<size_t>(target.collection)];
  matching_ = std::make_unique<Matching>(collection.palettes.at(target.palette),
                                         collection.images.at(target.image), width, height,
                                         own_indexes, nearest);
}

// Defined here because Matching must be a complete type where it is destroyed.
RowImport::~RowImport() = default;

void RowImport::add_row(const uint8_t* rgba, const uint8_t* indexes) {
  matching_->matcher.add_row(rgba, indexes);
}

// To be called once, after height rows have been added; the runs are taken out of the matcher.
PreparedPngImport RowImport::finish() {
  return finish_import(matching_->matcher, width_, height_, matching_->same_size, nearest_);
}

// Marks add up over calls, so a picture can be noted row by row or all at once.
void OwnIndexes::note(const uint8_t* rgba, const uint8_t* indexes, size_t count) {
  note_used(used_, rgba, indexes, count);
}

// The answer holds only once all of the picture's pixels have been noted.
bool OwnIndexes::kept(const std::vector<uint32_t>& own, const document::TPalette& palette) const {
  return agrees(used_, own, palette);
}

namespace {

// The import worked out from rows that next_row hands over, top first.
PreparedPngImport prepare_rows(const document::Workspace& workspace, const PngTarget& target,
                               int32_t width, int32_t height, bool own_indexes, bool nearest,
                               const std::function<PngRowReader::Row()>& next_row) {
  // next_row is called exactly height times, and each row is used up before the next is asked for,
  // as PngRowReader's rows require.
  RowImport import(workspace, target, width, height, own_indexes, nearest);
  for (int32_t y = 0; y < height; ++y) {
    const PngRowReader::Row row = next_row();
    import.add_row(row.rgba, row.indexes);
  }
  return import.finish();
}

}  // namespace

// Missing colours come back in the result as text here, while prepare_png_import raises them as a
// Refusal.
PreparedPngImport prepare_picture_import(const document::Workspace& workspace,
                                         const PngTarget& target, const PngPicture& picture,
                                         bool nearest) {
  const document::TPalette& palette =
      workspace.sprite.collections[static_cast<size_t>(target.collection)].palettes.at(
          target.palette);
  // Widened so that the offsets below are computed in size_t, not in 32 bits.
  const auto width = static_cast<size_t>(picture.width);
  size_t y = 0;
  return prepare_rows(workspace, target, picture.width, picture.height,
                      keeps_own_indexes(picture, palette), nearest, [&] {
                        const PngRowReader::Row row{
                            &picture.rgba[4 * width * y],
                            picture.indexed ? &picture.indexes[width * y] : nullptr};
                        ++y;
                        return row;
                      });
}

PreparedPngImport prepare_png_import(const document::Workspace& workspace, const PngTarget& target,
                                     std::span<const uint8_t> bytes, const std::string& name,
                                     bool nearest) {
  // The PNG is read row by row, never whole; an indexed one twice, since whether it keeps its
  // own indexes depends on all of its pixels.
  bool own_indexes = false;
  // Optional so that the reader can be replaced by a fresh one for the second pass over the same
  // bytes.
  std::optional<PngRowReader> reader(std::in_place, bytes, name);
  if (reader->indexed()) {
    const document::TPalette& palette =
        workspace.sprite.collections[static_cast<size_t>(target.collection)].palettes.at(
            target.palette);
    OwnIndexes used;
    for (int32_t y = 0; y < reader->height(); ++y) {
      const PngRowReader::Row row = reader->next();
      used.note(row.rgba, row.indexes, static_cast<size_t>(reader->width()));
    }
    reader->finish();
    // Worked out before emplace, which destroys the first reader along with its palette.
    own_indexes = used.kept(reader->palette(), palette);
    reader.emplace(bytes, name);
  }
  PreparedPngImport prepared = prepare_rows(workspace, target, reader->width(), reader->height(),
                                            own_indexes, nearest, [&] { return reader->next(); });
  // Reads the end of the file before missing colours are reported, so a damaged ending is raised
  // first.
  reader->finish();
  if (prepared.missing_pixels != 0) throw base::Refusal(name + ": " + prepared.missing_text);
  return prepared;
}

PreparedPngImport prepare_png_file_import(const document::Workspace& workspace,
                                          const PngTarget& target, const std::string& path,
                                          bool nearest) {
  // The temporary bytes live until the call returns, which covers the reader's use of them. The
  // path serves as the name in errors.
  return prepare_png_import(workspace, target, read_named_file(path), path, nearest);
}

// For example "5 pixels in 2 colours not in the palette took the nearest colours"; empty when no
// pixel was mapped.
std::string nearest_text(const PngImportReport& report) {
  if (report.mapped_pixels == 0) return "";
  return counted(report.mapped_pixels, "pixel", "pixels") + " in " +
         counted(report.mapped_colours(), "colour", "colours") +
         " not in the palette took the nearest colours";
}

}  // namespace fenwo::formats
