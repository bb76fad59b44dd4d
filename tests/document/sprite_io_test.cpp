// Reading and writing .spr files: the byte layout, round trips, what a read keeps from the
// previous document, files from elsewhere, and opening all or nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base/errors.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "support/allocation_hook.h"
#include "support/spr_bytes.h"
#include "support/sprite_builder.h"

namespace fenwo::document {

using base::user_text;
namespace {

using testing::Bytes;
using testing::TempDir;

// Header texts for tests that look at other parts of the file. The writer takes the header from
// such texts and not from the sprite's own fields.
constexpr std::array<const char*, 7> plain_header = {"1", "2", "3", "4", "5", "6", "7"};

std::array<std::string, 7> texts(const std::array<const char*, 7>& t) {
  std::array<std::string, 7> out;
  for (size_t i = 0; i < t.size(); ++i) out[i] = t[i];
  return out;
}

int32_t i32_at(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  // Copied byte by byte because names of any length precede most fields, so an offset need not be
  // aligned for an int32_t. The caller must make sure that four bytes remain at the offset.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

using testing::error_of;

// Two sequences and two collections with names in the high half of the code page, a
// zero-size image and a collection without frames.
void build_sample(TSprite& sprite) {
  testing::set_header(sprite, 4, 200, 100, -12, 70000, 0xBEEF, 9);
  // The frame values include negative numbers and the largest 32-bit one, so a lost sign or a
  // narrowed field shows up in a round trip.
  testing::add_sequence(sprite, "walk \x80\xE9", 1, {{0, 100}, {3, -1}, {-2, 2147483647}});
  testing::add_sequence(sprite, "", 0);
  testing::add_collection(sprite, "body\xFF", 3, 2);
  // With 0 frames and 8 directions this collection has no images. It stands between two that have
  // some, so a reader or writer that mishandles it also puts "shadow" in the wrong place.
  testing::add_collection(sprite, "empty", 0, 8);
  testing::add_collection(sprite, "shadow", 1, 1);
  // Image 4 is frame 2, direction 0 of the first collection (2 * 2 + 0). It becomes the zero-size
  // image, with filled ones on both sides.
  sprite.collections[0].images[4].replace_data(nullptr, 0);
}

class SpriteFiles : public ::testing::Test {
 protected:
  // Runs after a test that ended early as well, so an allocation set to fail cannot reach into the
  // next test.
  void TearDown() override { testing::stop_watching_allocations(); }

  // Reads path into ws the way Open does: current_file first.
  ReadMessage open(Workspace& ws, const std::string& path) {
    // The order matters to the tests: a file with the wrong magic empties current_file, while a
    // read that throws leaves the path set here.
    ws.current_file = path;
    return read_sprite(path, ws);
  }

  TempDir dir;
};

// ---------------------------------------------------------------------------------------
// Layout

TEST_F(SpriteFiles, EmptyDocumentIs33BytesWithTheHeaderFromTheTexts) {
  auto ws = testing::make_workspace();
  ws->sprite.depth = 77;
  // The texts are parsed as integers and then cut to the width of their field: "-1" becomes 255 in
  // a byte, "65536" becomes 0 in 16 bits and "300" becomes 300 - 256 = 44. A leading space and a
  // "$" for hexadecimal are accepted.
  write_sprite(dir.path("e.spr"), ws->sprite, {"-1", "2", " 3", "-5", "$7FFFFFFF", "65536", "300"});
  Bytes expected;
  expected.magic().u8(255).u8(2).u8(3).i32(-5).i32(INT32_MAX).u16(0).u8(44).i32(0).i32(0);
  EXPECT_EQ(testing::read_bytes(dir.path("e.spr")), expected.bytes());
  // The sum is 11 bytes of magic, 14 of header (three bytes, two 32-bit values, one 16-bit value,
  // one byte) and two 4-byte counts. Sequence records therefore start at 29, and with no sequences
  // the first collection starts at 33.
  EXPECT_EQ(expected.size(), 33u);
  EXPECT_EQ(ws->sprite.depth, 77);  // the document keeps its own header
}

TEST_F(SpriteFiles, SequenceRecordsTakeTenPlusSixPerFramePlusTheName) {
  auto ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "<new_sequence>", 0);
  write_sprite(dir.path("a.spr"), ws->sprite, texts(plain_header));
  // An empty document's 33 bytes plus one record without frames: 10 fixed bytes and the 14 of
  // "<new_sequence>".
  EXPECT_EQ(testing::read_bytes(dir.path("a.spr")).size(), 57u);

  ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "jumps", 0x0102, {{1, 10}, {-1, -2}, {0x7FFF, 3}});
  write_sprite(dir.path("b.spr"), ws->sprite, texts(plain_header));
  const auto bytes = testing::read_bytes(dir.path("b.spr"));
  // The record is 10 + 3 * 6 + 5 = 33 bytes. It lies between the sequence count, which ends at 29,
  // and the 4-byte collection count.
  ASSERT_EQ(bytes.size(), 29u + 33u + 4u);
  // Frames are not stored pair by pair: all the 16-bit values come first, then all the 32-bit
  // ones. The name's length and bytes follow, and the collection index closes the record.
  Bytes record;
  record.i32(3).u16(1).u16(0xFFFF).u16(0x7FFF).i32(10).i32(-2).i32(3).i32(5).text("jumps").u16(
      0x0102);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 29, bytes.begin() + 62), record.bytes());
}

