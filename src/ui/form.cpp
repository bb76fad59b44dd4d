/*
 * Builds the sprite editor's main window and turns clicks, field exits, drops and menu choices
 * into changes of one shared sprite document. Control events go through run_command, which catches
 * exceptions, brings the Edit menu up to date and reports errors. An editing command reads the
 * list selections, gets a Change from the edit functions and hands it to record, which applies it
 * and puts it in the history with the rows to show on undo and redo. A refresh then runs down the
 * lists from the highest one affected: sequences, collections, frames, directions, and last the
 * picture. Recovery copies, recent files and the painting-program link follow the same document.
 */
#include "ui/form.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/convert.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "document/queries.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "edit/collections.h"
#include "edit/images.h"
#include "edit/sequences.h"
#include "formats/clip_image.h"
#include "formats/png.h"
#include "formats/png_import.h"
#include "formats/sheet_files.h"
#include "imaging/exchange.h"
#include "imaging/layout.h"
#include "imaging/palette_formats.h"
#include "imaging/pixel_runs.h"
#include "imaging/preview.h"

namespace fenwo::ui {

using document::TImageCollection;

namespace {

// The height edit_place gives to the edit fields, so that create_controls states just left, top
// and width for them.
constexpr int edit_height = 17;

// Status bar texts for finished commands. A command that throws leaves before its show_status
// call, so none of these appears beside an error box.
constexpr std::string_view sprite_loaded = "Sprite loaded";
constexpr std::string_view sprite_saved = "Sprite saved";
constexpr std::string_view image_imported = "Image imported";
constexpr std::string_view palette_imported = "Palette imported";
constexpr std::string_view image_exported = "Image exported";
constexpr std::string_view palette_exported = "Palette exported";
constexpr std::string_view image_halved = "Image size halved";
constexpr std::string_view sheet_exported = "Sheet exported";
constexpr std::string_view sheet_imported = "Sheet imported";
constexpr std::string_view work_recovered = "Unsaved work recovered";
constexpr std::string_view copy_discarded = "Recovery copy discarded";
// A literal of its own that is joined on at run time: a hex escape takes in all hex digits that
// follow it, so letters such as "c" typed straight after it would become part of the number.
constexpr std::string_view ellipsis = "\x85";  // Windows-1252

// Drag and drop, when what was dropped is ignored.
constexpr std::string_view drop_one_file = "Drop one file at a time";
constexpr std::string_view drop_no_folder = "A folder cannot be opened";
constexpr std::string_view drop_not_local = "Only files on this computer can be opened";

// The palette dialogs: the plain palette file first, then the formats of painting programs.
// Both JASC and RIFF palettes are named ".pal"; the save dialog's filter tells which to write.
constexpr std::string_view palette_open_filter =
    "*.act|*.act|*.raw|*.raw|GIMP palette|*.gpl|JASC or RIFF palette|*.pal|Hex colours|*.hex";
constexpr std::string_view palette_save_filter =
    "*.act|*.act|GIMP palette|*.gpl|JASC palette|*.pal|RIFF palette|*.pal|Hex colours|*.hex";
// The place of the RIFF entry in palette_save_filter, counted from 0: *.act is 0, GIMP 1, JASC 2,
// RIFF 3, hex colours 4. An entry added or moved before it must change this number too, or
// export_palette would take another choice for RIFF.
constexpr int riff_palette_filter = 3;

// The Edit menu and the names of the steps it takes back and does again.
constexpr std::string_view undo_caption = "Undo";
constexpr std::string_view redo_caption = "Redo";
// The step's name follows directly, as in "Undone: Add frame", hence the blank at the end.
constexpr std::string_view undone_status = "Undone: ";
constexpr std::string_view redone_status = "Redone: ";
constexpr std::string_view clean_caption = "No unsaved changes";
constexpr std::string_view changed_caption = "Unsaved changes";
// Step names from here on are handed to record or made, and appear after "Undo" and "Redo" in the
// Edit menu and in the status bar. They live as long as the program, so a string_view to one stays
// valid however long the history holds it.
constexpr std::string_view add_sequence_step = "Add sequence";
constexpr std::string_view delete_sequence_step = "Delete sequence";
constexpr std::string_view move_up_step = "Move sequence up";
constexpr std::string_view move_down_step = "Move sequence down";
constexpr std::string_view rename_step = "Rename sequence";
constexpr std::string_view collection_index_step = "Set collection index";
constexpr std::string_view add_frame_step = "Add frame";
constexpr std::string_view add_collection_step = "Add collection";
constexpr std::string_view duplicate_collection_step = "Duplicate collection";
constexpr std::string_view delete_collection_step = "Delete collection";
constexpr std::string_view move_collection_step = "Move collection";
constexpr std::string_view insert_frame_step = "Insert frame";
constexpr std::string_view duplicate_frame_step = "Duplicate frame";
constexpr std::string_view delete_collection_frame_step = "Delete collection frame";
constexpr std::string_view move_frame_step = "Move frame";
constexpr std::string_view directions_step = "Set directions";
constexpr std::string_view duplicate_sequence_step = "Duplicate sequence";
constexpr std::string_view delete_selected_sequence_step = "Delete sequence";
constexpr std::string_view duplicate_sequence_frame_step = "Duplicate sequence frame";
constexpr std::string_view delete_sequence_frame_step = "Delete sequence frame";
constexpr std::string_view move_sequence_frame_step = "Move sequence frame";
// The name stored in a collection that add_collection makes, not the name of a step like its
// neighbours.
constexpr std::string_view new_collection_name = "<new_collection>";
constexpr std::string_view paste_step = "Paste image";
constexpr std::string_view painter_step = "Update from painting program";
constexpr std::string_view painter_editing = "Editing in the painting program: ";
constexpr std::string_view painter_updated = "Updated from the painting program: ";
constexpr std::string_view painter_refused = "Not taken from the painting program: ";
constexpr std::string_view painter_stopped = "No longer editing in the painting program";
constexpr std::string_view painter_chosen = "Painting program: ";
constexpr std::string_view painter_desktop = "The desktop's program for PNG paints";
constexpr std::string_view mirror_step = "Mirror direction";
constexpr std::string_view no_mirror_direction = "No other direction mirrors this one";
constexpr std::string_view image_copied = "Image copied";
constexpr std::string_view image_pasted = "Image pasted";
constexpr std::string_view nothing_to_paste = "No image on the clipboard";
constexpr std::string_view drop_directions_question =
    "The directions dropped hold pixels. Drop them?";
constexpr std::string_view delete_frame_step = "Delete frame";
constexpr std::string_view frame_image_step = "Set frame image";
constexpr std::string_view frame_step_step = "Set frame step";
constexpr std::string_view geometry_step = "Edit bounding box";
constexpr std::string_view align_big_step = "Align big gui item";
constexpr std::string_view align_small_step = "Align small gui item";
constexpr std::string_view import_image_step = "Import image";
constexpr std::string_view import_png_step = "Import PNG";
constexpr std::string_view import_sheet_step = "Import sheet";
constexpr std::string_view import_by_name_step = "Import by name";
constexpr std::string_view halve_step = "Halve image size";
constexpr std::string_view import_palette_step = "Import palette";

using imaging::direction_label;

// A name ending in ".png", in any case.
bool is_png_name(std::string_view path) {
  // Folders are cut off first, so that a dot in a folder's name is not taken for the start of the
  // extension.
  const std::string_view name = base::file_name_of(path);
  const size_t dot = name.rfind('.');
  // The length from the dot to the end must be 4, the dot and three letters: "a.png" has 5
  // characters with the dot at 1, so 5 - 1 = 4. "a.jpeg" gives 5 and is turned down here, as is a
  // name without a dot.
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string extension(name.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and a char of 128 or more is negative where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "png";
}

Place edit_place(int left, int top, int width) {
  return {left, top, width, edit_height};
}

// The same path, or another name of the same file.
bool same_file(const std::string& a, const std::string& b) {
  // Equal texts settle it without looking at the disk, so a path counts as the same as itself even
  // when no such file exists yet.
  if (a == b) return true;
  std::error_code error;
  // With an error_code, equivalent reports a failure there and does not throw. Paths that cannot
  // be compared, for instance because one file is missing, count as different files.
  return std::filesystem::equivalent(base::native_path(a), base::native_path(b), error) && !error;
}

// Without a current file the brackets in the caption are left empty.
std::string caption_for(const std::string& current_file) {
  return "Fenwo (" + current_file + ")";
}

}  // namespace

// Ends a message with a full stop if its last byte is greater than '.', which is 46. Letters and
// digits lie above it, so "not found" becomes "not found.", while a text ending in "." or ")"
// stays as it is. The casts make bytes of 128 and more compare as large numbers where char is
// signed. An empty text stays empty.
std::string error_message_text(std::string_view what) {
  std::string text(what);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

TForm1::TForm1(Toolkit& toolkit, document::Workspace& workspace)
    : workspace_(workspace), sprite_(workspace.sprite) {
  // Seconds since the system clock's epoch, held in a member that can be replaced.
  // keep_unsaved_work passes the value to the recovery store with the copy it writes.
  clock = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The order matters: bind_events writes through the control pointers that create_controls sets.
  create_controls(toolkit);
  bind_events();
}

// The form description: every control in keyboard focus order, with its parent, place,
// caption or label.
void TForm1::create_controls(Toolkit& toolkit) {
  // Parents are named by text, so a group or menu is made before the controls that name it. An
  // empty parent name puts a group straight on the window. The names also tie popup menus to their
  // lists, so renaming a control means changing each call that mentions it.
  Form1 = &toolkit.window(application_title, client_width, client_height);

  // Places inside a group count from that group, not from the window: ListBox3 has left 8 although
  // its GroupBox3 begins at 288.
  toolkit.group("GroupBox1", "", "Sprite Header", {8, 0, 201, 89});
  Edit1 = &toolkit.edit("Edit1", "GroupBox1", edit_place(40, 16, 25), "Depth");
  Edit2 = &toolkit.edit("Edit2", "GroupBox1", edit_place(104, 16, 25), "Height");
  Edit3 = &toolkit.edit("Edit3", "GroupBox1", edit_place(168, 16, 25), "Width");
  Edit4 = &toolkit.edit("Edit4", "GroupBox1", edit_place(120, 40, 33), "Center? (x,y dword)");
  Edit5 = &toolkit.edit("Edit5", "GroupBox1", edit_place(160, 40, 33), "");
  Edit6 = &toolkit.edit("Edit6", "GroupBox1", edit_place(48, 64, 33), "Material");
  Edit7 = &toolkit.edit("Edit7", "GroupBox1", edit_place(168, 64, 25), "Cover (unused)");
  Edit1->set_lower_case(true);
  Edit1->set_max_length(3);

  toolkit.group("GroupBox2", "", "Sequences", {0, 160, 281, 329});
  ListBox1 = &toolkit.list_box("ListBox1", "GroupBox2", {8, 64, 121, 233});
  toolkit.group("GroupBox4", "GroupBox2", "Frames in sequence", {136, 8, 137, 313});
  ListBox2 = &toolkit.list_box("ListBox2", "GroupBox4", {8, 56, 121, 225});
  Edit8 = &toolkit.edit("Edit8", "GroupBox4", edit_place(8, 32, 41), "Image index.");
  Edit9 = &toolkit.edit("Edit9", "GroupBox4", edit_place(56, 32, 73), "Step (float)");
  Button3 = &toolkit.button("Button3", "GroupBox4", "Add", {8, 288, 57, 17});
  Button4 = &toolkit.button("Button4", "GroupBox4", "Delete", {72, 288, 57, 17});
  Edit10 = &toolkit.edit("Edit10", "GroupBox2", edit_place(40, 16, 89), "Name");
  Edit11 = &toolkit.edit("Edit11", "GroupBox2", edit_place(96, 40, 33), "Collection index");
  Button1 = &toolkit.button("Button1", "GroupBox2", "Add", {8, 304, 25, 17});
  Button2 = &toolkit.button("Button2", "GroupBox2", "Del", {40, 304, 25, 17});
  Button9 = &toolkit.button("Button9", "GroupBox2", "Up", {72, 304, 25, 17});
  Button10 = &toolkit.button("Button10", "GroupBox2", "Dwn", {104, 304, 25, 17});

  toolkit.group("GroupBox3", "", "Image collections", {288, 160, 425, 329});
  Edit12 = &toolkit.edit("Edit12", "GroupBox3", edit_place(40, 16, 89), "Name");
  ListBox3 = &toolkit.list_box("ListBox3", "GroupBox3", {8, 40, 121, 281});
  Edit13 = &toolkit.edit("Edit13", "GroupBox3", edit_place(360, 16, 41), "Directions count");
  Edit14 = &toolkit.edit("Edit14", "GroupBox3", edit_place(224, 16, 41), " Frames count");
  // The direction and frame counts are shown here but not typed. They change through the commands
  // of the Collection menu, which rebuild the image tables along with the numbers.
  Edit13->set_enabled(false);
  Edit14->set_enabled(false);
  toolkit.group("GroupBox6", "GroupBox3", "Frames", {136, 32, 281, 289});
  toolkit.group("GroupBox5", "GroupBox6", "Directions", {136, 8, 137, 273});
  toolkit.label("GroupBox5", "Bounding box/Dimensions", 8, 16);
  ListBox5 = &toolkit.list_box("ListBox5", "GroupBox5", {8, 104, 121, 161});
  Edit15 = &toolkit.edit("Edit15", "GroupBox5", edit_place(40, 32, 25), "Left");
  Edit16 = &toolkit.edit("Edit16", "GroupBox5", edit_place(104, 32, 25), "Top");
  Edit17 = &toolkit.edit("Edit17", "GroupBox5", edit_place(40, 56, 25), "Rgt.");
  Edit18 = &toolkit.edit("Edit18", "GroupBox5", edit_place(104, 56, 25), "Bott.");
  Edit20 = &toolkit.edit("Edit20", "GroupBox5", edit_place(40, 80, 25), "Width");
  Edit21 = &toolkit.edit("Edit21", "GroupBox5", edit_place(104, 80, 25), "Height");
  // Never shown.
  Button7 = &toolkit.button("Button7", "GroupBox5", "Load", {8, 240, 57, 17});
  Button8 = &toolkit.button("Button8", "GroupBox5", "Save", {72, 240, 57, 17});
  Button7->set_visible(false);
  Button8->set_visible(false);
  ListBox4 = &toolkit.list_box("ListBox4", "GroupBox6", {8, 16, 121, 265});

  Image1 = &toolkit.image("Image1", {488, 0, 225, 153});
  Bevel1 = &toolkit.bevel("Bevel1", {488, 0, 225, 153});
  StatusBar1 = &toolkit.status_bar("StatusBar1", {0, 493, 717, 19});

  toolkit.menu("File1", "File");
  Open1 = &toolkit.menu_item("Open1", "File1", "Open", 'O');
  Save2 = &toolkit.menu_item("Save2", "File1", "Save", 'S');
  Save1 = &toolkit.menu_item("Save1", "File1", "Save as", 0);
  New1 = &toolkit.menu_item("New1", "File1", "New", 0);
  N1 = &toolkit.menu_item("N1", "File1", "-", 0);
  Quit1 = &toolkit.menu_item("Quit1", "File1", "Quit", 0);
  New1->set_enabled(false);
  N4 = &toolkit.menu_item("N4", "File1", "-", 0);
  OpenRecent1 = &toolkit.list_menu("OpenRecent1", "File1", "Open recent");
  ClearRecent1 = &toolkit.menu_item("ClearRecent1", "OpenRecent1", "Clear list", 0);
  // Disabled until list_recent_files finds at least one path to clear.
  ClearRecent1->set_enabled(false);
  RecoverUnsaved1 = &toolkit.list_menu("RecoverUnsaved1", "File1", "Recover unsaved work");
  DiscardRecovery1 = &toolkit.list_menu("DiscardRecovery1", "RecoverUnsaved1", "Discard");
  toolkit.menu("Options1", "Options");
  load_images = &toolkit.menu_item("load_images", "Options1", "Load images fom .spr", 0);
  load_images->set_enabled(false);
  AskBeforeClose1 = &toolkit.menu_item("AskBeforeClose1", "Options1",
                                       "Ask before closing with unsaved changes", 0);
  // Off until set_ask_before_close or a click turns it on. While it is off, closing with unsaved
  // work writes a recovery copy without a question, see Form1CloseQuery.
  AskBeforeClose1->set_checked(false);
  PaintingProgram1 = &toolkit.menu_item("PaintingProgram1", "Options1",
                                        "Painting program" + std::string(ellipsis), 0);
  DesktopPainter1 =
      &toolkit.menu_item("DesktopPainter1", "Options1", "Use the desktop's program for PNG", 0);
  toolkit.menu("Help1", "Help");
  toolkit.menu("Image2", "Image");
  ImportImage2 = &toolkit.menu_item("ImportImage2", "Image2", "Import", 'I');
  Importbyname1 = &toolkit.menu_item("Importbyname1", "Image2", "Import by name", 'N');
  HalveImage2 = &toolkit.menu_item("HalveImage2", "Image2", "Halve image size", 'H');
  Alignweapon1 = &toolkit.menu_item("Alignweapon1", "Image2", "Align big gui item", 'A');
  Align1 = &toolkit.menu_item("Align1", "Image2", "Align small gui item", 'B');
  ExportImage1 = &toolkit.menu_item("ExportImage1", "Image2", "Export", 'E');
  ExportPng1 = &toolkit.menu_item("ExportPng1", "Image2", "Export PNG" + std::string(ellipsis), 0);
  ImportPng1 = &toolkit.menu_item("ImportPng1", "Image2", "Import PNG" + std::string(ellipsis), 0);
  ImportPngNearest1 = &toolkit.menu_item("ImportPngNearest1", "Image2",
                                         "Import PNG, nearest colours" + std::string(ellipsis), 0);
  ExportSheet1 =
      &toolkit.menu_item("ExportSheet1", "Image2", "Export sheet" + std::string(ellipsis), 0);
  ImportSheet1 =
      &toolkit.menu_item("ImportSheet1", "Image2", "Import sheet" + std::string(ellipsis), 0);
  EditInPainter1 = &toolkit.menu_item("EditInPainter1", "Image2",
                                      "Edit in painting program" + std::string(ellipsis), 0);
  EditSheetInPainter1 = &toolkit.menu_item(
      "EditSheetInPainter1", "Image2", "Edit sheet in painting program" + std::string(ellipsis), 0);
  StopPainter1 =
      &toolkit.menu_item("StopPainter1", "Image2", "Stop editing in painting program", 0);
  // Enabled by start_link and disabled again by end_link, so it can be chosen just while a
  // painting program's file is being followed.
  StopPainter1->set_enabled(false);
  toolkit.menu("Palette1", "Palette");
  ImportPalette2 = &toolkit.menu_item("ImportPalette2", "Palette1", "Import", 'M');
  ExportPalette2 = &toolkit.menu_item("ExportPalette2", "Palette1", "Export", 'X');
  // Undo and redo, after the menus above.
  toolkit.menu("EditMenu1", "Edit");
  // The captions of Undo and Redo are starting values. update_edit_menu replaces them after a
  // command with the name of the step they would act on.
  Undo1 = &toolkit.menu_item_with_keys("Undo1", "EditMenu1", undo_caption, {"Ctrl+Z"});
  Redo1 =
      &toolkit.menu_item_with_keys("Redo1", "EditMenu1", redo_caption, {"Ctrl+Shift+Z", "Ctrl+Y"});
  // Copy and paste of images, then the clean point, last.
  N7 = &toolkit.menu_item("N7", "EditMenu1", "-", 0);
  CopyImage1 = &toolkit.menu_item_with_keys("CopyImage1", "EditMenu1", "Copy image", {"Ctrl+C"});
  PasteImage1 = &toolkit.menu_item_with_keys("PasteImage1", "EditMenu1", "Paste image", {"Ctrl+V"});
  PasteImageNearest1 =
      &toolkit.menu_item("PasteImageNearest1", "EditMenu1", "Paste image, nearest colours", 0);
  N3 = &toolkit.menu_item("N3", "EditMenu1", "-", 0);
  CleanState1 = &toolkit.menu_item("CleanState1", "EditMenu1", clean_caption, 0);
  // The history is empty at the start. From then on update_edit_menu enables the two items when
  // there is a step to take back or do again.
  Undo1->set_enabled(false);
  Redo1->set_enabled(false);
  // This item shows whether there are unsaved changes and has no command behind it, so it stays
  // disabled while its caption changes.
  CleanState1->set_enabled(false);

  toolkit.menu("View1", "View");
  PreviewWindow1 = &toolkit.menu_item("PreviewWindow1", "View1", "Preview window", 0);

  toolkit.menu("Collection1", "Collection");
  AddCollection1 =
      &toolkit.menu_item("AddCollection1", "Collection1", "Add collection, 1 direction", 0);
  AddCollection2 =
      &toolkit.menu_item("AddCollection2", "Collection1", "Add collection, 2 directions", 0);
  AddCollection4 =
      &toolkit.menu_item("AddCollection4", "Collection1", "Add collection, 4 directions", 0);
  AddCollection8 =
      &toolkit.menu_item("AddCollection8", "Collection1", "Add collection, 8 directions", 0);
  DuplicateCollection1 =
      &toolkit.menu_item("DuplicateCollection1", "Collection1", "Duplicate collection", 0);
  DeleteCollection1 =
      &toolkit.menu_item("DeleteCollection1", "Collection1", "Delete collection", 0);
  MoveCollectionUp1 =
      &toolkit.menu_item("MoveCollectionUp1", "Collection1", "Move collection up", 0);
  MoveCollectionDown1 =
      &toolkit.menu_item("MoveCollectionDown1", "Collection1", "Move collection down", 0);
  N5 = &toolkit.menu_item("N5", "Collection1", "-", 0);
  InsertFrameBefore1 =
      &toolkit.menu_item("InsertFrameBefore1", "Collection1", "Insert frame before", 0);
  InsertFrameAfter1 =
      &toolkit.menu_item("InsertFrameAfter1", "Collection1", "Insert frame after", 0);
  DuplicateFrame1 =
      &toolkit.menu_item_with_keys("DuplicateFrame1", "Collection1", "Duplicate frame", {"Ctrl+D"});
  DeleteFrame1 = &toolkit.menu_item("DeleteFrame1", "Collection1", "Delete frame", 0);
  MoveFrameUp1 =
      &toolkit.menu_item_with_keys("MoveFrameUp1", "Collection1", "Move frame up", {"Alt+Up"});
  MoveFrameDown1 = &toolkit.menu_item_with_keys("MoveFrameDown1", "Collection1", "Move frame down",
                                                {"Alt+Down"});
  N6 = &toolkit.menu_item("N6", "Collection1", "-", 0);
  MirrorDirection1 = &toolkit.menu_item("MirrorDirection1", "Collection1",
                                        "Fill direction as the mirror of its opposite", 0);
  DirectionsMenu1 = &toolkit.list_menu("DirectionsMenu1", "Collection1", "Directions");
  Directions1 = &toolkit.menu_item("Directions1", "DirectionsMenu1", "1", 0);
  Directions2 = &toolkit.menu_item("Directions2", "DirectionsMenu1", "2", 0);
  Directions4 = &toolkit.menu_item("Directions4", "DirectionsMenu1", "4", 0);
  Directions8 = &toolkit.menu_item("Directions8", "DirectionsMenu1", "8", 0);

  toolkit.popup_menu("PopupSequences1", {"ListBox1"});
  DuplicateSequence1 =
      &toolkit.menu_item("DuplicateSequence1", "PopupSequences1", "Duplicate sequence", 0);
  DeleteSequence1 = &toolkit.menu_item("DeleteSequence1", "PopupSequences1", "Delete sequence", 0);
  toolkit.popup_menu("PopupSequenceFrames1", {"ListBox2"});
  DuplicateSequenceFrame1 =
      &toolkit.menu_item("DuplicateSequenceFrame1", "PopupSequenceFrames1", "Duplicate frame", 0);
  MoveSequenceFrameUp1 =
      &toolkit.menu_item("MoveSequenceFrameUp1", "PopupSequenceFrames1", "Move frame up", 0);
  MoveSequenceFrameDown1 =
      &toolkit.menu_item("MoveSequenceFrameDown1", "PopupSequenceFrames1", "Move frame down", 0);
  DeleteSequenceFrame1 =
      &toolkit.menu_item("DeleteSequenceFrame1", "PopupSequenceFrames1", "Delete frame", 0);
  // The collection lists' context menu: the Collection menu's commands on the rows.
  toolkit.popup_menu("PopupCollections1", {"ListBox3", "ListBox4"});
  // The popup's items are separate from those of the menu bar but run the same handlers, so a
  // command behaves alike from both. No member keeps these items, which is why their clicks are
  // bound here and not in bind_events. A null handler marks the separator.
  const std::pair<const char*, void (TForm1::*)()> collection_popup[] = {
      {"Insert frame before", &TForm1::InsertFrameBefore1Click},
      {"Insert frame after", &TForm1::InsertFrameAfter1Click},
      {"Duplicate frame", &TForm1::DuplicateFrame1Click},
      {"Delete frame", &TForm1::DeleteFrame1Click},
      {"Move frame up", &TForm1::MoveFrameUp1Click},
      {"Move frame down", &TForm1::MoveFrameDown1Click},
      {"-", nullptr},
      {"Duplicate collection", &TForm1::DuplicateCollection1Click},
      {"Delete collection", &TForm1::DeleteCollection1Click},
  };
  int popup_item = 0;
  for (const auto& [caption, handler] : collection_popup) {
    // Counting before use numbers the items from 1: "Insert frame before" is PopupCollection1, the
    // separator takes 7 and "Delete collection" is PopupCollection9.
    MenuItem& item = toolkit.menu_item("PopupCollection" + std::to_string(++popup_item),
                                       "PopupCollections1", caption, 0);
    // The separator gets no click handler, since command would otherwise wrap a null member
    // pointer that a click would call.
    if (handler != nullptr) item.on_click = command(handler);
  }

  // One popup serves both the picture and the direction list, and its items share their handlers
  // with the Image and Palette menus.
  toolkit.popup_menu("PopupMenu1", {"Image1", "ListBox5"});
  ImportImage1 = &toolkit.menu_item("ImportImage1", "PopupMenu1", "Import Image", 0);
  ImportPalette1 = &toolkit.menu_item("ImportPalette1", "PopupMenu1", "Import Palette", 0);
  HalveImage1 = &toolkit.menu_item("HalveImage1", "PopupMenu1", "Halve Image", 0);
  N2 = &toolkit.menu_item("N2", "PopupMenu1", "-", 0);
  SaveImage1 = &toolkit.menu_item("SaveImage1", "PopupMenu1", "Export Image", 0);
  ExportPalette1 = &toolkit.menu_item("ExportPalette1", "PopupMenu1", "Export Palette", 0);

  // The dialogs are made once and shared by commands. The PNG pair, for example, serves single
  // images and sheets, and its save dialog also names the files for the painting program, so a
  // change of filter or default extension reaches all of those.
  OpenDialog1 = &toolkit.open_dialog("OpenDialog1", "*.spr|*.spr", "spr");
  SaveDialog1 = &toolkit.save_dialog("SaveDialog1", "*.spr|*.spr", "spr");
  OpenDialog2 = &toolkit.open_dialog("OpenDialog2", "*.raw|*.raw", "raw");
  SaveDialog2 = &toolkit.save_dialog("SaveDialog2", "*.raw|*.raw", "raw");
  OpenDialog3 = &toolkit.open_dialog("OpenDialog3", palette_open_filter, "");
  SaveDialog3 = &toolkit.save_dialog("SaveDialog3", palette_save_filter, "act");
  OpenDialog4 = &toolkit.open_dialog("OpenDialog4", "*.png|*.png", "png");
  SaveDialog4 = &toolkit.save_dialog("SaveDialog4", "*.png|*.png", "png");
  OpenDialog5 = &toolkit.open_dialog("OpenDialog5", "Programs|*", "");
  Application_error_box = &toolkit.error_box();
}

// Wraps a handler without arguments so that it runs inside run_command. A handler bound directly
// would let its exceptions escape into the toolkit and would leave the Edit menu out of date. The
// closure holds this, so the form must stay in place as long as its controls can raise events.
std::function<void()> TForm1::command(void (TForm1::*handler)()) {
  return [this, handler] { run_command([this, handler] { (this->*handler)(); }); };
}

void TForm1::bind_events() {
  // A click on a list changes the selection but not the rows, so these handlers refresh from the
  // selected row down and do not refill the list that was clicked.
  ListBox1->on_click = command(&TForm1::ListBox1Click);
  ListBox2->on_click = command(&TForm1::ListBox2Click);
  ListBox3->on_click = command(&TForm1::ListBox3Click);
  ListBox4->on_click = command(&TForm1::ListBox4Click);
  ListBox5->on_click = command(&TForm1::ListBox5Click);

  Button1->on_click = command(&TForm1::Button1Click);
  Button2->on_click = command(&TForm1::Button2Click);
  Button9->on_click = command(&TForm1::Button9Click);
  Button10->on_click = command(&TForm1::Button10Click);
  Button3->on_click = command(&TForm1::Button3Click);
  Button4->on_click = command(&TForm1::Button4Click);
  Button7->on_click = command(&TForm1::Button7Click);
  Button8->on_click = command(&TForm1::Button8Click);
  // Typed values are stored when the field is left. These four handlers do nothing unless the
  // field reports that it was modified.
  Edit10->on_exit = command(&TForm1::Edit10Exit);
  Edit11->on_exit = command(&TForm1::Edit11Exit);
  Edit8->on_exit = command(&TForm1::Edit8Exit);
  Edit9->on_exit = command(&TForm1::Edit9Exit);
  // The six geometry fields share one handler, which stores all six together. A click into a field
  // commits as well as leaving one. Clicking around adds no steps, because record drops a change
  // that alters nothing.
  for (Edit* field : {Edit15, Edit16, Edit17, Edit18, Edit20, Edit21}) {
    field->on_click = command(&TForm1::Edit20Exit);
    field->on_exit = command(&TForm1::Edit20Exit);
  }

  Open1->on_click = command(&TForm1::Open1Click);
  Save2->on_click = command(&TForm1::Save2Click);
  Save1->on_click = command(&TForm1::Save1Click);
  New1->on_click = command(&TForm1::New1Click);
  Quit1->on_click = command(&TForm1::Quit1Click);
  load_images->on_click = command(&TForm1::load_imagesClick);
  // The menu passes the number of the chosen entry, so these three need a lambda, and still go
  // through run_command like the rest.
  OpenRecent1->on_choose = [this](int index) {
    run_command([this, index] { OpenRecent1Choose(index); });
  };
  ClearRecent1->on_click = command(&TForm1::ClearRecent1Click);
  RecoverUnsaved1->on_choose = [this](int index) {
    run_command([this, index] { RecoverUnsaved1Choose(index); });
  };
  DiscardRecovery1->on_choose = [this](int index) {
    run_command([this, index] { DiscardRecovery1Choose(index); });
  };
  AskBeforeClose1->on_click = command(&TForm1::AskBeforeClose1Click);
  Form1->on_drop = [this](const std::vector<Dropped>& dropped) {
    // The list is captured by reference, which holds because run_command calls the function before
    // it returns and does not keep it.
    run_command([this, &dropped] { Form1Drop(dropped); });
  };
  Image1->on_drop = [this](const std::vector<Dropped>& dropped) {
    run_command([this, &dropped] { Image1Drop(dropped); });
  };
  // The menu bar and the popup have separate items for the same action. Both are bound to one
  // handler, here ImportImage1Click for ImportImage2 and, below, for ImportImage1.
  ImportImage2->on_click = command(&TForm1::ImportImage1Click);
  Importbyname1->on_click = command(&TForm1::Importbyname1Click);
  HalveImage2->on_click = command(&TForm1::HalveImage1Click);
  Alignweapon1->on_click = command(&TForm1::Alignweapon1Click);
  Align1->on_click = command(&TForm1::Align1Click);
  ExportImage1->on_click = command(&TForm1::ExportImage1Click);
  ImportPalette2->on_click = command(&TForm1::ImportPalette1Click);
  ExportPalette2->on_click = command(&TForm1::ExportPalette1Click);
  ExportPng1->on_click = command(&TForm1::ExportPng1Click);
  ImportPng1->on_click = command(&TForm1::ImportPng1Click);
  ImportPngNearest1->on_click = command(&TForm1::ImportPngNearest1Click);
  ExportSheet1->on_click = command(&TForm1::ExportSheet1Click);
  ImportSheet1->on_click = command(&TForm1::ImportSheet1Click);

  ImportImage1->on_click = command(&TForm1::ImportImage1Click);
  ImportPalette1->on_click = command(&TForm1::ImportPalette1Click);
  HalveImage1->on_click = command(&TForm1::HalveImage1Click);
  SaveImage1->on_click = command(&TForm1::ExportImage1Click);
  ExportPalette1->on_click = command(&TForm1::ExportPalette1Click);
  Undo1->on_click = command(&TForm1::Undo1Click);
  Redo1->on_click = command(&TForm1::Redo1Click);
  CopyImage1->on_click = command(&TForm1::CopyImage1Click);
  EditInPainter1->on_click = command(&TForm1::EditInPainter1Click);
  EditSheetInPainter1->on_click = command(&TForm1::EditSheetInPainter1Click);
  StopPainter1->on_click = command(&TForm1::StopPainter1Click);
  PaintingProgram1->on_click = command(&TForm1::PaintingProgram1Click);
  DesktopPainter1->on_click = command(&TForm1::DesktopPainter1Click);
  // Handlers that need an argument cannot go through command, which takes members without
  // parameters, so they are wrapped by hand here and in the similar lines below.
  PasteImage1->on_click = [this] { run_command([this] { paste_image(false); }); };
  PasteImageNearest1->on_click = [this] { run_command([this] { paste_image(true); }); };
  AddCollection1->on_click = [this] { run_command([this] { add_collection(1); }); };
  AddCollection2->on_click = [this] { run_command([this] { add_collection(2); }); };
  AddCollection4->on_click = [this] { run_command([this] { add_collection(4); }); };
  AddCollection8->on_click = [this] { run_command([this] { add_collection(8); }); };
  DuplicateCollection1->on_click = command(&TForm1::DuplicateCollection1Click);
  DeleteCollection1->on_click = command(&TForm1::DeleteCollection1Click);
  MoveCollectionUp1->on_click = command(&TForm1::MoveCollectionUp1Click);
  MoveCollectionDown1->on_click = command(&TForm1::MoveCollectionDown1Click);
  InsertFrameBefore1->on_click = command(&TForm1::InsertFrameBefore1Click);
  InsertFrameAfter1->on_click = command(&TForm1::InsertFrameAfter1Click);
  DuplicateFrame1->on_click = command(&TForm1::DuplicateFrame1Click);
  DeleteFrame1->on_click = command(&TForm1::DeleteFrame1Click);
  MoveFrameUp1->on_click = command(&TForm1::MoveFrameUp1Click);
  MoveFrameDown1->on_click = command(&TForm1::MoveFrameDown1Click);
  Directions1->on_click = [this] { run_command([this] { set_directions(1); }); };
  Directions2->on_click = [this] { run_command([this] { set_directions(2); }); };
  Directions4->on_click = [this] { run_command([this] { set_directions(4); }); };
  Directions8->on_click = [this] { run_command([this] { set_directions(8); }); };
  MirrorDirection1->on_click = command(&TForm1::MirrorDirection1Click);
  DuplicateSequence1->on_click = command(&TForm1::DuplicateSequence1Click);
  DeleteSequence1->on_click = command(&TForm1::DeleteSequence1Click);
  DuplicateSequenceFrame1->on_click = command(&TForm1::DuplicateSequenceFrame1Click);
  MoveSequenceFrameUp1->on_click = [this] { run_command([this] { move_sequence_frame(-1); }); };
  MoveSequenceFrameDown1->on_click = [this] { run_command([this] { move_sequence_frame(1); }); };
  DeleteSequenceFrame1->on_click = command(&TForm1::DeleteSequenceFrame1Click);
  PreviewWindow1->on_click = [this] {
    run_command([this] {
      // The preview window is opened by a function set from outside. Until one is set the menu
      // item does nothing.
      if (show_preview_window) show_preview_window();
    });
  };
}

// The way into the form for user actions. An exception derived from std::exception ends here as a
// message box, and whatever the command had recorded before it stays in the history. The closing
// steps run after success and failure alike: first the menu, then the error box, then
// after_command.
void TForm1::run_command(const std::function<void()>& command) {
  // Raised before the command runs and whether or not it succeeds, because work_stamp uses the
  // number to tell that the document may have changed.
  ++commands_run_;
  std::optional<std::string> message;
  try {
    command();
  } catch (const std::exception& error) {
    message = base::user_text(error);
  }
  // Needed after a failure as well: made records what an edit managed to store before it throws
  // on, so there may be a new step to undo. Done before the box appears, so that the menu already
  // matches the history while the message is shown.
  update_edit_menu();
  if (message) Application_error_box->show_error(application_title, error_message_text(*message));
  if (after_command) after_command();
}

// The rows of the sequence, collection, collection-frame and direction lists, in that order, with
// -1 for no row. The row of ListBox2, the frame within the sequence, is not part of it.
ViewSelection TForm1::view_selection() const {
  return {ListBox1->selected(), ListBox3->selected(), ListBox4->selected(), ListBox5->selected()};
}

// ---------------------------------------------------------------------------------------
// The refresh chain. A refresh that finds no selection in a list it depends on empties the
// lists and detail edits below it; the preview keeps what it showed.

void TForm1::keep_position(ListBox& list, const std::vector<std::string>& rows) {
  // The row is kept by its number, not by its text, and is read before the rows are replaced. No
  // selection becomes row 0. A row beyond the new end becomes the last: with row 4 selected and 3
  // rows left, row 2 is chosen. For an empty list count - 1 is -1, which is no selection.
  int r = list.selected();
  if (r < 0) r = 0;
  list.set_rows(rows);
  const int count = list.count();
  list.select(r < count ? r : count - 1);
}

// Like keep_position, but the caller names the row, after an edit or an undo that moves the
// selection. It is applied once the new rows are in, so it may be a row that the list did not have
// before.
void TForm1::show_row(ListBox& list, const std::vector<std::string>& rows, int row) {
  list.set_rows(rows);
  const int count = list.count();
  // An empty list is handled apart because std::clamp requires its lower bound not to exceed the
  // upper one, and the range would be 0 to -1.
  list.select(count == 0 ? -1 : std::clamp(row, 0, count - 1));
}

void TForm1::gui_head_ref() {
  const auto texts = document::header_texts(sprite_);
  Edit* const edits[7] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
  for (int i = 0; i < 7; ++i) edits[i]->set_text(texts[i]);
  // Read back from the fields and not taken from texts, so that anything the fields do to a text,
  // such as Edit1's lower case and limit of three characters, is not mistaken for typing.
  // unsaved_work compares the fields with this baseline.
  header_baseline_ = header_edit_texts();
}

std::vector<std::string> TForm1::sequence_rows() const {
  std::vector<std::string> rows;
  // The stored count is not relied on. A negative one would turn into a huge size in reserve, and
  // one above max_sequences would run the loop past the array.
  const int count = std::clamp(sprite_.sequence_count, 0, document::max_sequences);
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    const auto& sequence = sprite_.sequences[i];
    rows.push_back(std::string(sequence.name_text()) + " / " +
                   std::to_string(sequence.collection_index));
  }
  return rows;
}

// The functions of the chain come in pairs: the one ending in _ref refills a list and keeps its
// row, the one ending in _ref_sub follows the selected row into the fields and lists below. An
// edit that changes rows starts with the first, a click with the second.
void TForm1::gui_seq_box_ref() {
  keep_position(*ListBox1, sequence_rows());
  gui_seq_box_ref_sub();
}

// Selecting a sequence also selects the collection it refers to, so the right half of the window
// changes with it.
void TForm1::gui_seq_box_ref_sub() {
  const int s = ListBox1->selected();
  if (is_sequence(sprite_, s)) {
    const auto& sequence = sprite_.sequences[s];
    Edit10->set_text(sequence.name_text());
    Edit11->set_text(std::to_string(sequence.collection_index));
    // A number that is no row of the collection list leaves its selection as it was.
    if (sequence.collection_index < ListBox3->count()) ListBox3->select(sequence.collection_index);
  } else {
    Edit10->set_text("");
    Edit11->set_text("");
  }
  // The collection may have just changed, so its lists follow before the sequence's frames. Both
  // calls end in gui_cfr_box_ref, so the frame and direction lists on the right are filled by
  // either path.
  gui_col_box_ref();
  gui_fr_box_ref();
}

// The rows for the selected sequence. Without one the result is empty, and keep_position then
// clears the list and its selection.
std::vector<std::string> TForm1::frame_rows() const {
  const int s = ListBox1->selected();
  std::vector<std::string> rows;
  if (is_sequence(sprite_, s)) {
    const auto& sequence = sprite_.sequences[s];
    // Limited for the same reason as in sequence_rows: the loop must stay within the fixed number
    // of frames a sequence holds.
    const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
    rows.reserve(count);
    for (int j = 0; j < count; ++j) {
      rows.push_back(std::to_string(sequence.frame_image[j]) + " / " +
                     std::to_string(sequence.frame_step[j]));
    }
  }
  return rows;
}

void TForm1::gui_fr_box_ref() {
  keep_position(*ListBox2, frame_rows());
  gui_fr_box_ref_sub();
}

// Fills the two fields and passes on to the collection's frames. It does not select the frame's
// image in ListBox4. ListBox2Click does that beforehand, so a refresh after an edit leaves the
// collection frame where the user had it.
void TForm1::gui_fr_box_ref_sub() {
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (is_sequence_frame(sprite_, s, j)) {
    Edit8->set_text(std::to_string(sprite_.sequences[s].frame_image[j]));
    Edit9->set_text(std::to_string(sprite_.sequences[s].frame_step[j]));
  } else {
    Edit8->set_text("");
    Edit9->set_text("");
  }
  gui_cfr_box_ref();
}

// Refills the collection names. The selected collection is kept by number, so a command that
// reorders or removes collections has to select the right one afterwards, as show_collection does.
void TForm1::gui_col_box_ref() {
  std::vector<std::string> rows;
  const int count = std::clamp(sprite_.collection_count, 0, document::max_collections);
  rows.reserve(count);
  for (int c = 0; c < count; ++c) rows.emplace_back(sprite_.collections[c].name_text());
  keep_position(*ListBox3, rows);
  gui_col_box_ref_sub();
}

void TForm1::gui_col_box_ref_sub() {
  gui_col_edit_ref();
  gui_cfr_box_ref();
}

// The counts are shown as stored, even where gui_cfr_box_ref lists fewer rows because it limits
// them.
void TForm1::gui_col_edit_ref() {
  const int c = ListBox3->selected();
  if (is_collection(sprite_, c)) {
    const auto& collection = sprite_.collections[c];
    Edit12->set_text(collection.name_text());
    Edit13->set_text(std::to_string(collection.direction_count));
    Edit14->set_text(std::to_string(collection.frame_count));
  } else {
    Edit12->set_text("");
    Edit13->set_text("");
    Edit14->set_text("");
  }
}

void TForm1::gui_cfr_box_ref() {
  const int c = ListBox3->selected();
  std::vector<std::string> rows;
  if (is_collection(sprite_, c)) {
    // Only a collection without directions can count more frames than the image table
    // holds; frames beyond it have no image, and listing billions of rows would hang.
    const int count = std::clamp(sprite_.collections[c].frame_count, 0, document::max_images);
    rows.reserve(count);
    for (int f = 0; f < count; ++f) rows.push_back(std::to_string(f));
  }
  // The frame number is carried over from one collection to the next: with frame 6 shown, a
  // collection of 4 frames shows its frame 3.
  keep_position(*ListBox4, rows);
  gui_cfr_box_ref_sub();
}

// A collection frame has no fields of its own to fill, so selecting one goes straight on to its
// directions.
void TForm1::gui_cfr_box_ref_sub() {
  gui_dir_box_ref();
}

void TForm1::gui_dir_box_ref() {
  const int c = ListBox3->selected();
  const int f = ListBox4->selected();
  std::vector<std::string> rows;
  if (is_collection(sprite_, c) && f >= 0) {
    const TImageCollection& collection = sprite_.collections[c];
    const int n = collection.direction_count;
    // Every row names the source of the current frame's last direction.
    std::string source;
    // An image's index is frame * directions + direction, so for frame 2 of a collection with 4
    // directions this is 2 * 4 + 3 = 11. When there is no such image the source stays empty and
    // the rows end after the slash.
    if (const auto k = document::image_slot(collection, f, n - 1)) {
      source = collection.images[*k].source_file.view();
    }
    // A direction count of zero or less gives no rows, which empties the list and then the six
    // fields.
    for (int d = 0; d < n; ++d) rows.push_back(direction_label(n, d) + " / " + source);
  }
  keep_position(*ListBox5, rows);
  gui_dir_box_ref_sub();
}

// The end of the chain: the selected image's size and bounds go into the fields and the picture is
// drawn. Without an image the fields are emptied and the function returns before gui_image_ref.
void TForm1::gui_dir_box_ref_sub() {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  // Width, height, left, top, right, bottom: the order of values below has to match, since the two
  // arrays are walked together. Edit20Exit hands the texts to store_geometry in this order too.
  Edit* const fields[6] = {Edit20, Edit21, Edit15, Edit16, Edit17, Edit18};
  if (!k) {
    for (Edit* field : fields) field->set_text("");
    return;
  }
  const TImageCollection& collection = sprite_.collections[selection.collection];
  const auto& image = collection.images[*k];
  const auto& bounds = collection.bounds[*k];
  const int32_t values[6] = {image.width, image.height, bounds.left,
                             bounds.top,  bounds.right, bounds.bottom};
  for (int i = 0; i < 6; ++i) fields[i]->set_text(std::to_string(values[i]));
  gui_image_ref();
}

// Draws the selected image in its collection's first palette, fitted into the frame of Bevel1. It
// returns early, leaving the picture as it was, when the workspace has no images loaded or no
// image is selected.
void TForm1::gui_image_ref() {
  if (!workspace_.images_loaded) return;
  const document::TFrameImage* image = selected_image();
  if (image == nullptr) return;
  // ListBox3's row can be used as an index here because selected_image has just found an image in
  // that collection.
  const auto& palette = sprite_.collections[ListBox3->selected()].palettes[0];
  Image1->set_place(place_preview(*image, Bevel1->place()));
  draw_preview(*image, palette, Image1->surface());
  Image1->repaint();
}

ImageSelection TForm1::image_selection() const {
  return {ListBox3->selected(), ListBox4->selected(), ListBox5->selected()};
}

// The result points into the document's own tables. It is meant for use at once: after a change,
// an undo or the opening of another file it has to be fetched again.
document::TFrameImage* TForm1::selected_image() {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return nullptr;
  return &sprite_.collections[selection.collection].images[*k];
}

// ---------------------------------------------------------------------------------------
// The lists' clicks.

void TForm1::ListBox1Click() {
  gui_seq_box_ref_sub();
}

void TForm1::ListBox2Click() {
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (is_sequence_frame(sprite_, s, j)) {
    // The collection frame the sequence frame shows becomes the current one, if it is a row.
    const int f = sprite_.sequences[s].frame_image[j];
    // A frame that is no row of the list leaves the selection alone: image 5 selects row 5 of 8
    // rows, but nothing where the collection has 4.
    if (f >= 0 && f < ListBox4->count()) ListBox4->select(f);
  }
  // Comes after the selection above. The chain reaches gui_cfr_box_ref, which refills ListBox4 and
  // keeps its current row, so the row just chosen is the one whose directions and picture appear.
  gui_fr_box_ref_sub();
}

void TForm1::ListBox3Click() {
  gui_col_box_ref_sub();
}

void TForm1::ListBox4Click() {
  gui_cfr_box_ref_sub();
}

void TForm1::ListBox5Click() {
  gui_image_ref();
  gui_dir_box_ref_sub();
}

// ---------------------------------------------------------------------------------------
// File commands.

void TForm1::show_status(std::string_view text) {
  StatusBar1->set_text(text);
}

// The seven header fields as typed, numbers or not, in the order of document::header_texts, so
// that the two arrays can be compared place by place. Saving takes the header from here, since
// leaving these fields stores nothing in the document.
std::array<std::string, 7> TForm1::header_edit_texts() const {
  return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(),
          Edit5->text(), Edit6->text(), Edit7->text()};
}

void TForm1::Open1Click() {
  const auto path = OpenDialog1->execute();
  if (!path) return;
  open_path(*path);
}

// Reads from disk within the command. The surrounding work is left to open_reading, as it is for
// open_read_ahead.
void TForm1::open_path(const std::string& path) {
  open_reading(path, [&] { return document::read_sprite(path, workspace_); });
}

// Differs from open_path in its reader alone, so history, recent files, caption and status are
// treated in the same way.
void TForm1::open_read_ahead(document::SpriteReadAhead& ahead) {
  open_reading(ahead.path(), [&] { return ahead.load(workspace_); });
}

// Shared by both ways of opening a file. The reader fills the workspace and returns a message or
// throws. There are three outcomes: an exception, which restores the current file name and passes
// on, a file that is no sprite, which leaves the document in place, and a loaded document, with or
// without a message.
void TForm1::open_reading(const std::string& path,
                          const std::function<document::ReadMessage()>& read) {
  // Must come before the read, which overwrites the document. If writing the copy throws, the
  // command ends here with the document untouched.
  keep_before_replacing();
  // A read that fails changes nothing, the path being edited included; the reader itself
  // empties it for a file that is no sprite.
  std::string previous = workspace_.current_file;
  // Set before the read and not after it, so that a name the reader has emptied is not filled in
  // again.
  workspace_.current_file = path;
  document::ReadMessage message;
  try {
    message = read();
  } catch (...) {
    workspace_.current_file = std::move(previous);
    throw;
  }
  // A file that is no sprite leaves the document, and so its history, as they were.
  if (message != document::ReadMessage::not_a_sprite) {
    // The link's target, the old steps and the recovery copy all belong to the document just
    // replaced. Kept, an undo would apply an old change to the new sprite. The file joins the
    // recent list here too, so one that is no sprite does not.
    end_link();
    history_.clear();
    recovered_.reset();
    remember_file(path);
  }
  // Also reached for a file that is no sprite. The header fields then go back to the document's
  // values.
  gui_head_ref();
  gui_seq_box_ref();
  Form1->set_caption(caption_for(workspace_.current_file));
  if (message == document::ReadMessage::none) {
    show_status(sprite_loaded);
  } else {
    // A message does not by itself mean that nothing was loaded. not_a_sprite is the one result
    // treated above as leaving the document alone.
    show_status(document::message_text(message));
  }
}

void TForm1::Save1Click() {
  const auto path = SaveDialog1->execute();
  if (!path) return;
  // Written before anything is marked as saved. If it throws, the clean point, the header baseline
  // and the recent list stay as they are.
  document::write_sprite(*path, sprite_, header_edit_texts());
  // Saved as another file, the work is still not in the file it came from.
  if (workspace_.current_file.empty() || same_file(*path, workspace_.current_file)) {
    settle_saved();
  }
  remember_file(*path);
  show_status(sprite_saved);
}

void TForm1::Save2Click() {
  // Without a current file, or before images are loaded, Save writes nothing and leaves the status
  // bar alone. It opens no dialog, which is why Form1CloseQuery chooses between the two save
  // commands itself.
  if (!workspace_.images_loaded || workspace_.current_file.empty()) return;
  document::write_sprite(workspace_.current_file, sprite_, header_edit_texts());
  settle_saved();
  show_status(sprite_saved);
}

// Called after a write has succeeded. The clean point and the header baseline move together
// because unsaved_work looks at both, and moving just one could leave the saved document reported
// as changed.
void TForm1::settle_saved() {
  history_.mark_clean();
  header_baseline_ = header_edit_texts();
  if (recovery_ == nullptr) return;
  recovery_->settle(workspace_.current_file);
  // The copy the work was recovered from is removed here, when its contents are in the file, and
  // not at the time of recovery. Until then it is still there if the program ends unexpectedly.
  if (recovered_) recovery_->remove(*recovered_);
  recovered_.reset();
  list_recovery_copies();
}

void TForm1::New1Click() {
  workspace_.current_file.clear();
  Form1->set_caption(caption_for(workspace_.current_file));
  document::new_sprite(sprite_);
  history_.clear();
  recovered_.reset();
  gui_head_ref();
}

void TForm1::Quit1Click() {
  Form1->close();
}

void TForm1::load_imagesClick() {
  load_images->set_checked(!load_images->checked());
}

// The number refers to the list as last put into the menu. One outside it is ignored.
void TForm1::OpenRecent1Choose(int index) {
  const std::vector<std::string>& paths = recent_files_.paths();
  if (index < 0 || static_cast<size_t>(index) >= paths.size()) return;
  // Copied, because open_path changes the recent list through remember_file, and a reference into
  // that list could then name another entry or none.
  const std::string path = paths[index];
  try {
    open_path(path);
  } catch (...) {
    std::error_code error;
    // An entry is dropped just when its file no longer exists. One that is there but could not be
    // read stays in the list. The error_code form keeps the check from throwing a second
    // exception, and the first one is then passed on for run_command to show.
    if (std::filesystem::status(base::native_path(path), error).type() ==
        std::filesystem::file_type::not_found) {
      recent_files_.remove(path);
      show_recent_files();
    }
    throw;
  }
}

void TForm1::ClearRecent1Click() {
  recent_files_.clear();
  show_recent_files();
}

// Takes over a list from outside and fills the menu without calling keep_recent_files, since the
// caller already has these paths.
void TForm1::set_recent_files(const std::vector<std::string>& paths) {
  recent_files_ = RecentFiles(paths);
  list_recent_files();
}

void TForm1::remember_file(const std::string& path) {
  recent_files_.add(path);
  show_recent_files();
}

void TForm1::list_recent_files() {
  OpenRecent1->set_entries(recent_files_.paths());
  ClearRecent1->set_enabled(!recent_files_.paths().empty());
}

// Used when the form itself has changed the list: the menu is filled and the new list is handed to
// keep_recent_files to be stored.
void TForm1::show_recent_files() {
  list_recent_files();
  if (keep_recent_files) keep_recent_files(recent_files_.paths());
}

// ---------------------------------------------------------------------------------------
// Unsaved work.

UnsavedWork TForm1::unsaved_work() const {
  // Three kinds of unsaved work are told apart: steps beyond the clean point, text typed into a
  // field that has not been left yet, and header fields that differ from the baseline. The header
  // needs its own test because typing there makes no step in the history.
  UnsavedWork work;
  work.document_changed = !history_.at_clean_point();
  for (const Edit* field :
       {Edit8, Edit9, Edit10, Edit11, Edit15, Edit16, Edit17, Edit18, Edit20, Edit21}) {
    if (field->modified()) work.typing = true;
  }
  work.header_typed = header_edit_texts() != header_baseline_;
  return work;
}

// The store is held as a pointer and may be null, which turns recovery copies off. A store given
// here must stay alive as long as the form uses it.
void TForm1::set_recovery_store(RecoveryStore* store) {
  recovery_ = store;
  list_recovery_copies();
}

// What would be written to a recovery copy now, or nothing when there is no unsaved work. The
// bytes hold the document and the typed header. Text still waiting in the other fields is not in
// them unless commit_typed_fields ran first.
std::optional<TForm1::PendingCopy> TForm1::unsaved_copy() const {
  if (!unsaved_work().any()) return std::nullopt;
  // A typed header value that is no number is left out for the document's own.
  std::array<std::string, 7> header = header_edit_texts();
  const std::array<std::string, 7> own = document::header_texts(sprite_);
  for (size_t i = 0; i < header.size(); ++i) {
    // Decided field by field: a typed "40" is kept, while "4o" is replaced by the document's value
    // in the same place, so one slip does not lose the other six.
    if (!base::try_parse_integer(header[i])) header[i] = own[i];
  }
  PendingCopy copy;
  copy.source = workspace_.current_file;
  // Asked for while the copy is being made. keep_unsaved_work hands it back to the store together
  // with the bytes.
  if (recovery_ != nullptr) copy.mark = recovery_->mark(copy.source);
  copy.bytes = document::sprite_bytes(sprite_, header);
  return copy;
}

// A text to compare with an earlier one: as long as two stamps are equal, no command has run and
// no field's text has changed between them.
std::string TForm1::work_stamp() const {
  std::string stamp = std::to_string(commands_run_);
  for (const Edit* field : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10,
                            Edit11, Edit15, Edit16, Edit17, Edit18, Edit20, Edit21}) {
    // The line break keeps neighbouring fields apart. Without it "1" followed by "23" would give
    // the same stamp as "12" followed by "3".
    stamp += '\n';
    stamp += field->text();
  }
  return stamp;
}

