// The window as made from its form description, its start-up state, and the default error
// handler.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "document/errors.h"
#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using Created = MemoryToolkit::Created;

class FormTest : public WindowTest {
 protected:
  const Created& made(std::string_view name) {
    const auto& all = kit.created();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Created& c) { return c.name == name; });
    if (found == all.end()) throw std::out_of_range(std::string(name));
    return *found;
  }
  std::vector<std::string> names_of(std::string_view kind, std::string_view parent = {}) {
    std::vector<std::string> names;
    for (const auto& c : kit.created()) {
      if (c.kind == kind && (parent.empty() || c.parent == parent)) names.push_back(c.name);
    }
    return names;
  }
};

TEST_F(FormTest, WindowStartsEmptyWithItsTitle) {
  EXPECT_EQ(kit.created().front().kind, "window");
  EXPECT_EQ(kit.main_window().caption(), "Fenwo v1.1");
  EXPECT_EQ(kit.client_width(), 717);
  EXPECT_EQ(kit.client_height(), 512);
  EXPECT_EQ(status(), "");
  for (const auto& name : names_of("list")) EXPECT_EQ(list(name).count(), 0) << name;
  for (const auto& name : names_of("edit")) EXPECT_EQ(text(name), "") << name;
}

TEST_F(FormTest, ControlsAreMadeInKeyboardFocusOrder) {
  std::vector<std::string> focus;
  for (const auto& c : kit.created()) {
    if (c.kind == "edit" || c.kind == "list" || c.kind == "button" || c.kind == "group") {
      focus.push_back(c.name);
    }
  }
  const std::vector<std::string> expected = {
      "GroupBox1", "Edit1",     "Edit2",    "Edit3",     "Edit4",    "Edit5",   "Edit6",
      "Edit7",     "GroupBox2", "ListBox1", "GroupBox4", "ListBox2", "Edit8",   "Edit9",
      "Button3",   "Button4",   "Edit10",   "Edit11",    "Button1",  "Button2", "Button9",
      "Button10",  "GroupBox3", "Edit12",   "ListBox3",  "Edit13",   "Edit14",  "GroupBox6",
      "GroupBox5", "ListBox5",  "Edit15",   "Edit16",    "Edit17",   "Edit18",  "Edit20",
      "Edit21",    "Button7",   "Button8",  "ListBox4"};
  EXPECT_EQ(focus, expected);
}

TEST_F(FormTest, ControlsHaveTheirPlacesParentsAndLabels) {
  struct Case {
    const char* name;
    const char* parent;
    const char* caption;
    Place place;
  };
  const Case cases[] = {
      {"GroupBox1", "", "Sprite Header", {8, 0, 201, 89}},
      {"Edit1", "GroupBox1", "Depth", {40, 16, 25, 17}},
      {"Edit4", "GroupBox1", "Center? (x,y dword)", {120, 40, 33, 17}},
      {"Edit7", "GroupBox1", "Cover (unused)", {168, 64, 25, 17}},
      {"GroupBox4", "GroupBox2", "Frames in sequence", {136, 8, 137, 313}},
      {"ListBox2", "GroupBox4", "", {8, 56, 121, 225}},
      {"Edit9", "GroupBox4", "Step (float)", {56, 32, 73, 17}},
      {"Button10", "GroupBox2", "Dwn", {104, 304, 25, 17}},
      {"Edit14", "GroupBox3", " Frames count", {224, 16, 41, 17}},
      {"GroupBox5", "GroupBox6", "Directions", {136, 8, 137, 273}},
      {"Edit17", "GroupBox5", "Rgt.", {40, 56, 25, 17}},
      {"ListBox5", "GroupBox5", "", {8, 104, 121, 161}},
      {"ListBox4", "GroupBox6", "", {8, 16, 121, 265}},
      {"Image1", "", "", {488, 0, 225, 153}},
      {"Bevel1", "", "", {488, 0, 225, 153}},
      {"StatusBar1", "", "", {0, 493, 717, 19}},
  };
  for (const auto& c : cases) {
    const Created& m = made(c.name);
    EXPECT_EQ(m.parent, c.parent) << c.name;
    EXPECT_EQ(m.caption, c.caption) << c.name;
    EXPECT_EQ(m.place, c.place) << c.name;
  }
  const auto& all = kit.created();
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Created& c) {
    return c.kind == "label" && c.parent == "GroupBox5" && c.caption == "Bounding box/Dimensions" &&
           c.place.left == 8 && c.place.top == 16;
  }));
}

