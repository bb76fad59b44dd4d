// Editing sequences, their frames and the selected image's geometry from the window.

#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;

class EditingTest : public WindowTest {};

TEST_F(EditingTest, AddAtStartUpGivesAnEmptyNewSequence) {
  click("Button1");
  EXPECT_EQ(rows("ListBox1"), (std::vector<std::string>{"<new_sequence> / 0"}));
  EXPECT_EQ(sprite.sequences[0].name_length, 14);
  EXPECT_EQ(sprite.sequences[0].frame_count, 0);
  EXPECT_EQ(status(), "");
}

TEST_F(EditingTest, SequenceTableHoldsFifty) {
  for (int i = 0; i < 49; ++i) add_sequence(sprite, "s", 0);
  show();
  click("Button1");
  EXPECT_EQ(sprite.sequence_count, 50);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(selected("ListBox1"), 0);  // the selection does not follow the new sequence
  click("Button1");
  EXPECT_EQ(sprite.sequence_count, 50);
  EXPECT_EQ(status(), "Sequence table to small. Upgrade or contact the author");
}

TEST_F(EditingTest, FrameTableHoldsAHundred) {
  add_sequence(sprite, "s", 0, std::vector<std::pair<int16_t, int32_t>>(99, {5, 6}));
  sprite.sequences[0].frame_image[99] = 8;
  sprite.sequences[0].frame_step[99] = 9;
  show();
  click("Button3");
  ASSERT_EQ(sprite.sequences[0].frame_count, 100);
  EXPECT_EQ(sprite.sequences[0].frame_image[99], 0);
  EXPECT_EQ(sprite.sequences[0].frame_step[99], 0);
  EXPECT_EQ(list("ListBox2").row(99), "0 / 0");
  click("Button3");
  EXPECT_EQ(sprite.sequences[0].frame_count, 100);
  EXPECT_EQ(status(), "Frame table to small. Upgrade or contact the author");
}

TEST_F(EditingTest, DeleteRemovesTheLastWhateverIsSelectedAndAddReusesTheSlot) {
  add_sequence(sprite, "A", 1, {{1, 1}});
  add_sequence(sprite, "B", 2);
  add_sequence(sprite, "C", 7, {{3, 30}, {4, 40}});
  show();
  click("Button2");
  EXPECT_EQ(rows("ListBox1"), (std::vector<std::string>{"A / 1", "B / 2"}));
  EXPECT_EQ(selected("ListBox1"), 0);
  click("Button1");
  EXPECT_EQ(list("ListBox1").row(2), "<new_sequence> / 7");
  EXPECT_EQ(sprite.sequences[2].frame_count, 0);
  EXPECT_EQ(sprite.sequences[2].frame_step[1], 40);  // kept behind the count

  list("ListBox1").user_select(2);
  click("Button2");
  EXPECT_EQ(selected("ListBox1"), 1);  // the new last sequence
  click("Button2");
  click("Button2");
  EXPECT_EQ(status(), "");
  click("Button2");
  EXPECT_EQ(status(), "Cannot delete nothing");
  EXPECT_EQ(sprite.sequence_count, 0);
}

TEST_F(EditingTest, FrameDeleteRemovesTheLastFrame) {
  add_sequence(sprite, "s", 0, {{1, 10}, {2, 20}, {3, 30}});
  add_sequence(sprite, "bare", 0);
  show();
  EXPECT_EQ(selected("ListBox2"), 0);
  click("Button4");
  EXPECT_EQ(rows("ListBox2"), (std::vector<std::string>{"1 / 10", "2 / 20"}));
  EXPECT_EQ(selected("ListBox2"), 0);
  list("ListBox2").user_select(1);
  click("Button4");
  EXPECT_EQ(selected("ListBox2"), 0);  // clamped to the new last frame
  list("ListBox1").user_select(1);
  click("Button4");
  EXPECT_EQ(status(), "Cannot delete nothing");
}

