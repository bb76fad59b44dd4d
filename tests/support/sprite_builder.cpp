/*
 * Makes sprite documents and files for tests and benchmarks, and compares two documents. The run
 * generators turn a size and a seed into encoded pixel rows, set_runs hands those to an image, and
 * add_collection and add_sequence fill the next free slot of the sprite's fixed tables, raising
 * its counts. The benchmark builders combine these steps, and save writes the result through the
 * document writer. Contents depend only on arguments and slot numbers, so a sprite built twice in
 * the same order comes out equal. compare_documents walks two sprites in step and words the first
 * difference it meets.
 */
#include "support/sprite_builder.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"
#include "base/system.h"
#include "document/sprite_writer.h"

namespace fenwo::testing {

using document::TFrameImage;
using document::TImageCollection;
using document::TSequence;

// ---------------------------------------------------------------------------------------
// Files and folders

TempDir::TempDir() {
#ifdef _WIN32
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#else
  const char* variable = std::getenv("TMPDIR");
  const std::filesystem::path base = variable && *variable ? variable : "/tmp";
#endif
  // A name no other folder has: made with create_directory, which fails on one that exists.
  static std::atomic<uint64_t> made = 0;
  // The clock, the process id and the shared counter together make a clash unlikely between
  // processes and between several TempDir objects in one process. The counter also gives each new
  // attempt another name.
  const uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "fenwo-" + std::to_string(base::process_id()) + "-" +
                             std::to_string((seed + made++) % 1'000'000'007);
    std::error_code error;
    const std::filesystem::path folder = base / name;
    // For a folder that already exists create_directory returns false without an error, so the
    // loop moves on and never adopts a folder it did not make. That matters because the destructor
    // deletes the whole tree.
    if (std::filesystem::create_directory(folder, error) && !error) {
      root_ = base::utf8_path(folder);
#ifdef _WIN32
      // root_ uses forward slashes on Windows as well, so paths built from it look the same on
      // both platforms.
      std::replace(root_.begin(), root_.end(), '\\', '/');
#endif
      return;
    }
  }
  throw std::runtime_error("cannot make a temp folder");
}

// A null value removes the variable. On Windows _putenv_s removes it when given an empty string,
// so there an empty value has the same effect as null.
void set_environment(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value : "");
#else
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, which would end the
  // program if it escaped a destructor. A folder that cannot be removed is left behind silently.
  std::filesystem::remove_all(base::native_path(root_), ignored);
}

