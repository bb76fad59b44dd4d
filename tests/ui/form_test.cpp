// The window as made from its form description, its start-up state, and the default error
// handler.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "base/errors.h"
#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {
namespace {

using Created = MemoryToolkit::Created;

// Each test looks into the records of what the toolkit was asked to create. A record holds a kind,
// a name, a parent, a caption and a place. The records stand in order of creation, and several
// tests compare that order, so moving the creation of a control can break a test that never names
// it. GoogleTest builds a new fixture object for each test.
class FormTest : public WindowTest {
 protected:
  // Returns the first record with this name, as a reference to the record and not a copy. The name
  // must match exactly.
  const Created& made(std::string_view name) {
    const auto& all = kit.created();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Created& c) { return c.name == name; });
    // A missing control ends the test here instead of reading past the last record. GoogleTest
    // reports the exception as a failure, and its text is the name that was looked for.
    if (found == all.end()) throw std::out_of_range(std::string(name));
    return *found;
  }
  // Gives names in order of creation, which the menu test relies on. An empty parent means any
  // parent, so this cannot be used to ask only for controls that sit directly in the window.
  std::vector<std::string> names_of(std::string_view kind, std::string_view parent = {}) {
    std::vector<std::string> names;
    for (const auto& c : kit.created()) {
      // The kind is compared whole: asking for "item" leaves out records of kind "submenu".
      if (c.kind == kind && (parent.empty() || c.parent == parent)) names.push_back(c.name);
    }
    return names;
  }
};

TEST_F(FormTest, WindowStartsEmptyWithItsTitle) {
  // The window is the first thing created, before any control that it holds.
  EXPECT_EQ(kit.created().front().kind, "window");
  EXPECT_EQ(kit.main_window().caption(), "Fenwo v1.1");
  // The client size agrees with the status bar's place in the table below: it starts at 493 and is
  // 19 high, so it ends at 512, and it is 717 wide. A change of size here needs the same change
  // there.
  EXPECT_EQ(kit.client_width(), 717);
  EXPECT_EQ(kit.client_height(), 512);
  EXPECT_EQ(status(), "");
  // Lists and edit fields are found by kind and not by name, so one added to the form later is
  // held to the same rule. The name is printed with a failure, since the loop alone would not tell
  // which control was filled.
  for (const auto& name : names_of("list")) EXPECT_EQ(list(name).count(), 0) << name;
  for (const auto& name : names_of("edit")) EXPECT_EQ(text(name), "") << name;
}

// The order of creation is taken as the order of the Tab key, so the test filters the records and
// compares the whole sequence. A control added, dropped or swapped with its neighbour fails it.
TEST_F(FormTest, ControlsAreMadeInKeyboardFocusOrder) {
  std::vector<std::string> focus;
  for (const auto& c : kit.created()) {
    // Groups count because they take a place in the order along with the controls inside them.
    // Labels, images, the status bar, menus and dialogs are left out.
    if (c.kind == "edit" || c.kind == "list" || c.kind == "button" || c.kind == "group") {
      focus.push_back(c.name);
    }
  }
  // A group comes before its contents, and inner groups are finished before the outer one goes on.
  // That is why the collection's frame list is last: its group is opened earlier, but the
  // directions group and the two hidden buttons come in between. The hidden buttons keep their
  // places here although they are not visible.
  const std::vector<std::string> expected = {controls::header_group,
                                             controls::depth_field,
                                             controls::height_field,
                                             controls::width_field,
                                             controls::center_x_field,
                                             controls::center_y_field,
                                             controls::material_field,
                                             controls::cover_field,
                                             controls::sequences_group,
                                             controls::sequence_list,
                                             controls::sequence_frames_group,
                                             controls::sequence_frame_list,
                                             controls::frame_image_field,
                                             controls::frame_step_field,
                                             controls::add_frame_button,
                                             controls::delete_frame_button,
                                             controls::sequence_name_field,
                                             controls::sequence_collection_field,
                                             controls::add_sequence_button,
                                             controls::delete_sequence_button,
                                             controls::sequence_up_button,
                                             controls::sequence_down_button,
                                             controls::collections_group,
                                             controls::collection_name_field,
                                             controls::collection_list,
                                             controls::direction_count_field,
                                             controls::frame_count_field,
                                             controls::collection_frames_group,
                                             controls::directions_group,
                                             controls::direction_list,
                                             controls::left_field,
                                             controls::top_field,
                                             controls::right_field,
                                             controls::bottom_field,
                                             controls::image_width_field,
                                             controls::image_height_field,
                                             controls::hidden_load_button,
                                             controls::hidden_save_button,
                                             controls::collection_frame_list};
  EXPECT_EQ(focus, expected);
}

