/*
 * Turns collection, frame and direction numbers into image file names and parses them back, so
 * that the naming and the reading are held to one form.
 */
#include "formats/sheet_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fenwo::formats {
namespace {

// Names sort in frame order when padded, and the names of either form are read back.
TEST(ImageFileNamesTest, PaddedToTheLargestAndReadWithOrWithoutZeros) {
  struct Case {
    int frames, directions, frame, direction;
    std::string name;
  };
  // The highest index sets the digits, not the count: 10 frames end at 9 and need one digit, 11
  // end at 10, so frame 2 becomes 02. Counts of zero still give one digit.
  for (const Case& c : {Case{1, 1, 0, 0, "c3_f0_d0.png"}, Case{10, 8, 9, 7, "c3_f9_d7.png"},
                        Case{11, 8, 2, 7, "c3_f02_d7.png"}, Case{101, 12, 7, 3, "c3_f007_d03.png"},
                        Case{0, 0, 0, 0, "c3_f0_d0.png"}}) {
    EXPECT_EQ(ImageFileNames(3, c.frames, c.directions)(c.frame, c.direction), c.name);
    const std::optional<ImageFileName> read = parse_image_file_name(c.name);
    // Stops here on a failed parse, since the lines below dereference the optional.
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->collection, 3);
    EXPECT_EQ(read->frame, c.frame);
    EXPECT_EQ(read->direction, c.direction);
  }
  const std::optional<ImageFileName> loud = parse_image_file_name("c0_f12_d1.PNG");
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->frame, 12);
  const std::optional<ImageFileName> huge =
      parse_image_file_name("c0_f99999999999999999999999_d0.png");
  ASSERT_TRUE(huge);
  EXPECT_GE(huge->frame, int64_t{1} << 40);  // saturated: outside any collection
  // The whole name must match: a missing number, a sign, swapped parts or anything after the
  // extension gives no result.
  for (const char* other :
       {"c0_f1_d0", "c0_f1_d0.png.png", "c0_f_d0.png", "x0_f1_d0.png", "c0_f1_d0_.png",
        "c-1_f1_d0.png", "c0_d1_f0.png", "c0_f1_d0 .png", "c0_f1.png", ""}) {
    EXPECT_FALSE(parse_image_file_name(other)) << other;
  }
}

}  // namespace
}  // namespace fenwo::formats
