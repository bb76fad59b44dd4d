// The chain of refreshes that shows the document in the five lists, the detail fields and the
// preview.

#include "imaging/preview.h"
#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

// Builds small documents in memory, runs the window's refreshes or user clicks on them, and
// compares the list rows, field texts and preview with what the document holds. The tests change
// the same sprite the form reads, so a direct change reaches the widgets only at the next refresh
// or selection. A selection passes down the chain: a sequence chooses its collection, a clicked
// sequence frame chooses a collection frame, and frame and direction together choose one image.
// That image is number frame * direction_count + direction in its collection's flat table, the
// rule behind the index arithmetic in the expectations.
class RefreshTest : public WindowTest {
 protected:
  // Names every image of collection c after its index: "img<k>".
  void name_sources(int c) {
    auto& collection = sprite.collections[c];
    // Covers just the images the two counts describe at the time of the call, so a collection with
    // zero directions gets no names.
    for (int k = 0; k < collection.frame_count * collection.direction_count; ++k) {
      collection.images[k].source_file.assign("img" + std::to_string(k));
    }
  }
};

// Covers the text format of each list, and the fields that describe the row selected in it.
TEST_F(RefreshTest, RowTexts) {
  add_collection(sprite, "knight", 3, 1);
  add_collection(sprite, "horse", 2, 1);
  add_sequence(sprite, "walk", 3, {{-1, 250}, {12, -3}});
  add_sequence(sprite, "", 65535);
  show();
  // An empty name still leaves the separator, and the collection index is shown unsigned up to
  // 65535.
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"walk / 3", " / 65535"}));
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"-1 / 250", "12 / -3"}));
  EXPECT_EQ(rows(controls::collection_list), (std::vector<std::string>{"knight", "horse"}));
  EXPECT_EQ(rows(controls::collection_frame_list), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(text(controls::sequence_name_field), "walk");
  // The field shows the stored index even though only two collections exist. With no row 3 to
  // select, the collection list stays on "knight", as the fields below confirm.
  EXPECT_EQ(text(controls::sequence_collection_field), "3");
  EXPECT_EQ(text(controls::frame_image_field), "-1");
  EXPECT_EQ(text(controls::frame_step_field), "250");
  EXPECT_EQ(text(controls::collection_name_field), "knight");
  EXPECT_EQ(text(controls::direction_count_field), "1");
  EXPECT_EQ(text(controls::frame_count_field), "3");
}

// Counts 1, 2, 4 and 8 have named directions; another count such as 3 falls back to numbers from
// 1, and 0 gives no rows.
TEST_F(RefreshTest, DirectionLabelsByDirectionCount) {
  const std::pair<int, std::vector<std::string>> cases[] = {
      {1, {"One Sided"}},
      {2, {"Up", "Down"}},
      {4, {"NE", "NW", "SW", "SE"}},
      {8, {"NE", "N", "NW", "W", "SW", "S", "SE", "E"}},
      {3, {"1", "2", "3"}},
      {0, {}},
  };
  for (const auto& [n, labels] : cases) {
    // Two frames keep the last image of frame 0 apart from the last image of the collection: with
    // 4 directions the rows must say img3, not img7.
    add_collection(sprite, "c" + std::to_string(n), 2, n);
    name_sources(sprite.collection_count - 1);
  }
  show();
  for (int c = 0; c < 6; ++c) {
    const auto& [n, labels] = cases[c];
    list(controls::collection_list).user_select(c);
    // Frame 0 is selected: every row names the source of image n - 1.
    std::vector<std::string> expected;
    for (const auto& label : labels) expected.push_back(label + " / img" + std::to_string(n - 1));
    EXPECT_EQ(rows(controls::direction_list), expected) << n << " directions";
  }
}

TEST_F(RefreshTest, EveryDirectionRowNamesTheSourceOfTheFramesLastDirection) {
  add_collection(sprite, "c", 3, 4);
  name_sources(0);
  show();
  // Frame 2 of 4 directions owns images 8 to 11, so the row texts use (2 + 1) * 4 - 1 = 11
  // whichever direction the row stands for.
  list(controls::collection_frame_list).user_select(2);
  EXPECT_EQ(rows(controls::direction_list),
            (std::vector<std::string>{"NE / img11", "NW / img11", "SW / img11", "SE / img11"}));
  // The geometry fields, unlike the row texts, follow the clicked direction: 2 * 4 + 1 = 9.
  list(controls::direction_list).user_select(1);
  const auto& image = sprite.collections[0].images[9];  // frame 2, direction 1
  const auto& bounds = sprite.collections[0].bounds[9];
  EXPECT_EQ(text(controls::image_width_field), std::to_string(image.width));
  EXPECT_EQ(text(controls::image_height_field), std::to_string(image.height));
  EXPECT_EQ(text(controls::left_field), std::to_string(bounds.left));
  EXPECT_EQ(text(controls::top_field), std::to_string(bounds.top));
  EXPECT_EQ(text(controls::right_field), std::to_string(bounds.right));
  EXPECT_EQ(text(controls::bottom_field), std::to_string(bounds.bottom));
}

