// Making new animations: collections, collection frames, directions and sequence frames added,
// copied, moved and deleted, and images copied. Every sequence keeps showing the same images,
// making a change twice gives back the bytes before it, and a refusal changes nothing.

#include "edit/collections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "document/queries.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "edit/sequences.h"
#include "formats/png.h"
#include "support/sprite_builder.h"

namespace fenwo::edit {
namespace {

using Bytes = std::vector<uint8_t>;
using document::TFrameImage;

// The whole sprite as it would be saved, so comparing two results covers every part that reaches
// the file.
Bytes bytes_of(const TSprite& sprite) {
  return document::sprite_bytes(sprite, document::header_texts(sprite));
}

// What an image is to the eye: its size, bounds and runs.
std::string look_of(const TSprite& sprite, int c, int k) {
  const auto& collection = sprite.collections[c];
  const TFrameImage& image = collection.images[k];
  const auto& b = collection.bounds[k];
  std::string look = std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                     std::to_string(b.left) + "," + std::to_string(b.top) + "," +
                     std::to_string(b.right) + "," + std::to_string(b.bottom) + " ";
  // Appended as a range, so zero bytes among the runs are kept. An image without data ends at the
  // space, which is why the tests compare an empty one with "0x0 0,0,0,0 " and its trailing space.
  if (image.data_size > 0) look.append(image.data.get(), image.data.get() + image.data_size);
  return look;
}

// The images every sequence frame shows, in every direction of its collection, by name.
std::vector<std::string> shown(const TSprite& sprite) {
  // Each line names the sequence and gives the image's content, never its collection, frame or
  // slot number. Renumbering by an edit therefore leaves the list equal, while a sequence that
  // points at the wrong image changes it. The collection index is used unchecked, so each sequence
  // must name a collection that exists.
  std::vector<std::string> out;
  for (int s = 0; s < sprite.sequence_count; ++s) {
    const auto& sequence = sprite.sequences[s];
    const int c = sequence.collection_index;
    const int directions = sprite.collections[c].direction_count;
    for (int j = 0; j < sequence.frame_count; ++j) {
      for (int d = 0; d < directions; ++d) {
        const auto k = document::sequence_image(sprite, sequence, j, d);
        out.push_back(std::string(sequence.name_text()) + " " + std::to_string(j) + " " +
                      std::to_string(d) + ": " + (k ? look_of(sprite, c, *k) : "none"));
      }
    }
  }
  return out;
}

// Three collections with one sequence each, so that an edit of one can be checked for its effect
// on the others. The members are public because the row lambdas reach them through a MakingTest&,
// which a derived test class may not do with protected members.
class MakingTest : public ::testing::Test {
 public:
  void SetUp() override {
    testing::add_collection(sprite, "knight", 3, 2);
    testing::add_collection(sprite, "elf", 2, 1);
    testing::add_collection(sprite, "bird", 1, 1);
    // Each pair is a frame of the collection and its step. Walk shows frames 0, 2, 1 and not 0, 1,
    // 2, so a mix-up between a frame's number and its place in the sequence comes to light.
    testing::add_sequence(sprite, "walk", 0, {{0, 10}, {2, 20}, {1, 30}});
    testing::add_sequence(sprite, "idle", 1, {{1, 5}});
    testing::add_sequence(sprite, "fly", 2, {{0, 7}});
  }
  // Makes the change, checks that making it again restores the bytes and once more gives
  // the same bytes, and leaves it made.
  void make_exactly(Change change) {
    const Bytes before = bytes_of(sprite);
    change.make(sprite);
    const Bytes after = bytes_of(sprite);
    change.make(sprite);
    EXPECT_EQ(bytes_of(sprite), before) << "undo";
    change.make(sprite);
    EXPECT_EQ(bytes_of(sprite), after) << "redo";
  }
  std::string look(int c, int f, int d) {
    // The slot is frame x directions + direction, so frame 2, direction 1 of knight is 2 x 2 + 1 =
    // 5. It is dereferenced unchecked: the frame and direction must exist.
    return look_of(sprite, c, *document::image_slot(sprite, c, f, d));
  }

