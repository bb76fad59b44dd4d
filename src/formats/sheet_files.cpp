/*
 * Carries a collection's images between the document and files: one sheet PNG with a JSON
 * description, or a folder with a PNG for each image. For writing, a layout decides where the
 * images go, the sheet is drawn and encoded row by row, and its description is made from the same
 * layout. For reading, the description or the file names are first checked against the
 * collection's frame and direction counts, then the pixels are matched to one palette. The import
 * functions take the workspace as const and return prepared results with a summed report, so a
 * refusal part way leaves the document as it was. Images are tied together throughout by their
 * index, frame x direction count + direction.
 */
#include "formats/sheet_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/side_by_side.h"
#include "base/text.h"
#include "document/queries.h"
#include "document/version.h"
#include "formats/png.h"
#include "imaging/layout.h"

namespace fenwo::formats {

namespace {

using base::Refusal;
using nlohmann::json;

// How many images a refusal for colours not in the palette names before it counts the rest.
constexpr size_t named_images = 5;

std::string image_name(int frame, int direction) {
  return "frame " + std::to_string(frame) + ", direction " + std::to_string(direction);
}

std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reading the description ---------------------------------------------------------------

// A value of the description, with where it is ("images[3]") for the errors.
class Described {
 public:
  // Only the place is copied. The value and the file name are kept as references, so both must
  // outlive this object, as the parsed root and the name do in the functions below.
  Described(const json& value, std::string where, const std::string& file)
      : value_(value), where_(std::move(where)), file_(file) {}

