#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/text.h"
#include "document/byte_cursor.h"
#include "document/spr_layout.h"
#include "document/sprite_reader.h"

// The reader takes the blocks one after the other (image_block_offset is not used to find
// them), compares nothing but the magic, refuses counts beyond the document's tables and
// counts that ask for more bytes than the file has left, and changes the document only when
// the whole file has been read.

namespace fenwo::document {

using base::DamagedFile;
using base::Error;
using base::File;
using base::file_name_of;
using base::IoError;
using base::RunBytes;
using base::SharedBlock;
using base::utf8_to_cp1252;

std::string_view message_text(ReadMessage message) {
  switch (message) {
    case ReadMessage::not_a_sprite:
      return "This is not a .spr file";
    case ReadMessage::compressed_images:
      return "Sprite with compressed images. Images unaccesible";
    case ReadMessage::none:
      break;
  }
  return "";
}

namespace {

using namespace layout;

// Files up to this size are read whole in one call before their magic is looked at; larger
// ones are read only once their magic was found.
constexpr int64_t whole_read_max = int64_t{256} << 10;

// Holds one use of a shared block for as long as it lives.
class BlockHold {
 public:
  BlockHold() = default;
  BlockHold(const BlockHold&) = delete;
  BlockHold& operator=(const BlockHold&) = delete;
  ~BlockHold() {
    if (block_ != nullptr) block_->remove_user();
  }
  SharedBlock* get() const { return block_; }
  // Takes a new block, which must have no user yet, in place of none.
  void hold(SharedBlock* block) {
    assert(block_ == nullptr);
    block_ = block;
    block_->add_user();
  }

 private:
  SharedBlock* block_ = nullptr;
};

// Which pixel runs a read keeps; the others are passed over, their sizes checked, and
// handed to runs where it is set.
struct PixelChoice {
  // picked: the images named in picks; first: those that can stand for the sprite, named
  // once the sequences are read.
  // asked: those that wanted asks for.
  enum Kind { all, none, picked, first, asked } kind;
  struct Pick {
    int64_t collection = -1;
    int64_t frame = 0;
    int64_t direction = 0;
  };
  std::array<Pick, 2> picks{};
  const RunsSink* runs = nullptr;
  const ImagesWanted* wanted = nullptr;
  std::span<const TSequence> sequences{};  // for wanted, once they are read