// Stores what is typed in fields that have not been left, by calling their exit handlers. Each
// call has its own try, so a refused text in one field does not keep the others from being stored.
void TForm1::commit_typed_fields() {
  const auto commit = [this](void (TForm1::*handler)()) {
    try {
      (this->*handler)();
    } catch (const std::exception&) {
      // A refused text is left out of what is kept.
    }
  };
  commit(&TForm1::Edit10Exit);
  commit(&TForm1::Edit11Exit);
  commit(&TForm1::Edit8Exit);
  commit(&TForm1::Edit9Exit);
  for (const Edit* field : {Edit15, Edit16, Edit17, Edit18, Edit20, Edit21}) {
    // Edit20Exit stores all six fields at once and does not ask whether they were modified. It is
    // therefore called at most once, and just when one of them was typed in.
    if (field->modified()) {
      commit(&TForm1::Edit20Exit);
      break;
    }
  }
}

// Returns the path of the copy written, or an empty text when there is no store or nothing is
// unsaved. With commit_typing, waiting field texts become steps first and so are part of the copy.
// Closing uses that, replacing the document does not.
std::string TForm1::keep_unsaved_work(bool commit_typing) {
  if (recovery_ == nullptr) return "";
  if (commit_typing) commit_typed_fields();
  const auto copy = unsaved_copy();
  if (!copy) return "";
  std::string path = recovery_->write(copy->source, clock(), copy->bytes, copy->mark);
  // The new copy has to appear in the Recover and Discard menus, whose entry numbers refer to the
  // list rebuilt here.
  list_recovery_copies();
  return path;
}