TEST_F(SpriteFiles, CollectionLayoutPutsFrameOneDirectionTwoSeventh) {
  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "run", 2, 4);
  const TImageCollection& c = ws->sprite.collections[0];
  write_sprite(dir.path("c.spr"), ws->sprite, texts(plain_header));
  const auto bytes = testing::read_bytes(dir.path("c.spr"));

  const size_t header_at = 29 + 4;
  // The collection header is 28 fixed bytes, the 3 of "run" and 8 bounds of 16 bytes each, so the
  // image block starts at 33 + 159 = 192.
  const size_t block_at = header_at + 28 + 3 + 128;
  int64_t images = 0;
  for (int k = 0; k < 8; ++k) images += 33 + c.images[static_cast<size_t>(k)].data_size;
  // Before its images the block has 4128 bytes: 16 for the tag and the marker pair, then four
  // palettes of a 4-byte count and 256 entries of 4 bytes, 1028 each.
  ASSERT_EQ(bytes.size(), block_at + 4128 + static_cast<size_t>(images));
  // The header stores the position of its image block as an absolute file offset, 12 bytes in.
  EXPECT_EQ(i32_at(bytes, header_at + 12), static_cast<int32_t>(block_at));
  // The tag takes 14 bytes with its zero, and the marker pair the next two. The literal is split
  // because "\01" would be read as one octal escape.
  EXPECT_EQ(std::memcmp(bytes.data() + block_at,
                        "<spranim_img>\0"
                        "1\0",
                        16),
            0);
  // The bounds of image 6 are the seventh in the header.
  EXPECT_EQ(i32_at(bytes, header_at + 28 + 3 + 6 * 16), c.bounds[6].left);

  size_t at = block_at + 16 + 4 * 1028;
  // Entries have no index and must be walked. Each has 30 bytes up to its runs, with the run size
  // at byte 26, and 3 more after them, hence the stride of 33 plus the size.
  for (int k = 0; k < 6; ++k) at += 33 + static_cast<size_t>(i32_at(bytes, at + 26));
  // Frame 1, direction 2 of 4 directions is 4 * 1 + 2 = 6, the seventh entry, which is where the
  // walk above stopped.
  const TFrameImage& seventh = c.images[static_cast<size_t>(image_index(4, 1, 2))];
  EXPECT_EQ(bytes[at + 15], seventh.opaque_1);
  EXPECT_EQ(i32_at(bytes, at + 17), seventh.width);
  EXPECT_EQ(i32_at(bytes, at + 21), seventh.height);
  EXPECT_EQ(bytes[at + 25], seventh.opaque_2);
  ASSERT_EQ(i32_at(bytes, at + 26), seventh.data_size);
  EXPECT_EQ(std::memcmp(bytes.data() + at + 30, seventh.begin_data(),
                        static_cast<size_t>(seventh.data_size)),
            0);
}

TEST_F(SpriteFiles, ZeroSizeImageIsA33ByteEntryAndReadsWithoutBuffer) {
  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "c", 1, 1);
  ws->sprite.collections[0].images[0].replace_data(nullptr, 0);
  write_sprite(dir.path("z.spr"), ws->sprite, texts(plain_header));
  // The terms are the part before the collections (29 + 4), the collection header with a
  // one-letter name and one bounds record (28 + 1 + 16), the block up to its images and a bare
  // entry: 4239 bytes.
  EXPECT_EQ(testing::read_bytes(dir.path("z.spr")).size(), 29u + 4 + 28 + 1 + 16 + 4128 + 33);

  auto target = testing::make_workspace();
  // Without this buffer the test could not tell a slot that the read empties from one that it
  // leaves alone.
  testing::add_collection(target->sprite, "old", 1, 1);  // a buffer in the slot
  open(*target, dir.path("z.spr"));
  EXPECT_EQ(target->sprite.collections[0].images[0].data_size, 0);
  EXPECT_EQ(target->sprite.collections[0].images[0].data, nullptr);
}

// ---------------------------------------------------------------------------------------
// Round trips

TEST_F(SpriteFiles, WrittenDocumentReadsBackEqualAndWritesTheSameBytes) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  const std::string first = dir.path("first.spr");
  testing::save(ws->sprite, first);

  auto back = testing::make_workspace();
  EXPECT_EQ(open(*back, first), ReadMessage::none);
  EXPECT_TRUE(back->images_loaded);
  EXPECT_EQ(back->current_file, first);
  // Reading stamps the file name on collections and images. The sprite built in memory has no such
  // stamps, so it gets the same ones before the comparison.
  testing::stamp_source_names(ws->sprite, "first.spr");
  EXPECT_EQ(testing::compare_documents(ws->sprite, back->sprite), "");

  const std::string second = dir.path("second.spr");
  testing::save(back->sprite, second);
  // Equal documents could still hide a field that the comparison leaves out, so the second file
  // must also match the first byte for byte.
  EXPECT_EQ(testing::read_bytes(second), testing::read_bytes(first));
}