TEST_F(FormTest, ControlsHaveTheirPlacesParentsAndLabels) {
  // An empty parent stands for the window itself. For an edit field the caption is the text of its
  // label. A place is left, top, width and height, counted from the corner of the parent: the
  // sequence's frame list has left 8 inside a group whose own left is 136.
  struct Case {
    const char* name;
    const char* parent;
    const char* caption;
    Place place;
  };
  // A selection of controls from each group, not the full form. Captions are compared to the
  // letter, the space before "Frames count" included. The preview image and its bevel have the
  // same rectangle, so one cannot be moved or resized without the other.
  const Case cases[] = {
      {controls::header_group, "", "Sprite Header", {8, 0, 201, 89}},
      {controls::depth_field, controls::header_group, "Depth", {40, 16, 25, 17}},
      {controls::center_x_field, controls::header_group, "Center? (x,y dword)", {120, 40, 33, 17}},
      {controls::cover_field, controls::header_group, "Cover (unused)", {168, 64, 25, 17}},
      {controls::sequence_frames_group,
       controls::sequences_group,
       "Frames in sequence",
       {136, 8, 137, 313}},
      {controls::sequence_frame_list, controls::sequence_frames_group, "", {8, 56, 121, 225}},
      {controls::frame_step_field,
       controls::sequence_frames_group,
       "Step (float)",
       {56, 32, 73, 17}},
      {controls::sequence_down_button, controls::sequences_group, "Dwn", {104, 304, 25, 17}},
      {controls::frame_count_field,
       controls::collections_group,
       " Frames count",
       {224, 16, 41, 17}},
      {controls::directions_group,
       controls::collection_frames_group,
       "Directions",
       {136, 8, 137, 273}},
      {controls::right_field, controls::directions_group, "Rgt.", {40, 56, 25, 17}},
      {controls::direction_list, controls::directions_group, "", {8, 104, 121, 161}},
      {controls::collection_frame_list, controls::collection_frames_group, "", {8, 16, 121, 265}},
      {controls::preview_image, "", "", {488, 0, 225, 153}},
      {controls::preview_bevel, "", "", {488, 0, 225, 153}},
      {controls::status_bar, "", "", {0, 493, 717, 19}},
  };
  for (const auto& c : cases) {
    const Created& m = made(c.name);
    EXPECT_EQ(m.parent, c.parent) << c.name;
    EXPECT_EQ(m.caption, c.caption) << c.name;
    EXPECT_EQ(m.place, c.place) << c.name;
  }
  const auto& all = kit.created();
  // This label is found by what it shows and where it stands, not by a name. Only its left and top
  // are checked, so its size may change freely.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Created& c) {
    return c.kind == "label" && c.parent == controls::directions_group &&
           c.caption == "Bounding box/Dimensions" && c.place.left == 8 && c.place.top == 16;
  }));
}

