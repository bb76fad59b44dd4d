// The sprite reader on arbitrary bytes held in memory, and the check that reads a file of
// them without keeping anything, which must end the same way. Every read starts from the same
// loaded document: a failed read must leave it exactly as it was; a successful read of a file whose
// image blocks were all read must survive a save and a second read unchanged, and the second save
// must give the same bytes as the first.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/errors.h"
#include "document/sprite.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "scratch.h"
#include "support/sprite_builder.h"
#include "workspace_reset.h"

namespace {

using namespace fenwo;
using document::ReadMessage;
using document::TImageCollection;
using document::Workspace;
using fuzz::clamp_count;
using fuzz::image_slots;

struct State {
  std::unique_ptr<Workspace> reference;  // the document every read starts from
  std::unique_ptr<Workspace> first;
  std::unique_ptr<Workspace> second;
  std::string input;
};

State& state() {
  static State* s = new State;
  return *s;
}

void check_unchanged(const Workspace& ws, const Workspace& ref, std::string_view when) {
  std::string diff = testing::compare_documents(ws.sprite, ref.sprite);
  fuzz::check(diff.empty(), when, diff);
  fuzz::check(ws.images_loaded == ref.images_loaded, when, "images_loaded changed");
}

// The document after a successful read keeps within the tables.
void check_within_limits(const Workspace& ws) {
  const auto& s = ws.sprite;
  fuzz::check(s.sequence_count <= document::max_sequences, "sequence_count beyond the table");
  fuzz::check(s.collection_count <= document::max_collections, "collection_count beyond the table");
  for (int i = 0; i < clamp_count(s.sequence_count, document::max_sequences); ++i) {
    const auto& q = s.sequences[i];
    fuzz::check(q.frame_count >= 0 && q.frame_count <= document::max_sequence_frames,
                "sequence frame_count beyond the table");
    fuzz::check(q.name_length >= 0 && q.name_length <= document::max_sequence_name,
                "sequence name beyond the table");
  }
  for (int c = 0; c < clamp_count(s.collection_count, document::max_collections); ++c) {
    const auto& k = s.collections[c];
    fuzz::check(k.name_length >= 0 && k.name_length <= document::max_collection_name,
                "collection name beyond the table");
    fuzz::check(k.frame_count >= 0 && k.direction_count >= 0, "negative frame or direction count");
    fuzz::check(static_cast<int64_t>(k.frame_count) * k.direction_count <= document::max_images,
                "collection images beyond the table");
    if (k.image_marker != '1') continue;
    for (int i = 0; i < image_slots(k); ++i) {
      const auto& image = k.images[i];
      fuzz::check(image.data_size >= 0, "negative data_size");
      fuzz::check((image.data_size == 0) == (image.data == nullptr),
                  "run data buffer does not match data_size");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  State& s = state();
  s.input = fuzz::scratch_path("input.spr");
  // The document loaded before each read: two sequences and two collections of images.
  auto seed = testing::make_workspace();
  testing::add_sequence(seed->sprite, "walk", 0, {{0, 100}, {1, 120}, {3, 80}});
  testing::add_sequence(seed->sprite, "stand", 1, {{0, 50}});
  testing::add_collection(seed->sprite, "walker", 2, 2);
  testing::add_collection(seed->sprite, "stander", 1, 3);
  std::string path = fuzz::scratch_path("loaded.spr");
  testing::save(seed->sprite, path);
  for (auto* ws : {&s.reference, &s.first, &s.second}) {
    *ws = testing::make_workspace();
    (*ws)->current_file = path;
    document::read_sprite(path, **ws);
  }
  fuzz::remove_file(path);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  State& s = state();
  Workspace& first = *s.first;
  Workspace& second = *s.second;
  const Workspace& reference = *s.reference;

  fuzz::put_file(s.input, {data, size});
  // The check that keeps nothing must end as the read does.
  std::string check_error;
  ReadMessage check_message = ReadMessage::none;
  try {
    check_message = document::check_sprite(s.input);
  } catch (const base::Error& e) {
    check_error = e.what();
  }

  first.current_file = s.input;
  ReadMessage message;
  try {
    // Stamped with the file's name, as a read of the file would be.
    message = document::read_sprite_bytes({data, size}, first, "input.spr");
  } catch (const base::Error& e) {
    fuzz::check(check_error == e.what(), "checking and reading fail differently", check_error);
    first.current_file = reference.current_file;
    check_unchanged(first, reference, "a failed read changed the document");
    return 0;
  }
  fuzz::check(check_error.empty() && check_message == message,
              "checking and reading end differently", check_error);

  if (message == ReadMessage::not_a_sprite) {
    fuzz::check(first.current_file.empty(), "a wrong magic kept current_file");
    first.current_file = reference.current_file;
    check_unchanged(first, reference, "a wrong magic changed the document");
    return 0;
  }
  first.current_file = reference.current_file;
  check_within_limits(first);

  // The message and images_loaded follow the markers read.
  const auto& sprite = first.sprite;
  int collections = clamp_count(sprite.collection_count, document::max_collections);
  bool all_read = true;
  bool only_known = true;
  for (int c = 0; c < collections; ++c) {
    char marker = sprite.collections[c].image_marker;
    all_read = all_read && marker == '1';
    only_known = only_known && (marker == '1' || marker == ' ');
  }
  fuzz::check((message == ReadMessage::compressed_images) == !all_read,
              "the reader's message does not follow the markers");
  bool expected_loaded = collections > 0 ? sprite.collections[collections - 1].image_marker == '1'
                                         : reference.images_loaded;
  fuzz::check(first.images_loaded == expected_loaded, "images_loaded does not follow the markers");

  // Blocks of other markers are written in full but read only to their marker: such a file
  // does not read back as it was, by design.
  if (only_known) {
    document::write_sprite(s.input, sprite, document::header_texts(sprite));
    std::vector<uint8_t> saved = fuzz::get_file(s.input);
    second.current_file = s.input;
    document::read_sprite(s.input, second);
    second.current_file = reference.current_file;
    std::string diff = testing::compare_documents(sprite, second.sprite);
    fuzz::check(diff.empty(), "a saved sprite reads back differently", diff);
    fuzz::check(second.images_loaded == first.images_loaded,
                "a saved sprite reads back with another images_loaded");
    document::write_sprite(s.input, second.sprite, document::header_texts(second.sprite));
    fuzz::check(fuzz::get_file(s.input) == saved, "a sprite read back saves to other bytes");
    fuzz::restore(second, reference);
  }
  fuzz::restore(first, reference);
  return 0;
}