TEST_F(SpriteFiles, TheBytesInMemoryAreThoseOfTheFileAndRefuseABadHeaderText) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  std::array<std::string, 7> typed = header_texts(ws->sprite);
  // The document's own value is 200, so 127 in the output can only have come from the typed text.
  typed[1] = "$7F";
  const std::string path = dir.path("typed.spr");
  write_sprite(path, ws->sprite, typed);
  EXPECT_EQ(sprite_bytes(ws->sprite, typed), testing::read_bytes(path));

  // A space after the number is refused, although one before it is accepted. The message quotes
  // the text as typed, with its space.
  typed[6] = "9 ";
  EXPECT_EQ(error_of([&] { sprite_bytes(ws->sprite, typed); }),
            "'9 ' is not a valid integer value");
}

TEST_F(SpriteFiles, FullTablesRoundTrip) {
  auto ws = testing::make_workspace();
  TSprite& s = ws->sprite;
  for (int i = 0; i < max_sequences; ++i) {
    std::vector<std::pair<int16_t, int32_t>> frames;
    // Subtracting the frame from the sequence number gives mostly negative steps, and i * 1000 + f
    // makes the other value differ from frame to frame, so a shifted or swapped entry is noticed.
    for (int f = 0; f < max_sequence_frames; ++f) frames.emplace_back(i - f, i * 1000 + f);
    testing::add_sequence(s, std::string(max_sequence_name, static_cast<char>(0x80 + i)),
                          static_cast<uint16_t>(i), frames);
  }
  // One collection gets 480 * 8 = 3840 images, and the loop below fills the remaining slots with a
  // single image each. That covers a long table and a full one without the memory of both at once.
  testing::add_collection(s, std::string(max_collection_name, 'n'), 480, 8);
  for (int i = 1; i < max_collections; ++i)
    testing::add_collection(s, "c" + std::to_string(i), 1, 1);
  testing::save(s, dir.path("full.spr"));

  auto back = testing::make_workspace();
  open(*back, dir.path("full.spr"));
  testing::stamp_source_names(s, "full.spr");
  EXPECT_EQ(testing::compare_documents(s, back->sprite), "");
}

// ---------------------------------------------------------------------------------------
// Reading into a document that already holds one

TEST_F(SpriteFiles, ReadKeepsEverythingTheFileDoesNotSupply) {
  auto big = testing::make_workspace();
  testing::add_sequence(big->sprite, "a_long_sequence_name", 2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  testing::add_sequence(big->sprite, "second", 5);
  testing::add_collection(big->sprite, "first", 3, 2);
  testing::add_collection(big->sprite, "second", 1, 1);
  testing::save(big->sprite, dir.path("big.spr"));
  auto ws = testing::make_workspace();
  open(*ws, dir.path("big.spr"));
  const TImageCollection& c0 = ws->sprite.collections[0];
  // The second file has 1 * 2 images in this collection, numbers 0 and 1. Image 3 and bounds 5 are
  // beyond them, and so is the whole of collection 1, so all of these must survive the second
  // read.
  const uint8_t* kept_image = c0.images[3].begin_data();
  const uint8_t* kept_other = ws->sprite.collections[1].images[0].begin_data();
  const TFrameBounds kept_bounds = c0.bounds[5];

  auto small = testing::make_workspace();
  testing::add_sequence(small->sprite, "short", 7, {{9, 9}});
  testing::add_collection(small->sprite, "tiny", 1, 2);
  testing::save(small->sprite, dir.path("small.spr"));
  open(*ws, dir.path("small.spr"));

  const TSequence& s0 = ws->sprite.sequences[0];
  EXPECT_EQ(s0.name_text(), "short");
  // Only the five bytes of the new name are written over "a_long_sequence_name", so the tail of
  // the old one stays in the buffer behind the new length. Code that reads a name has to go by
  // name_length.
  EXPECT_EQ(std::string(s0.name.data(), 20), "shortg_sequence_name");
  EXPECT_EQ(s0.frame_count, 1);
  EXPECT_EQ(s0.frame_image[0], 9);
  // The new sequence has one frame, so entries 1 to 3 still hold the values of the first file.
  EXPECT_EQ(s0.frame_image[1], 2);
  EXPECT_EQ(s0.frame_step[3], 4);
  // The sequence count has dropped to 1, yet the slot past it keeps its contents.
  EXPECT_EQ(ws->sprite.sequences[1].name_text(), "second");
  EXPECT_EQ(ws->sprite.collection_count, 1);
  EXPECT_EQ(c0.images[3].begin_data(), kept_image);
  EXPECT_EQ(c0.images[3].source_file.view(), "big.spr");
  EXPECT_EQ(c0.images[0].source_file.view(), "small.spr");
  EXPECT_EQ(c0.bounds[5], kept_bounds);
  EXPECT_EQ(ws->sprite.collections[1].images[0].begin_data(), kept_other);
  EXPECT_EQ(ws->sprite.collections[1].name_text(), "second");

  // The runs kept come from the block the first file was read into, which stays while any
  // image uses it, however often other files are read.
  open(*ws, dir.path("small.spr"));
  open(*ws, dir.path("small.spr"));
  for (const auto& [c, k] : {std::pair{0, 3}, std::pair{0, 5}, std::pair{1, 0}}) {
    const TFrameImage& kept = ws->sprite.collections[c].images[k];
    // The originals belong to another workspace with its own buffers, so a kept run that had been
    // overwritten or freed would differ from them.
    const TFrameImage& original = big->sprite.collections[c].images[k];
    ASSERT_EQ(kept.data_size, original.data_size);
    EXPECT_TRUE(
        std::equal(kept.begin_data(), kept.begin_data() + kept.data_size, original.begin_data()));
  }
}

TEST_F(SpriteFiles, SourceNamesAreTheFileNameCutTo30Bytes) {
  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "c", 1, 2);
  const std::string name = "a_sprite_file_with_a_long_name_indeed.spr";
  testing::save(ws->sprite, dir.path(name));
  auto back = testing::make_workspace();
  open(*back, dir.path(name));
  EXPECT_EQ(back->sprite.collections[0].source_file.view(), name.substr(0, 30));
  EXPECT_EQ(back->sprite.collections[0].images[1].source_file.view(), name.substr(0, 30));
}