TEST_F(FormTest, EditSettingsAndHiddenButtons) {
  EXPECT_TRUE(field(controls::depth_field).lower_case());
  EXPECT_EQ(field(controls::depth_field).max_length(), 3);
  // Typing shows both settings at work together: the capitals become small letters and the fourth
  // one is dropped, so "ABCD" ends as "abc".
  field(controls::depth_field).type("ABCD");
  EXPECT_EQ(text(controls::depth_field), "abc");
  // The two count fields show values but take no typing, while the name beside them can be edited.
  EXPECT_FALSE(field(controls::direction_count_field).enabled());
  EXPECT_FALSE(field(controls::frame_count_field).enabled());
  EXPECT_TRUE(field(controls::collection_name_field).enabled());
  // The hidden buttons are created like the others and only made invisible. The visible button
  // below is the contrast, showing that the answer differs between buttons.
  EXPECT_FALSE(kit.push_button(controls::hidden_load_button).visible());
  EXPECT_FALSE(kit.push_button(controls::hidden_save_button).visible());
  EXPECT_TRUE(kit.push_button(controls::add_sequence_button).visible());
}

// Checks the first five menus, then each item in them and in the popup menu of the image. The
// items of later menus are filtered out at the end, so adding one there does not disturb this
// table.
TEST_F(FormTest, MainMenuAndPopupMenu) {
  // File, Options, Help, Image and Palette come first; the Edit and View menus follow them.
  const std::vector<std::string> first_five = {controls::file_menu, controls::options_menu,
                                               controls::help_menu, controls::image_menu,
                                               controls::palette_menu};
  const auto menus = names_of("menu");
  // This has to stop the test, because the lines below step five places into the list, which is
  // undefined when it is shorter.
  ASSERT_GE(menus.size(), first_five.size());
  EXPECT_EQ(std::vector<std::string>(menus.begin(), menus.begin() + 5), first_five);
  std::vector<std::string> captions;
  for (const auto& c : kit.created()) {
    if (c.kind == "menu") captions.push_back(c.caption);
  }
  // Only cuts, never pads: there is one caption for each menu, and at least five menus were found
  // above.
  captions.resize(5);
  EXPECT_EQ(captions, (std::vector<std::string>{"File", "Options", "Help", "Image", "Palette"}));
  // Help stands in the menu bar with no items of its own.
  EXPECT_TRUE(names_of("item", controls::help_menu).empty());

  // The menu may be a menu of the bar, a submenu or a popup menu. A shortcut of 0 means that the
  // item has none, and enabled is the state at start-up, before anything is opened or selected.
  struct Item {
    const char* name;
    const char* menu;
    const char* caption;
    char shortcut;
    bool enabled;
  };
  const Item items[] = {
      {controls::open_item, controls::file_menu, "Open", 'O', true},
      {controls::save_item, controls::file_menu, "Save", 'S', true},
      {controls::save_as_item, controls::file_menu, "Save as", 0, true},
      {controls::new_item, controls::file_menu, "New", 0, false},
      {controls::file_separator, controls::file_menu, "-", 0, true},
      {controls::quit_item, controls::file_menu, "Quit", 0, true},
      // After the first items: the recent files, a submenu of its own.
      {controls::recent_separator, controls::file_menu, "-", 0, true},
      {controls::clear_recent_item, controls::open_recent_menu, "Clear list", 0, false},
      {controls::load_images_item, controls::options_menu, "Load images fom .spr", 0, false},
      // After it, the option of asking before a close that would drop unsaved work.
      {controls::ask_before_close_item, controls::options_menu,
       "Ask before closing with unsaved changes", 0, true},
      // Then the painting program of the link with one.
      {"PaintingProgram1", controls::options_menu, "Painting program\x85", 0, true},
      {"DesktopPainter1", controls::options_menu, "Use the desktop's program for PNG", 0, true},
      {controls::import_image_item, controls::image_menu, "Import", 'I', true},
      {controls::import_by_name_item, controls::image_menu, "Import by name", 'N', true},
      {controls::halve_image_item, controls::image_menu, "Halve image size", 'H', true},
      {controls::align_big_item, controls::image_menu, "Align big gui item", 'A', true},
      {controls::align_small_item, controls::image_menu, "Align small gui item", 'B', true},
      {controls::export_image_item, controls::image_menu, "Export", 'E', true},
      {controls::export_png_item, controls::image_menu, "Export PNG\x85", 0, true},
      {controls::import_png_item, controls::image_menu, "Import PNG\x85", 0, true},
      {controls::import_png_nearest_item, controls::image_menu, "Import PNG, nearest colours\x85",
       0, true},
      {controls::export_sheet_item, controls::image_menu, "Export sheet\x85", 0, true},
      {controls::import_sheet_item, controls::image_menu, "Import sheet\x85", 0, true},
      {"EditInPainter1", controls::image_menu, "Edit in painting program\x85", 0, true},
      {"EditSheetInPainter1", controls::image_menu, "Edit sheet in painting program\x85", 0, true},
      {"StopPainter1", controls::image_menu, "Stop editing in painting program", 0, false},
      {controls::import_palette_item, controls::palette_menu, "Import", 'M', true},
      {controls::export_palette_item, controls::palette_menu, "Export", 'X', true},
      {controls::popup_import_image_item, controls::popup_menu, "Import Image", 0, true},
      {controls::popup_import_palette_item, controls::popup_menu, "Import Palette", 0, true},
      {controls::popup_halve_image_item, controls::popup_menu, "Halve Image", 0, true},
      {controls::popup_separator, controls::popup_menu, "-", 0, true},
      {controls::popup_export_image_item, controls::popup_menu, "Export Image", 0, true},
      {controls::popup_export_palette_item, controls::popup_menu, "Export Palette", 0, true},
  };
  // Collects the names of the table as it is walked, to be compared with what was really created.
  std::vector<std::string> order;
  for (const auto& item : items) {
    order.push_back(item.name);
    EXPECT_EQ(made(item.name).parent, item.menu) << item.name;
    EXPECT_EQ(kit.item(item.name).caption(), item.caption) << item.name;
    EXPECT_EQ(kit.item(item.name).shortcut(), item.shortcut) << item.name;
    EXPECT_EQ(kit.item(item.name).enabled(), item.enabled) << item.name;
  }
  // The menus after the first five, their submenus, and the context menus of the lists.
  std::vector<std::string> later(menus.begin() + 5, menus.end());
  // These context menus are not of kind "menu", so they are missing from the list above and are
  // added by name.
  for (const char* popup : {"PopupSequences1", "PopupSequenceFrames1", "PopupCollections1"}) {
    later.push_back(popup);
  }
  // A submenu counts as later when its parent does. The list grows during the walk, so a submenu
  // inside a submenu is caught too, provided it is created after its parent. The recent files
  // submenu belongs to File, which is not in the list, so "Clear list" stays among the items to
  // compare.
  for (const auto& c : kit.created()) {
    if (c.kind == "submenu" && std::find(later.begin(), later.end(), c.parent) != later.end()) {
      later.push_back(c.name);
    }
  }
  std::vector<std::string> items_of_first_five;
  for (const auto& c : kit.created()) {
    const bool later_menu = std::find(later.begin(), later.end(), c.parent) != later.end();
    if (c.kind == "item" && !later_menu) items_of_first_five.push_back(c.name);
  }
  // The loop over the table finds wrong or missing items; this finds extra ones, and items created
  // in another order.
  EXPECT_EQ(items_of_first_five, order);
  EXPECT_EQ(made(controls::open_recent_menu).kind, "submenu");
  EXPECT_EQ(made(controls::open_recent_menu).parent, controls::file_menu);
  EXPECT_EQ(made(controls::open_recent_menu).caption, "Open recent");
  // One popup menu serves two controls, and its parent holds both names joined by a comma. Looking
  // for it under just one of them finds nothing.
  EXPECT_EQ(made(controls::popup_menu).parent, "Image1,ListBox5");
}