// Typed fields are not committed, so an opening that then throws leaves the steps and the fields
// as they were. An exception from writing the copy is passed on and stops the replacement.
void TForm1::keep_before_replacing() {
  keep_unsaved_work(false);
}

// Decides whether the window may close. With nothing unsaved it may. Otherwise the user is asked,
// if the option is on and a question can be shown, and in the remaining cases the work goes into a
// recovery copy.
bool TForm1::Form1CloseQuery() {
  if (!unsaved_work().any()) return true;
  if (AskBeforeClose1->checked() && ask_before_close) {
    switch (ask_before_close()) {
      case CloseAnswer::cancel:
        return false;
      case CloseAnswer::discard:
        return true;
      case CloseAnswer::save:
        // Run as a command so that a failed save shows its error box and does not let an exception
        // out of the close request. Typed fields are committed first, or they would be missing
        // from the file.
        run_command([this] {
          commit_typed_fields();
          if (workspace_.current_file.empty()) {
            Save1Click();
          } else {
            Save2Click();
          }
        });
        // Checked afresh because the save may not have settled everything: a cancelled dialog, a
        // failed write or a save under another name leaves work unsaved, and the window stays
        // open.
        return !unsaved_work().any();
    }
  }
  bool kept = false;
  // run_command swallows the exception of a failed write, so kept carries the outcome out of it.
  // It turns true after keep_unsaved_work has returned without throwing. Otherwise the window
  // stays open and the work is still there.
  run_command([&] {
    keep_unsaved_work(true);
    kept = true;
  });
  return kept;
}