TEST_F(FormTest, EditSettingsAndHiddenButtons) {
  EXPECT_TRUE(field("Edit1").lower_case());
  EXPECT_EQ(field("Edit1").max_length(), 3);
  field("Edit1").type("ABCD");
  EXPECT_EQ(text("Edit1"), "abc");
  EXPECT_FALSE(field("Edit13").enabled());
  EXPECT_FALSE(field("Edit14").enabled());
  EXPECT_TRUE(field("Edit12").enabled());
  EXPECT_FALSE(kit.push_button("Button7").visible());
  EXPECT_FALSE(kit.push_button("Button8").visible());
  EXPECT_TRUE(kit.push_button("Button1").visible());
}

TEST_F(FormTest, MainMenuAndPopupMenu) {
  // File, Options, Help, Image and Palette come first; the Edit and View menus follow them.
  const std::vector<std::string> first_five = {"File1", "Options1", "Help1", "Image2", "Palette1"};
  const auto menus = names_of("menu");
  ASSERT_GE(menus.size(), first_five.size());
  EXPECT_EQ(std::vector<std::string>(menus.begin(), menus.begin() + 5), first_five);
  std::vector<std::string> captions;
  for (const auto& c : kit.created()) {
    if (c.kind == "menu") captions.push_back(c.caption);
  }
  captions.resize(5);
  EXPECT_EQ(captions, (std::vector<std::string>{"File", "Options", "Help", "Image", "Palette"}));
  EXPECT_TRUE(names_of("item", "Help1").empty());

  struct Item {
    const char* name;
    const char* menu;
    const char* caption;
    char shortcut;
    bool enabled;
  };
  const Item items[] = {
      {"Open1", "File1", "Open", 'O', true},
      {"Save2", "File1", "Save", 'S', true},
      {"Save1", "File1", "Save as", 0, true},
      {"New1", "File1", "New", 0, false},
      {"N1", "File1", "-", 0, true},
      {"Quit1", "File1", "Quit", 0, true},
      {"load_images", "Options1", "Load images fom .spr", 0, false},
      {"ImportImage2", "Image2", "Import", 'I', true},
      {"Importbyname1", "Image2", "Import by name", 'N', true},
      {"HalveImage2", "Image2", "Halve image size", 'H', true},
      {"Alignweapon1", "Image2", "Align big gui item", 'A', true},
      {"Align1", "Image2", "Align small gui item", 'B', true},
      {"ExportImage1", "Image2", "Export", 'E', true},
      {"ExportPng1", "Image2", "Export PNG\x85", 0, true},
      {"ImportPng1", "Image2", "Import PNG\x85", 0, true},
      {"ImportPngNearest1", "Image2", "Import PNG, nearest colours\x85", 0, true},
      {"ExportSheet1", "Image2", "Export sheet\x85", 0, true},
      {"ImportSheet1", "Image2", "Import sheet\x85", 0, true},
      {"ImportPalette2", "Palette1", "Import", 'M', true},
      {"ExportPalette2", "Palette1", "Export", 'X', true},
      {"ImportImage1", "PopupMenu1", "Import Image", 0, true},
      {"ImportPalette1", "PopupMenu1", "Import Palette", 0, true},
      {"HalveImage1", "PopupMenu1", "Halve Image", 0, true},
      {"N2", "PopupMenu1", "-", 0, true},
      {"SaveImage1", "PopupMenu1", "Export Image", 0, true},
      {"ExportPalette1", "PopupMenu1", "Export Palette", 0, true},
  };
  std::vector<std::string> order;
  for (const auto& item : items) {
    order.push_back(item.name);
    EXPECT_EQ(made(item.name).parent, item.menu) << item.name;
    EXPECT_EQ(kit.item(item.name).caption(), item.caption) << item.name;
    EXPECT_EQ(kit.item(item.name).shortcut(), item.shortcut) << item.name;
    EXPECT_EQ(kit.item(item.name).enabled(), item.enabled) << item.name;
  }
  std::vector<std::string> items_of_first_five;
  for (const auto& c : kit.created()) {
    const bool later_menu = std::find(menus.begin() + 5, menus.end(), c.parent) != menus.end();
    if (c.kind == "item" && !later_menu) items_of_first_five.push_back(c.name);
  }
  EXPECT_EQ(items_of_first_five, order);
  EXPECT_EQ(made("PopupMenu1").parent, "Image1,ListBox5");
}