TEST_F(FormTest, FileDialogs) {
  struct Dialog {
    const char* name;
    const char* kind;
    // Pairs of the text shown and the file pattern. Their order is part of the check.
    std::vector<std::pair<std::string, std::string>> filters;
    const char* extension;
  };
  // The palette dialogs differ on purpose of use: opening offers one line for JASC and RIFF, while
  // saving has a line for each. Both save lines have the pattern *.pal, so the extension alone
  // does not tell which format was chosen.
  const Dialog dialogs[] = {
      {controls::sprite_open_dialog, "open", {{"*.spr", "*.spr"}}, "spr"},
      {controls::sprite_save_dialog, "save", {{"*.spr", "*.spr"}}, "spr"},
      {controls::raw_image_open_dialog, "open", {{"*.raw", "*.raw"}}, "raw"},
      {controls::raw_image_save_dialog, "save", {{"*.raw", "*.raw"}}, "raw"},
      // The palette dialogs: the .act and .raw filters, then the other palette formats.
      {controls::palette_open_dialog,
       "open",
       {{"*.act", "*.act"},
        {"*.raw", "*.raw"},
        {"GIMP palette", "*.gpl"},
        {"JASC or RIFF palette", "*.pal"},
        {"Hex colours", "*.hex"}},
       ""},
      {controls::palette_save_dialog,
       "save",
       {{"*.act", "*.act"},
        {"GIMP palette", "*.gpl"},
        {"JASC palette", "*.pal"},
        {"RIFF palette", "*.pal"},
        {"Hex colours", "*.hex"}},
       "act"},
      {controls::png_open_dialog, "open", {{"*.png", "*.png"}}, "png"},
      {controls::png_save_dialog, "save", {{"*.png", "*.png"}}, "png"},
  };
  for (const auto& d : dialogs) {
    EXPECT_EQ(made(d.name).kind, d.kind) << d.name;
    EXPECT_EQ(kit.dialog(d.name).filters(), d.filters) << d.name;
    EXPECT_EQ(kit.dialog(d.name).default_extension(), d.extension) << d.name;
    // Each dialog starts in the current folder.
    EXPECT_EQ(kit.dialog(d.name).initial_folder(), ".") << d.name;
  }
}