TEST_F(SpriteFiles, SourceNameIsTheFileNameInSingleBytesThenCut) {
  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "c", 1, 1);
  // The last "é" is the 30th single byte (in UTF-8 the cut would split it); "☃" has none.
  const std::string name = "h\xc3\xa9ros_\xe2\x98\x83_abcdefghijklmnopqrs\xc3\xa9t\xc3\xa9.spr";
  testing::save(ws->sprite, dir.path(name));
  auto back = testing::make_workspace();
  // The 30 bytes are "h", "é", "ros_", "?", "_", 19 letters, "é", "t" and "é", which leaves out
  // just the extension. Converting before cutting is what makes the last letter fit whole.
  open(*back, dir.path(name));
  EXPECT_EQ(back->sprite.collections[0].source_file.view(),
            "h\xe9ros_?_abcdefghijklmnopqrs\xe9t\xe9");
}

TEST_F(SpriteFiles, WrongMagicEmptiesCurrentFileAndChangesNothingElse) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  testing::save(ws->sprite, dir.path("s.spr"));
  open(*ws, dir.path("s.spr"));
  // A second read of the same file gives an untouched copy with the same source names, against
  // which the refused read can be measured.
  auto reference = testing::make_workspace();
  open(*reference, dir.path("s.spr"));

  auto bytes = testing::read_bytes(dir.path("s.spr"));
  // Byte 9 is the "4" that follows "<sprite>" and its zero, so the file has the right length and
  // differs only in the magic.
  bytes[9] = '5';
  // Set against what a successful read would leave, so that a refusal which still touched the flag
  // would be seen.
  ws->images_loaded = false;
  ws->current_file = dir.path("other.spr");
  EXPECT_EQ(read_sprite_bytes(bytes, *ws), ReadMessage::not_a_sprite);
  EXPECT_EQ(message_text(ReadMessage::not_a_sprite), "This is not a .spr file");
  EXPECT_EQ(ws->current_file, "");
  EXPECT_FALSE(ws->images_loaded);
  EXPECT_EQ(testing::compare_documents(reference->sprite, ws->sprite), "");
}

TEST_F(SpriteFiles, FileShorterThanTheMagicIsAShortRead) {
  auto ws = testing::make_workspace();
  // The two contents are an empty file and one of 10 bytes, one short of the 11-byte magic. The
  // length is given explicitly because the text contains a zero byte.
  for (const std::string_view content : {std::string_view(""), std::string_view("<sprite>\0"
                                                                                "4",
                                                                                10)}) {
    ws->current_file = dir.path("short");
    EXPECT_EQ(error_of([&] {
                read_sprite_bytes(
                    std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
                    *ws);
              }),
              "Read beyond end of file");
    // A file too short to be recognised is an error and keeps the path, whereas a complete but
    // wrong magic is a message and empties it.
    EXPECT_EQ(ws->current_file, dir.path("short"));
  }
  EXPECT_EQ(error_of([&] { open(*ws, dir.path("absent.spr")); }), "File not found");
}

// A file read ahead on another thread loads as read_sprite loads it; the read's refusals come
// out of load(), and a file of another kind is told as read_sprite tells it.
TEST_F(SpriteFiles, AFileReadAheadLoadsAsReadingItThen) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  const std::string path = dir.path("ahead.spr");
  testing::save(ws->sprite, path);
  auto expected = testing::make_workspace();
  ASSERT_EQ(read_sprite(path, *expected), ReadMessage::none);

  auto loaded = testing::make_workspace();
  // The sprite is handed over in load(), so the workspace is touched only there, whatever the
  // reading thread has done by then.
  SpriteReadAhead ahead(path);
  EXPECT_EQ(ahead.path(), path);
  EXPECT_EQ(ahead.load(*loaded), ReadMessage::none);
  EXPECT_TRUE(loaded->images_loaded);
  EXPECT_EQ(testing::compare_documents(expected->sprite, loaded->sprite), "");

  // Constructing the object for an absent file does not throw. The error waits for load(), where
  // the caller can report it, and the loaded document stays as it was.
  SpriteReadAhead absent(dir.path("absent.spr"));
  EXPECT_EQ(error_of([&] { absent.load(*loaded); }), "File not found");
  EXPECT_EQ(testing::compare_documents(expected->sprite, loaded->sprite), "");

  auto bytes = testing::read_bytes(path);
  bytes[9] = '5';  // another magic
  testing::write_bytes(dir.path("other.spr"), bytes);
  SpriteReadAhead other(dir.path("other.spr"));
  loaded->current_file = dir.path("other.spr");
  EXPECT_EQ(other.load(*loaded), ReadMessage::not_a_sprite);
  EXPECT_EQ(loaded->current_file, "");
  EXPECT_EQ(testing::compare_documents(expected->sprite, loaded->sprite), "");

  SpriteReadAhead dropped(path);  // never loaded: waits for its read when it goes
}