  // The image of pick p in collection c, with frame_count F and direction_count D, or -1.
  int64_t kept_image(const Pick& p, int c, int32_t frames, int32_t directions) const {
    if (p.collection != c || p.frame < 0 || p.frame >= frames || p.direction < 0 ||
        p.direction >= directions) {
      return -1;
    }
    return p.frame * directions + p.direction;
  }
};

struct StagedImage {
  uint8_t opaque_1 = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t opaque_2 = 0;
  int32_t data_size = 0;
  const uint8_t* slice = nullptr;  // the runs in the file's block
  std::unique_ptr<uint8_t[]> own;  // or in a buffer of their own
};

// A palette as the file has it: count entries, at most palette_entries. Left uncleared: only
// the first count entries are ever written or read.
struct StagedPalette {
  StagedPalette() {}
  int32_t count = 0;
  std::array<uint32_t, palette_entries> entries;
};

struct StagedCollection {
  // Provided, so that making room for collections leaves the palettes' entries uncleared.
  StagedCollection() {}
  int32_t image_block_offset = 0;
  int32_t name_length = 0;
  std::array<char, max_collection_name> name{};
  int32_t frame_count = 0;
  int32_t direction_count = 0;
  std::vector<TFrameBounds> bounds;
  char image_marker = 0;
  uint32_t marker_extra = 0;
  std::array<StagedPalette, palettes_per_collection> palettes;
  std::vector<StagedImage> images;
};

// What a file supplies, held until the whole file has been read.
struct Staging {
  uint8_t depth = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  int32_t center_x = 0;
  int32_t center_y = 0;
  uint16_t material = 0;
  uint8_t cover = 0;
  int32_t sequence_count = 0;
  std::vector<TSequence> sequences;
  int32_t collection_count = 0;
  std::vector<StagedCollection> collections;
  BlockHold block;  // the file read whole, where the pixel runs are taken in place
};

std::string at_least_or_most(int64_t value, int64_t limit) {
  return value < 0 ? ", at least 0" : ", at most " + std::to_string(limit);
}

template <class In>
void read_sequence(In& in, TSequence& s, int index) {
  // Named only when refused.
  const auto which = [index] { return "sequence " + std::to_string(index); };
  s.frame_count = in.i32();
  if (s.frame_count < 0 || s.frame_count > max_sequence_frames) {
    throw DamagedFile(which() + " has " + std::to_string(s.frame_count) + " frames" +
                      at_least_or_most(s.frame_count, max_sequence_frames));
  }
  in.need(6 * int64_t{s.frame_count});
  for (int f = 0; f < s.frame_count; ++f) s.frame_image[static_cast<size_t>(f)] = in.i16();
  for (int f = 0; f < s.frame_count; ++f) s.frame_step[static_cast<size_t>(f)] = in.i32();
  s.name_length = in.i32();
  if (s.name_length < 0 || s.name_length > max_sequence_name) {
    throw DamagedFile(which() + " has a name of " + std::to_string(s.name_length) + " characters" +
                      at_least_or_most(s.name_length, max_sequence_name));
  }
  in.read(s.name.data(), static_cast<size_t>(s.name_length));
  s.collection_index = in.u16();
}

template <class In>
void read_collection_header(In& in, StagedCollection& c, int index) {
  const auto which = [index] { return "collection " + std::to_string(index); };
  in.skip(sizeof collection_tag);
  c.image_block_offset = in.i32();
  c.name_length = in.i32();
  if (c.name_length < 0 || c.name_length > max_collection_name) {
    throw DamagedFile(which() + " has a name of " + std::to_string(c.name_length) + " characters" +
                      at_least_or_most(c.name_length, max_collection_name));
  }
  in.read(c.name.data(), static_cast<size_t>(c.name_length));
  c.frame_count = in.i32();
  if (c.frame_count < 0) {
    throw DamagedFile(which() + " has " + std::to_string(c.frame_count) + " frames, at least 0");
  }
  c.direction_count = in.i32();
  if (c.direction_count < 0) {
    throw DamagedFile(which() + " has " + std::to_string(c.direction_count) +
                      " directions, at least 0");
  }
  const int64_t count = int64_t{c.frame_count} * c.direction_count;
  if (count > max_images) {
    throw DamagedFile(which() + " has " + std::to_string(c.frame_count) + " frames x " +
                      std::to_string(c.direction_count) + " directions = " + std::to_string(count) +
                      " images, at most " + std::to_string(max_images));
  }
  in.need(16 * count);
  c.bounds.resize(static_cast<size_t>(count));
  // Taken in pieces of many bounds at a time: one call to the cursor for each piece.
  constexpr size_t per_piece = 256;
  uint8_t raw[16 * per_piece];
  for (size_t at = 0; at < c.bounds.size(); at += per_piece) {
    const size_t n = std::min(per_piece, c.bounds.size() - at);
    in.read(raw, 16 * n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* b = raw + 16 * i;
      c.bounds[at + i] = {load_i32(b), load_i32(b + 4), load_i32(b + 8), load_i32(b + 12)};
    }
  }
}

template <class In>
void read_image_block(In& in, StagedCollection& c, int index, const PixelChoice& choice) {
  in.skip(sizeof image_block_tag);
  c.image_marker = static_cast<char>(in.u8());
  in.skip(1);
  if (c.image_marker == ' ') {
    // The writer puts marker_extra after a space marker; taking it keeps the next block in
    // its place.
    c.marker_extra = static_cast<uint32_t>(in.i32());
    return;
  }
  if (c.image_marker != '1') return;

  const auto which = [index] { return "collection " + std::to_string(index); };
  for (size_t p = 0; p < c.palettes.size(); ++p) {
    const int32_t count = in.i32();
    if (count < 0 || count > palette_entries) {
      throw DamagedFile(which() + " palette " + std::to_string(p) + " has " +
                        std::to_string(count) + " entries" +
                        at_least_or_most(count, palette_entries));
    }
    in.need(4 * int64_t{count});
    StagedPalette& palette = c.palettes[p];
    palette.count = count;
    uint8_t raw[4 * palette_entries];
    in.read(raw, 4 * static_cast<size_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      palette.entries[i] = static_cast<uint32_t>(load_i32(raw + 4 * i));
    }
  }

  const size_t count = c.bounds.size();
  in.need(image_entry_fixed * static_cast<int64_t>(count));
  const int64_t kept = choice.kept_image(choice.picks[0], index, c.frame_count, c.direction_count);
  const int64_t also_kept =
      choice.kept_image(choice.picks[1], index, c.frame_count, c.direction_count);
  c.images.resize(count);
  for (size_t k = 0; k < count; ++k) {
    StagedImage& image = c.images[k];
    uint8_t head[image_entry_head];
    in.read(head, sizeof head);
    image.opaque_1 = head[15];
    image.width = load_i32(head + 17);
    image.height = load_i32(head + 21);
    image.opaque_2 = head[25];
    image.data_size = load_i32(head + 26);
    if (image.data_size < 0) {
      throw DamagedFile(which() + " image " + std::to_string(k) + " has " +
                        std::to_string(image.data_size) + " bytes of data, at least 0");
    }
    in.need(int64_t{image.data_size} + static_cast<int64_t>(sizeof image_tail));
    const auto at = static_cast<int64_t>(k);
    const bool keep = choice.kind == PixelChoice::all || at == kept || at == also_kept ||
                      (choice.kind == PixelChoice::asked &&
                       (*choice.wanted)(choice.sequences, {index, c.frame_count, c.direction_count,
                                                           static_cast<int>(k)}));
    if (!keep && choice.runs != nullptr && image.data_size > 0) {
      in.pass(image.data_size, [&](std::span<const uint8_t> piece) {
        (*choice.runs)(index, static_cast<int>(k), piece);
      });
    } else if (!keep || image.data_size == 0) {
      in.skip_over(image.data_size);
    } else if constexpr (In::in_memory) {
      image.slice = in.take(image.data_size);
    } else {
      image.own = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(image.data_size));
      in.read(image.own.get(), static_cast<size_t>(image.data_size));
    }
    in.skip(sizeof image_tail);
  }
}

// The images that can stand for the sprite: the first frame of the first sequence in
// direction 0, and the first image of the first collection.
PixelChoice first_images(const Staging& st) {
  PixelChoice choice{PixelChoice::picked};
  choice.picks[1] = {0, 0, 0};
  if (!st.sequences.empty() && st.sequences[0].frame_count > 0) {
    const TSequence& sequence = st.sequences[0];
    choice.picks[0] = {sequence.collection_index, sequence.frame_image[0], 0};
  }
  return choice;
}

// Reads the whole file after the magic into staging, keeping the pixel runs chosen; the
// others are passed over, their sizes checked all the same.
template <class In>
void read_staging(In& in, Staging& st, const PixelChoice& choice) {
  st.depth = in.u8();
  st.height = in.u8();
  st.width = in.u8();
  st.center_x = in.i32();
  st.center_y = in.i32();
  st.material = in.u16();
  st.cover = in.u8();
  st.sequence_count = in.i32();
  if (st.sequence_count > max_sequences) {
    throw DamagedFile("there are " + std::to_string(st.sequence_count) + " sequences, at most " +
                      std::to_string(max_sequences));
  }
  // A count of 0 or below reads nothing and leaves the document without sequences.
  st.sequence_count = std::max(st.sequence_count, 0);
  if (st.sequence_count > 0) {
    in.need(min_sequence_record * int64_t{st.sequence_count});
    st.sequences.resize(static_cast<size_t>(st.sequence_count));
    for (int s = 0; s < st.sequence_count; ++s) {
      read_sequence(in, st.sequences[static_cast<size_t>(s)], s);
    }
  }

  st.collection_count = in.i32();
  if (st.collection_count > max_collections) {
    throw DamagedFile("there are " + std::to_string(st.collection_count) +
                      " collections, at most " + std::to_string(max_collections));
  }
  st.collection_count = std::max(st.collection_count, 0);
  if (st.collection_count > 0) {
    in.need(min_collection_bytes * int64_t{st.collection_count});
    st.collections.resize(static_cast<size_t>(st.collection_count));
    for (int c = 0; c < st.collection_count; ++c) {
      read_collection_header(in, st.collections[static_cast<size_t>(c)], c);
    }
    PixelChoice chosen = choice.kind == PixelChoice::first ? first_images(st) : choice;
    chosen.sequences = st.sequences;
    for (int c = 0; c < st.collection_count; ++c) {
      read_image_block(in, st.collections[static_cast<size_t>(c)], c, chosen);
    }
  }
}

// Puts what was read into the document, whose slots and pages up to the counts read are in
// memory already. Nothing here allocates or fails: run data moves into the images, and what the
// images held before is released.
ReadMessage commit(Staging& st, Workspace& workspace, std::string_view source_name) noexcept {
  TSprite& sprite = workspace.sprite;
  // The stamp every collection and image read with its images gets.
  ShortText<max_source_name> stamp;
  stamp.assign(source_name);
  sprite.depth = st.depth;
  sprite.height = st.height;
  sprite.width = st.width;
  sprite.center_x = st.center_x;
  sprite.center_y = st.center_y;
  sprite.material = st.material;
  sprite.cover = st.cover;
  sprite.sequence_count = st.sequence_count;
  for (size_t s = 0; s < st.sequences.size(); ++s) {
    const TSequence& from = st.sequences[s];
    TSequence& to = sprite.sequences[s];
    const auto n = static_cast<size_t>(from.frame_count);
    to.frame_count = from.frame_count;
    std::copy_n(from.frame_image.begin(), n, to.frame_image.begin());
    std::copy_n(from.frame_step.begin(), n, to.frame_step.begin());
    to.name_length = from.name_length;
    std::copy_n(from.name.begin(), static_cast<size_t>(from.name_length), to.name.begin());
    to.collection_index = from.collection_index;
  }

  sprite.collection_count = st.collection_count;
  ReadMessage message = ReadMessage::none;
  for (size_t c = 0; c < st.collections.size(); ++c) {
    StagedCollection& from = st.collections[c];
    TImageCollection& to = sprite.collections[c];
    to.image_block_offset = from.image_block_offset;
    to.name_length = from.name_length;
    std::copy_n(from.name.begin(), static_cast<size_t>(from.name_length), to.name.begin());
    to.frame_count = from.frame_count;
    to.direction_count = from.direction_count;
    for (size_t k = 0; k < from.bounds.size(); ++k) to.bounds[k] = from.bounds[k];
    to.image_marker = from.image_marker;
    if (from.image_marker == ' ') to.marker_extra = from.marker_extra;
    workspace.images_loaded = from.image_marker == '1';
    if (from.image_marker != '1') {
      message = ReadMessage::compressed_images;
      continue;
    }
    for (size_t p = 0; p < from.palettes.size(); ++p) {
      const StagedPalette& palette = from.palettes[p];
      std::copy_n(palette.entries.begin(), palette.count, to.palettes[p].begin());
    }
    to.source_file = stamp;
    for (size_t k = 0; k < from.images.size(); ++k) {
      StagedImage& image = from.images[k];
      TFrameImage& slot = to.images[k];
      slot.opaque_1 = image.opaque_1;
      slot.width = image.width;
      slot.height = image.height;
      slot.opaque_2 = image.opaque_2;
      if (image.own) {
        slot.replace_data(std::move(image.own), image.data_size);
      } else if (image.slice != nullptr) {
        slot.replace_data(RunBytes(st.block.get(), const_cast<uint8_t*>(image.slice)),
                          image.data_size);
      } else {
        slot.replace_data(RunBytes(), 0);  // none, or runs passed over
      }
      slot.source_file = stamp;
    }
  }
  return message;
}

// Reads a file whose bytes are all in staging's block, after a magic already checked.
void read_block(Staging& staging, const PixelChoice& choice) {
  SharedBlock* block = staging.block.get();
  MemoryCursor in(block->bytes(), static_cast<int64_t>(block->size()), sizeof sprite_magic);
  read_staging(in, staging, choice);
}

bool is_sprite_magic(const uint8_t* magic) {
  return std::equal(magic, magic + sizeof sprite_magic, std::begin(sprite_magic));
}

// Reads the opened file into staging: false when its magic is wrong. With all pixel runs
// chosen, the file is read whole into one block and the runs are taken from it in place;
// otherwise it is read piece by piece and what is not chosen is passed over.
bool read_opened(File& file, Staging& staging, const PixelChoice& choice) {
  const int64_t size = file.opened_size();
  uint8_t magic[sizeof sprite_magic];
  if (choice.kind == PixelChoice::all) {
    if (size < static_cast<int64_t>(sizeof magic)) throw IoError::short_read();
    if (size <= whole_read_max) {
      // A small file in one read, its magic looked at afterwards.
      staging.block.hold(SharedBlock::create(static_cast<size_t>(size)));
      uint8_t* bytes = staging.block.get()->bytes();
      file.read_exact(bytes, static_cast<size_t>(size));
      file.close();
      if (!is_sprite_magic(bytes)) return false;
      read_block(staging, choice);
      return true;
    }
    // The magic first, so that a large file of another kind is not read whole.
    file.read_exact(magic, sizeof magic);
    if (!is_sprite_magic(magic)) {
      file.close();
      return false;
    }
    staging.block.hold(SharedBlock::create(static_cast<size_t>(size)));
    uint8_t* bytes = staging.block.get()->bytes();
    std::memcpy(bytes, magic, sizeof magic);
    file.read_exact(bytes + sizeof magic, static_cast<size_t>(size) - sizeof magic);
    file.close();
    read_block(staging, choice);
    return true;
  }
  FileSource source(file);
  BufferedCursor in(source, size);
  in.read(magic, sizeof magic);
  if (!is_sprite_magic(magic)) {
    file.close();
    return false;
  }
  read_staging(in, staging, choice);
  file.close();
  return true;
}

// Reads the file at path into staging as read_opened does; every error names the file.
bool read_file(const std::string& path, Staging& staging, const PixelChoice& choice) {
  try {
    File file = File::open_read(path);
    return read_opened(file, staging, choice);
  } catch (Error& e) {
    // The reader's own refusals, and its checks of the file's length, are about this file.
    if (e.path().empty()) e.about(path);
    throw;
  }
}

// Puts what staging holds into the workspace; on a wrong magic only empties current_file.
ReadMessage finish(bool is_sprite, Staging& staging, Workspace& workspace,
                   std::string_view source_name) {
  if (!is_sprite) {
    workspace.current_file.clear();
    return ReadMessage::not_a_sprite;
  }
  // A slot or page not yet in memory reads as empty, so making it changes nothing seen.
  workspace.sprite.sequences.take(staging.sequences.size());
  for (int c = 0; c < staging.collection_count; ++c) {
    const StagedCollection& from = staging.collections[static_cast<size_t>(c)];
    TImageCollection& to = workspace.sprite.collections.materialise(static_cast<size_t>(c));
    to.bounds.take(from.bounds.size());
    to.images.take(from.images.size());
  }
  return commit(staging, workspace, source_name);
}

// Reads the file into the workspace, all or nothing.
ReadMessage load(const std::string& path, Workspace& workspace, const PixelChoice& choice) {
  Staging staging;
  const bool is_sprite = read_file(path, staging, choice);
  // The stamp is a name like the others: the file's name in single bytes, cut to 30.
  return finish(is_sprite, staging, workspace, utf8_to_cp1252(file_name_of(path)));
}

}  // namespace