TEST_F(FormTest, FileDialogs) {
  struct Dialog {
    const char* name;
    const char* kind;
    std::vector<std::pair<std::string, std::string>> filters;
    const char* extension;
  };
  const Dialog dialogs[] = {
      {"OpenDialog1", "open", {{"*.spr", "*.spr"}}, "spr"},
      {"SaveDialog1", "save", {{"*.spr", "*.spr"}}, "spr"},
      {"OpenDialog2", "open", {{"*.raw", "*.raw"}}, "raw"},
      {"SaveDialog2", "save", {{"*.raw", "*.raw"}}, "raw"},
      {"OpenDialog3", "open", {{"*.act", "*.act"}, {"*.raw", "*.raw"}}, ""},
      {"SaveDialog3", "save", {{"*.act", "*.act"}}, "act"},
      {"OpenDialog4", "open", {{"*.png", "*.png"}}, "png"},
      {"SaveDialog4", "save", {{"*.png", "*.png"}}, "png"},
  };
  for (const auto& d : dialogs) {
    EXPECT_EQ(made(d.name).kind, d.kind) << d.name;
    EXPECT_EQ(kit.dialog(d.name).filters(), d.filters) << d.name;
    EXPECT_EQ(kit.dialog(d.name).default_extension(), d.extension) << d.name;
    EXPECT_EQ(kit.dialog(d.name).initial_folder(), ".") << d.name;
  }
}

TEST_F(FormTest, OptionsItemOnlyTogglesItsMark) {
  EXPECT_FALSE(kit.item("load_images").click());  // disabled: the user cannot choose it
  form.load_imagesClick();
  EXPECT_TRUE(kit.item("load_images").checked());
  form.load_imagesClick();
  EXPECT_FALSE(kit.item("load_images").checked());
  EXPECT_EQ(status(), "");
}

TEST_F(FormTest, QuitClosesTheWindow) {
  choose("Quit1");
  EXPECT_TRUE(kit.main_window().closed());
}

TEST(ErrorMessageText, PeriodWhenTheLastByteSortsAfterThePeriod) {
  const std::pair<std::string, std::string> cases[] = {
      {"File not found", "File not found."},
      {"'' is not a valid integer value", "'' is not a valid integer value."},
      {"Ends.", "Ends."},
      {"Ends!", "Ends!"},
      {"Ends)", "Ends)"},
      {"Ends-", "Ends-"},
      {"Ends/", "Ends/."},
      {"Ends 9", "Ends 9."},
      {"Ends \xE9", "Ends \xE9."},
      {"", ""},
  };
  for (const auto& [what, shown] : cases) EXPECT_EQ(error_message_text(what), shown) << what;
}

TEST_F(FormTest, DefaultErrorHandlerShowsEachErrorKindAndKeepsWhatWasStored) {
  int stored = 0;
  form.run_command([&] {
    stored = 1;
    throw document::IoError(document::IoError::file_not_found, "File not found");
  });
  form.run_command([] { throw std::bad_alloc(); });
  form.run_command([] { throw std::runtime_error("Something else"); });
  form.run_command([] {});
  EXPECT_EQ(stored, 1);
  const std::vector<MemoryErrorBox::Shown> expected = {{"Fenwo v1.1", "File not found."},
                                                       {"Fenwo v1.1", "Out of memory."},
                                                       {"Fenwo v1.1", "Something else."}};
  EXPECT_EQ(errors(), expected);
}

}  // namespace
}  // namespace fenwo::ui