  bool has(const char* key) const { return value_.contains(key); }
  // The value of a key that must be there.
  const json& at(const char* key) const {
    if (!has(key)) fail(std::string("the key \"") + key + "\" is missing");
    return value_.at(key);
  }
  // Reads a whole number within low and high, both included. A number written with a fraction,
  // such as 3.0, is refused even when its value is whole. With the range 0 to 3, 3 passes, 4 fails
  // against high and -1 fails against low.
  int64_t integer(const char* key, int64_t low = std::numeric_limits<int64_t>::min(),
                  int64_t high = std::numeric_limits<int64_t>::max()) const {
    const json& value = at(key);
    // The parser keeps non-negative numbers as unsigned and negative ones as signed, so each kind
    // is compared in its own type; read as signed, 9223372036854775808 would turn negative and
    // pass under high. An unsigned value is not compared with low, which holds because the callers
    // give a low of 0 or less. A high given here must not be negative, since it is converted to
    // unsigned.
    const bool fits = value.is_number_integer() &&
                      (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(high)
                                                  : value.get<int64_t>() <= high) &&
                      (value.is_number_unsigned() || value.get<int64_t>() >= low);
    if (!fits) {
      // The range is put in the message only when the caller narrowed it; the full 64-bit limits
      // would tell the reader nothing.
      const bool any =
          low == std::numeric_limits<int64_t>::min() && high == std::numeric_limits<int64_t>::max();
      fail(std::string("\"") + key + "\" is not a whole number" +
           (any ? "" : " from " + std::to_string(low) + " to " + std::to_string(high)));
    }
    return value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>())
                                      : value.get<int64_t>();
  }
  // The range passed on is that of int32_t itself, so the cast cannot change the value.
  int32_t integer32(const char* key) const {
    return static_cast<int32_t>(
        integer(key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  [[noreturn]] void fail(const std::string& what) const {
    // For the top level the place is empty and the text is "file: what"; for an entry it is "file:
    // images[3]: what".
    throw Refusal(file_ + ": " + (where_.empty() ? "" : where_ + ": ") + what);
  }

 private:
  const json& value_;
  std::string where_;
  const std::string& file_;
};

// One entry of the description's images.
struct Entry {
  int frame = 0;
  int direction = 0;
  // Kept as written, negative or huge values included, since reading the description only checks
  // that they are whole numbers. prepare_sheet_import compares the rectangle with the sheet before
  // it is used, and needs the 64 bits to do so.
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  document::TFrameBounds bounds;
};

struct Description {
  // Empty when the description has no palette key, which is different from naming palette 0: only
  // then does the import fall back to its own default.
  std::optional<int> palette;
  std::vector<Entry> entries;  // by image index, every image once
};

// No description of a sheet comes near this: a collection's 3840 images take about 200 bytes
// each.
constexpr size_t largest_description = size_t{64} << 20;

// Used on the file's size before it is read and again on the bytes in parse_json, so that bytes
// handed over directly meet the same limit.
void check_description_size(uint64_t size, const std::string& name) {
  if (size > largest_description) {
    throw Refusal(name + ": Not a sheet description (" + std::to_string(size) +
                  " bytes, more than the " + std::to_string(largest_description) +
                  " of any sheet's)");
  }
}

json parse_json(std::span<const uint8_t> bytes, const std::string& name) {
  check_description_size(bytes.size(), name);
  try {
    return json::parse(bytes.begin(), bytes.end());
  } catch (const json::exception& e) {
    // The library's text after its own tag: "parse error at line 1, column 2: ...".
    std::string what = e.what();
    if (const size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    throw Refusal(name + ": Damaged JSON file (" + what + ")");
  }
}

// Returns the entries in image index order, whatever order the list has. The counts are compared
// first because they give the index its meaning: with 8 directions, frame 1, direction 3 is image
// 11, and with another count the same number would be another image. Each entry's frame and
// direction are then checked before its slot is looked up, and after the loop no image may be
// missing.
Description read_description(std::span<const uint8_t> bytes, const std::string& name,
                             const document::TImageCollection& collection, int c) {
  const json root = parse_json(bytes, name);
  if (!root.is_object()) throw Refusal(name + ": Not a sheet description");
  const Described top(root, "", name);
  Description description;
  if (top.has("palette")) {
    description.palette =
        static_cast<int>(top.integer("palette", 0, document::palettes_per_collection - 1));
  }
  // A negative count is taken as 0, so the sizes and the index ranges worked out from it cannot go
  // below zero.
  const int32_t frames = std::max(collection.frame_count, 0);
  const int32_t directions = std::max(collection.direction_count, 0);
  for (auto [key, count, what] : {std::tuple{"frame_count", frames, "frames"},
                                  std::tuple{"direction_count", directions, "directions"}}) {
    const int64_t given = top.integer(key);
    if (given != count) {
      top.fail(std::string(key) + " " + std::to_string(given) + " does not match collection " +
               std::to_string(c) + ", which has " + std::to_string(count) + " " + what);
    }
  }
  // Multiplied in 64 bits, where two 32-bit counts cannot overflow, and held to the table size
  // before the two vectors are sized by it.
  const int64_t count = int64_t{frames} * directions;
  if (count > document::max_images) {
    top.fail("collection " + std::to_string(c) + " has " + std::to_string(count) +
             " images, at most " + std::to_string(document::max_images));
  }
  const json& images = top.at("images");
  if (!images.is_array()) top.fail("\"images\" is not a list");

  // One flag for each image. The loop refuses a second entry for a flag already set and the pass
  // after it refuses a flag still clear, so together they leave exactly one entry for each image.
  std::vector<bool> listed(static_cast<size_t>(count));
  description.entries.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string where = "images[" + std::to_string(i) + "]";
    if (!images[i].is_object()) top.fail(where + " is not an object");
    const Described entry(images[i], where, name);
    Entry read;
    read.frame = entry.integer32("frame");
    read.direction = entry.integer32("direction");
    if (read.frame < 0 || read.frame >= frames || read.direction < 0 ||
        read.direction >= directions) {
      entry.fail(image_name(read.frame, read.direction) + " is not in collection " +
                 std::to_string(c));
    }
    read.x = entry.integer("x");
    read.y = entry.integer("y");
    read.width = entry.integer("width");
    read.height = entry.integer("height");
    read.bounds = {entry.integer32("left"), entry.integer32("top"), entry.integer32("right"),
                   entry.integer32("bottom")};
    // Within the collection's counts, which fit the tables: a slot.
    const auto k =
        static_cast<size_t>(*document::image_slot(collection, read.frame, read.direction));
    if (listed[k]) entry.fail(image_name(read.frame, read.direction) + " is listed twice");
    listed[k] = true;
    description.entries[k] = read;
  }
  for (size_t k = 0; k < listed.size(); ++k) {
    if (!listed[k]) {
      // Turns the index back into frame and direction. The division is defined, because this line
      // is reached only with at least one image and so with at least one direction.
      top.fail(image_name(static_cast<int>(k) / directions, static_cast<int>(k) % directions) +
               " is not listed");
    }
  }
  return description;
}

// Hands each row of the sheet to on_piece(k, row, x) for every listed image k whose rectangle
// the row crosses, row being the image's row (from its top) and x its left; the images are
// taken in the order of their tops, so only those crossing the current row are looked at.
void for_each_piece_row(PngRowReader& reader, const std::vector<Entry>& entries,
                        std::vector<size_t> listed,
                        const std::function<void(size_t, int64_t, PngRowReader::Row)>& on_piece) {
  // Reads the reader from its first row to its last, rows that no image crosses included, so the
  // caller can finish it afterwards. The list is taken by value because it is sorted here. The
  // rectangles must already lie inside the sheet and have a positive size: the pointers are moved
  // by x with no check.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](size_t a, size_t b) { return entries[a].y < entries[b].y; });
  std::vector<size_t> crossing;  // in image index order
  size_t next = 0;
  for (int64_t y = 0; y < reader.height(); ++y) {
    const PngRowReader::Row row = reader.next();
    // Takes in the images whose top has been reached. The insertion keeps crossing sorted by image
    // index, so images that share a sheet row are handed it in index order, however their tops
    // were sorted.
    for (; next < listed.size() && entries[listed[next]].y <= y; ++next) {
      crossing.insert(std::upper_bound(crossing.begin(), crossing.end(), listed[next]),
                      listed[next]);
    }
    // Overlapping rectangles are no special case: each image that crosses the row gets its own
    // part of it. A pixel takes 4 bytes in rgba and one in indexes, hence the two different steps
    // for x.
    for (const size_t k : crossing) {
      const Entry& entry = entries[k];
      on_piece(k, y - entry.y,
               {row.rgba + 4 * entry.x, row.indexes != nullptr ? row.indexes + entry.x : nullptr});
    }
    // Drops the images whose last row was this one. With y 10 and height 4 an image is handed rows
    // 0 to 3 on sheet rows 10 to 13 and leaves after 13, as 10 + 4 - 1 = 13.
    std::erase_if(crossing, [&](size_t k) { return entries[k].y + entries[k].height - 1 <= y; });
  }
}

}  // namespace

// Writing ------------------------------------------------------------------------------

std::string sheet_description(const document::TImageCollection& collection, int collection_index,
                              int palette, const imaging::SheetLayout& layout, bool at_origin,
                              const std::vector<std::string>* files) {
  // The ordered kind of JSON object is used so that the keys are written in the order they are
  // added here instead of alphabetically.
  nlohmann::ordered_json labels = nlohmann::ordered_json::array();
  for (int d = 0; d < layout.directions; ++d) {
    labels.push_back(imaging::direction_label(layout.directions, d));
  }
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  for (size_t k = 0; k < layout.places.size(); ++k) {
    const imaging::SheetPlace& place = layout.places[k];
    // The places, the bounds and the images of the collection are all looked up with the same k,
    // so the layout must list its places in image index order and come from this collection.
    const auto& bounds = collection.bounds[k];
    images.push_back({{"frame", place.frame},
                      {"direction", place.direction},
                      {"x", at_origin ? 0 : place.x},
                      {"y", at_origin ? 0 : place.y},
                      {"width", collection.images[k].width},
                      {"height", collection.images[k].height},
                      {"left", bounds.left},
                      {"top", bounds.top},
                      {"right", bounds.right},
                      {"bottom", bounds.bottom}});
    // The key is left out for an image without a file name. When files are given, the list needs
    // an element for each place, empty or not. check_listing reads this key back to name a file
    // that is missing.
    if (files != nullptr && !(*files)[k].empty()) images.back()["file"] = (*files)[k];
  }
  // The name goes through cp1252_to_utf8 because the library raises an error when it writes out a
  // text that is not valid UTF-8.
  const nlohmann::ordered_json description = {
      {"collection", collection_index},
      {"name", base::cp1252_to_utf8(collection.name_text())},
      {"frame_count", layout.frames},
      {"direction_count", layout.directions},
      {"direction_labels", labels},
      {"palette", palette},
      {"cell",
       {{"width", layout.cell.width},
        {"height", layout.cell.height},
        {"padding", layout.padding},
        {"origin_x", layout.cell.origin_x},
        {"origin_y", layout.cell.origin_y}}},
      {"images", images}};
  return description.dump(2) + "\n";
}

namespace {

// Whether a file name ends in ".png", in any case.
bool has_png_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  // The characters are taken as unsigned because tolower is undefined for negative values, which
  // the bytes of a UTF-8 name can be where char is signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return extension == ".png";
}

// The digits of the largest of count numbers counted from 0.
int digits_below(int count) {
  // The largest number is count - 1: 10 gives 9 and one digit, 11 gives 10 and two digits. A count
  // of 0 or less is treated as the number 0, so the result is at least 1.
  return static_cast<int>(std::to_string(std::max(count - 1, 0)).size());
}

// Fills up with zeros on the left, so 7 in 2 digits is "07". A number that is already longer is
// left whole, never cut.
std::string padded(int number, int digits) {
  std::string text = std::to_string(number);
  return std::string(static_cast<size_t>(std::max(digits - static_cast<int>(text.size()), 0)),
                     '0') +
         text;
}

}  // namespace

// The widths come from the collection's counts, so names within one collection have equal length
// and sort as text in image order. With 12 frames and 8 directions, frame 3, direction 5 of
// collection 0 is c0_f03_d5.png.
ImageFileNames::ImageFileNames(int collection, int frame_count, int direction_count)
    : collection_(collection),
      frame_digits_(digits_below(frame_count)),
      direction_digits_(digits_below(direction_count)) {}

std::string ImageFileNames::operator()(int frame, int direction) const {
  return "c" + std::to_string(collection_) + "_f" + padded(frame, frame_digits_) + "_d" +
         padded(direction, direction_digits_) + ".png";
}

// Reads the name from the left, each step of the lambda removing what it has read from the view.
// Leading zeros are not compared with any width, so c0_f3_d5.png and c0_f03_d5.png give the same
// image; the letters must be lower case, while the extension may be in any case. The numbers are
// not checked against a collection here.
std::optional<ImageFileName> parse_image_file_name(std::string_view name) {
  constexpr int64_t ceiling = int64_t{1} << 40;
  // Reads a letter and the decimal number after it, then expects `after`.
  const auto number = [&](char letter, std::string_view after) -> std::optional<int64_t> {
    if (name.empty() || name.front() != letter) return std::nullopt;
    name.remove_prefix(1);
    size_t digits = 0;
    int64_t value = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9'; ++digits) {
      // Held at 2 to the 40th, so a long run of digits cannot overflow: the ceiling times 10 plus
      // 9 still fits in 64 bits. The capped value lies above any int, so it still fails the
      // caller's comparisons with the counts instead of wrapping round to a valid number.
      value = std::min(value * 10 + (name[digits] - '0'), ceiling);
    }
    if (digits == 0 || name.substr(digits, after.size()) != after) return std::nullopt;
    name.remove_prefix(digits + after.size());
    return value;
  };
  const std::optional<int64_t> c = number('c', "_");
  const std::optional<int64_t> f = c ? number('f', "_") : std::nullopt;
  const std::optional<int64_t> d = f ? number('d', "") : std::nullopt;
  // What remains must be the extension alone. The length test is needed because has_png_extension
  // looks only at the end: c0_f1_d2x.png leaves "x.png", which it would accept.
  if (!d || !has_png_extension(std::string(name)) || name.size() != 4) return std::nullopt;
  return ImageFileName{*c, *f, *d};
}

// Describes the sheet by named frames and by animations that refer to those names. The frames have
// to be built first, since that loop fills the names the animations use. An empty collection or
// sequence name is replaced by a letter and its number, such as c3 or s0, so that the keys made
// from it are not blank at the front.
std::string engine_description(const document::TSprite& sprite, int c,
                               const imaging::SheetLayout& layout, SheetFormat format,
                               const std::string& image_file, const imaging::StepTiming& timing) {
  using ordered = nlohmann::ordered_json;
  const document::TImageCollection& collection = sprite.collections[static_cast<size_t>(c)];
  const std::string collection_name = collection.name_length > 0
                                          ? base::cp1252_to_utf8(collection.name_text())
                                          : "c" + std::to_string(c);
  const int frame_digits = digits_below(layout.frames);
  std::vector<std::string> names(layout.places.size());  // "" for an image without pixels
  // In the hash format each frame is stored under its name; otherwise the frames form a list and
  // each carries its name under "filename".
  ordered frames = format == SheetFormat::hash ? ordered::object() : ordered::array();
  for (size_t k = 0; k < layout.places.size(); ++k) {
    const imaging::SheetPlace& place = layout.places[k];
    const document::TFrameImage& image = collection.images[k];
    if (image.width <= 0 || image.height <= 0) continue;
    names[k] = collection_name + "_" +
               imaging::direction_label(layout.directions, place.direction) + "_" +
               padded(place.frame, frame_digits);
    const auto& bounds = collection.bounds[k];
    // Where the image's top left corner lies within the cell that all images share. With a cell
    // origin of -20 and a left bound of -12 the image starts 8 pixels in. It counts as trimmed
    // unless it starts at 0, 0 and has the size of the whole cell.
    const int64_t inside_x = bounds.left - layout.cell.origin_x;
    const int64_t inside_y = bounds.top - layout.cell.origin_y;
    const bool trimmed = inside_x != 0 || inside_y != 0 || image.width != layout.cell.width ||
                         image.height != layout.cell.height;
    ordered entry = {
        {"frame", {{"x", place.x}, {"y", place.y}, {"w", image.width}, {"h", image.height}}},
        {"rotated", false},
        {"trimmed", trimmed},
        {"spriteSourceSize",
         {{"x", inside_x}, {"y", inside_y}, {"w", image.width}, {"h", image.height}}},
        {"sourceSize", {{"w", layout.cell.width}, {"h", layout.cell.height}}}};
    if (format == SheetFormat::hash) {
      frames[names[k]] = std::move(entry);
    } else {
      // The name is put in first and the entry merged after it, so "filename" leads the keys of
      // the written object.
      ordered named = {{"filename", names[k]}};
      named.update(entry);
      frames.push_back(std::move(named));
    }
  }
  ordered animations = ordered::object();
  // The counts come from the document's own tables, so they are held within the table sizes before
  // they are used as loop ends; a negative one gives no rounds.
  const int sequences = std::clamp(sprite.sequence_count, 0, document::max_sequences);
  for (int s = 0; s < sequences; ++s) {
    const document::TSequence& sequence = sprite.sequences[static_cast<size_t>(s)];
    if (sequence.collection_index != c) continue;
    const std::string sequence_name = sequence.name_length > 0
                                          ? base::cp1252_to_utf8(sequence.name_text())
                                          : "s" + std::to_string(s);
    const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
    for (int d = 0; d < layout.directions; ++d) {
      ordered steps = ordered::array();
      for (int j = 0; j < count; ++j) {
        const int k = imaging::sequence_image_index(sprite, sequence, j, d);
        const double ms = imaging::step_duration_ms(sequence.frame_step[j], timing);
        // A step without an image, or whose image has no pixels, is kept with a null frame, so the
        // animation keeps its number of steps and its length. The test for k below 0 must come
        // first, as it guards the lookup in names.
        ordered shown = k >= 0 && !names[static_cast<size_t>(k)].empty()
                            ? ordered(names[static_cast<size_t>(k)])
                            : ordered(nullptr);
        // Adding 0.5 before the cast rounds to the nearest millisecond: 66.67 gives 67, 66.4 gives
        // 66. The cap of 1e9 keeps a very long step within what the cast can hold.
        steps.push_back({{"frame", std::move(shown)},
                         {"duration", static_cast<int64_t>(std::min(ms + 0.5, 1e9))}});
      }
      std::string key = sequence_name + "_" + imaging::direction_label(layout.directions, d);
      if (animations.contains(key)) {  // two sequences of one name: the later one by its number
        key = sequence_name + "#" + std::to_string(s) + "_" +
              imaging::direction_label(layout.directions, d);
      }
      animations[key] = std::move(steps);
    }
  }
  // The image is named without its folder, so the description still fits after both files are
  // moved together to another place.
  const ordered description = {{"frames", std::move(frames)},
                               {"animations", std::move(animations)},
                               {"meta",
                                {{"app", "Fenwo"},
                                 {"version", FENWO_VERSION},
                                 {"image", std::string(base::file_name_of(image_file))},
                                 {"format", "RGBA8888"},
                                 {"size", {{"w", layout.width}, {"h", layout.height}}},
                                 {"scale", "1"}}}};
  return description.dump(2) + "\n";
}

// Replaces the extension, or adds one where there is none: out/walk.png and out/walk both give
// out/walk.json.
std::string sheet_description_path(const std::string& sheet_path) {
  return base::utf8_path(base::native_path(sheet_path).replace_extension(".json"));
}

namespace {

// Draws the layout of the collection and writes it with its description text (none when the
// path is empty), both taking their names together or neither.
void write_sheet(const document::TImageCollection& collection, int c, int palette,
                 const imaging::SheetLayout& layout, const std::string& sheet_path,
                 const std::string& description,
                 const std::function<std::string(const imaging::SheetLayout&)>& describe) {
  // The description is made after the drawing, from the very layout that was drawn, so its
  // positions match the pixels. An empty collection ends here, before an output file is opened.
  if (layout.width < 1 || layout.height < 1) {
    throw Refusal("collection " + std::to_string(c) + " has no image to draw");
  }
  PngRowWriter png(static_cast<int>(layout.width), static_cast<int>(layout.height), PngKind::rgba);
  // The PNG goes to its file as it is made, a few MiB at a time, never held whole.
  base::SafeWriter sheet_file(sheet_path);
  constexpr size_t pass_on = size_t{4} << 20;
  // Counts raw pixel bytes handed to the encoder, not the encoded bytes waiting in it. For a sheet
  // 1000 pixels wide a row is 4000 bytes, so a part is passed on after 1049 rows, the first time
  // the sum reaches 4194304.
  size_t since = 0;
  imaging::draw_sheet_rows(collection, collection.palettes.at(palette), layout,
                           [&](const uint8_t* row) {
                             png.add_row(row);
                             since += static_cast<size_t>(layout.width) * 4;
                             if (since >= pass_on) {
                               since = 0;
                               const std::vector<uint8_t> part = png.take_written();
                               sheet_file.write(part.data(), part.size());
                             }
                           });
  // The last part, written after those taken during the drawing; the file is one PNG only when the
  // parts keep this order.
  sheet_file.write(png.finish());
  // With a single file there is nothing to keep in step, so it is committed alone and the
  // description is not made.
  if (description.empty()) return sheet_file.commit();
  const std::string text = describe(layout);
  base::SafeWriter description_file(description);
  description_file.write(text.data(), text.size());
  // Both writers are filled before either is committed, so an error while drawing, describing or
  // writing leaves this function before a commit is reached.
  base::SafeWriter* const both[] = {&sheet_file, &description_file};
  base::commit_all(both);
}

}  // namespace

void export_sheet(const document::TImageCollection& collection, int c, int palette, int padding,
                  const std::string& sheet_path, const std::string& description) {
  write_sheet(collection, c, palette, imaging::sheet_layout(collection, padding), sheet_path,
              description, [&](const imaging::SheetLayout& layout) {
                return sheet_description(collection, c, palette, layout, false);
              });
}

void export_sheet(const document::TSprite& sprite, int c, const SheetExport& options,
                  const std::string& sheet_path, const std::string& description) {
  const document::TImageCollection& collection = sprite.collections[static_cast<size_t>(c)];
  // A maximum width, when given, decides the number of columns and options.columns is then
  // ignored.
  const int columns = options.max_width > 0
                          ? imaging::columns_within(collection, options.padding, options.max_width)
                          : options.columns;
  write_sheet(
      collection, c, options.palette, imaging::sheet_layout(collection, options.padding, columns),
      sheet_path, description, [&](const imaging::SheetLayout& layout) {
        // Only this format can be read back by prepare_sheet_import. The other has no frame_count
        // among its top keys, and read_description refuses a description without it.
        if (options.format == SheetFormat::fenwo) {
          return sheet_description(collection, c, options.palette, layout, false);
        }
        return engine_description(sprite, c, layout, options.format, sheet_path, options.timing);
      });
}

// Reading ------------------------------------------------------------------------------

PreparedSheetImport prepare_sheet_import(const document::Workspace& workspace, int c,
                                         std::span<const uint8_t> sheet,
                                         const std::string& sheet_name,
                                         std::span<const uint8_t> description_bytes,
                                         const std::string& description_name,
                                         std::optional<int> palette, bool nearest) {
  const document::TImageCollection& collection =
      workspace.sprite.collections[static_cast<size_t>(c)];
  const Description description =
      read_description(description_bytes, description_name, collection, c);
  PreparedSheetImport prepared;
  prepared.collection = c;
  // The caller's palette wins over the one in the description, and 0 is used when neither names
  // one.
  prepared.palette = palette.value_or(description.palette.value_or(0));
  // The sheet is read row by row, each listed image matched as the rows cross it; an indexed
  // sheet twice, since whether an image keeps its own indexes depends on all of its pixels.
  std::optional<PngRowReader> reader(std::in_place, sheet, sheet_name);
  const int64_t sheet_width = reader->width();
  const int64_t sheet_height = reader->height();

  std::vector<size_t> listed;  // the images of positive size, in image index order
  for (size_t k = 0; k < description.entries.size(); ++k) {
    const Entry& entry = description.entries[k];
    // An entry without pixels takes no further part: its position is not checked, its bounds are
    // not compared, and the image of that index is not among the prepared ones.
    if (entry.width <= 0 || entry.height <= 0) continue;
    // Written with subtractions because x + width could overflow with numbers taken straight from
    // the JSON. The tests of x and y come first, so the differences are not negative. On a sheet
    // 100 wide, x 90 with width 10 fits and width 11 does not. Passing also bounds the size by
    // that of a PNG, so the later casts to int32_t keep the value.
    const bool inside = entry.x >= 0 && entry.y >= 0 && entry.x <= sheet_width &&
                        entry.y <= sheet_height && entry.width <= sheet_width - entry.x &&
                        entry.height <= sheet_height - entry.y;
    if (!inside) {
      throw Refusal(description_name + ": " + image_name(entry.frame, entry.direction) +
                    ": the rectangle of " + std::to_string(entry.width) + " x " +
                    std::to_string(entry.height) + " at x " + std::to_string(entry.x) + ", y " +
                    std::to_string(entry.y) + " is outside the sheet of " +
                    std::to_string(sheet_width) + " x " + std::to_string(sheet_height));
    }
    listed.push_back(k);
  }

  const document::TPalette& target_palette = collection.palettes.at(prepared.palette);
  std::vector<bool> own_indexes(description.entries.size(), false);
  // The first pass only notes which indexes the visible pixels use. The verdicts have to be taken
  // before the reader is replaced, because they need its palette; the new reader then starts again
  // at the top row for the matching. A sheet without indexes skips all this and its flags stay
  // false.
  if (reader->indexed()) {
    std::vector<OwnIndexes> used(description.entries.size());
    for_each_piece_row(
        *reader, description.entries, listed, [&](size_t k, int64_t, PngRowReader::Row row) {
          used[k].note(row.rgba, row.indexes, static_cast<size_t>(description.entries[k].width));
        });
    reader->finish();
    for (const size_t k : listed) own_indexes[k] = used[k].kept(reader->palette(), target_palette);
    reader.emplace(sheet, sheet_name);
  }
  std::vector<std::unique_ptr<RowImport>> imports(description.entries.size());
  std::vector<PreparedPngImport> results(description.entries.size());
  for_each_piece_row(*reader, description.entries, listed,
                     [&](size_t k, int64_t row, PngRowReader::Row pixels) {
                       const Entry& entry = description.entries[k];
                       // An image's rows arrive in order from 0 to height - 1, so its RowImport is
                       // made at the first and finished at the last. Releasing it there means that
                       // only the images crossing the current row hold one, however many the sheet
                       // has.
                       if (row == 0) {
                         imports[k] = std::make_unique<RowImport>(
                             workspace, PngTarget{c, static_cast<int>(k), prepared.palette},
                             static_cast<int32_t>(entry.width), static_cast<int32_t>(entry.height),
                             own_indexes[k], nearest);
                       }
                       imports[k]->add_row(pixels.rgba, pixels.indexes);
                       if (row == entry.height - 1) {
                         results[k] = imports[k]->finish();
                         imports[k].reset();
                       }
                     });
  reader->finish();

  // Every image is worked out before any refusal, so that the refusal can name them.
  const int directions = std::max(collection.direction_count, 1);
  std::vector<std::string> refused;
  std::unordered_set<uint32_t> mapped;  // a colour in several images counts once
  for (const size_t k : listed) {
    const Entry& entry = description.entries[k];
    PreparedPngImport& png = results[k];
    if (png.missing_pixels != 0) {
      refused.push_back(
          image_name(static_cast<int>(k) / directions, static_cast<int>(k) % directions) + ": " +
          counted(png.missing_pixels, "pixel", "pixels") + " not in palette " +
          std::to_string(prepared.palette));
      continue;
    }
    if (!refused.empty()) continue;  // nothing of it will be kept
    // New bounds alone count as a change, even when the pixels and the size of the image stay the
    // same.
    prepared.report.changed =
        prepared.report.changed || png.report.changed || entry.bounds != collection.bounds[k];
    prepared.report.size_changed = prepared.report.size_changed || png.report.size_changed;
    prepared.report.mapped_pixels += png.report.mapped_pixels;
    mapped.insert(png.report.mapped_rgb.begin(), png.report.mapped_rgb.end());
    // The result is moved out here, so its report has to be added to the totals before this line.
    prepared.images.push_back({static_cast<int>(k), entry.bounds, std::move(png)});
  }
  if (!refused.empty()) {
    std::string text = sheet_name + ": ";
    // Names the first few images in index order and counts the rest: with 7 refused, five are
    // listed and the text ends in "; and 2 more images".
    for (size_t i = 0; i < refused.size() && i < named_images; ++i) {
      text += (i == 0 ? "" : "; ") + refused[i];
    }
    if (refused.size() > named_images) {
      text += "; and " + counted(static_cast<int64_t>(refused.size() - named_images), "more image",
                                 "more images");
    }
    throw Refusal(text);
  }
  // The set has no order of its own, so the colours come out in no particular one.
  prepared.report.mapped_rgb.assign(mapped.begin(), mapped.end());
  return prepared;
}

PreparedSheetImport prepare_sheet_file_import(const document::Workspace& workspace, int c,
                                              const std::string& sheet_path,
                                              const std::string& description_path,
                                              std::optional<int> palette, bool nearest) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(base::native_path(description_path), error);
  // When the size cannot be found out, the check is left to parse_json, which measures the bytes
  // once they are read.
  if (!error) check_description_size(size, description_path);  // before reading it
  const std::vector<uint8_t> description = read_named_file(description_path);
  const std::vector<uint8_t> sheet = read_named_file(sheet_path);
  return prepare_sheet_import(workspace, c, sheet, sheet_path, description, description_path,
                              palette, nearest);
}