ReadMessage read_sprite(const std::string& path, Workspace& workspace) {
  return load(path, workspace, {PixelChoice::all});
}

struct SpriteReadAhead::State {
  std::string path;
  Staging staging;
  bool is_sprite = false;
  std::exception_ptr error;
  std::thread thread;
};

SpriteReadAhead::SpriteReadAhead(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  State* state = state_.get();
  state->thread = std::thread([state] {
    try {
      state->is_sprite = read_file(state->path, state->staging, {PixelChoice::all});
    } catch (...) {
      state->error = std::current_exception();
    }
  });
}

SpriteReadAhead::~SpriteReadAhead() {
  if (state_->thread.joinable()) state_->thread.join();
}

const std::string& SpriteReadAhead::path() const {
  return state_->path;
}

ReadMessage SpriteReadAhead::load(Workspace& workspace) {
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
  return finish(state_->is_sprite, state_->staging, workspace,
                utf8_to_cp1252(file_name_of(state_->path)));
}

ReadMessage read_sprite_bytes(std::span<const uint8_t> bytes, Workspace& workspace,
                              std::string_view source_name) {
  if (bytes.size() < sizeof sprite_magic) throw IoError::short_read();
  Staging staging;
  const bool is_sprite = is_sprite_magic(bytes.data());
  if (is_sprite) {
    staging.block.hold(SharedBlock::create(bytes.size()));
    std::memcpy(staging.block.get()->bytes(), bytes.data(), bytes.size());
    read_block(staging, {PixelChoice::all});
  }
  return finish(is_sprite, staging, workspace, source_name);
}