TEST_F(RefreshTest, ListsKeepTheirRowClampedToTheNewLastRow) {
  // The sequences all name collection 0, which is why a refresh later pulls the collection list
  // back to row 0.
  for (int i = 0; i < 5; ++i) add_sequence(sprite, "s" + std::to_string(i), 0, {{0, 0}, {1, 0}});
  for (int i = 0; i < 4; ++i) add_collection(sprite, "c" + std::to_string(i), 6, 2);
  show();
  // The order matters: choosing a sequence or one of its frames moves the collection lists, so
  // those are set afterwards, from the outer list to the inner.
  list(controls::sequence_list).user_select(2);
  list(controls::sequence_frame_list).user_select(1);
  list(controls::collection_list).user_select(3);
  list(controls::collection_frame_list).user_select(5);
  list(controls::direction_list).user_select(1);

  form.gui_seq_box_ref();  // same document: every list keeps its row
  EXPECT_EQ(selected(controls::sequence_list), 2);
  EXPECT_EQ(selected(controls::sequence_frame_list), 1);
  EXPECT_EQ(selected(controls::collection_list), 0);  // the selected sequence names collection 0
  // Selected again because the refresh moved to collection 0; the clamping below needs each list
  // on a high row.
  list(controls::collection_list).user_select(3);
  list(controls::collection_frame_list).user_select(5);
  list(controls::direction_list).user_select(1);
  // Sequence 1 is the one the clamped list will land on. With a valid index it would choose the
  // collection itself and hide the clamping.
  sprite.sequences[1].collection_index = 9;  // no such row: the collection list stays

  // Each count now ends below the selected row, so the rows must drop from 2 to 1, 1 to 0, 3 to 1,
  // 5 to 2 and 1 to 0.
  sprite.sequence_count = 2;
  sprite.sequences[1].frame_count = 1;
  sprite.collection_count = 2;
  // Collection 1 is the one shortened because the collection list clamps to it, and its counts
  // then limit the two lists below.
  sprite.collections[1].frame_count = 3;
  sprite.collections[1].direction_count = 1;
  form.gui_seq_box_ref();
  EXPECT_EQ(selected(controls::sequence_list), 1);
  EXPECT_EQ(selected(controls::sequence_frame_list), 0);
  EXPECT_EQ(selected(controls::collection_list), 1);
  EXPECT_EQ(selected(controls::collection_frame_list), 2);
  EXPECT_EQ(selected(controls::direction_list), 0);
}

TEST_F(RefreshTest, SequenceSelectsItsCollectionWhenThatRowExists) {
  add_collection(sprite, "c0", 1, 1);
  add_collection(sprite, "c1", 1, 1);
  add_sequence(sprite, "a", 1);
  add_sequence(sprite, "b", 9);
  add_sequence(sprite, "c", 0);
  show();
  EXPECT_EQ(selected(controls::collection_list),
            0);  // the list had no row 1 yet when the sequence chose
  // Selecting row 0 again is enough, since the collection list has been filled by now and row 1
  // exists.
  list(controls::sequence_list).user_select(0);
  EXPECT_EQ(selected(controls::collection_list), 1);
  EXPECT_EQ(text(controls::collection_name_field), "c1");
  // Index 9 has no row, so the previous choice stays instead of being cleared.
  list(controls::sequence_list).user_select(1);
  EXPECT_EQ(selected(controls::collection_list), 1);
  list(controls::sequence_list).user_select(2);
  EXPECT_EQ(selected(controls::collection_list), 0);
  EXPECT_EQ(text(controls::collection_name_field), "c0");
}

