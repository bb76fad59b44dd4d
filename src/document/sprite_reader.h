#pragma once
// Reading .spr files. The layout is described in spr_layout.h.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"

namespace fenwo::document {

// What the reader put into the status bar, if anything.
enum class ReadMessage {
  none,
  not_a_sprite,       // "This is not a .spr file"
  compressed_images,  // "Sprite with compressed images. Images unaccesible"
};

// The status text of a reader message ("" for none).
std::string_view message_text(ReadMessage message);

// Loads the sprite file at path into the workspace, all or nothing: on any error (input/
// output, a damaged file, out of memory) the document and images_loaded are exactly as they
// were. On a wrong magic nothing changes but current_file, which is emptied. The source
// names of the collections and images read are the file's name without its folder.
ReadMessage read_sprite(const std::string& path, Workspace& workspace);

// A sprite file read on another thread, begun while the caller does other work (the window
// starting); load() waits for the read and puts it into the workspace as read_sprite does,
// all or nothing, raising the read's errors there.
class SpriteReadAhead {
 public:
  explicit SpriteReadAhead(std::string path);
  SpriteReadAhead(const SpriteReadAhead&) = delete;
  SpriteReadAhead& operator=(const SpriteReadAhead&) = delete;
  ~SpriteReadAhead();  // waits for the read

  const std::string& path() const;
  // At most once.
  ReadMessage load(Workspace& workspace);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Loads a sprite held in memory as read_sprite loads a file of these bytes, all or nothing;
// source_name stamps the collections and images read.
ReadMessage read_sprite_bytes(std::span<const uint8_t> bytes, Workspace& workspace,
                              std::string_view source_name = "");

// Loads the sprite file as read_sprite does, but with the pixel runs of one image only: that
// of the collection, frame and direction given, where the file has it. The other images'
// runs are passed over, their sizes checked as check_sprite does, and those images are left
// without run data (data_size 0). For commands that use one image.
ReadMessage read_sprite_image(const std::string& path, Workspace& workspace, int64_t collection,
                              int64_t frame, int64_t direction);

// Loads the sprite file as read_sprite_image does, with the pixel runs of the images that can
// stand for the sprite: the first frame of the first sequence in direction 0, and the first
// image of the first collection. For pictures of the whole file, such as thumbnails.
ReadMessage read_sprite_first_images(const std::string& path, Workspace& workspace);

// An image as the reader meets it: its collection, that collection's frame and direction
// counts, and its index there.
struct ImageSlot {
  int collection = 0;
  int32_t frames = 0;
  int32_t directions = 0;
  int image = 0;
};
// Whether a read keeps an image's pixel runs, asked with the sequences already read.
using ImagesWanted = std::function<bool(std::span<const TSequence> sequences, const ImageSlot&)>;

// Loads the sprite file as read_sprite_image does, with the pixel runs of the images wanted
// asks for: for commands that show one sequence or one collection.
ReadMessage read_sprite_images(const std::string& path, Workspace& workspace,
                               const ImagesWanted& wanted);

// Takes the pixel runs of image k of collection c as they are read, in pieces, in order.
using RunsSink = std::function<void(int c, int k, std::span<const uint8_t> piece)>;

// Loads the sprite file as read_sprite does, but keeps no pixel runs: they are handed to runs
// (when set) as they are read, and the images are left without run data (data_size 0). For
// commands that only look at the runs once.
ReadMessage read_sprite_passing_runs(const std::string& path, Workspace& workspace,
                                     const RunsSink& runs);

// Checks the sprite file at path as read_sprite reads it, keeping nothing: the same errors
// and the same message, with the pixel runs passed over (their sizes checked against the
// file) rather than loaded.
ReadMessage check_sprite(const std::string& path);

}  // namespace fenwo::document
