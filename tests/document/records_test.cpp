// The document records: names and their lengths, image numbering, a new sprite, the header
// texts and the file-name helpers.

#include <gtest/gtest.h>
#include <filesystem>

#include "base/paths.h"
#include "document/sprite.h"
#include "support/sprite_builder.h"

namespace fenwo::document {

using base::file_name_of;
using base::folder_of;
namespace {

// The name buffers clip instead of failing, and the stored length is the clipped one: 45
// characters give 40 in a sequence, 50 give 43 in a collection.
TEST(Records, NamesAreCutToTheirCapacityAndCarryTheirLength) {
  TSequence s;
  s.set_name(std::string(45, 'x'));
  EXPECT_EQ(s.name_length, 40);
  // A short name after a full one shows that the length shrinks too, so the view ends after "abc"
  // and not at the old 40.
  s.set_name("abc");
  EXPECT_EQ(s.name_text(), "abc");

  auto c = std::make_unique<TImageCollection>();
  c->set_name(std::string(50, 'y'));
  EXPECT_EQ(c->name_length, 43);

  // The expected text is the first 30 bytes, so the extension is lost from the stamp when a file
  // name is longer than that.
  ShortText<max_source_name> stamp;
  stamp.assign("a_file_name_much_longer_than_thirty_bytes.spr");
  EXPECT_EQ(stamp.view(), "a_file_name_much_longer_than_t");
}

TEST(Records, ImageIndexIsFrameTimesDirectionsPlusDirection) {
  // The arguments are the direction count, the frame and the direction, so this is 8 * 2 + 3 = 19.
  // The images of one frame lie side by side, one per direction.
  EXPECT_EQ(image_index(8, 2, 3), 19);
  EXPECT_EQ(image_index(1, 7, 0), 7);
  EXPECT_EQ(image_index(4, 1, 2), 6);
  // The product 65536 * 65536 is 2^32, which a 32-bit multiplication would lose, so the index has
  // to be computed in 64 bits.
  EXPECT_EQ(image_index(65536, 65536, 0), int64_t{1} << 32);
}

TEST(Records, NewSpriteClearsHeaderAndCountsOnly) {
  auto ws = testing::make_workspace();
  TSprite& sprite = ws->sprite;
  sprite.depth = 1;
  sprite.center_x = -4;
  sprite.material = 9;
  testing::add_sequence(sprite, "walk", 3, {{1, 2}});
  testing::add_collection(sprite, "body", 1, 2);
  // Kept to show that the second image still has its own buffer afterwards. A new sprite resets
  // the header and the two counts but leaves the slots' contents, which the zero counts put out of
  // use.
  const uint8_t* buffer = sprite.collections[0].images[1].begin_data();

  new_sprite(sprite);
  EXPECT_EQ(sprite.depth, 0);
  EXPECT_EQ(sprite.center_x, 0);
  EXPECT_EQ(sprite.material, 0);
  EXPECT_EQ(sprite.sequence_count, 0);
  EXPECT_EQ(sprite.collection_count, 0);
  EXPECT_EQ(sprite.sequences[0].name_text(), "walk");
  EXPECT_EQ(sprite.sequences[0].collection_index, 3);
  EXPECT_EQ(sprite.collections[0].images[1].begin_data(), buffer);
}

TEST(Records, UntouchedCollectionSlotsTakeNoMemoryAndReadAsEmpty) {
  auto ws = testing::make_workspace();
  EXPECT_LT(sizeof(Workspace), size_t{64} << 10);  // the collections are not in it
  // The slots are read through a const reference, so that looking at one does not bring it into
  // memory. An absent slot reads as zeros and null pointers up to its last image and palette
  // entry.
  const TSprite& seen = ws->sprite;
  for (size_t c = 0; c < max_collections; ++c) {
    EXPECT_FALSE(seen.collections.materialised(c));
    const TImageCollection& slot = seen.collections[c];
    EXPECT_EQ(slot.name_length, 0);
    EXPECT_EQ(slot.image_marker, 0);
    EXPECT_EQ(slot.bounds[max_images - 1], TFrameBounds{});
    EXPECT_EQ(slot.palettes[3][255], 0u);
    EXPECT_EQ(slot.images[max_images - 1].data_size, 0);
    EXPECT_EQ(slot.images[max_images - 1].data, nullptr);
  }
  // Written once, a slot keeps what it holds; the others stay out of memory.
  ws->sprite.collections[7].set_name("kept");
  EXPECT_EQ(seen.collections[7].name_text(), "kept");
  // Slots 6 and 8 were both read in the loop above, so this also proves that those reads created
  // nothing.
  EXPECT_FALSE(seen.collections.materialised(6) || seen.collections.materialised(8));
}

TEST(Records, HeaderTextsFollowTheEditOrder) {
  auto ws = testing::make_workspace();
  TSprite& sprite = ws->sprite;
  // The smallest 32-bit value is written as a subtraction because 2147483648 by itself does not
  // fit an int, and the minus sign is applied only afterwards.
  testing::set_header(sprite, 255, 2, 3, -2147483647 - 1, 5, 65535, 7);
  const std::array<std::string, 7> expected = {"255", "2", "3", "-2147483648", "5", "65535", "7"};
  EXPECT_EQ(header_texts(sprite), expected);
}

// The folder keeps its final slash, so folder and name joined give the path back in each case
// here: "dir/" splits into "dir/" and an empty name, "hero.spr" into an empty folder and itself.
TEST(Records, FileNameAndFolderSplitAtTheLastSlash) {
  EXPECT_EQ(file_name_of("/home/u/sprites/hero.spr"), "hero.spr");
  EXPECT_EQ(folder_of("/home/u/sprites/hero.spr"), "/home/u/sprites/");
  EXPECT_EQ(file_name_of("hero.spr"), "hero.spr");
  EXPECT_EQ(folder_of("hero.spr"), "");
  EXPECT_EQ(file_name_of("/hero.spr"), "hero.spr");
  EXPECT_EQ(folder_of("/hero.spr"), "/");
  EXPECT_EQ(file_name_of("dir/"), "");
  EXPECT_EQ(folder_of("dir/"), "dir/");
}

TEST(Records, WindowsPathsSplitAtEitherSeparatorAndAfterADrive) {
  struct Case {
    std::string_view path, folder, name;
  };
#ifdef _WIN32
  // The later of the two separators wins when they are mixed, and a drive colon splits only where
  // no separator follows it, as in "C:hero.spr".
  const Case cases[] = {
      {"C:\\Users\\u\\hero.spr", "C:\\Users\\u\\", "hero.spr"},
      {"C:/Users/u\\hero.spr", "C:/Users/u\\", "hero.spr"},
      {"sprites\\hero.spr", "sprites\\", "hero.spr"},
      {"C:hero.spr", "C:", "hero.spr"},
      {"\\\\server\\share\\hero.spr", "\\\\server\\share\\", "hero.spr"},
      {"\\\\?\\C:\\hero.spr", "\\\\?\\C:\\", "hero.spr"},
  };
#else
  // Elsewhere a backslash or a colon is part of a name.
  const Case cases[] = {
      {"sprites\\hero.spr", "", "sprites\\hero.spr"},
      {"C:hero.spr", "", "C:hero.spr"},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
  }
}

TEST(Records, PathsKeepTheirUtf8NamesThroughTheStandardLibrary) {
  const std::string name = "h\xc3\xa9ros \xe2\x98\x85.spr";  // "héros ★.spr"
  const std::filesystem::path path = base::native_path("sprites/" + name);
  EXPECT_EQ(base::utf8_path(path.filename()), name);
  EXPECT_EQ(base::utf8_path(path), "sprites/" + name);
#ifdef _WIN32
  // The wide characters are compared directly, since a wrong conversion that is undone on the way
  // back would pass the two checks above.
  EXPECT_EQ(path.filename().wstring(), L"h\u00e9ros \u2605.spr");
#endif
}

}  // namespace
}  // namespace fenwo::document