TEST_F(SpriteFiles, NoCollectionsLeavesImagesLoadedAsItWas) {
  auto empty = testing::make_workspace();
  testing::add_sequence(empty->sprite, "s", 0);
  testing::save(empty->sprite, dir.path("e.spr"));
  // Both starting values are tried, because one alone could not tell a flag left alone from a flag
  // set to that value.
  for (const bool before : {false, true}) {
    auto ws = testing::make_workspace();
    ws->images_loaded = before;
    EXPECT_EQ(open(*ws, dir.path("e.spr")), ReadMessage::none);
    EXPECT_EQ(ws->images_loaded, before);
    EXPECT_EQ(ws->sprite.sequence_count, 1);
  }
}

TEST_F(SpriteFiles, NegativeCountsReadNothing) {
  Bytes b;
  // The 14 zeros are the header, followed by the sequence count and the collection count. Negative
  // counts are stored as 0, so no loop over the document meets them, and the old slot contents
  // remain.
  b.magic().zeros(14).i32(-3).i32(INT32_MIN);
  auto ws = testing::make_workspace();
  testing::add_sequence(ws->sprite, "kept", 0);
  EXPECT_EQ(read_sprite_bytes(b.bytes(), *ws), ReadMessage::none);
  EXPECT_EQ(ws->sprite.sequence_count, 0);
  EXPECT_EQ(ws->sprite.collection_count, 0);
  EXPECT_EQ(ws->sprite.sequences[0].name_text(), "kept");
}

// ---------------------------------------------------------------------------------------
// Files from elsewhere

TEST_F(SpriteFiles, SixteenEntryPalettesKeepTheRestAndSaveAs256) {
  Bytes b;
  b.magic().zeros(14).i32(0).i32(1);
  // The header is written by hand with a block offset of 0, yet its images are read. The reader
  // takes the block that comes next in the file and does not seek to the stored offset.
  b.collection_tag().i32(0).i32(1).text("p").i32(1).i32(1).zeros(16);
  b.image_block_tag().u8('1').u8(0);
  for (int p = 0; p < 4; ++p) {
    b.i32(16);
    // Palette p gets p * 0x11000000 + i, so each entry names its palette and position: entry 15 of
    // palette 2 is 0x2200000F.
    for (int i = 0; i < 16; ++i) b.i32(0x11000000 * p + i);
  }
  b.image_entry(2, 1, 3);

  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "before", 1, 1);
  const TPalette before = ws->sprite.collections[0].palettes[2];
  read_sprite_bytes(b.bytes(), *ws);
  const TPalette& after = ws->sprite.collections[0].palettes[2];
  EXPECT_EQ(after[0], 0x22000000u);
  EXPECT_EQ(after[15], 0x2200000Fu);
  for (size_t i = 16; i < 256; ++i) ASSERT_EQ(after[i], before[i]) << i;

  testing::save(ws->sprite, dir.path("saved.spr"));
  const auto saved = testing::read_bytes(dir.path("saved.spr"));
  // Saving writes full palettes, so each of the four grows by 240 entries of 4 bytes, 3840 bytes
  // in all. Nothing else changes size.
  ASSERT_EQ(saved.size(), b.size() + 4 * 240 * 4);
  const size_t palettes_at = 29 + 4 + 28 + 1 + 16 + 16;
  for (size_t p = 0; p < 4; ++p) EXPECT_EQ(i32_at(saved, palettes_at + p * 1028), 256);
}

TEST_F(SpriteFiles, BytesAfterTheLastBlockAreIgnoredAndDropped) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  testing::save(ws->sprite, dir.path("s.spr"));
  auto bytes = testing::read_bytes(dir.path("s.spr"));
  const auto canonical = bytes;
  bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l', 0, 1, 2});

  auto back = testing::make_workspace();
  // The name passed along stands in for a path and becomes the source name, which the stamping
  // below has to match.
  EXPECT_EQ(read_sprite_bytes(bytes, *back, "tail.spr"), ReadMessage::none);
  testing::stamp_source_names(ws->sprite, "tail.spr");
  EXPECT_EQ(testing::compare_documents(ws->sprite, back->sprite), "");
  testing::save(back->sprite, dir.path("again.spr"));
  EXPECT_EQ(testing::read_bytes(dir.path("again.spr")), canonical);
}