// Folders of images ---------------------------------------------------------------------

namespace {

// The image files of collection c in the folder, by image index ("" for an image without a
// file), refusing the names that fit no image.
std::vector<std::string> folder_files(const std::string& folder, int c, int frames,
                                      int directions) {
  std::vector<std::string> names;
  std::error_code error;
  // The forms that fill an error code are used, so a folder that cannot be opened and one that
  // fails part way through the listing both end in the refusal below, which names the folder.
  for (std::filesystem::directory_iterator it(base::native_path(folder), error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_directory(error)) names.push_back(base::utf8_path(it->path().filename()));
  }
  if (error) throw base::about_file(Refusal("Cannot read the folder: " + error.message()), folder);
  std::sort(names.begin(), names.end());  // the same refusal whatever order the folder lists
  const std::string file_form = "c" + std::to_string(c) + "_f<F>_d<D>.png";
  std::vector<std::string> files(static_cast<size_t>(frames) * static_cast<size_t>(directions));
  for (const std::string& name : names) {
    if (!has_png_extension(name)) continue;
    const std::string path = folder + "/" + name;
    const std::optional<ImageFileName> named = parse_image_file_name(name);
    // A PNG with an unreadable name is refused instead of passed over; otherwise a misspelt name
    // would drop its image from the import without a word. Files with other extensions are
    // ignored.
    if (!named) {
      throw base::about_file(Refusal("names no image: an image's file is named " + file_form),
                             path);
    }
    // Files of other collections may lie in the same folder and are skipped before their frame and
    // direction are looked at.
    if (named->collection != c) continue;
    // Keeps the index below within files. Numbers cut to the ceiling by the name's parser are
    // caught here too.
    if (named->frame >= frames || named->direction >= directions) {
      throw base::about_file(Refusal("names no image of collection " + std::to_string(c) +
                                     ", which has " + counted(frames, "frame", "frames") + " x " +
                                     counted(directions, "direction", "directions")),
                             path);
    }
    std::string& file = files[static_cast<size_t>(named->frame * directions + named->direction)];
    // Two names can mean one image when their zeros differ: c0_f01_d2.png sorts first and takes
    // the slot, then c0_f1_d2.png is refused as naming the same image.
    if (!file.empty()) {
      throw base::about_file(Refusal("names the same image as " + file), path);
    }
    file = name;
  }
  return files;
}

// What c<C>.json beside the images says, when the folder has it: its palette, and that every
// image it lists with pixels has its file.
std::optional<int> check_listing(const std::string& folder, int c, int frames, int directions,
                                 const std::vector<std::string>& files) {
  const std::string path = folder + "/c" + std::to_string(c) + ".json";
  std::error_code error;
  if (!std::filesystem::exists(base::native_path(path), error)) return std::nullopt;
  const std::vector<uint8_t> bytes = read_named_file(path);
  const json root = parse_json(bytes, path);
  if (!root.is_object()) throw Refusal(path + ": Not a list of images");
  const Described top(root, "", path);
  std::optional<int> palette;
  if (top.has("palette")) {
    palette = static_cast<int>(top.integer("palette", 0, document::palettes_per_collection - 1));
  }
  const json& images = top.at("images");
  if (!images.is_array()) top.fail("\"images\" is not a list");
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string where = "images[" + std::to_string(i) + "]";
    if (!images[i].is_object()) top.fail(where + " is not an object");
    const Described entry(images[i], where, path);
    const int64_t frame = entry.integer32("frame");
    const int64_t direction = entry.integer32("direction");
    // Entries without pixels are passed over before the range test, since they have no file to
    // look for.
    if (entry.integer("width") <= 0 || entry.integer("height") <= 0) continue;
    if (frame < 0 || frame >= frames || direction < 0 || direction >= directions) {
      entry.fail(image_name(static_cast<int>(frame), static_cast<int>(direction)) +
                 " is not in collection " + std::to_string(c));
    }
    if (!files[static_cast<size_t>(frame * directions + direction)].empty()) continue;
    // The name only serves the message: the one the listing gives, or else the one ImageFileNames
    // would make. A file is found by the pattern of its name in folder_files, not through this
    // key.
    const std::string name = entry.has("file") && entry.at("file").is_string()
                                 ? entry.at("file").get<std::string>()
                                 : ImageFileNames(c, frames, directions)(
                                       static_cast<int>(frame), static_cast<int>(direction));
    throw base::about_file(
        Refusal("is missing: c" + std::to_string(c) + ".json lists it for " +
                image_name(static_cast<int>(frame), static_cast<int>(direction))),
        folder + "/" + name);
  }
  return palette;
}

}  // namespace