// A click by the user is passed on to be remembered. The new state is set first, so the hook
// receives what the menu shows.
void TForm1::AskBeforeClose1Click() {
  set_ask_before_close(!AskBeforeClose1->checked());
  if (keep_ask_before_close) keep_ask_before_close(AskBeforeClose1->checked());
}

// Sets the check mark without calling keep_ask_before_close, for a value that comes from outside
// and need not be stored again.
void TForm1::set_ask_before_close(bool ask) {
  AskBeforeClose1->set_checked(ask);
}

// The Recover and Discard menus get the same entries in the order of recovery_copies_, and their
// handlers use the entry number as an index into it. The three must therefore be rebuilt together.
// Without a store all are empty. The recent files are passed along so that backup copies beside
// them are considered too.
void TForm1::list_recovery_copies() {
  recovery_copies_.clear();
  if (recovery_ != nullptr)
    recovery_copies_ = recovery_->list(writer_backup_copies(recent_files_.paths()));
  std::vector<std::string> entries;
  entries.reserve(recovery_copies_.size());
  for (const RecoveryCopy& copy : recovery_copies_) entries.push_back(recovery_entry_text(copy));
  RecoverUnsaved1->set_entries(entries);
  DiscardRecovery1->set_entries(entries);
}

void TForm1::RecoverUnsaved1Choose(int index) {
  if (index < 0 || static_cast<size_t>(index) >= recovery_copies_.size()) return;
  // Copied by value, because keep_before_replacing may write a copy and rebuild recovery_copies_,
  // which would leave a reference dangling.
  const RecoveryCopy copy = recovery_copies_[index];
  // Read before anything is changed or kept: a copy that cannot be read throws here while the
  // document and the menus are still as they were.
  const std::vector<uint8_t> bytes = base::read_whole_file(copy.path);
  keep_before_replacing();
  // Remembered because the reader works on the whole workspace. If the bytes turn out to be no
  // sprite, the document stays and gets its name back.
  const std::string previous = workspace_.current_file;
  const document::ReadMessage message =
      document::read_sprite_bytes(bytes, workspace_, base::file_name_of(copy.source));
  if (message == document::ReadMessage::not_a_sprite) {
    workspace_.current_file = previous;
    show_status(document::message_text(message));
    return;
  }
  // The recovered work goes by the name of the file it came from, so Save writes it there and not
  // into the copy.
  workspace_.current_file = copy.source;
  history_.clear();
  // Clearing the history alone would let the document pass as unchanged, as it does after opening
  // a file. Recovered work is in no file yet, so the clean point is forgotten and closing still
  // counts it as unsaved.
  history_.forget_clean_point();
  // Remembered so that settle_saved can remove the copy once the work has been saved.
  recovered_ = copy;
  gui_head_ref();
  gui_seq_box_ref();
  Form1->set_caption(caption_for(workspace_.current_file));
  show_status(message == document::ReadMessage::none ? work_recovered
                                                     : document::message_text(message));
}