TEST_F(SpriteFiles, SpaceMarkerKeepsTheFollowingCollectionInPlace) {
  auto ws = testing::make_workspace();
  testing::add_collection(ws->sprite, "spaced", 2, 1, ' ');
  ws->sprite.collections[0].marker_extra = 0xDEADBEEF;
  testing::add_collection(ws->sprite, "after", 2, 2);
  testing::save(ws->sprite, dir.path("m.spr"));
  // All collection headers come before all image blocks. The block marked with a space is only 20
  // bytes, the tag, the marker pair and the 4 bytes of marker_extra, with no palettes or images
  // even though the collection has two frames.
  EXPECT_EQ(testing::read_bytes(dir.path("m.spr")).size(),
            29 + 4 + (28 + 6 + 32) + (28 + 5 + 64) + 20 + 4128 + 4 * 33 + static_cast<size_t>([&] {
              int64_t s = 0;
              for (int k = 0; k < 4; ++k) s += ws->sprite.collections[1].images[k].data_size;
              return s;
            }()));

  auto back = testing::make_workspace();
  // The message reports that some collection came without images, even though the last block was
  // read in full and images_loaded is true. A caller needs both to know the state of the document.
  EXPECT_EQ(open(*back, dir.path("m.spr")), ReadMessage::compressed_images);
  EXPECT_EQ(back->sprite.collections[0].image_marker, ' ');
  EXPECT_EQ(back->sprite.collections[0].marker_extra, 0xDEADBEEFu);
  // A collection gets its source name along with its images, so this one stays without a name.
  EXPECT_EQ(back->sprite.collections[0].source_file.view(), "");
  EXPECT_TRUE(back->images_loaded);  // the last block had its images
  testing::stamp_source_names(ws->sprite, "m.spr");
  EXPECT_EQ(testing::compare_documents(ws->sprite, back->sprite), "");

  // Saved again, the file is the same.
  testing::save(back->sprite, dir.path("m2.spr"));
  EXPECT_EQ(testing::read_bytes(dir.path("m2.spr")), testing::read_bytes(dir.path("m.spr")));
}

TEST_F(SpriteFiles, CheckingAFileGivesTheMessageReadingItGives) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  testing::save(ws->sprite, dir.path("good.spr"));
  testing::add_collection(ws->sprite, "packed", 1, 1, '2');
  testing::save(ws->sprite, dir.path("packed.spr"));
  auto bytes = testing::read_bytes(dir.path("good.spr"));
  bytes[0] = 'S';
  testing::write_bytes(dir.path("other.spr"), bytes);

  // The three files cover the three outcomes: no message, compressed images and not a sprite. The
  // check needs no workspace and must still agree with a full read.
  for (const char* name : {"good.spr", "packed.spr", "other.spr"}) {
    auto reader = testing::make_workspace();
    EXPECT_EQ(check_sprite(dir.path(name)), open(*reader, dir.path(name))) << name;
  }
  EXPECT_EQ(error_of([&] { check_sprite(dir.path("absent.spr")); }), "File not found");
}

TEST_F(SpriteFiles, PassingTheRunsHandsOverEveryImagesRunsInOrder) {
  auto ws = testing::make_workspace();
  build_sample(ws->sprite);
  testing::add_collection(ws->sprite, "wide", 2, 1);
  // Runs longer than any read buffer, so that they come in several pieces.
  auto& wide = ws->sprite.collections[ws->sprite.collection_count - 1].images[1];
  testing::set_runs(wide, 400, 300, testing::realistic_runs(400, 300, 5));
  ASSERT_GT(wide.data_size, 2 * 65536);
  // The packed collection goes last on purpose: after a marker such as '2' a following block would
  // be read from the wrong place.
  testing::add_collection(ws->sprite, "packed", 1, 1, '2');
  testing::save(ws->sprite, dir.path("m.spr"));

  std::map<std::pair<int, int>, std::vector<uint8_t>> runs;
  int pieces = 0;
  // Pieces are appended in the order they arrive, so a match with the whole buffer later proves
  // that none is missing, repeated or out of order.
  const RunsSink collect = [&](int c, int k, std::span<const uint8_t> piece) {
    auto& bytes = runs[{c, k}];
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    ++pieces;
  };
  auto passed = testing::make_workspace();
  auto whole = testing::make_workspace();
  EXPECT_EQ(read_sprite_passing_runs(dir.path("m.spr"), *passed, collect),
            open(*whole, dir.path("m.spr")));
  size_t images = 0;
  for (int c = 0; c < whole->sprite.collection_count; ++c) {
    const auto& collection = whole->sprite.collections[c];
    for (int k = 0; k < collection.frame_count * collection.direction_count; ++k) {
      const auto& image = collection.images[k];
      const auto it = runs.find({c, k});
      // For a compressed collection or a zero-size image the sink must not be called at all, not
      // even with an empty piece.
      if (collection.image_marker != '1' || image.data_size == 0) {
        EXPECT_EQ(it, runs.end()) << c << " " << k;
        continue;
      }
      ++images;
      ASSERT_NE(it, runs.end()) << c << " " << k;
      EXPECT_EQ(it->second,
                std::vector<uint8_t>(image.begin_data(), image.begin_data() + image.data_size))
          << c << " " << k;
      // What the summary shows is there; the runs are not kept.
      EXPECT_EQ(passed->sprite.collections[c].images[k].data_size, 0);
      EXPECT_EQ(passed->sprite.collections[c].images[k].width, image.width);
    }
  }
  // The loop looks only at images the document has. Equal totals rule out runs passed for a
  // collection or image that does not exist.
  EXPECT_EQ(runs.size(), images);
  EXPECT_GT(pieces, static_cast<int>(images));  // the wide image came in pieces
}