TEST_F(EditingTest, FrameCommandsWithoutASequenceDoNothing) {
  click("Button3");
  click("Button4");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(sprite.sequences[0].frame_count, 0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(EditingTest, UpAndDownExchangeWholeSequencesAndFollowThem) {
  struct Case {
    const char* button;
    int selected;
    std::vector<std::string> order;
    int then_selected;
  };
  const Case cases[] = {
      {"Button9", 0, {"A / 1", "B / 2", "C / 3"}, 0},
      {"Button10", 2, {"A / 1", "B / 2", "C / 3"}, 2},
      {"Button9", 1, {"B / 2", "A / 1", "C / 3"}, 0},
      {"Button10", 1, {"A / 1", "C / 3", "B / 2"}, 2},
  };
  for (const auto& c : cases) {
    sprite.sequence_count = 0;
    add_sequence(sprite, "A", 1, {{1, 1}});
    add_sequence(sprite, "B", 2, {{2, 2}, {2, 2}});
    add_sequence(sprite, "C", 3, {{3, 3}, {3, 3}, {3, 3}});
    show();
    list("ListBox1").user_select(c.selected);
    click(c.button);
    EXPECT_EQ(rows("ListBox1"), c.order) << c.button << " at " << c.selected;
    EXPECT_EQ(selected("ListBox1"), c.then_selected) << c.button << " at " << c.selected;
    // The frames moved with their sequence.
    const int frames = c.order[c.then_selected][0] - 'A' + 1;
    EXPECT_EQ(list("ListBox2").count(), frames) << c.button << " at " << c.selected;
  }
}

TEST_F(EditingTest, RenameKeepsFortyCharacters) {
  add_sequence(sprite, "old name", 0);
  show();
  const std::string fifty(50, 'n');
  enter("Edit10", fifty);
  EXPECT_EQ(sprite.sequences[0].name_text(), fifty.substr(0, 40));
  EXPECT_EQ(text("Edit10"), fifty.substr(0, 40));
  EXPECT_FALSE(field("Edit10").modified());
  enter("Edit10", "");
  EXPECT_EQ(sprite.sequences[0].name_length, 0);
  EXPECT_EQ(rows("ListBox1"), (std::vector<std::string>{" / 0"}));
}

TEST_F(EditingTest, NumbersAreStoredWithTheFieldsWidth) {
  struct Case {
    const char* edit;
    const char* typed;
    int32_t stored;
  };
  const Case cases[] = {
      {"Edit11", "-1", 65535},    {"Edit11", "65535", 65535}, {"Edit11", "65536", 0},
      {"Edit11", "$10", 16},      {"Edit8", "-1", -1},        {"Edit8", "65535", -1},
      {"Edit8", "65536", 0},      {"Edit8", "$10", 16},       {"Edit9", "-1", -1},
      {"Edit9", "65536", 65536},  {"Edit9", "$10", 16},       {"Edit9", "3", 3},
      {"Edit9", "$FFFFFFFF", -1}, {"Edit9", " 7", 7},
  };
  add_sequence(sprite, "s", 0, {{1, 1}});
  show();
  const auto& sequence = sprite.sequences[0];
  for (const auto& c : cases) {
    enter(c.edit, c.typed);
    const std::string_view edit = c.edit;
    const int32_t stored = edit == "Edit11"  ? sequence.collection_index
                           : edit == "Edit8" ? sequence.frame_image[0]
                                             : sequence.frame_step[0];
    EXPECT_EQ(stored, c.stored) << c.edit << " " << c.typed;
    EXPECT_EQ(text(c.edit), std::to_string(c.stored)) << c.edit << " " << c.typed;
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(EditingTest, ABadNumberStoresNothingAndTheFieldKeepsItsText) {
  add_sequence(sprite, "s", 4, {{1, 2}});
  show();
  for (const char* edit : {"Edit11", "Edit8", "Edit9"}) {
    for (const char* typed : {"1.5", "", "12 ", "x"}) {
      kit.errors().forget();
      enter(edit, typed);
      EXPECT_EQ(error(), "'" + std::string(typed) + "' is not a valid integer value.");
      EXPECT_EQ(text(edit), typed);
      EXPECT_TRUE(field(edit).modified());
    }
  }
  EXPECT_EQ(sprite.sequences[0].collection_index, 4);
  EXPECT_EQ(sprite.sequences[0].frame_image[0], 1);
  EXPECT_EQ(sprite.sequences[0].frame_step[0], 2);
  EXPECT_EQ(errors().front().title, "Fenwo v1.1");
}

TEST_F(EditingTest, LeavingAFieldWithoutTypingStoresNothing) {
  add_sequence(sprite, "s", 4, {{1, 2}});
  show();
  for (const char* edit : {"Edit10", "Edit11", "Edit8", "Edit9"}) {
    field(edit).set_text("junk");  // put there by the program, not typed
    field(edit).leave();
  }
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(sprite.sequences[0].name_text(), "s");
  EXPECT_EQ(rows("ListBox2"), (std::vector<std::string>{"1 / 2"}));
}

class GeometryTest : public WindowTest {
 protected:
  void SetUp() override {
    add_collection(sprite, "c", 2, 2);
    show();
    list("ListBox4").user_select(1);
    list("ListBox5").user_select(1);  // image 3
  }
  document::TFrameImage& image() { return sprite.collections[0].images[3]; }
  document::TFrameBounds& bounds() { return sprite.collections[0].bounds[3]; }
};

TEST_F(GeometryTest, SixFieldsAreStoredInOrderUpToABadOne) {
  const auto before = bounds();
  const uint8_t* runs = image().data.get();
  field("Edit20").type("200");
  field("Edit21").type("-7");
  field("Edit15").type("$10");
  field("Edit16").type("top");
  field("Edit17").type("1");
  field("Edit18").type("2");
  field("Edit18").leave();
  EXPECT_EQ(error(), "'top' is not a valid integer value.");
  EXPECT_EQ(image().width, 200);
  EXPECT_EQ(image().height, -7);
  EXPECT_EQ(bounds().left, 16);
  EXPECT_EQ(bounds().top, before.top);
  EXPECT_EQ(bounds().right, before.right);
  EXPECT_EQ(bounds().bottom, before.bottom);
  EXPECT_EQ(image().data.get(), runs);

  kit.errors().forget();
  const int repaints = kit.preview().repaints();
  field("Edit16").type("-3");
  field("Edit17").click();
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(bounds(), (document::TFrameBounds{16, -3, 1, 2}));
  EXPECT_EQ(kit.preview().repaints(), repaints + 1);
  EXPECT_EQ(text("Edit15"), "$10");  // the fields keep the texts as typed
}

TEST_F(GeometryTest, EverySixFieldStoresOnClickAndExitEvenWithoutTyping) {
  const auto expected_bounds = bounds();
  const int width = image().width;
  const char* fields[] = {"Edit15", "Edit16", "Edit17", "Edit18", "Edit20", "Edit21"};
  int repaints = kit.preview().repaints();
  for (const char* name : fields) {
    image().width = 999;  // changed behind the window: the field's text goes back in
    field(name).click();
    EXPECT_EQ(image().width, width) << name;
    image().width = 999;
    field(name).leave();
    EXPECT_EQ(image().width, width) << name;
    repaints += 2;
    EXPECT_EQ(kit.preview().repaints(), repaints) << name;
  }
  EXPECT_EQ(bounds(), expected_bounds);
}

TEST_F(GeometryTest, AlignCentresInTheBigAndSmallBoxes) {
  struct Case {
    const char* item;
    int32_t width, height;
    document::TFrameBounds bounds;
  };
  const Case cases[] = {
      {"Alignweapon1", 100, 40, {15, 7, 115, 47}},  {"Alignweapon1", 101, 41, {14, 6, 115, 47}},
      {"Alignweapon1", 133, 60, {-1, -3, 132, 57}}, {"Align1", 64, 32, {0, -2, 64, 30}},
      {"Align1", 66, 28, {0, 0, 66, 28}},           {"Align1", 65, 27, {0, 0, 65, 27}},
      {"Alignweapon1", 0, 0, {65, 27, 65, 27}},
  };
  for (const auto& c : cases) {
    image().width = c.width;
    image().height = c.height;
    choose(c.item);
    EXPECT_EQ(bounds(), c.bounds) << c.item << " " << c.width << " x " << c.height;
    EXPECT_EQ(text("Edit15") + " " + text("Edit16") + " " + text("Edit17") + " " + text("Edit18"),
              std::to_string(c.bounds.left) + " " + std::to_string(c.bounds.top) + " " +
                  std::to_string(c.bounds.right) + " " + std::to_string(c.bounds.bottom));
    EXPECT_EQ(text("Edit20"), std::to_string(c.width));
    EXPECT_EQ(image().width, c.width);
  }
}

TEST_F(GeometryTest, WithoutACollectionFrameNothingIsStoredOrAligned) {
  list("ListBox4").select(-1);
  const auto before = bounds();
  field("Edit15").type("1234");
  field("Edit15").leave();
  choose("Alignweapon1");
  choose("Align1");
  EXPECT_EQ(bounds(), before);
  EXPECT_TRUE(errors().empty());
}

TEST_F(GeometryTest, HiddenButtonsDoNothing) {
  const auto before = bounds();
  click("Button7");
  click("Button8");
  EXPECT_EQ(bounds(), before);
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace fenwo::ui