// Gives bare names, folders included, without descending into them. The order of
// directory_iterator is unspecified, so the names are sorted to let tests compare against a fixed
// list.
std::vector<std::string> TempDir::list(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(base::native_path(folder))) {
    names.push_back(base::utf8_path(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(base::native_path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  // istreambuf_iterator reads raw characters; istream_iterator would skip bytes that look like
  // white space.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(base::native_path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::unique_ptr<Workspace> make_workspace() {
  return std::make_unique<Workspace>();
}

void set_header(TSprite& sprite, uint8_t depth, uint8_t height, uint8_t width, int32_t center_x,
                int32_t center_y, uint16_t material, uint8_t cover) {
  sprite.depth = depth;
  sprite.height = height;
  sprite.width = width;
  sprite.center_x = center_x;
  sprite.center_y = center_y;
  sprite.material = material;
  sprite.cover = cover;
}

// ---------------------------------------------------------------------------------------
// Building documents

void add_sequence(TSprite& sprite, std::string_view name, uint16_t collection_index,
                  const std::vector<std::pair<int16_t, int32_t>>& frames) {
  // Both limits are tested before the count is raised, so a refused call leaves the sprite
  // unchanged.
  if (sprite.sequence_count >= document::max_sequences ||
      frames.size() > static_cast<size_t>(document::max_sequence_frames)) {
    throw std::logic_error("add_sequence: beyond the tables");
  }
  TSequence& s = sprite.sequences[static_cast<size_t>(sprite.sequence_count++)];
  s.set_name(name);
  s.collection_index = collection_index;
  s.frame_count = static_cast<int32_t>(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    s.frame_image[i] = frames[i].first;
    s.frame_step[i] = frames[i].second;
  }
}

namespace {

// A small deterministic generator, so that every run makes the same sprites.
class Random {
 public:
  // An xorshift state of 0 would stay 0 for ever. The added constant keeps seed 0 away from that
  // state, and the multiplier spreads neighbouring seeds apart.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing a number, so the state does
  // not advance.
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// Appends n pixels of one kind, in runs of at most 63.
void append_runs(std::vector<uint8_t>& out, uint8_t kind, int n, Random& random) {
  while (n > 0) {
    const int count = std::min(n, 63);
    // The run's lead byte holds the count in its upper six bits and the kind in the lower two,
    // which is why a run stops at 63. Five blended pixels give 5 << 2 | 2 = 22; 100 pixels are
    // split into runs of 63 and 37.
    out.push_back(static_cast<uint8_t>(count << 2 | kind));
    for (int i = 0; i < count; ++i) {
      // Drawn for every pixel, even of a kind that stores no index. Moving it into the cases would
      // shift the random sequence and change every generated image. The index is 1 to 255, never
      // 0.
      const auto index = static_cast<uint8_t>(1 + random.below(255));
      switch (kind) {
        case 1:  // opaque: index
          out.push_back(index);
          break;
        case 2:  // blended: index, alpha
          out.push_back(index);
          // Alpha is 1 to 254, so a blended pixel is never fully transparent or fully opaque.
          out.push_back(static_cast<uint8_t>(1 + random.below(254)));
          break;
        case 3:  // alpha only: alpha
          out.push_back(static_cast<uint8_t>(16 + random.below(128)));
          break;
        default:
          break;
      }
    }
    n -= count;
  }
}

}  // namespace

std::vector<uint8_t> realistic_runs(int width, int height, uint32_t seed) {
  Random random(seed);
  std::vector<uint8_t> out;
  // Only an estimate of two bytes a pixel; the vector still grows if the runs need more.
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
  for (int y = 0; y < height; ++y) {
    // A figure roughly centred in the row: transparent margins, soft blended edges, an opaque
    // body with blended shading, and now and then an alpha-only shadow.
    const int left = random.below(width / 6 + 1);
    // Each margin is at most a sixth of the width, so middle cannot go negative: at width 60 the
    // margins are 0 to 10 each and at least 40 pixels remain. The pieces of a row must add up to
    // exactly width.
    const int right = random.below(width / 6 + 1);
    int middle = width - left - right;
    append_runs(out, 0, left, random);
    const int edge_in = std::min(middle, 1 + random.below(3));
    append_runs(out, 2, edge_in, random);
    middle -= edge_in;
    // The closing edge is taken out of middle before the body is filled, and written after it. In
    // a narrow row it may be 0, as at width 1 where the opening edge uses the only pixel;
    // append_runs then writes nothing.
    const int edge_out = std::min(middle, 1 + random.below(3));
    middle -= edge_out;
    while (middle > 0) {
      const int pick = random.below(10);
      // Out of ten picks, four give opaque, five blended and one alpha-only.
      const uint8_t kind = pick < 4 ? 1 : pick < 9 ? 2 : 3;
      const int n = std::min(middle, 1 + random.below(std::max(1, width / 3)));
      append_runs(out, kind, n, random);
      middle -= n;
    }
    append_runs(out, 2, edge_out, random);
    append_runs(out, 0, right, random);
  }
  return out;
}

std::vector<uint8_t> sprite_like_runs(int width, int height, uint32_t seed) {
  Random random(seed);
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    // Transparent margins around a body of long opaque spans, now and then a blended pixel at
    // an edge or between spans.
    const int left = random.below(width / 4 + 1);
    const int right = random.below(width / 4 + 1);
    int middle = width - left - right;
    append_runs(out, 0, left, random);
    while (middle > 0) {
      // One time in four a single pixel, otherwise a span of 16 to 63, cut to what is left of the
      // row.
      const int n = random.below(4) == 0 ? 1 : std::min(middle, 16 + random.below(48));
      // The length chooses the kind, so an opaque span cut down to one last pixel also comes out
      // blended.
      append_runs(out, n == 1 ? 2 : 1, std::min(n, middle), random);
      middle -= n;
    }
    append_runs(out, 0, right, random);
  }
  return out;
}

// Replaces the image's size and data; the image takes ownership of the new buffer. The runs are
// not checked against width x height, and empty runs give a null buffer of size 0 while the size
// stays as given. write_claiming_sprite relies on that.
void set_runs(TFrameImage& image, int width, int height, std::span<const uint8_t> runs) {
  image.width = width;
  image.height = height;
  std::unique_ptr<uint8_t[]> buffer;
  if (!runs.empty()) {
    buffer = std::make_unique_for_overwrite<uint8_t[]>(runs.size());
    std::copy(runs.begin(), runs.end(), buffer.get());
  }
  image.replace_data(std::move(buffer), static_cast<int32_t>(runs.size()));
}

void add_collection(TSprite& sprite, std::string_view name, int32_t frames, int32_t directions,
                    char marker) {
  // The product is taken in 64 bits, so large arguments cannot overflow before they are compared.
  // Zero frames and directions are accepted and add a collection without images, which the
  // benchmark builders then fill themselves.
  if (sprite.collection_count >= document::max_collections ||
      static_cast<int64_t>(frames) * directions > document::max_images) {
    throw std::logic_error("add_collection: beyond the tables");
  }
  const int c = sprite.collection_count++;
  TImageCollection& collection = sprite.collections[static_cast<size_t>(c)];
  collection.set_name(name);
  collection.frame_count = frames;
  collection.direction_count = directions;
  collection.image_marker = marker;
  for (int p = 0; p < document::palettes_per_collection; ++p) {
    for (int i = 0; i < document::palette_entries; ++i) {
      // Packs palette, entry, a mixed value and collection into one colour, so a swapped palette,
      // entry or collection shows up in a comparison. For c = 1, p = 2, i = 3 the third byte is
      // (255 - 3 + 17) & 0xFF = 0x0D, and the colour is 0x02030D01.
      collection.palettes[static_cast<size_t>(p)][static_cast<size_t>(i)] =
          static_cast<uint32_t>(p) << 24 | static_cast<uint32_t>(i) << 16 |
          static_cast<uint32_t>((255 - i + c * 17) & 0xFF) << 8 | static_cast<uint32_t>(c & 0xFF);
    }
  }
  const int count = frames * directions;
  for (int k = 0; k < count; ++k) {
    // Sizes run through widths 1 to 7 and heights 1 to 5, repeating after 35 images. Image 9 is 3
    // x 2, and in collection 0 its bounds are {6, -9, 12, 20}.
    const int width = 1 + k % 7;
    const int height = 1 + (k / 7) % 5;
    collection.bounds[static_cast<size_t>(k)] = {k - 3, -k, k + width, 2 * k + height + c};
    TFrameImage& image = collection.images[static_cast<size_t>(k)];
    image.opaque_1 = static_cast<uint8_t>(k * 7 + c + 1);
    image.opaque_2 = static_cast<uint8_t>(k * 13 + c + 2);
    set_runs(image, width, height,
             realistic_runs(width, height, static_cast<uint32_t>(c * 10007 + k)));
  }
}

document::TPalette distinct_palette(uint32_t seed) {
  document::TPalette palette{};
  // The multiplier is odd, so entries stay distinct after the mask to 24 bits. With seed 0, entry
  // 2 is 0x020406.
  for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = (i * 0x010203u + seed) & 0xFFFFFF;
  return palette;
}

std::vector<uint8_t> palette_file(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    const size_t entry = i / 3;
    // Three bytes an entry: the number, 255 minus it, and half of it, so entry 10 is 10, 245, 5. A
    // size that is no multiple of 3 ends in the middle of an entry, and values wrap beyond entry
    // 255.
    bytes[i] = static_cast<uint8_t>(i % 3 == 0 ? entry : i % 3 == 1 ? 255 - entry : entry / 2);
  }
  return bytes;
}

void stamp_source_names(TSprite& sprite, std::string_view name) {
  for (int c = 0; c < sprite.collection_count; ++c) {
    TImageCollection& collection = sprite.collections[static_cast<size_t>(c)];
    // Collections with another marker are left alone, in line with compare_collections, which
    // looks at source names only for marker '1'.
    if (collection.image_marker != '1') continue;
    collection.source_file.assign(name);
    const int64_t count = static_cast<int64_t>(collection.frame_count) * collection.direction_count;
    for (int64_t k = 0; k < count; ++k) {
      collection.images[static_cast<size_t>(k)].source_file.assign(name);
    }
  }
}

void save(const TSprite& sprite, const std::string& path) {
  document::write_sprite(path, sprite, document::header_texts(sprite));
}

// ---------------------------------------------------------------------------------------
// Comparing documents

namespace {

// Where in the document a comparison is, put into words only once something there differs:
// "collection 2 image 5".
class Place {
 public:
  // A Place keeps a view of its kind and a pointer to the outer Place, and copies neither. Both
  // must outlive it, which holds here because the kinds are literals and each outer Place lives in
  // a calling function.
  Place() = default;
  Place(std::string_view kind, int64_t index, const Place* outer = nullptr)
      : kind_(kind), index_(index), outer_(outer) {}
  // The place followed by what, or what alone at the top.
  std::string named(std::string_view what) const {
    if (kind_.empty()) return std::string(what);
    // The outer place is asked to name this one's kind, so the text grows from the outside in.
    // Image 5 within collection 2, asked for "width", gives "collection 2 image 5 width".
    std::string text = outer_ != nullptr ? outer_->named(kind_) : std::string(kind_);
    text += " " + std::to_string(index_);
    if (!what.empty()) text += " " + std::string(what);
    return text;
  }

 private:
  std::string_view kind_;
  int64_t index_ = 0;
  const Place* outer_ = nullptr;
};

// Sets out to what differs and returns true when a and b differ.
template <typename T>
bool differ(std::string& out, const Place& at, std::string_view what, const T& a, const T& b) {
  if (a == b) return false;
  std::ostringstream text;
  // The unary plus promotes small types to int, so a uint8_t or char prints as a number: the
  // marker '1' appears as 49.
  text << at.named(what) << ": " << +a << " != " << +b;
  out = text.str();
  return true;
}

bool differ_text(std::string& out, const Place& at, std::string_view what, std::string_view a,
                 std::string_view b) {
  if (a == b) return false;
  out = at.named(what) + ": \"" + std::string(a) + "\" != \"" + std::string(b) + "\"";
  return true;
}

std::string compare_sequences(const TSequence& a, const TSequence& b, const Place& at) {
  std::string out;
  if (differ(out, at, "frame_count", a.frame_count, b.frame_count) ||
      differ_text(out, at, "name", a.name_text(), b.name_text()) ||
      differ(out, at, "collection_index", a.collection_index, b.collection_index)) {
    return out;
  }
  // The counts are equal by now, so one limit serves both sides. The clamp keeps a count outside
  // the table, which a test may have set on purpose, from indexing past it. Frames beyond the
  // count are not compared.
  const int n = std::clamp(a.frame_count, 0, document::max_sequence_frames);
  for (int f = 0; f < n; ++f) {
    const Place frame("frame", f, &at);
    const auto i = static_cast<size_t>(f);
    if (differ(out, frame, "image", a.frame_image[i], b.frame_image[i]) ||
        differ(out, frame, "step", a.frame_step[i], b.frame_step[i])) {
      return out;
    }
  }
  return "";
}

std::string compare_images(const TFrameImage& a, const TFrameImage& b, const Place& at) {
  std::string out;
  if (differ(out, at, "opaque_1", a.opaque_1, b.opaque_1) ||
      differ(out, at, "width", a.width, b.width) || differ(out, at, "height", a.height, b.height) ||
      differ(out, at, "opaque_2", a.opaque_2, b.opaque_2) ||
      differ(out, at, "data_size", a.data_size, b.data_size) ||
      differ_text(out, at, "source_file", a.source_file.view(), b.source_file.view())) {
    return out;
  }
  // Checked apart from data_size, since a null buffer and an allocated one can both have size 0.
  if ((a.data == nullptr) != (b.data == nullptr)) return at.named("data: one buffer is absent");
  // The sizes were found equal above, so a's size bounds the read of b as well.
  if (a.data && a.data_size > 0 &&
      !std::equal(a.data.get(), a.data.get() + a.data_size, b.data.get())) {
    return at.named("data differs");
  }
  return "";
}

std::string compare_collections(const TImageCollection& a, const TImageCollection& b,
                                const Place& at) {
  std::string out;
  if (differ_text(out, at, "name", a.name_text(), b.name_text()) ||
      differ(out, at, "frame_count", a.frame_count, b.frame_count) ||
      differ(out, at, "direction_count", a.direction_count, b.direction_count) ||
      differ(out, at, "image_marker", a.image_marker, b.image_marker)) {
    return out;
  }
  // marker_extra counts only when the marker is a space; with other markers a difference in it is
  // ignored.
  if (a.image_marker == ' ' && differ(out, at, "marker_extra", a.marker_extra, b.marker_extra)) {
    return out;
  }
  // Multiplied in 64 bits and clamped to the image table, so wild counts neither overflow nor
  // index beyond it.
  const int64_t count = std::clamp<int64_t>(static_cast<int64_t>(a.frame_count) * a.direction_count,
                                            0, document::max_images);
  for (int64_t k = 0; k < count; ++k) {
    const auto i = static_cast<size_t>(k);
    if (!(a.bounds[i] == b.bounds[i])) return Place("bounds", k, &at).named("differ");
  }
  // Bounds are compared for every marker, but source names, palettes and images only for '1'. The
  // markers are equal at this point, so testing a's is enough.
  if (a.image_marker != '1') return "";
  if (differ_text(out, at, "source_file", a.source_file.view(), b.source_file.view())) {
    return out;
  }
  for (size_t p = 0; p < a.palettes.size(); ++p) {
    if (a.palettes[p] != b.palettes[p]) {
      return Place("palette", static_cast<int64_t>(p), &at).named("differs");
    }
  }
  for (int64_t k = 0; k < count; ++k) {
    const auto i = static_cast<size_t>(k);
    auto diff = compare_images(a.images[i], b.images[i], Place("image", k, &at));
    if (!diff.empty()) return diff;
  }
  return "";
}

}  // namespace

// Returns an empty string when the documents match, otherwise the first difference. The header and
// both counts come first, because the loops below use a's counts for both sprites. Slots beyond
// the counts are not looked at, so stale contents there do not matter.
std::string compare_documents(const TSprite& a, const TSprite& b) {
  const Place top;
  std::string out;
  if (differ(out, top, "depth", a.depth, b.depth) ||
      differ(out, top, "height", a.height, b.height) ||
      differ(out, top, "width", a.width, b.width) ||
      differ(out, top, "center_x", a.center_x, b.center_x) ||
      differ(out, top, "center_y", a.center_y, b.center_y) ||
      differ(out, top, "material", a.material, b.material) ||
      differ(out, top, "cover", a.cover, b.cover) ||
      differ(out, top, "sequence_count", a.sequence_count, b.sequence_count) ||
      differ(out, top, "collection_count", a.collection_count, b.collection_count)) {
    return out;
  }
  const int sequences = std::clamp(a.sequence_count, 0, document::max_sequences);
  for (int s = 0; s < sequences; ++s) {
    const auto i = static_cast<size_t>(s);
    auto diff = compare_sequences(a.sequences[i], b.sequences[i], Place("sequence", s));
    if (!diff.empty()) return diff;
  }
  const int collections = std::clamp(a.collection_count, 0, document::max_collections);
  for (int c = 0; c < collections; ++c) {
    const auto i = static_cast<size_t>(c);
    auto diff = compare_collections(a.collections[i], b.collections[i], Place("collection", c));
    if (!diff.empty()) return diff;
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// Benchmark sprites

namespace {

void build_small_sprite(TSprite& sprite) {
  add_sequence(sprite, "walk", 0, {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}});
  // Added with no images, so that add_collection makes no filler runs that would be replaced at
  // once. The real counts, 5 frames x 6 directions = 30 images, are set by hand. The sprite must
  // come in without collections, as slot 0 is filled below.
  add_collection(sprite, "figure", 0, 0);
  TImageCollection& collection = sprite.collections[0];
  collection.frame_count = 5;
  collection.direction_count = 6;
  for (int k = 0; k < 30; ++k) {
    collection.bounds[static_cast<size_t>(k)] = {-24, -64, 24, 0};
    set_runs(collection.images[static_cast<size_t>(k)], 48, 64,
             sprite_like_runs(48, 64, static_cast<uint32_t>(k + 1)));
  }
}

}  // namespace

// Expects an empty sprite: the collections are filled by slot number from 0, while add_collection
// and add_sequence append after whatever is there.
void build_benchmark_sprite(TSprite& sprite, BenchSprite size) {
  if (size == BenchSprite::small) {
    build_small_sprite(sprite);
    return;
  }
  // Large: 8 collections of 8 directions x 100 frames; typical: 4 of 8 x 7. Image sizes
  // vary around the figure size, as a game's rendered frames do.
  const bool large = size == BenchSprite::large;
  // Gives 8 x 800 = 6400 images for large and 4 x 56 = 224 for typical.
  const int collections = large ? 8 : 4;
  const int frames = large ? 100 : 7;
  constexpr int directions = 8;
  constexpr int base_side = 100;
  constexpr int side_spread = 64;

  sprite.depth = 3;
  sprite.height = 96;
  sprite.width = 96;
  sprite.center_x = 48;
  sprite.center_y = 80;
  sprite.material = 7;
  for (int c = 0; c < collections; ++c) {
    add_collection(sprite, "figure_" + std::to_string(c), 0, 0);
    TImageCollection& collection = sprite.collections[static_cast<size_t>(c)];
    collection.frame_count = frames;
    collection.direction_count = directions;
    // This generator decides only the image sizes; the pixels have their own seed for each image,
    // so a change to the runs leaves the sizes as they were.
    Random random(static_cast<uint32_t>(c + 1));
    for (int k = 0; k < frames * directions; ++k) {
      // Sides are 100 to 163 pixels.
      const int width = base_side + random.below(side_spread);
      const int height = base_side + random.below(side_spread);
      // The bounds centre the figure on x = 0 with its foot at y = 0. Subtracting the half keeps
      // odd widths exact: 101 gives -50 to 51.
      collection.bounds[static_cast<size_t>(k)] = {-width / 2, -height, width - width / 2, 0};
      TFrameImage& image = collection.images[static_cast<size_t>(k)];
      image.opaque_1 = static_cast<uint8_t>(k);
      image.opaque_2 = 1;
      // The factor 100003 is larger than the 800 images of a collection, so no two images share a
      // seed.
      set_runs(image, width, height,
               realistic_runs(width, height, static_cast<uint32_t>(c * 100003 + k)));
    }
  }
  // The 40 sequences take the collections in turn, so sequence 9 uses collection 1 in both sizes.
  // Each shows every frame once, with a step value of 1000 plus the frame number.
  for (int s = 0; s < 40; ++s) {
    std::vector<std::pair<int16_t, int32_t>> steps;
    for (int f = 0; f < frames && f < 100; ++f) {
      steps.emplace_back(static_cast<int16_t>(f), 1000 + f);
    }
    add_sequence(sprite, "action_" + std::to_string(s), static_cast<uint16_t>(s % collections),
                 steps);
  }
}

void write_benchmark_sprite(const std::string& path, BenchSprite size) {
  auto workspace = make_workspace();
  build_benchmark_sprite(workspace->sprite, size);
  save(workspace->sprite, path);
}

void write_claiming_sprite(const std::string& path, int width, int height) {
  auto workspace = make_workspace();
  add_collection(workspace->sprite, "huge", 1, 1);
  // Replaces the 1 x 1 image made by add_collection with one that states width x height but holds
  // no runs, so the file stays small however large the claimed size is.
  set_runs(workspace->sprite.collections[0].images[0], width, height, {});
  add_sequence(workspace->sprite, "still", 0, {{0, 100}});
  save(workspace->sprite, path);
}

}  // namespace fenwo::testing
