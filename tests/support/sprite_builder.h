#pragma once
// Test sprites made in code, and temporary folders. Shared by the tests, the benchmarks and
// the fuzz seed corpora.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "document/sprite.h"

namespace fenwo::testing {

using document::TSprite;
using document::Workspace;

// The message of the error of the document's family that action raises; "" for none.
template <typename Action>
std::string error_of(Action&& action) {
  try {
    action();
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& root() const { return root_; }
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }
  // The names of the files in the folder, sorted.
  std::vector<std::string> entries() const { return list(root_); }
  // The names in any folder, sorted.
  static std::vector<std::string> list(const std::string& folder);

 private:
  std::string root_;
};

// Sets an environment variable for this process, or removes it when value is null.
void set_environment(const char* name, const char* value);
// The variable that names the user's cache folder.
#ifdef _WIN32
inline constexpr const char* user_cache_variable = "LOCALAPPDATA";
#else
inline constexpr const char* user_cache_variable = "XDG_CACHE_HOME";
#endif

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, std::span<const uint8_t> bytes);
inline void write_bytes(const std::string& path, std::string_view text) {
  write_bytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A zeroed workspace on the heap, as at start-up.
std::unique_ptr<Workspace> make_workspace();

// Sets the seven header values, in the order of the header edits.
void set_header(TSprite& sprite, uint8_t depth, uint8_t height, uint8_t width, int32_t center_x,
                int32_t center_y, uint16_t material, uint8_t cover);

// Appends a sequence with the given (image, step) frames.
void add_sequence(TSprite& sprite, std::string_view name, uint16_t collection_index,
                  const std::vector<std::pair<int16_t, int32_t>>& frames = {});

// Appends a collection of frames x directions images with marker '1'. Each image k gets a
// distinct small size, bounds, opaque bytes and run data (a mix of all four run kinds whose
// rows end with runs), and palette p entry i a distinct colour, so that mix-ups show.
// The source names are left empty.
void add_collection(TSprite& sprite, std::string_view name, int32_t frames, int32_t directions,
                    char marker = '1');

// Run data for a width x height image with realistic runs (transparent borders, opaque and
// blended middles, some alpha-only pixels), each row ending with a run. seed varies it.
std::vector<uint8_t> realistic_runs(int width, int height, uint32_t seed);

// Run data for a width x height image drawn as game sprites usually are: long opaque spans
// with few blended edges and transparent margins, about 20 pixels a run. seed varies it.
std::vector<uint8_t> sprite_like_runs(int width, int height, uint32_t seed);

// Sets an image's run data from bytes.
void set_runs(document::TFrameImage& image, int width, int height, std::span<const uint8_t> runs);

// A palette whose entries differ: entry i is (i x 0x010203 + seed), 24 bits.
document::TPalette distinct_palette(uint32_t seed);
// Plain palette file bytes whose entry i is red i, green 255 - i, blue i / 2.
std::vector<uint8_t> palette_file(size_t size);

// Sets the source names that reading a file of that name gives: those of every collection
// with marker '1' and of its images in use.
void stamp_source_names(TSprite& sprite, std::string_view name);

// Writes the sprite with its own header values, through write_sprite.
void save(const TSprite& sprite, const std::string& path);

// Compares every field in use (counts, header, sequences, collections with bounds, markers,
// palettes and images with their run data and source names); returns "" when equal,
// otherwise a description of the first difference.
std::string compare_documents(const TSprite& a, const TSprite& b);

// The benchmark sprites, built into an empty document or written to path: large is about
// 150 MB (8 collections of 8 directions x 100 frames of images around 96 x 96 with realistic
// runs), typical about 5 MB, small about 80 KB (one collection of 6 directions x 5 frames of
// 48 x 64 images with sprite-like runs).
enum class BenchSprite { large, typical, small };

// A sprite of a few kilobytes whose one image (collection 0, frame 0, direction 0, shown by its
// one sequence) declares width x height pixels and has no pixel data.
void write_claiming_sprite(const std::string& path, int width, int height);
void build_benchmark_sprite(TSprite& sprite, BenchSprite size);
void write_benchmark_sprite(const std::string& path, BenchSprite size);

}  // namespace fenwo::testing