ReadMessage read_sprite_image(const std::string& path, Workspace& workspace, int64_t collection,
                              int64_t frame, int64_t direction) {
  PixelChoice choice{PixelChoice::picked};
  choice.picks[0] = {collection, frame, direction};
  return load(path, workspace, choice);
}

ReadMessage read_sprite_first_images(const std::string& path, Workspace& workspace) {
  return load(path, workspace, {PixelChoice::first});
}

ReadMessage read_sprite_images(const std::string& path, Workspace& workspace,
                               const ImagesWanted& wanted) {
  PixelChoice choice{PixelChoice::asked};
  choice.wanted = &wanted;
  return load(path, workspace, choice);
}

ReadMessage read_sprite_passing_runs(const std::string& path, Workspace& workspace,
                                     const RunsSink& runs) {
  PixelChoice choice{PixelChoice::none};
  choice.runs = runs ? &runs : nullptr;
  return load(path, workspace, choice);
}

ReadMessage check_sprite(const std::string& path) {
  Staging staging;
  if (!read_file(path, staging, {PixelChoice::none})) return ReadMessage::not_a_sprite;
  for (const StagedCollection& c : staging.collections) {
    if (c.image_marker != '1') return ReadMessage::compressed_images;
  }
  return ReadMessage::none;
}

}  // namespace fenwo::document