TEST_F(RefreshTest, FrameClickSelectsTheCollectionFrameItShows) {
  add_collection(sprite, "c", 10, 2);
  // With 10 collection frames, 7 and 0 are valid, -1 lies below the range and 10 is the first
  // value past its end.
  add_sequence(sprite, "s", 0, {{7, 0}, {-1, 0}, {10, 0}, {0, 0}});
  show();
  EXPECT_EQ(selected(controls::collection_frame_list),
            0);  // a refresh leaves the collection frame alone
  list(controls::sequence_frame_list).user_select(0);
  EXPECT_EQ(selected(controls::collection_frame_list), 7);
  // Frame 7 with direction 0 of 2 is image 7 * 2 + 0 = 14.
  EXPECT_EQ(text(controls::image_width_field),
            std::to_string(sprite.collections[0].images[14].width));
  list(controls::sequence_frame_list).user_select(1);
  EXPECT_EQ(selected(controls::collection_frame_list), 7);
  list(controls::sequence_frame_list).user_select(2);
  EXPECT_EQ(selected(controls::collection_frame_list), 7);
  form.gui_seq_box_ref();
  EXPECT_EQ(selected(controls::collection_frame_list),
            7);  // kept, not the frame the sequence frame shows
  // Row 3 holds image 0, so a result of 0 shows that the frame's value is followed and not its row
  // number.
  list(controls::sequence_frame_list).user_select(3);
  EXPECT_EQ(selected(controls::collection_frame_list), 0);
}

TEST_F(RefreshTest, NoSelectionEmptiesWhatDependsOnIt) {
  add_collection(sprite, "c", 2, 1);
  show();  // no sequences
  EXPECT_TRUE(rows(controls::sequence_list).empty());
  EXPECT_TRUE(rows(controls::sequence_frame_list).empty());
  EXPECT_EQ(text(controls::sequence_name_field), "");
  EXPECT_EQ(text(controls::frame_image_field), "");
  // Collections do not depend on a sequence being selected, so their lists fill all the same.
  EXPECT_EQ(rows(controls::collection_list), (std::vector<std::string>{"c"}));
  EXPECT_EQ(selected(controls::collection_frame_list), 0);

  add_sequence(sprite, "framed", 0, {{1, 5}});
  add_sequence(sprite, "bare", 0);
  // The lists had no rows before, and the refresh selects the first sequence and its first frame,
  // as the step field shows.
  form.gui_seq_box_ref();
  EXPECT_EQ(text(controls::frame_step_field), "5");
  // Moving to a sequence without frames must also clear the 5 left in the step field.
  list(controls::sequence_list).user_select(1);
  EXPECT_TRUE(rows(controls::sequence_frame_list).empty());
  EXPECT_EQ(text(controls::frame_image_field), "");
  EXPECT_EQ(text(controls::frame_step_field), "");
}

TEST_F(RefreshTest, CollectionWithoutFramesEmptiesItsListsAndFieldsButNotThePreview) {
  add_collection(sprite, "drawn", 1, 1);
  add_collection(sprite, "empty", 0, 4);
  show();
  const Place place = kit.preview().place();
  const int repaints = kit.preview().repaints();
  // A copy of the surface, so that a later draw cannot change the value it is compared with.
  const PreviewSurface before = *kit.preview().drawn();
  list(controls::collection_list).user_select(1);
  // Both counts belong to the collection itself and stay visible; only what needs a frame is
  // emptied, including the rows of its 4 directions.
  EXPECT_EQ(text(controls::direction_count_field), "4");
  EXPECT_EQ(text(controls::frame_count_field), "0");
  EXPECT_TRUE(rows(controls::collection_frame_list).empty());
  EXPECT_TRUE(rows(controls::direction_list).empty());
  for (const char* name :
       {controls::left_field, controls::top_field, controls::right_field, controls::bottom_field,
        controls::image_width_field, controls::image_height_field}) {
    EXPECT_EQ(text(name), "") << name;
  }
  // Without an image the preview is neither moved nor repainted, so the last picture remains.
  EXPECT_EQ(kit.preview().place(), place);
  EXPECT_EQ(kit.preview().repaints(), repaints);
  EXPECT_EQ(kit.preview().drawn()->pixels, before.pixels);
}

TEST_F(RefreshTest, NothingIsReadBeyondTheImageTables) {
  // Counts no file can give: frame 1 of 3000 directions runs past the 3840 images.
  add_collection(sprite, "c", 1, 1);
  // Has to run before the counts are raised: its loop would otherwise go on to 2 * 3000 = 6000
  // images and leave the table.
  name_sources(0);
  auto& collection = sprite.collections[0];
  collection.frame_count = 2;
  collection.direction_count = 3000;
  show();
  list(controls::collection_frame_list).user_select(1);  // image (1 + 1) * 3000 - 1 does not exist
  ASSERT_EQ(list(controls::direction_list).count(), 3000);
  // The missing image supplies an empty source name, while the row keeps its number and separator.
  EXPECT_EQ(list(controls::direction_list).row(0), "1 / ");
  // Direction 0 of frame 1 is image 3000, still inside the table, so its width is shown although
  // the rows' own image is missing.
  EXPECT_EQ(text(controls::image_width_field), std::to_string(collection.images[3000].width));
  list(controls::direction_list).user_select(900);  // image 3900
  EXPECT_EQ(text(controls::image_width_field), "");
}