  std::unique_ptr<document::Workspace> workspace = testing::make_workspace();
  TSprite& sprite = workspace->sprite;
};

TEST_F(MakingTest, FramesAndCollectionsMoveWithoutChangingWhatSequencesShow) {
  // The edit is a function and not a finished Change, because it has to be built from the sprite
  // that the loop sets up for its row.
  struct Row {
    const char* name;
    std::function<Change(const TSprite&)> edit;
    std::function<void(MakingTest&, const std::vector<std::string>& looks)> expect;
  };
  // looks: the looks of knight's six images, frame by frame, before the edit.
  const std::vector<Row> rows = {
      {"insert before 1", [](const TSprite& s) { return insert_frame(s, 0, 1, false); },
       [](MakingTest& t, const std::vector<std::string>& looks) {
         EXPECT_EQ(t.sprite.collections[0].frame_count, 4);
         EXPECT_EQ(t.look(0, 1, 0), "0x0 0,0,0,0 ");
         EXPECT_EQ(t.look(0, 1, 1), "0x0 0,0,0,0 ");
         // Old frame 1 is now frame 2, and its direction 1 was slot 1 x 2 + 1 = 3.
         EXPECT_EQ(t.look(0, 2, 1), looks[3]);
         EXPECT_EQ(t.look(0, 3, 0), looks[4]);
       }},
      {"insert after the last", [](const TSprite& s) { return insert_frame(s, 0, 2, true); },
       [](MakingTest& t, const std::vector<std::string>& looks) {
         EXPECT_EQ(t.look(0, 2, 1), looks[5]);
         EXPECT_EQ(t.look(0, 3, 1), "0x0 0,0,0,0 ");
       }},
      {"insert at the end", [](const TSprite& s) { return insert_frame(s, 0, 3, false); },
       [](MakingTest& t, const std::vector<std::string>&) {
         // An index equal to the frame count is accepted here and means the end, whereas
         // move_frame refuses such an index as its target.
         EXPECT_EQ(t.sprite.collections[0].frame_count, 4);
       }},
      {"duplicate 0", [](const TSprite& s) { return duplicate_frame(s, 0, 0); },
       [](MakingTest& t, const std::vector<std::string>& looks) {
         // The copy goes right behind its original, and old frame 1, whose first image is
         // looks[2], moves on to 2.
         EXPECT_EQ(t.look(0, 1, 0), looks[0]);
         EXPECT_EQ(t.look(0, 1, 1), looks[1]);
         EXPECT_EQ(t.look(0, 2, 0), looks[2]);
       }},
      {"move 0 to 2", [](const TSprite& s) { return move_frame(s, 0, 0, 2); },
       [](MakingTest& t, const std::vector<std::string>& looks) {
         EXPECT_EQ(t.look(0, 0, 1), looks[3]);
         EXPECT_EQ(t.look(0, 2, 0), looks[0]);
         // Frames 0, 1, 2 become 2, 0, 1, so walk's list 0, 2, 1 has to turn into 2, 1, 0 to show
         // the same images.
         EXPECT_EQ(t.sprite.sequences[0].frame_image[0], 2);
       }},
      {"move 2 to 0", [](const TSprite& s) { return move_frame(s, 0, 2, 0); },
       [](MakingTest& t, const std::vector<std::string>& looks) {
         EXPECT_EQ(t.look(0, 0, 1), looks[5]);
       }},
      {"move collection 0 to 2", [](const TSprite& s) { return move_collection(s, 0, 2); },
       [](MakingTest& t, const std::vector<std::string>&) {
         EXPECT_EQ(t.sprite.collections[2].name_text(), "knight");
         EXPECT_EQ(t.sprite.collections[0].name_text(), "elf");
         EXPECT_EQ(t.sprite.sequences[0].collection_index, 2);
         // Elf and bird each move down by one when knight leaves place 0, so fly follows bird from
         // 2 to 1.
         EXPECT_EQ(t.sprite.sequences[2].collection_index, 1);
       }},
      {"duplicate collection 1", [](const TSprite& s) { return duplicate_collection(s, 1); },
       [](MakingTest& t, const std::vector<std::string>&) {
         // The copy is put at the end and not beside its original, so no sequence needs a new
         // collection index. The assertion stops the row before collections[3] is read if the copy
         // is not there.
         ASSERT_EQ(t.sprite.collection_count, 4);
         EXPECT_EQ(t.sprite.collections[3].name_text(), "elf");
         EXPECT_EQ(t.look(3, 1, 0), t.look(1, 1, 0));
         // Equal looks are not enough: the copy must own its pixel data, or a later edit of one
         // collection could reach the other.
         EXPECT_NE(t.sprite.collections[3].images[1].data.get(),
                   t.sprite.collections[1].images[1].data.get());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied in place, so the reference in the fixture stays valid. Without this SetUp would add
    // its collections behind those already there.
    document::new_sprite(sprite);  // a fresh sprite for each row
    SetUp();
    std::vector<std::string> looks;
    // Three frames by two directions. The looks are taken before the edit, because slots mean
    // other images after it.
    for (int k = 0; k < 6; ++k) looks.push_back(look_of(sprite, 0, k));
    const std::vector<std::string> before = shown(sprite);
    make_exactly(row.edit(sprite));
    EXPECT_EQ(shown(sprite), before);
    row.expect(*this, looks);
  }
}

TEST_F(MakingTest, DeletesAreRefusedWhileShownAndCloseUpOtherwise) {
  // Frame 2 of knight is shown by walk's frame 1.
  const Bytes before = bytes_of(sprite);
  // The refusal comes while the change is being built, before anything is made. Walk shows 0, 2,
  // 1, which puts frame 2 at its frame 1.
  EXPECT_EQ(testing::error_of([&] { delete_frame(sprite, 0, 2); }),
            "frame 2 of collection 0 is shown by sequence 0 'walk' (frame 1)");
  EXPECT_EQ(testing::error_of([&] { delete_collection(sprite, 1); }),
            "collection 1 is shown by sequence 1 'idle'");
  EXPECT_EQ(bytes_of(sprite), before);

  // Nothing shows elf's frame 0 or the bird once fly is gone.
  const std::string elf_1 = look(1, 1, 0);
  std::vector<std::string> shown_before = shown(sprite);
  make_exactly(delete_frame(sprite, 1, 0));
  EXPECT_EQ(sprite.collections[1].frame_count, 1);
  EXPECT_EQ(look(1, 0, 0), elf_1);
  // Idle showed frame 1, which became frame 0 when the one before it was deleted, so its entry
  // drops from 1 to 0.
  EXPECT_EQ(sprite.sequences[1].frame_image[0], 0);
  EXPECT_EQ(shown(sprite), shown_before);

  Edit gone = delete_sequence(sprite, 2);
  make(sprite, std::move(gone));
  // Taken again, because the lines for fly went away with the sequence.
  shown_before = shown(sprite);
  make_exactly(delete_collection(sprite, 2));
  EXPECT_EQ(sprite.collection_count, 2);
  EXPECT_EQ(shown(sprite), shown_before);
}

TEST_F(MakingTest, NewCollectionsAreEmptyWithinTheLimits) {
  make_exactly(add_collection(sprite, "horse", 4, 8, 1));
  ASSERT_EQ(sprite.collection_count, 4);
  const auto& horse = sprite.collections[3];
  EXPECT_EQ(horse.name_text(), "horse");
  EXPECT_EQ(horse.frame_count, 4);
  EXPECT_EQ(horse.direction_count, 8);
  // The last argument names the collection whose palettes are copied, here elf.
  EXPECT_EQ(horse.palettes, sprite.collections[1].palettes);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(look_of(sprite, 3, k), "0x0 0,0,0,0 ") << k;
  make_exactly(add_collection(sprite, "grey", 1, 1, std::nullopt));
  // Without a collection to copy from, the palette is a grey ramp: entry 200 is C8 in red, green
  // and blue, as 200 is 0xC8.
  EXPECT_EQ(sprite.collections[4].palettes[0][200], 0xC8C8C8u);

  // The saved file reads back as it was made.
  auto again = testing::make_workspace();
  document::read_sprite_bytes(bytes_of(sprite), *again);
  EXPECT_EQ(testing::compare_documents(again->sprite, sprite), "");

  const Bytes before = bytes_of(sprite);
  struct Refused {
    std::function<Change()> edit;
    const char* message;
  };
  // Five collections exist by now, so a new one would have index 5. The values 3841 and 44 are
  // each one over their limit, and the move to frame 3 is one past the last frame.
  for (const Refused& r : {
           Refused{[&] { return add_collection(sprite, "x", 0, 1, std::nullopt); },
                   "a collection needs at least 1 frame, not 0"},
           Refused{[&] { return add_collection(sprite, "x", 1, 0, std::nullopt); },
                   "a collection needs at least 1 direction, not 0"},
           Refused{[&] { return add_collection(sprite, "x", 3841, 1, std::nullopt); },
                   "collection 5 would hold 3841 x 1 images, at most 3840"},
           Refused{[&] { return add_collection(sprite, std::string(44, 'n'), 1, 1, {}); },
                   "a collection name of 44 bytes, at most 43"},
           Refused{[&] { return add_collection(sprite, "x", 1, 1, 9); },
                   "collection 9 is not in the document, which has 5 collections"},
           Refused{[&] { return move_frame(sprite, 0, 0, 3); },
                   "frame 3 is not in collection 0, which has 3 frames"},
       }) {
    EXPECT_EQ(testing::error_of([&] { r.edit(); }), r.message);
  }
  // Fills the document from 5 collections to exactly 50. Duplicating must then be refused just
  // like adding, as it too needs a free place.
  for (int i = sprite.collection_count; i < document::max_collections; ++i) {
    add_collection(sprite, "x", 1, 1, std::nullopt).make(sprite);
  }
  EXPECT_EQ(testing::error_of([&] { add_collection(sprite, "x", 1, 1, std::nullopt); }),
            "the document has 50 collections, at most 50");
  EXPECT_EQ(testing::error_of([&] { duplicate_collection(sprite, 0); }),
            "the document has 50 collections, at most 50");
}

TEST_F(MakingTest, DirectionsGrowShrinkAndMirror) {
  const std::string f1d0 = look(0, 1, 0);
  const std::string f2d1 = look(0, 2, 1);
  // The pair asks for direction 3 to be filled with the mirror of direction 0.
  make_exactly(set_directions(sprite, 0, 4, false, {{0, 3}}));
  EXPECT_EQ(sprite.collections[0].direction_count, 4);
  EXPECT_EQ(look(0, 1, 0), f1d0);
  // With four directions this image sits in slot 2 x 4 + 1 = 9 instead of 5, so growing has to
  // spread the frames out and not just append to the list.
  EXPECT_EQ(look(0, 2, 1), f2d1);
  EXPECT_EQ(look(0, 2, 2), "0x0 0,0,0,0 ");

  // The mirror: bounds about the origin, each row's pixels reversed.
  const auto& knight = sprite.collections[0];
  const auto& source = knight.images[*document::image_slot(sprite, 0, 1, 0)];
  const auto& mirror = knight.images[*document::image_slot(sprite, 0, 1, 3)];
  const auto& b = knight.bounds[*document::image_slot(sprite, 0, 1, 0)];
  const auto& mb = knight.bounds[*document::image_slot(sprite, 0, 1, 3)];
  // Left and right trade places and signs: bounds from -2 to 5 would become -5 to 2, which keeps
  // the width.
  EXPECT_EQ(mb, (document::TFrameBounds{-b.right, b.top, -b.left, b.bottom}));
  const Bytes rgba = formats::image_rgba(source, knight.palettes[0]);
  const Bytes flipped = formats::image_rgba(mirror, knight.palettes[0]);
  // The loops index both buffers by the source's width, so a different width has to stop the test
  // here.
  ASSERT_EQ(mirror.width, source.width);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      for (int i = 0; i < 4; ++i) {
        // Four bytes a pixel. In a row 4 wide, x 0 is compared with x 3 and x 1 with x 2.
        ASSERT_EQ(flipped[(y * source.width + x) * 4 + i],
                  rgba[(y * source.width + source.width - 1 - x) * 4 + i]);
      }
    }
  }

  // Shrinking over pixels is refused unless asked for; the document stays.
  const Bytes before = bytes_of(sprite);
  EXPECT_TRUE(drops_pixels(sprite, 0, 1));
  // The message names the whole range that would go, although direction 2 is empty: one filled
  // direction in it is enough for a refusal.
  EXPECT_EQ(testing::error_of([&] { set_directions(sprite, 0, 1, false, {}); }),
            "directions 1 to 3 of collection 0 hold pixels");
  EXPECT_EQ(testing::error_of([&] {
              set_directions(sprite, 0, 4, false, {{0, 1}});
            }),
            "direction 1 of collection 0 holds pixels; only an empty direction takes a mirror "
            "image");
  EXPECT_EQ(bytes_of(sprite), before);
  // The flag that was false above now permits the loss, and undoing the change must still bring
  // the dropped pixels back.
  make_exactly(set_directions(sprite, 0, 1, true, {}));
  EXPECT_EQ(look(0, 1, 0), f1d0);
}

TEST_F(MakingTest, SequenceFramesAndSequences) {
  // Every step works on the result of the one before. Walk's steps 10, 20, 30 become 10, 20, 20,
  // 30 here, then 20, 20, 30, 10 after the move and 20, 30, 10 after the delete.
  make_exactly(duplicate_sequence_frame(sprite, 0, 1).change);
  EXPECT_EQ(sprite.sequences[0].frame_count, 4);
  EXPECT_EQ(sprite.sequences[0].frame_image[2], 2);
  EXPECT_EQ(sprite.sequences[0].frame_step[3], 30);
  make_exactly(move_sequence_frame(sprite, 0, 0, 3).change);
  EXPECT_EQ(sprite.sequences[0].frame_step[3], 10);
  EXPECT_EQ(sprite.sequences[0].frame_step[0], 20);
  make_exactly(delete_sequence_frame(sprite, 0, 0).change);
  EXPECT_EQ(sprite.sequences[0].frame_count, 3);
  EXPECT_EQ(sprite.sequences[0].frame_step[0], 20);
  make_exactly(duplicate_sequence(sprite, 0).change);
  EXPECT_EQ(sprite.sequence_count, 4);
  // A copied sequence goes right behind its original and moves idle to 2, unlike a copied
  // collection, which goes to the end.
  EXPECT_EQ(sprite.sequences[1].name_text(), "walk");
  EXPECT_EQ(sprite.sequences[2].name_text(), "idle");
  make_exactly(delete_sequence(sprite, 0).change);
  EXPECT_EQ(sprite.sequences[0].name_text(), "walk");
  EXPECT_EQ(sprite.sequences[1].name_text(), "idle");
  EXPECT_EQ(sprite.sequence_count, 3);
}

TEST_F(MakingTest, SequencesFromAScriptAreAllOrNothing) {
  // The list replaces all three sequences and is not added to them. A negative step and a sequence
  // without frames are both accepted.
  make_exactly(set_sequences(sprite, {{"run", 1, {{1, 4}, {0, -1}}}, {"stand", 0, {}}}));
  EXPECT_EQ(sprite.sequence_count, 2);
  EXPECT_EQ(sprite.sequences[0].name_text(), "run");
  EXPECT_EQ(sprite.sequences[0].frame_step[1], -1);
  const Bytes before = bytes_of(sprite);
  struct Refused {
    std::vector<SequenceEntry> entries;
    const char* message;
  };
  // One frame over the limit. The 64-bit pairs let a value such as 40000 reach the check as
  // written, without first being cut to a smaller type.
  const std::vector<std::pair<int64_t, int64_t>> many(101, {0, 1});
  // In the first row entry 0 is good and entry 1 is not, which shows that a good start is not
  // applied on its own.
  for (const Refused& r : {
           Refused{{{"a", 0, {}}, {std::string(41, 'b'), 0, {}}},
                   "sequence 1 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb': a name of 41 bytes, "
                   "at most 40"},
           Refused{{{"a", 65536, {}}},
                   "sequence 0 'a': collection index 65536 is not between 0 "
                   "and 65535"},
           Refused{{{"a", 0, many}}, "sequence 0 'a': 101 frames, at most 100"},
           Refused{{{"a", 0, {{0, 1}, {40000, 1}}}},
                   "sequence 0 'a', frame 1: image 40000 is not between -32768 and 32767"},
           Refused{std::vector<SequenceEntry>(51, {"a", 0, {}}), "51 sequences, at most 50"},
       }) {
    EXPECT_EQ(testing::error_of([&] { set_sequences(sprite, r.entries); }), r.message);
  }
  // One comparison after all the rows is enough, since a change left by any of them would still
  // show here.
  EXPECT_EQ(bytes_of(sprite), before);
}

TEST_F(MakingTest, CopiedImagesKeepIndexesOrMatchColours) {
  auto other = testing::make_workspace();
  testing::add_collection(other->sprite, "knight", 3, 2);
  // The same palette: the runs go over byte for byte, with the bounds.
  CopiedImage same = copy_image(other->sprite, 0, 2, 1, *workspace, 0, 0, 0, false);
  // Moved out because the change is a member of a named result, and make_exactly takes its
  // argument by value.
  make_exactly(std::move(same.change));
  EXPECT_EQ(look(0, 0, 0), look_of(other->sprite, 0, 5));

  // Another palette: the colours are looked up; one not in it is refused, or takes the
  // nearest on request.
  const Bytes before = bytes_of(sprite);
  const std::string refusal =
      testing::error_of([&] { copy_image(other->sprite, 0, 1, 0, *workspace, 1, 0, 0, false); });
  // Only part of the message is compared, so the test does not depend on which colour is met
  // first.
  EXPECT_NE(refusal.find("is not in the palette"), std::string::npos) << refusal;
  EXPECT_EQ(bytes_of(sprite), before);
  CopiedImage near = copy_image(other->sprite, 0, 1, 0, *workspace, 1, 0, 0, true);
  // Shows that the nearest match was really needed; with no pixel mapped, the refusal above would
  // have had no cause.
  EXPECT_GT(near.report.mapped_pixels, 0);
  make_exactly(std::move(near.change));
  // Bounds go over even when colours are matched. Frame 1, direction 0 of a collection with two
  // directions is slot 1 x 2 + 0 = 2.
  EXPECT_EQ(sprite.collections[1].bounds[0], other->sprite.collections[0].bounds[2]);
}

}  // namespace
}  // namespace fenwo::edit