void TForm1::DiscardRecovery1Choose(int index) {
  if (index < 0 || static_cast<size_t>(index) >= recovery_copies_.size()) return;
  // Taken by value, since the list it comes from is rebuilt further down and its path is still
  // compared after the removal.
  const RecoveryCopy copy = recovery_copies_[index];
  if (recovery_ != nullptr) recovery_->remove(copy);
  // If the open document was recovered from this copy, settle_saved must not try to remove it
  // again. The document itself stays open and unsaved.
  if (recovered_ && recovered_->path == copy.path) recovered_.reset();
  list_recovery_copies();
  show_status(copy_discarded);
}

// Gives the path when exactly one local item that is not a folder was dropped. Otherwise the
// status bar says why it was ignored. Whether the item is local is tested before its path is
// looked up on the disk.
std::optional<std::string> TForm1::dropped_file(const std::vector<Dropped>& dropped) {
  if (dropped.size() != 1) {
    show_status(drop_one_file);
    return std::nullopt;
  }
  if (!dropped[0].local) {
    show_status(drop_not_local);
    return std::nullopt;
  }
  std::error_code error;
  // A path that cannot be examined counts as no folder here and goes on to the reader, whose own
  // error then tells the user what is wrong.
  if (std::filesystem::is_directory(base::native_path(dropped[0].path), error)) {
    show_status(drop_no_folder);
    return std::nullopt;
  }
  return dropped[0].path;
}

