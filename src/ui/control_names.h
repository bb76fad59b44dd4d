/*
 * Ties a readable role name to the string that names each control, grouped by the part of the
 * window. The numbers in the strings follow neither the order here nor the roles, so code should
 * go through the constant instead of working out a string. No two constants hold the same string,
 * which a lookup by name relies on. Being inline constexpr, they can be included in many source
 * files and still be one definition each.
 */
#pragma once
// The window's controls by what they are: each role name holds the name the control is
// made with, for code that finds controls by name (tests, fuzz targets, benchmarks).

namespace fenwo::ui::controls {

// Main window.
inline constexpr char main_window[] = "Form1";

// The sprite header.
inline constexpr char header_group[] = "GroupBox1";
inline constexpr char depth_field[] = "Edit1";
inline constexpr char height_field[] = "Edit2";
inline constexpr char width_field[] = "Edit3";
inline constexpr char center_x_field[] = "Edit4";
inline constexpr char center_y_field[] = "Edit5";
inline constexpr char material_field[] = "Edit6";
inline constexpr char cover_field[] = "Edit7";

// Sequences and the frames of the selected one.
inline constexpr char sequences_group[] = "GroupBox2";
inline constexpr char sequence_list[] = "ListBox1";
// Group 4, not 3: GroupBox3 is collections_group below.
inline constexpr char sequence_frames_group[] = "GroupBox4";
inline constexpr char sequence_frame_list[] = "ListBox2";
inline constexpr char frame_image_field[] = "Edit8";
inline constexpr char frame_step_field[] = "Edit9";
// The frame buttons are 3 and 4, while 1 and 2 add and delete whole sequences, so a mixed-up
// number acts on the wrong list.
inline constexpr char add_frame_button[] = "Button3";
inline constexpr char delete_frame_button[] = "Button4";
inline constexpr char sequence_name_field[] = "Edit10";
inline constexpr char sequence_collection_field[] = "Edit11";
inline constexpr char add_sequence_button[] = "Button1";
inline constexpr char delete_sequence_button[] = "Button2";
// The numbers jump from Button4 to Button9 here; 7 and 8 are the hidden buttons below, and 5 and 6
// have no constant.
inline constexpr char sequence_up_button[] = "Button9";
inline constexpr char sequence_down_button[] = "Button10";

// Image collections, their frames and directions, and the selected image's geometry.
inline constexpr char collections_group[] = "GroupBox3";
inline constexpr char collection_name_field[] = "Edit12";
inline constexpr char collection_list[] = "ListBox3";
inline constexpr char direction_count_field[] = "Edit13";
inline constexpr char frame_count_field[] = "Edit14";
// The groups and their lists are numbered the opposite way round: frames have GroupBox6 and
// ListBox4, directions have GroupBox5 and ListBox5.
inline constexpr char collection_frames_group[] = "GroupBox6";
inline constexpr char directions_group[] = "GroupBox5";
inline constexpr char direction_list[] = "ListBox5";
inline constexpr char left_field[] = "Edit15";
inline constexpr char top_field[] = "Edit16";
inline constexpr char right_field[] = "Edit17";
inline constexpr char bottom_field[] = "Edit18";
// Follows Edit18 with a gap, as no constant holds Edit19.
inline constexpr char image_width_field[] = "Edit20";
inline constexpr char image_height_field[] = "Edit21";
inline constexpr char hidden_load_button[] = "Button7";
inline constexpr char hidden_save_button[] = "Button8";
inline constexpr char collection_frame_list[] = "ListBox4";

// The preview and the status bar.
inline constexpr char preview_image[] = "Image1";
inline constexpr char preview_bevel[] = "Bevel1";
inline constexpr char status_bar[] = "StatusBar1";

// File menu.
inline constexpr char file_menu[] = "File1";
inline constexpr char open_item[] = "Open1";
// Easy to swap with the next one: Save2 is plain saving and Save1 is saving under a chosen name.
inline constexpr char save_item[] = "Save2";
inline constexpr char save_as_item[] = "Save1";
inline constexpr char new_item[] = "New1";
// The separators are numbered across menus: N1 and N4 are here, N3 is in the Edit menu and N2 in
// the popup menu.
inline constexpr char file_separator[] = "N1";
inline constexpr char quit_item[] = "Quit1";
inline constexpr char recent_separator[] = "N4";
inline constexpr char open_recent_menu[] = "OpenRecent1";
inline constexpr char clear_recent_item[] = "ClearRecent1";
inline constexpr char recover_menu[] = "RecoverUnsaved1";
inline constexpr char discard_recovery_menu[] = "DiscardRecovery1";

// Options and Help menus.
inline constexpr char options_menu[] = "Options1";
// The one name here that is in lower case and has no number at its end.
inline constexpr char load_images_item[] = "load_images";
inline constexpr char ask_before_close_item[] = "AskBeforeClose1";
inline constexpr char help_menu[] = "Help1";

// Image menu.
inline constexpr char image_menu[] = "Image2";
// The number tells this item from its twin in the popup menu, which is ImportImage1; halving an
// image and the two palette items are paired in the same way.
inline constexpr char import_image_item[] = "ImportImage2";
inline constexpr char import_by_name_item[] = "Importbyname1";
inline constexpr char halve_image_item[] = "HalveImage2";
// The strings do not say big or small: Alignweapon1 is the big alignment and Align1 the small one.
inline constexpr char align_big_item[] = "Alignweapon1";
inline constexpr char align_small_item[] = "Align1";
inline constexpr char export_image_item[] = "ExportImage1";
inline constexpr char export_png_item[] = "ExportPng1";
inline constexpr char import_png_item[] = "ImportPng1";
inline constexpr char import_png_nearest_item[] = "ImportPngNearest1";
inline constexpr char export_sheet_item[] = "ExportSheet1";
inline constexpr char import_sheet_item[] = "ImportSheet1";

// Palette menu.
inline constexpr char palette_menu[] = "Palette1";
inline constexpr char import_palette_item[] = "ImportPalette2";
inline constexpr char export_palette_item[] = "ExportPalette2";

// Edit menu.
inline constexpr char edit_menu[] = "EditMenu1";
inline constexpr char undo_item[] = "Undo1";
inline constexpr char redo_item[] = "Redo1";
inline constexpr char edit_separator[] = "N3";
inline constexpr char clean_state_item[] = "CleanState1";

// View menu.
inline constexpr char view_menu[] = "View1";
inline constexpr char preview_window_item[] = "PreviewWindow1";

// The popup menu of the preview and the direction list.
inline constexpr char popup_menu[] = "PopupMenu1";
inline constexpr char popup_import_image_item[] = "ImportImage1";
inline constexpr char popup_import_palette_item[] = "ImportPalette1";
inline constexpr char popup_halve_image_item[] = "HalveImage1";
inline constexpr char popup_separator[] = "N2";
// Breaks the pairing by number: the popup item is SaveImage1, while the Image menu has
// ExportImage1.
inline constexpr char popup_export_image_item[] = "SaveImage1";
inline constexpr char popup_export_palette_item[] = "ExportPalette1";

// File dialogs.
inline constexpr char sprite_open_dialog[] = "OpenDialog1";
inline constexpr char sprite_save_dialog[] = "SaveDialog1";
inline constexpr char raw_image_open_dialog[] = "OpenDialog2";
inline constexpr char raw_image_save_dialog[] = "SaveDialog2";
inline constexpr char palette_open_dialog[] = "OpenDialog3";
inline constexpr char palette_save_dialog[] = "SaveDialog3";
inline constexpr char png_open_dialog[] = "OpenDialog4";
inline constexpr char png_save_dialog[] = "SaveDialog4";

}  // namespace fenwo::ui::controls