// Settles the list of files and the palette first, then decodes and matches the files side by
// side, and adds up the reports once all are done. Images without a file are simply not part of
// the import, but a folder with none for this collection is refused.
PreparedFolderImport prepare_folder_import(const document::Workspace& workspace, int c,
                                           const std::string& folder, std::optional<int> palette,
                                           bool nearest, size_t max_threads,
                                           const std::function<void(size_t)>& on_start,
                                           const std::function<void()>& on_decoded) {
  const document::TImageCollection& collection =
      workspace.sprite.collections[static_cast<size_t>(c)];
  const int frames = std::max(collection.frame_count, 0);
  const int directions = std::max(collection.direction_count, 0);
  if (int64_t{frames} * directions > document::max_images) {
    throw Refusal("collection " + std::to_string(c) + " has " +
                  std::to_string(int64_t{frames} * directions) + " images, at most " +
                  std::to_string(document::max_images));
  }
  const std::vector<std::string> files = folder_files(folder, c, frames, directions);
  const std::optional<int> listed_palette = check_listing(folder, c, frames, directions, files);
  PreparedFolderImport prepared;
  prepared.collection = c;
  prepared.palette = palette.value_or(listed_palette.value_or(0));
  for (size_t k = 0; k < files.size(); ++k) {
    if (!files[k].empty())
      prepared.images.push_back({static_cast<int>(k), folder + "/" + files[k], {}});
  }
  if (prepared.images.empty()) {
    throw base::about_file(Refusal("has no image of collection " + std::to_string(c) + " (c" +
                                   std::to_string(c) + "_f<F>_d<D>.png)"),
                           folder);
  }
  if (on_start) on_start(prepared.images.size());
  // on_decoded is called inside the task, after each image, so with several threads it can be
  // called from more than one at a time and must allow for that.
  base::for_each_side_by_side(
      prepared.images.size(),
      [&](size_t i) {
        FolderImage& image = prepared.images[i];
        const std::vector<uint8_t> bytes = read_named_file(image.file);
        const document::TFrameImage& current = collection.images[image.image];
        {
          // The size is compared from the reader before the pixels are matched, so a file of the
          // wrong size is refused early. As sizes must agree, this import cannot change one, and
          // the totals below leave size_changed alone.
          const PngRowReader header(bytes, image.file);
          if (header.width() != current.width || header.height() != current.height) {
            throw base::about_file(
                Refusal("is " + std::to_string(header.width()) + " x " +
                        std::to_string(header.height()) + " pixels, and " +
                        image_name(image.image / directions, image.image % directions) + " is " +
                        std::to_string(current.width) + " x " + std::to_string(current.height) +
                        " (import-png changes an image's size)"),
                image.file);
          }
        }
        image.png = prepare_png_import(workspace, PngTarget{c, image.image, prepared.palette},
                                       bytes, image.file, nearest);
        if (on_decoded) on_decoded();
      },
      max_threads);
  // Added up in one thread after the parallel part, so the set and the totals need no lock.
  std::unordered_set<uint32_t> mapped;  // a colour in several images counts once
  for (const FolderImage& image : prepared.images) {
    prepared.report.changed = prepared.report.changed || image.png.report.changed;
    prepared.report.mapped_pixels += image.png.report.mapped_pixels;
    mapped.insert(image.png.report.mapped_rgb.begin(), image.png.report.mapped_rgb.end());
  }
  prepared.report.mapped_rgb.assign(mapped.begin(), mapped.end());
  return prepared;
}

}  // namespace fenwo::formats