void TForm1::Form1Drop(const std::vector<Dropped>& dropped) {
  if (const auto path = dropped_file(dropped)) open_path(*path);
}

// Where the file lands matters: a PNG dropped on the picture is imported into the selected image
// without the nearest-colour matching, while the same file dropped elsewhere on the window is
// opened as a document.
void TForm1::Image1Drop(const std::vector<Dropped>& dropped) {
  const auto path = dropped_file(dropped);
  if (!path) return;
  if (is_png_name(*path)) {
    import_png_file(*path, false);
  } else {
    open_path(*path);
  }
}

// ---------------------------------------------------------------------------------------
// Sequences and frames.

void TForm1::Button1Click() {
  // The count before the edit is the index of the new sequence, so both focuses name it. After an
  // undo that row is gone and show_row falls back to the last: with 3 sequences the new one is row
  // 3, and undoing shows row 2. The refresh keeps the row selected before.
  const int n = sprite_.sequence_count;
  if (made(add_sequence_step, Focus::on_sequence(n), Focus::on_sequence(n),
           edit::add_sequence(sprite_))) {
    gui_seq_box_ref();
  }
}

void TForm1::Button2Click() {
  // The sequence removed is the last one, whichever is selected. After an undo it is back in this
  // row and becomes the selected one.
  const int last = sprite_.sequence_count - 1;
  if (made(delete_sequence_step, Focus::on_sequence(last), Focus::on_sequence(last),
           edit::delete_last_sequence(sprite_))) {
    gui_seq_box_ref();
  }
}

// On redo the focus follows the sequence to its new row, on undo it returns to the old one.
// Whether the move is possible is left to the edit function, and made returns false if it does not
// apply.
void TForm1::Button9Click() {
  const int s = ListBox1->selected();
  if (!made(move_up_step, Focus::on_sequence(s), Focus::on_sequence(s - 1),
            edit::move_sequence_up(sprite_, s))) {
    return;
  }
  // Selected before the refresh, because gui_seq_box_ref keeps the row number it finds. Otherwise
  // the selection would stay on the neighbour that took the old place.
  ListBox1->select(s - 1);
  gui_seq_box_ref();
}

void TForm1::Button10Click() {
  const int s = ListBox1->selected();
  if (!made(move_down_step, Focus::on_sequence(s), Focus::on_sequence(s + 1),
            edit::move_sequence_down(sprite_, s))) {
    return;
  }
  ListBox1->select(s + 1);
  gui_seq_box_ref();
}

void TForm1::Edit10Exit() {
  // Leaving the field without typing must not store it, since the exit event comes on each change
  // of focus.
  if (!Edit10->modified()) return;
  const int s = ListBox1->selected();
  if (made(rename_step, Focus::on_sequence(s), Focus::on_sequence(s),
           edit::rename_sequence(sprite_, s, Edit10->text()))) {
    gui_seq_box_ref();
  }
}

void TForm1::Edit11Exit() {
  if (!Edit11->modified()) return;
  const int s = ListBox1->selected();
  if (made(collection_index_step, Focus::on_sequence(s), Focus::on_sequence(s),
           edit::set_collection_index(sprite_, s, Edit11->text()))) {
    gui_seq_box_ref();
  }
}

void TForm1::Button3Click() {
  const int s = ListBox1->selected();
  // The new frame's index is the frame count before the edit. Without a selected sequence it is
  // -1, and add_frame decides what becomes of that.
  const int m = is_sequence(sprite_, s) ? sprite_.sequences[s].frame_count : -1;
  if (made(add_frame_step, Focus::on_frame(s, m), Focus::on_frame(s, m),
           edit::add_frame(sprite_, s))) {
    gui_fr_box_ref();
  }
}

void TForm1::Button4Click() {
  const int s = ListBox1->selected();
  // For a sequence of 4 frames this is 3, the frame that goes now and comes back on undo. With no
  // frames, or no sequence, it is -1.
  const int last = is_sequence(sprite_, s) ? sprite_.sequences[s].frame_count - 1 : -1;
  if (made(delete_frame_step, Focus::on_frame(s, last), Focus::on_frame(s, last),
           edit::delete_last_frame(sprite_, s))) {
    gui_fr_box_ref();
  }
}

void TForm1::Edit8Exit() {
  if (!Edit8->modified()) return;
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (made(frame_image_step, Focus::on_frame(s, j), Focus::on_frame(s, j),
           edit::set_frame_image(sprite_, s, j, Edit8->text()))) {
    // The refresh starts at the frame list, because this edit changes a row there but none in the
    // sequence list.
    gui_fr_box_ref();
  }
}

void TForm1::Edit9Exit() {
  if (!Edit9->modified()) return;
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (made(frame_step_step, Focus::on_frame(s, j), Focus::on_frame(s, j),
           edit::set_frame_step(sprite_, s, j, Edit9->text()))) {
    gui_fr_box_ref();
  }
}

// ---------------------------------------------------------------------------------------
// Image geometry.

void TForm1::Edit20Exit() {
  // Stored as they stand, modified or not; the fields keep their texts.
  const std::array<std::string, 6> texts = {Edit20->text(), Edit21->text(), Edit15->text(),
                                            Edit16->text(), Edit17->text(), Edit18->text()};
  // The texts were taken above, before anything can refresh the fields. The selected image is
  // looked up at the moment of the event, so the values go to the image selected then.
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return;
  // A text that is no number stops the store there; what it stored before stays, and is a
  // step of its own.
  made(geometry_step, Focus::on_image(selection), Focus::on_image(selection),
       edit::store_geometry(sprite_, selection.collection, *k,
                            {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]}));
  // Just the picture is drawn again. gui_dir_box_ref_sub would also write the stored numbers into
  // the fields and so replace texts that the user is still working on.
  gui_image_ref();
}

void TForm1::align(int32_t box_width, int32_t box_height) {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return;
  // The two Align commands differ in nothing but the box: 130 by 54 is the big one, 65 by 27 the
  // small one. The size therefore also tells which step name to record.
  const bool big = box_width == big_box_width && box_height == big_box_height;
  record(big ? align_big_step : align_small_step, Focus::on_image(selection),
         Focus::on_image(selection),
         edit::align_image(sprite_, selection.collection, *k, box_width, box_height));
  // Aligning changes the bounds, so the fields have to be filled again along with the picture.
  gui_dir_box_ref_sub();
}

// ---------------------------------------------------------------------------------------
// Collections and their frames. Without a selected collection (or frame, for the frame
// commands) they do nothing.

void TForm1::show_collection(int c, int f) {
  // The sequence rows contain collection numbers, which an edit of the collections may change, so
  // the whole left side is refreshed too. This also selects the collection of the current
  // sequence, which is why the wanted one is chosen afterwards.
  gui_seq_box_ref();
  gui_col_box_ref();
  if (c >= 0 && c < ListBox3->count()) {
    ListBox3->select(c);
    gui_col_box_ref_sub();
  }
  // Comes after the collection, whose selection refills ListBox4, so the row is tested against the
  // right number of frames. A frame or collection out of range leaves the selection that the
  // refresh arrived at.
  if (f >= 0 && f < ListBox4->count()) {
    ListBox4->select(f);
    gui_cfr_box_ref_sub();
  }
}

void TForm1::add_collection(int directions) {
  const int c = ListBox3->selected();
  // The new collection goes to the end, so its index is the count before the edit, with a negative
  // count taken as 0. This local hides the method of the same name, so the step is recorded
  // through record.
  const int made = std::max(sprite_.collection_count, 0);
  // The palettes are taken from the selected collection when there is one, so that new images
  // match what the user is working on.
  const std::optional<int64_t> palettes =
      is_collection(sprite_, c) ? std::optional<int64_t>(c) : std::nullopt;
  record(add_collection_step, Focus::on_collection(c, ListBox4->selected()),
         Focus::on_collection(made, 0),
         edit::add_collection(sprite_, new_collection_name, 1, directions, palettes));
  show_collection(made, 0);
}

void TForm1::DuplicateCollection1Click() {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c)) return;
  // The copy is put at the end, not beside its original: duplicating collection 1 of 5 gives
  // number 5, and the window moves there.
  const int made = sprite_.collection_count;
  record(duplicate_collection_step, Focus::on_collection(c, 0), Focus::on_collection(made, 0),
         edit::duplicate_collection(sprite_, c));
  show_collection(made, 0);
}

void TForm1::DeleteCollection1Click() {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c)) return;
  // After the deletion the last index is the old count - 2. Of 5 collections, deleting number 4
  // shows 3, while deleting number 1 shows 1, the one that moved up. Deleting the last remaining
  // collection gives -1, for which show_collection selects nothing.
  const int next = std::min(c, sprite_.collection_count - 2);
  record(delete_collection_step, Focus::on_collection(c, 0), Focus::on_collection(next, 0),
         edit::delete_collection(sprite_, c));
  show_collection(next, 0);
}

void TForm1::move_collection(int by) {
  const int c = ListBox3->selected();
  // Both the collection and its target must exist, so the first cannot move up nor the last down.
  // Such a command makes no step.
  if (!is_collection(sprite_, c) || !is_collection(sprite_, c + by)) return;
  record(move_collection_step, Focus::on_collection(c, ListBox4->selected()),
         Focus::on_collection(c + by, ListBox4->selected()),
         edit::move_collection(sprite_, c, c + by));
  // The frame row is read before show_collection begins its refresh, so the moved collection is
  // shown at the frame that was selected before.
  show_collection(c + by, ListBox4->selected());
}

void TForm1::MoveCollectionUp1Click() {
  move_collection(-1);
}

void TForm1::MoveCollectionDown1Click() {
  move_collection(1);
}

void TForm1::insert_frame(bool after) {
  const int c = ListBox3->selected();
  const int f = ListBox4->selected();
  if (!is_collection(sprite_, c)) return;
  // A collection without frames takes its first one from either command.
  const int frames = sprite_.collections[c].frame_count;
  // With frames present but none selected there is no place to insert at, so nothing happens.
  if (f < 0 && frames > 0) return;
  // The index the new frame will have. With frame 2 selected, "after" gives 3 and "before" gives
  // 2, the old frame 2 moving on to 3. In a collection without frames it is 0 for both.
  const int at = f < 0 ? 0 : after ? f + 1 : f;
  record(
      insert_frame_step, Focus::on_collection(c, f), Focus::on_collection(c, at),
      f < 0 ? edit::insert_frame(sprite_, c, 0, false) : edit::insert_frame(sprite_, c, f, after));
  show_collection(c, at);
}

void TForm1::InsertFrameBefore1Click() {
  insert_frame(false);
}

void TForm1::InsertFrameAfter1Click() {
  insert_frame(true);
}