// A marker other than "1" ends what is read of its block; the collection keeps its previous
// palettes, images and source name.
TEST_F(SpriteFiles, OtherMarkerOnTheLastCollectionKeepsItsPreviousImages) {
  auto first = testing::make_workspace();
  testing::add_collection(first->sprite, "zero", 1, 1);
  testing::add_collection(first->sprite, "one", 2, 1);
  testing::save(first->sprite, dir.path("first.spr"));

  for (const char marker : {'2', 'Z', '\0', '!'}) {
    auto ws = testing::make_workspace();
    open(*ws, dir.path("first.spr"));
    const TImageCollection& c1 = ws->sprite.collections[1];
    const TPalette palette = c1.palettes[3];
    const uint8_t* image = c1.images[1].begin_data();

    auto other = testing::make_workspace();
    testing::add_collection(other->sprite, "zero", 1, 1);
    testing::add_collection(other->sprite, "renamed", 2, 1, marker);
    // Makes the file's palette differ from the previous one, so that reading it by mistake would
    // show.
    other->sprite.collections[1].palettes[3][0] = 12345;
    testing::save(other->sprite, dir.path("other.spr"));
    // What follows the marker pair is not read: cut it to garbage.
    auto bytes = testing::read_bytes(dir.path("other.spr"));
    // The second collection header starts at 29 + 4 + 28 + 4 + 16 = 81, after a header with the
    // name "zero" and one bounds record. Its block offset is 12 bytes further, at 93.
    const size_t block = static_cast<size_t>(i32_at(bytes, 29 + 4 + 28 + 4 + 16 + 12));
    // The 16 bytes kept are the tag and the marker pair. Neither the missing palettes nor the
    // stray byte is an error, which shows that the read stops there.
    bytes.resize(block + 16);
    bytes.push_back(0xFF);

    EXPECT_EQ(read_sprite_bytes(bytes, *ws, "other.spr"), ReadMessage::compressed_images) << marker;
    // The previous file had set this flag and collection 0 has just loaded its images, but the
    // last block decides and it had none.
    EXPECT_FALSE(ws->images_loaded);
    EXPECT_EQ(c1.image_marker, marker);
    EXPECT_EQ(c1.name_text(), "renamed");
    // The header part of the collection is new, as the name and marker show, while the palettes,
    // the image buffer and the source name are still those of the first file.
    EXPECT_EQ(c1.palettes[3], palette);
    EXPECT_EQ(c1.images[1].begin_data(), image);
    EXPECT_EQ(c1.source_file.view(), "first.spr");
    EXPECT_EQ(ws->sprite.collections[0].source_file.view(), "other.spr");
  }
}

// After a marker other than "1" the next block is read from right after the marker pair,
// that is from the skipped block's palettes: its marker byte is the red byte of palette 0
// entry 2, and its first palette count is entry 3.
TEST_F(SpriteFiles, OtherMarkerMisplacesTheNextBlock) {
  auto prev = testing::make_workspace();
  testing::add_collection(prev->sprite, "p0", 1, 1);
  testing::add_collection(prev->sprite, "p1", 1, 1);
  testing::save(prev->sprite, dir.path("prev.spr"));

  auto file = testing::make_workspace();
  // The misplaced block begins at the palette count of this collection. Its 14 tag bytes cover
  // that count, entries 0 and 1 and half of entry 2, so the marker is byte 2 of entry 2, reached
  // by the shift of 16. The pair ends with that entry, and the count is entry 3.
  testing::add_collection(file->sprite, "a", 1, 1, '2');
  testing::add_collection(file->sprite, "b", 1, 1);

  // Read as "Q": compressed too, and the open succeeds.
  file->sprite.collections[0].palettes[0][2] = 'Q' << 16;
  testing::save(file->sprite, dir.path("q.spr"));
  auto ws = testing::make_workspace();
  EXPECT_EQ(open(*ws, dir.path("q.spr")), ReadMessage::compressed_images);
  EXPECT_EQ(ws->sprite.collections[1].image_marker, 'Q');
  EXPECT_FALSE(ws->images_loaded);

  // Read as "1" with a palette count of 1000: the open fails as a whole.
  file->sprite.collections[0].palettes[0][2] = '1' << 16;
  file->sprite.collections[0].palettes[0][3] = 1000;
  testing::save(file->sprite, dir.path("one.spr"));
  // The read of "q.spr" changed this workspace, so it is brought back to a known document before
  // the failing read.
  open(*ws, dir.path("prev.spr"));
  auto reference = testing::make_workspace();
  open(*reference, dir.path("prev.spr"));
  EXPECT_EQ(error_of([&] { open(*ws, dir.path("one.spr")); }),
            "Damaged sprite file: collection 1 palette 0 has 1000 entries, at most 256");
  // The failure comes in the second block, after the headers and the first block were accepted,
  // and still none of it reaches the document.
  EXPECT_TRUE(ws->images_loaded);
  EXPECT_EQ(testing::compare_documents(reference->sprite, ws->sprite), "");
}