TEST_F(FormTest, OptionsItemOnlyTogglesItsMark) {
  EXPECT_FALSE(
      kit.item(controls::load_images_item).click());  // disabled: the user cannot choose it
  // Calls the handler directly, since the disabled item does not pass a click on. The first call
  // sets the mark, the second takes it away, and the status text stays empty throughout.
  form.load_imagesClick();
  EXPECT_TRUE(kit.item(controls::load_images_item).checked());
  form.load_imagesClick();
  EXPECT_FALSE(kit.item(controls::load_images_item).checked());
  EXPECT_EQ(status(), "");
}

TEST_F(FormTest, QuitClosesTheWindow) {
  choose(controls::quit_item);
  EXPECT_TRUE(kit.main_window().closed());
}

// Needs no window, so it is a plain test. The period is byte 0x2E: "!", ")" and "-" sort before it
// and stay as they are, while "/" (0x2F), digits and letters sort after it and get one. Bytes must
// be compared as unsigned: 0xE9 as a signed char is negative and would get no period. An empty
// text stays empty.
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

// Exceptions must stop inside run_command, or the second command would never run. Four commands
// give three boxes, because the last one throws nothing.
TEST_F(FormTest, DefaultErrorHandlerShowsEachErrorKindAndKeepsWhatWasStored) {
  int stored = 0;
  form.run_command([&] {
    // Stored before the throw and still there afterwards: the handler reports an error but does
    // not take back what the command had done.
    stored = 1;
    throw base::IoError(base::IoError::file_not_found, "File not found");
  });
  // This kind has a fixed message, because the text of std::bad_alloc differs between standard
  // libraries.
  form.run_command([] { throw std::bad_alloc(); });
  form.run_command([] { throw std::runtime_error("Something else"); });
  form.run_command([] {});
  EXPECT_EQ(stored, 1);
  // The boxes come in the order of the commands, titled like the window. The period that ends the
  // first and third message was added to the text thrown.
  const std::vector<MemoryErrorBox::Shown> expected = {{"Fenwo v1.1", "File not found."},
                                                       {"Fenwo v1.1", "Out of memory."},
                                                       {"Fenwo v1.1", "Something else."}};
  EXPECT_EQ(errors(), expected);
}

}  // namespace
}  // namespace fenwo::ui