void TForm1::DuplicateFrame1Click() {
  const int c = ListBox3->selected();
  const int f = ListBox4->selected();
  if (!is_collection(sprite_, c) || f < 0) return;
  // The copy stands directly after its original, and is shown after the command and on redo. On
  // undo the original is shown again.
  record(duplicate_frame_step, Focus::on_collection(c, f), Focus::on_collection(c, f + 1),
         edit::duplicate_frame(sprite_, c, f));
  show_collection(c, f + 1);
}

void TForm1::DeleteFrame1Click() {
  const int c = ListBox3->selected();
  const int f = ListBox4->selected();
  if (!is_collection(sprite_, c) || f < 0) return;
  // Stays on the same number, or on the new last frame if the last was deleted: of 4 frames,
  // deleting frame 3 gives min(3, 2) = 2. With a single frame the minimum is -1 and is raised to
  // 0, a row that show_collection then does not find and skips.
  const int next = std::max(0, std::min(f, sprite_.collections[c].frame_count - 2));
  record(delete_collection_frame_step, Focus::on_collection(c, f), Focus::on_collection(c, next),
         edit::delete_frame(sprite_, c, f));
  show_collection(c, next);
}

void TForm1::move_frame(int by) {
  const int c = ListBox3->selected();
  const int f = ListBox4->selected();
  // The target must lie within the collection's frames: frame 0 does not move up, and frame 3 of 4
  // does not move down.
  if (!is_collection(sprite_, c) || f < 0 || f + by < 0 ||
      f + by >= sprite_.collections[c].frame_count) {
    return;
  }
  record(move_frame_step, Focus::on_collection(c, f), Focus::on_collection(c, f + by),
         edit::move_frame(sprite_, c, f, f + by));
  show_collection(c, f + by);
}

void TForm1::MoveFrameUp1Click() {
  move_frame(-1);
}

void TForm1::MoveFrameDown1Click() {
  move_frame(1);
}

void TForm1::set_directions(int directions) {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c)) return;
  // Asked of the document beforehand, so that the question appears just when images with pixels
  // would be lost.
  const bool drop = edit::drops_pixels(sprite_, c, directions);
  // Without a confirm function the answer counts as no, so pixels are not dropped unasked. The
  // same flag is then given to set_directions as the leave to drop them.
  if (drop && !(confirm && confirm(drop_directions_question))) return;
  const int f = ListBox4->selected();
  record(directions_step, Focus::on_collection(c, f), Focus::on_collection(c, f),
         edit::set_directions(sprite_, c, directions, drop, {}));
  show_collection(c, f);
}

void TForm1::MirrorDirection1Click() {
  const int c = ListBox3->selected();
  const int d = ListBox5->selected();
  if (!is_collection(sprite_, c) || d < 0) return;
  const int count = sprite_.collections[c].direction_count;
  // The direction that the selected one mirrors depends on how many there are. When there is none,
  // the status bar says so and no step is made.
  const auto from = imaging::mirror_direction(count, d);
  if (!from) {
    show_status(no_mirror_direction);
    return;
  }
  const int f = ListBox4->selected();
  // The direction count stays the same, so no images are lost and no question is needed. The pair
  // says which direction is the source and which one is filled from it.
  record(mirror_step, Focus::on_collection(c, f), Focus::on_collection(c, f),
         edit::set_directions(sprite_, c, count, false, {{*from, d}}));
  show_collection(c, f);
  // The refresh in show_collection may pass through the sequence's own collection, and a list with
  // fewer directions there would shift the row. The filled direction is therefore selected again
  // by number.
  ListBox5->select(d);
  gui_dir_box_ref_sub();
}

void TForm1::DuplicateSequence1Click() {
  const int s = ListBox1->selected();
  if (!made(duplicate_sequence_step, Focus::on_sequence(s), Focus::on_sequence(s + 1),
            edit::duplicate_sequence(sprite_, s))) {
    return;
  }
  ListBox1->select(s + 1);
  gui_seq_box_ref();
}

void TForm1::DeleteSequence1Click() {
  const int s = ListBox1->selected();
  if (made(delete_selected_sequence_step, Focus::on_sequence(s), Focus::on_sequence(s),
           edit::delete_sequence(sprite_, s))) {
    // The row number is kept, so the sequence after the deleted one is now selected, or the new
    // last one if the end was deleted.
    gui_seq_box_ref();
  }
}

void TForm1::DuplicateSequenceFrame1Click() {
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (!made(duplicate_sequence_frame_step, Focus::on_frame(s, j), Focus::on_frame(s, j + 1),
            edit::duplicate_sequence_frame(sprite_, s, j))) {
    return;
  }
  // The copy's row may not exist until the list is refilled: duplicating frame 3 of 4 needs row 4.
  // show_row sets the new rows first and then selects, and the fields follow in the next call.
  show_row(*ListBox2, frame_rows(), j + 1);
  gui_fr_box_ref_sub();
}

void TForm1::DeleteSequenceFrame1Click() {
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (made(delete_sequence_frame_step, Focus::on_frame(s, j), Focus::on_frame(s, j),
           edit::delete_sequence_frame(sprite_, s, j))) {
    gui_fr_box_ref();
  }
}

// Called with -1 for up and 1 for down. The focus and the selection follow the frame to its new
// row. A move that does not apply is reported by made and leaves the list alone.
void TForm1::move_sequence_frame(int by) {
  const int s = ListBox1->selected();
  const int j = ListBox2->selected();
  if (!made(move_sequence_frame_step, Focus::on_frame(s, j), Focus::on_frame(s, j + by),
            edit::move_sequence_frame(sprite_, s, j, j + by))) {
    return;
  }
  show_row(*ListBox2, frame_rows(), j + by);
  gui_fr_box_ref_sub();
}

void TForm1::CopyImage1Click() {
  const document::TFrameImage* image = selected_image();
  if (image == nullptr || !put_on_clipboard) return;
  const ImageSelection selection = image_selection();
  const auto& collection = sprite_.collections[selection.collection];
  // The index can be used without a test, because selected_image found an image for the same rows
  // a few lines above.
  const auto& bounds = collection.bounds[*selected_image_index(sprite_, selection)];
  // The image is offered in two forms: one with its bounds and palette, which paste_image tries
  // first, and a PNG.
  put_on_clipboard({formats::clip_image_bytes(*image, bounds, collection.palettes[0]),
                    formats::image_png(*image, collection.palettes[0])});
  show_status(image_copied);
}

void TForm1::EditInPainter1Click() {
  const document::TFrameImage* image = selected_image();
  if (image == nullptr) return;
  const ImageSelection selection = image_selection();
  const auto path = SaveDialog4->execute();
  if (!path) return;
  // The file must be written before the link starts, since start_link has it watched and opened at
  // once. If writing throws, no link is made.
  formats::write_image_png(*image, sprite_.collections[selection.collection].palettes[0], *path);
  // The empty description marks a single image, which has no file beside the PNG. The target keeps
  // the rows and not the image index, so the index is worked out again when the file changes.
  start_link(*path, "",
             {LiveLink::Kind::image, selection.collection, selection.frame, selection.direction});
}

// Watching begins before the painting program is opened, so that a save made right away is
// noticed. Both functions are set from outside and are skipped when missing. The link is then
// still recorded and can be stopped from the menu.
void TForm1::start_link(const std::string& path, const std::string& description,
                        const LiveLink::Target& target) {
  link_.start(path, description, target);
  if (watch_file) watch_file(path);
  StopPainter1->set_enabled(true);
  if (open_in_painter) open_in_painter(path);
  show_status(std::string(painter_editing) + path);
}

void TForm1::EditSheetInPainter1Click() {
  const auto c = sheet_collection();
  if (!c) return;
  const auto path = SaveDialog4->execute();
  if (!path) return;
  const std::string description = formats::sheet_description_path(*path);
  formats::export_sheet(sprite_.collections[*c], *c, 0, 0, *path, description);
  // A sheet covers the whole collection, so frame and direction are -1. An undo of its import then
  // keeps the rows selected at that time.
  start_link(*path, description, {LiveLink::Kind::sheet, *c, -1, -1});
}

// Returns at once when there is no link, so callers need not ask. An empty path tells the watching
// function to stop. It shows no status, because open_reading calls it and reports the opening
// itself.
void TForm1::end_link() {
  if (!link_.active()) return;
  link_.stop();
  if (watch_file) watch_file("");
  StopPainter1->set_enabled(false);
}

void TForm1::StopPainter1Click() {
  // Tested here as well as in end_link, so that the message does not appear when there was nothing
  // to stop.
  if (!link_.active()) return;
  end_link();
  show_status(painter_stopped);
}

void TForm1::LinkedFileChanged() {
  // The link decides whether there is a change to take. If not, no command is run, and the menu
  // and work_stamp stay untouched.
  if (!link_.take_change()) return;
  run_command([this] {
    const LiveLink::Target target = link_.target();
    const ImageSelection selection{target.collection, target.frame, target.direction};
    // Caught here and not left to run_command, so that a refused file shows in the status bar and
    // not in an error box while the user is busy in another program. The link stays active, so the
    // next save is tried again.
    try {
      if (target.kind == LiveLink::Kind::image) {
        // Looked up for this change, because commands since the link began may have removed the
        // image or its collection.
        const auto k = selected_image_index(sprite_, selection);
        if (!k) throw base::Refusal("the image is no longer in the document");
        edit::PngEdit imported =
            edit::import_png_file(workspace_, {target.collection, *k, 0}, link_.path(), false);
        record(painter_step, Focus::on_image(selection), Focus::on_image(selection),
               std::move(imported.change));
      } else {
        if (!is_collection(sprite_, target.collection)) {
          throw base::Refusal("the collection is no longer in the document");
        }
        // The sheet is read and checked before anything is recorded. An error here is caught below
        // with no step made.
        formats::PreparedSheetImport prepared = formats::prepare_sheet_file_import(
            workspace_, target.collection, link_.path(), link_.description(), std::nullopt, false);
        // The selection is the link's target and not what the window shows at the moment, so undo
        // and redo lead to the image or collection that was painted.
        record(painter_step, Focus::on_image(selection), Focus::on_image(selection),
               edit::import_sheet(sprite_, std::move(prepared)));
      }
    } catch (const std::exception& error) {
      // The painter's file is not taken; the document stays as it is.
      show_status(std::string(painter_refused) + base::user_text(error));
      return;
    }
    gui_dir_box_ref_sub();
    show_status(std::string(painter_updated) + link_.path());
  });
}

void TForm1::PaintingProgram1Click() {
  const auto program = OpenDialog5->execute();
  if (!program) return;
  // The form does not store the choice itself: it hands the path out, and open_in_painter later
  // receives just the file to open.
  if (keep_painting_program) keep_painting_program(*program);
  show_status(std::string(painter_chosen) + *program);
}

void TForm1::DesktopPainter1Click() {
  // An empty path stands for the desktop's own program for PNG, the opposite of choosing one in
  // PaintingProgram1Click.
  if (keep_painting_program) keep_painting_program("");
  show_status(painter_desktop);
}

void TForm1::paste_image(bool nearest) {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  // The target image is settled before the clipboard is read, so without a selection the clipboard
  // is not touched.
  if (!k || !take_from_clipboard) return;
  const Clipboard clipboard = take_from_clipboard();
  const int c = selection.collection;
  edit::CopiedImage pasted;
  // The editor's own form comes first because it carries bounds and palette with the pixels. A PNG
  // is taken if that form is missing or unreadable, and with neither the status says so and no
  // step is made.
  if (const auto clip = formats::read_clip_image(clipboard.image)) {
    pasted = edit::paste_image(workspace_, c, *k, *clip, nearest);
  } else if (!clipboard.png.empty()) {
    pasted = edit::paste_png(workspace_, c, *k, clipboard.png, nearest);
  } else {
    show_status(nothing_to_paste);
    return;
  }
  record(paste_step, Focus::on_image(selection), Focus::on_image(selection),
         std::move(pasted.change));
  gui_dir_box_ref_sub();
  const std::string note = formats::nearest_text(pasted.report);
  // The note comes from the report on matching colours. When it is empty the plain text is shown
  // without an empty pair of brackets.
  show_status(note.empty() ? std::string(image_pasted)
                           : std::string(image_pasted) + " (" + note + ")");
}

void TForm1::Alignweapon1Click() {
  align(big_box_width, big_box_height);
}

void TForm1::Align1Click() {
  align(small_box_width, small_box_height);
}

void TForm1::Button7Click() {}

void TForm1::Button8Click() {}

// ---------------------------------------------------------------------------------------
// Image and palette exchange. Without a selected image (the palette commands: collection)
// they do nothing and open no dialog.