TEST_F(RefreshTest, FramesOfACollectionWithoutDirectionsStopAtTheImageTable) {
  add_collection(sprite, "c", 0, 0);
  // With zero directions the product of the counts is 0 and limits nothing, so the frame rows need
  // the table size as their own bound.
  sprite.collections[0].frame_count = 2'000'000'000;
  show();
  EXPECT_EQ(list(controls::collection_frame_list).count(), document::max_images);
  EXPECT_TRUE(rows(controls::direction_list).empty());
}

TEST_F(RefreshTest, PreviewDrawsTheSelectedImageCentredOnTheFrame) {
  add_collection(sprite, "other", 1, 1);
  add_collection(sprite, "c", 1, 2);
  auto& collection = sprite.collections[1];
  collection.palettes[0][5] = 200 << 16 | 50 << 8 | 0;  // red 200, green 50, blue 0
  // Each run byte holds the count in its upper six bits and the kind in the lower two: 0x0A is 2
  // << 2 | 2, followed by an index and alpha pair per pixel, and 0x04 is 1 << 2 | 0.
  const uint8_t runs[] = {0x0A, 5, 128, 5, 128, 0x04};  // two blended pixels, one clear
  fenwo::testing::set_runs(collection.images[1], 3, 1, runs);
  add_sequence(sprite, "s", 1);
  show();
  EXPECT_EQ(kit.preview().repaints(), 2);        // a sequence refresh draws twice
  // During show() the collection list was still empty, so it ended on row 0; this second selection
  // finds row 1.
  list(controls::sequence_list).user_select(0);  // now selects its collection 1
  EXPECT_EQ(kit.preview().repaints(), 4);

  list(controls::direction_list).user_select(1);
  EXPECT_EQ(kit.preview().repaints(), 6);  // the click draws, then the image fields draw
  // The frame is 225 x 153 at (488, 0), so a 3 x 1 image is offset by (225 - 3) / 2 = 111 and (153
  // - 1) / 2 = 76.
  EXPECT_EQ(kit.preview().place(), (Place{488 + 111, 76, 3, 1}));
  const auto& surface = *kit.preview().drawn();
  // Surface pixels keep red in the low byte, the reverse of the palette entry. Over a background
  // of 100, red is (200 * 128 + 100 * 127) / 255 = 150; green and blue come to 74 and 49, cut down
  // to whole numbers.
  const uint32_t blended = 150 | 74 << 8 | 49 << 16;
  EXPECT_EQ(surface.at(0, 0), blended);
  EXPECT_EQ(surface.at(1, 0), blended);
  EXPECT_EQ(surface.at(2, 0), 100u | 100 << 8 | 100 << 16);
}

TEST_F(RefreshTest, PreviewDrawsNothingWhileImagesAreNotLoaded) {
  add_collection(sprite, "c", 1, 1);
  // The two refreshes are called directly because show() would mark the images as loaded.
  form.gui_head_ref();
  form.gui_seq_box_ref();
  // The geometry comes from the document and is shown regardless; only the drawing waits for the
  // images.
  EXPECT_EQ(text(controls::image_width_field),
            std::to_string(sprite.collections[0].images[0].width));
  EXPECT_EQ(kit.preview().drawn(), nullptr);
  EXPECT_EQ(kit.preview().place(), (Place{488, 0, 225, 153}));
}

TEST_F(RefreshTest, HeaderEditsShowTheFieldsWithTheirWidths) {
  // The values mix large unsigned ones, 255 and 65535, with a negative one, so a field read with
  // the wrong sign or width would show another number.
  fenwo::testing::set_header(sprite, 255, 2, 3, -4, 5, 65535, 7);
  form.gui_head_ref();
  const char* expected[] = {"255", "2", "3", "-4", "5", "65535", "7"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(text("Edit" + std::to_string(i + 1)), expected[i]);
  EXPECT_TRUE(rows(controls::sequence_list).empty());  // the header refresh goes no further
}

}  // namespace
}  // namespace fenwo::ui