// ---------------------------------------------------------------------------------------
// All or nothing

class AllOrNothing : public SpriteFiles {
 protected:
  // The previous document has three sequences and three collections, the small file one and two. A
  // read that stopped halfway would therefore change a count, a name or an image that the
  // comparison sees.
  void SetUp() override {
    // The previous document: loaded from its own file, with more of everything.
    auto prev = testing::make_workspace();
    build_sample(prev->sprite);
    testing::add_sequence(prev->sprite, "third", 2, {{5, 5}});
    testing::save(prev->sprite, dir.path("prev.spr"));
    ws = testing::make_workspace();
    open(*ws, dir.path("prev.spr"));
    // A separate read of the same file, which the tests never write to, so it stays the measure of
    // "unchanged".
    reference = testing::make_workspace();
    open(*reference, dir.path("prev.spr"));

    auto small = testing::make_workspace();
    testing::add_sequence(small->sprite, "s", 1, {{0, 1}, {1, 2}});
    testing::add_collection(small->sprite, "c0", 1, 2);
    testing::add_collection(small->sprite, "c1", 1, 1);
    small->sprite.collections[1].palettes[0].fill(0);  // unlike the previous document's
    testing::save(small->sprite, dir.path("small.spr"));
    small_bytes = testing::read_bytes(dir.path("small.spr"));
  }

  // The flag is expected to be true because the previous file ended with a readable image block.
  void expect_unchanged(const std::string& context) {
    EXPECT_EQ(testing::compare_documents(reference->sprite, ws->sprite), "") << context;
    EXPECT_TRUE(ws->images_loaded) << context;
  }

  std::unique_ptr<Workspace> ws;
  std::unique_ptr<Workspace> reference;
  std::vector<uint8_t> small_bytes;
};

TEST_F(AllOrNothing, AFileCutAtAnyByteFailsAndChangesNothing) {
  // Each proper prefix is tried, from the empty file to the one lacking its last byte. The full
  // length is left out because it would load.
  for (size_t n = 0; n < small_bytes.size(); ++n) {
    // A new file each time: rewriting one file in place makes the file system flush it.
    const std::string path = dir.path("cut" + std::to_string(n) + ".spr");
    testing::write_bytes(path, std::span(small_bytes.data(), n));
    ws->current_file = path;
    // The three ways into a file, loading, checking and passing the runs on, must report a short
    // file with the same text, wherever the cut falls.
    ASSERT_EQ(error_of([&] { read_sprite(path, *ws); }), "Read beyond end of file") << n;
    ASSERT_EQ(error_of([&] { check_sprite(path); }), "Read beyond end of file") << n;
    const RunsSink ignore = [](int, int, std::span<const uint8_t>) {};
    ASSERT_EQ(error_of([&] { read_sprite_passing_runs(path, *ws, ignore); }),
              "Read beyond end of file")
        << n;
    expect_unchanged("cut at " + std::to_string(n));
    ASSERT_EQ(ws->current_file, path);
    ::unlink(path.c_str());
    // The comparison uses non-fatal checks, so without this return one broken length would be
    // followed by a failure for nearly all the later ones.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(AllOrNothing, RunningOutOfMemoryAtAnyAllocationChangesNothing) {
  // Built before the watching starts, so that the allocations of the path itself are not among
  // those counted or failed.
  const std::string path = dir.path("small.spr");
  // The loop has no fixed end because the number of allocations is not known in advance. Pass n
  // makes the nth one fail, and the loop ends when a read needs fewer than n.
  for (long n = 1;; ++n) {
    testing::watch_allocations(n);
    std::string error;
    try {
      read_sprite(path, *ws);
    } catch (const std::exception& e) {
      error = user_text(e);
    }
    // Watching stops before any check is made, since the test library and the comparison allocate
    // memory too.
    const long calls = testing::stop_watching_allocations().calls;
    // If a read makes 12 allocations, passes 1 to 12 each fail at one of them. Pass 13 counts only
    // 12 calls, so nothing failed and the file was loaded.
    if (calls < n) {
      EXPECT_EQ(error, "");  // every allocation has failed once
      break;
    }
    ASSERT_EQ(error, "Out of memory") << "allocation " << n;
    // The same workspace serves all passes, so a change left by one failure would also spoil the
    // comparisons that follow it.
    expect_unchanged("allocation " + std::to_string(n));
  }
  // The last pass succeeded with no failure: the document is the file's.
  auto expected = testing::make_workspace();
  // The expected document comes from a fresh workspace, while the tested one still has slots of
  // the larger document past its counts. They compare equal because such leftovers are not part of
  // a document.
  read_sprite(dir.path("small.spr"), *expected);
  EXPECT_EQ(testing::compare_documents(expected->sprite, ws->sprite), "");
}

}  // namespace
}  // namespace fenwo::document