void TForm1::ImportImage1Click() {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  // Tested before the dialog opens, so that the user is not asked for a file that could not be
  // used.
  if (!k) return;
  const auto path = OpenDialog2->execute();
  if (!path) return;
  record(import_image_step, Focus::on_image(selection), Focus::on_image(selection),
         edit::import_raw_image(sprite_, selection.collection, *k, *path));
  gui_image_ref();
  show_status(image_imported);
}

void TForm1::Importbyname1Click() {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return;
  const auto path = OpenDialog2->execute();
  if (!path) return;
  // All or nothing: everything is read before the image and the palette change.
  record(import_by_name_step, Focus::on_image(selection), Focus::on_image(selection),
         edit::import_by_name(sprite_, selection.collection, *k, *path));
  gui_dir_box_ref_sub();
  show_status(palette_imported);
  gui_image_ref();
  show_status(image_imported);
}

void TForm1::HalveImage1Click() {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return;
  record(halve_step, Focus::on_image(selection), Focus::on_image(selection),
         edit::halve_image(sprite_, selection.collection, *k));
  // The size has changed, so the fields are filled again. Left with the old numbers, they would be
  // stored back by the next click into one of them.
  gui_dir_box_ref_sub();
  show_status(image_halved);
}

void TForm1::ExportImage1Click() {
  const document::TFrameImage* image = selected_image();
  if (image == nullptr) return;
  const auto path = SaveDialog2->execute();
  if (!path) return;
  // Exporting reads the document and changes nothing in it, so there is no step to record and no
  // refresh.
  imaging::export_image(*image, workspace_.images_loaded, *path);
  show_status(image_exported);
}

void TForm1::ImportPalette1Click() {
  import_into_palette(0);
}

void TForm1::ExportPalette1Click() {
  export_palette(0);
}

// The palette number comes from the caller and is checked against the palettes a collection has. A
// selected collection is enough, since palettes belong to it and not to an image.
void TForm1::import_into_palette(int palette) {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c) || palette < 0 || palette >= document::palettes_per_collection) {
    return;
  }
  const auto path = OpenDialog3->execute();
  if (!path) return;
  // The focus names the image selected now, so that undo and redo return to a picture on which the
  // palette can be seen.
  const ImageSelection selection = image_selection();
  // The plain palette file, whatever its name, but for the names of the other formats.
  edit::PaletteEdit imported =
      edit::import_palette(sprite_, c, palette, *path, edit::PlainPalette::first_768_bytes);
  record(import_palette_step, Focus::on_image(selection), Focus::on_image(selection),
         std::move(imported.change));
  // The picture is drawn again through the fields' refresh, which ends in gui_image_ref when an
  // image is selected.
  gui_dir_box_ref_sub();
  show_status(imaging::palette_imported_text(imported.colours));
}

void TForm1::export_palette(int palette) {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c) || palette < 0 || palette >= document::palettes_per_collection) {
    return;
  }
  const auto path = SaveDialog3->execute();
  if (!path) return;
  // The file's name decides the format. The filter counts just where the name leaves it open:
  // "a.pal" is JASC unless the RIFF entry was chosen, while "a.gpl" is a GIMP palette even with
  // that entry.
  imaging::PaletteFormat format = imaging::palette_format_for_name(base::file_name_of(*path));
  if (format == imaging::PaletteFormat::jasc &&
      SaveDialog3->chosen_filter() == riff_palette_filter) {
    format = imaging::PaletteFormat::riff;
  }
  imaging::export_palette_file(sprite_.collections[c].palettes[palette], *path, format,
                               imaging::palette_title(sprite_.collections[c].name_text(), palette));
  show_status(palette_exported);
}

// ---------------------------------------------------------------------------------------
// PNG exchange. Without a selected image they do nothing and open no dialog.

void TForm1::ExportPng1Click() {
  const document::TFrameImage* image = selected_image();
  if (image == nullptr) return;
  const auto path = SaveDialog4->execute();
  if (!path) return;
  formats::write_image_png(*image, sprite_.collections[ListBox3->selected()].palettes[0], *path);
  show_status(image_exported);
}

void TForm1::ImportPngNearest1Click() {
  import_png(true);
}

void TForm1::ImportPng1Click() {
  import_png(false);
}

void TForm1::import_png(bool nearest) {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  // Checked here to avoid a needless dialog. import_png_file checks again, because a file dropped
  // on the picture goes to it directly.
  if (!k) return;
  const auto path = OpenDialog4->execute();
  if (!path) return;
  import_png_file(*path, nearest);
}

void TForm1::import_png_file(const std::string& path, bool nearest) {
  const ImageSelection selection = image_selection();
  const auto k = selected_image_index(sprite_, selection);
  if (!k) return;
  // The file is read and converted before anything is recorded, so an exception leaves the
  // document as it was and makes no step.
  edit::PngEdit imported =
      edit::import_png_file(workspace_, {selection.collection, *k, 0}, path, nearest);
  // A reference into imported that stays good after the next statement, which moves from the
  // change and leaves the report alone.
  const formats::PngImportReport& report = imported.report;
  record(import_png_step, Focus::on_image(selection), Focus::on_image(selection),
         std::move(imported.change));
  // Redrawn as Image > Import redraws; a new size also goes into the size fields, which would
  // otherwise hold the old one and store it back on the next click into a geometry field.
  if (report.size_changed) {
    gui_dir_box_ref_sub();
  } else {
    gui_image_ref();
  }
  const std::string note = formats::nearest_text(report);
  show_status(note.empty() ? std::string(image_imported)
                           : std::string(image_imported) + " (" + note + ")");
}

// ---------------------------------------------------------------------------------------
// Sheets of the selected collection, in its first palette, the description beside the PNG.
// Without a selected collection, or for one whose images would reach beyond the tables, they
// do nothing and open no dialog.

std::optional<int> TForm1::sheet_collection() const {
  const int c = ListBox3->selected();
  if (!is_collection(sprite_, c)) return std::nullopt;
  const auto& collection = sprite_.collections[c];
  // Multiplied in 64 bits, since two large counts would overflow an int: 100000 frames of 100000
  // directions are 10,000,000,000 images. Negative counts are taken as 0, because two of them
  // would otherwise give a positive product.
  if (int64_t{std::max(collection.frame_count, 0)} * std::max(collection.direction_count, 0) >
      document::max_images) {
    return std::nullopt;
  }
  return c;
}

void TForm1::ExportSheet1Click() {
  const auto c = sheet_collection();
  if (!c) return;
  const auto path = SaveDialog4->execute();
  if (!path) return;
  // The description's path is derived from the PNG's, and ImportSheet1Click derives it in the same
  // way. The two files must therefore keep their names and stay together for the sheet to be read
  // back.
  formats::export_sheet(sprite_.collections[*c], *c, 0, 0, *path,
                        formats::sheet_description_path(*path));
  show_status(sheet_exported);
}

void TForm1::ImportSheet1Click() {
  const auto chosen = sheet_collection();
  if (!chosen) return;
  const int c = *chosen;
  const auto path = OpenDialog4->execute();
  if (!path) return;
  // Reads and checks the sheet with its description first. A missing or unfit file throws here,
  // before the document is touched.
  formats::PreparedSheetImport prepared = formats::prepare_sheet_file_import(
      workspace_, c, *path, formats::sheet_description_path(*path), std::nullopt, false);
  const ImageSelection selection = image_selection();
  record(import_sheet_step, Focus::on_image(selection), Focus::on_image(selection),
         edit::import_sheet(sprite_, std::move(prepared)));
  // Sizes and bounds may have changed: the selected image's fields show them again.
  gui_dir_box_ref_sub();
  show_status(sheet_imported);
}

// ---------------------------------------------------------------------------------------
// Undo and redo.

void TForm1::record(std::string_view name, const Focus& on_undo, const Focus& on_redo,
                    edit::Change change) {
  // A change that would leave the document as it is makes no step, so leaving a field with the
  // same value adds nothing to Undo and does not mark the document as changed.
  if (!change.drop_unchanged(sprite_)) return;
  // Applied first and moved into the history afterwards. The order cannot be turned round, because
  // change is empty or unspecified once moved from, and a change that throws while being made
  // leaves no step behind.
  change.make(sprite_);
  history_.record(Step(name, on_undo, on_redo, std::move(change)));
}

void TForm1::record_drawing(std::string_view name, int c, int k, imaging::RunData runs) {
  ImageSelection shown = image_selection();
  // The stroke belongs to image k of collection c, but the lists may show another by now, or none.
  // The focus then names just the collection, and with -1 for frame and direction show_focus keeps
  // those rows. Comparing the optional with k also counts a missing image as different.
  if (shown.collection != c || selected_image_index(sprite_, shown) != k) shown = {c, -1, -1};
  edit::Change change;
  change.set_runs(c, k, std::move(runs));
  record(name, Focus::on_image(shown), Focus::on_image(shown), std::move(change));
  gui_dir_box_ref_sub();
}

// Takes an edit's result apart in a fixed order. A refusal goes to the status bar, then the change
// is recorded, and then a failure is thrown on. An edit that stopped halfway, such as geometry
// with a text that is no number, thus keeps what it stored as a step that can be undone. The
// result tells callers whether to refresh and move the selection.
bool TForm1::made(std::string_view name, const Focus& on_undo, const Focus& on_redo,
                  edit::Edit edit) {
  if (!edit.refusal.empty()) show_status(edit.refusal);
  record(name, on_undo, on_redo, std::move(edit.change));
  if (edit.failure) std::rethrow_exception(edit.failure);
  return edit.applies;
}

void TForm1::Undo1Click() {
  // The history changes the document and returns the step, or null when there is nothing to take
  // back. The lists are refreshed after that, so they show the restored values.
  const Step* step = history_.undo(sprite_);
  if (step == nullptr) return;
  show_focus(step->on_undo());
  show_status(std::string(undone_status) + step->name());
}

// The mirror of Undo1Click, using the step's other focus: after a move, for example, undo selects
// the old row and redo the new one.
void TForm1::Redo1Click() {
  const Step* step = history_.redo(sprite_);
  if (step == nullptr) return;
  show_focus(step->on_redo());
  show_status(std::string(redone_status) + step->name());
}

// Brings the lists to the place a step changed. For the sequence, frame and collection levels the
// rows are rebuilt, since such a step may have added, removed or renamed one. An image step leaves
// the rows' number alone and needs just the selection and the fields.
void TForm1::show_focus(const Focus& focus) {
  switch (focus.level) {
    case Focus::Level::sequence:
      show_row(*ListBox1, sequence_rows(), focus.sequence);
      gui_seq_box_ref_sub();
      break;
    case Focus::Level::frame:
      // The frame rows depend on the sequence, so that is selected first. If it is selected
      // already, its refresh is spared and the frame list is rebuilt by show_row anyway.
      if (ListBox1->selected() != focus.sequence) {
        ListBox1->select(focus.sequence);
        gui_seq_box_ref_sub();
      }
      show_row(*ListBox2, frame_rows(), focus.frame);
      gui_fr_box_ref_sub();
      break;
    case Focus::Level::collection:
      show_collection(focus.image.collection, focus.image.frame);
      break;
    case Focus::Level::image: {
      const ImageSelection& image = focus.image;
      // The three lists are set from the top down, because selecting in one refills the next. A
      // list already on the right row is left alone, and a frame or direction of -1 keeps the
      // current row.
      if (ListBox3->selected() != image.collection) {
        ListBox3->select(image.collection);
        gui_col_box_ref_sub();
      }
      if (image.frame >= 0 && ListBox4->selected() != image.frame) {
        ListBox4->select(image.frame);
        gui_cfr_box_ref_sub();
      }
      if (image.direction >= 0) ListBox5->select(image.direction);
      // Needed even if no row changed: the undone step may have altered the image's size, bounds,
      // pixels or palette, and this refills the fields and draws the picture.
      gui_dir_box_ref_sub();
      break;
    }
  }
}

// run_command calls this after each command. A step's name is put behind the caption, as in "Undo
// Add frame", and without a step the bare caption stays on a disabled item.
void TForm1::update_edit_menu() {
  const auto named = [](std::string_view caption, std::optional<std::string_view> step) {
    return step ? std::string(caption) + " " + std::string(*step) : std::string(caption);
  };
  Undo1->set_caption(named(undo_caption, history_.undo_name()));
  Undo1->set_enabled(history_.undo_name().has_value());
  Redo1->set_caption(named(redo_caption, history_.redo_name()));
  Redo1->set_enabled(history_.redo_name().has_value());
  // Uses the wider test, which includes typed text and header fields, so it can say that there are
  // unsaved changes while there is nothing to undo. Text typed since the last command is counted
  // at the next one.
  CleanState1->set_caption(unsaved_work().any() ? changed_caption : clean_caption);
}

}  // namespace fenwo::ui
