#pragma once
// The editor's one window: its controls, made through a Toolkit from the form description
// below, the refresh chain that shows the document in them, and the commands bound to them.
// The window holds no document data of its own: the five list selections are the current
// sequence, sequence frame, collection, collection frame and direction.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"
#include "ui/editing.h"
#include "ui/history.h"
#include "ui/preview_session.h"
#include "ui/widgets.h"

namespace fenwo::ui {

constexpr std::string_view application_title = "Fenwo v1.1";
constexpr int client_width = 717;
constexpr int client_height = 512;

// The message the default error handler shows: a period is appended when the last
// character sorts after ".".
std::string error_message_text(std::string_view what);

class TForm1 {
 public:
  TForm1(Toolkit& toolkit, document::Workspace& workspace);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The default error handler: runs a command to its end or to its first error, and shows
  // the error's text in the error box. What the command stored before the error stays.
  void run_command(const std::function<void()>& command);

  // The refresh chain, top to bottom.
  void gui_head_ref();
  void gui_seq_box_ref();
  void gui_seq_box_ref_sub();
  void gui_fr_box_ref();
  void gui_fr_box_ref_sub();
  void gui_col_box_ref();
  void gui_col_box_ref_sub();
  void gui_col_edit_ref();
  void gui_cfr_box_ref();
  void gui_cfr_box_ref_sub();
  void gui_dir_box_ref();
  void gui_dir_box_ref_sub();
  void gui_image_ref();
  // One preview pixel: the palette entry blended by alpha over the background.
  void blend_pixel(imaging::PreviewSurface& surface, int x, int y, uint32_t colour, int alpha);

  // Clicks in the five lists.
  void ListBox1Click();
  void ListBox2Click();
  void ListBox3Click();
  void ListBox4Click();
  void ListBox5Click();

  // File commands.
  void Open1Click();
  // What Open does once the dialog has named a file; also the file given at start-up.
  void open_path(const std::string& path);
  void Save1Click();  // "Save as"
  void Save2Click();  // "Save"
  void New1Click();
  void Quit1Click();
  void load_imagesClick();

  // Sequences and their frames.
  void Button1Click();
  void Button2Click();
  void Button9Click();
  void Button10Click();
  void Edit10Exit();
  void Edit11Exit();
  void Button3Click();
  void Button4Click();
  void Edit8Exit();
  void Edit9Exit();

  // Image geometry.
  void Edit20Exit();
  void align(int32_t box_width, int32_t box_height);
  void Alignweapon1Click();
  void Align1Click();
  void Button7Click();
  void Button8Click();

  // Image and palette exchange.
  void ImportImage1Click();
  void Importbyname1Click();
  void HalveImage1Click();
  void ExportImage1Click();
  void ImportPalette1Click();
  void ExportPalette1Click();
  // The same for any of the selected collection's palettes (0 to 3): the preview window's
  // "Import into palette N…" and "Export palette N…".
  void import_into_palette(int palette);
  void export_palette(int palette);

  // PNG exchange, after Export in the Image menu: the selected image as an RGBA
  // PNG in the colours of its collection's first palette, and back, matched to that palette;
  // the second import takes the nearest colour for colours not in the palette.
  void ExportPng1Click();
  void ImportPng1Click();
  void ImportPngNearest1Click();
  // Undo and redo ("Edit" menu).
  void Undo1Click();
  void Redo1Click();
  // Names the steps an undo and a redo would take, enables them, and tells whether the
  // document differs from the file last opened or saved.
  void update_edit_menu();
  const History& history() const { return history_; }

  // The preview window (View > "Preview window") lives with the toolkit: the window shows it
  // through show_preview_window, and after every command calls after_command, so that it
  // follows the selections it reads through view_selection.
  std::function<void()> show_preview_window;
  std::function<void()> after_command;
  ViewSelection view_selection() const;

  // The selected image, as the three lists hold it.
  ImageSelection image_selection() const;

  // Controls, owned by the toolkit.
  Window* Form1;
  Edit* Edit1;
  Edit* Edit2;
  Edit* Edit3;
  Edit* Edit4;
  Edit* Edit5;
  Edit* Edit6;
  Edit* Edit7;
  ListBox* ListBox1;
  ListBox* ListBox2;
  Edit* Edit8;
  Edit* Edit9;
  Button* Button3;
  Button* Button4;
  Edit* Edit10;
  Edit* Edit11;
  Button* Button1;
  Button* Button2;
  Button* Button9;
  Button* Button10;
  Edit* Edit12;
  ListBox* ListBox3;
  Edit* Edit13;
  Edit* Edit14;
  ListBox* ListBox5;
  Edit* Edit15;
  Edit* Edit16;
  Edit* Edit17;
  Edit* Edit18;
  Edit* Edit20;
  Edit* Edit21;
  Button* Button7;
  Button* Button8;
  ListBox* ListBox4;
  Image* Image1;
  Bevel* Bevel1;
  StatusBar* StatusBar1;

  MenuItem* Open1;
  MenuItem* Save2;
  MenuItem* Save1;
  MenuItem* New1;
  MenuItem* N1;
  MenuItem* Quit1;
  MenuItem* load_images;
  MenuItem* ImportImage2;
  MenuItem* Importbyname1;
  MenuItem* HalveImage2;
  MenuItem* Alignweapon1;
  MenuItem* Align1;
  MenuItem* ExportImage1;
  MenuItem* ImportPalette2;
  MenuItem* ExportPalette2;
  MenuItem* ExportPng1;
  MenuItem* ImportPng1;
  MenuItem* ImportPngNearest1;
  MenuItem* Undo1;
  MenuItem* Redo1;
  MenuItem* N3;
  MenuItem* CleanState1;
  MenuItem* PreviewWindow1;

  MenuItem* ImportImage1;
  MenuItem* ImportPalette1;
  MenuItem* HalveImage1;
  MenuItem* N2;
  MenuItem* SaveImage1;
  MenuItem* ExportPalette1;

  FileDialog* OpenDialog1;
  FileDialog* SaveDialog1;
  FileDialog* OpenDialog2;
  FileDialog* SaveDialog2;
  FileDialog* OpenDialog3;
  FileDialog* SaveDialog3;
  FileDialog* OpenDialog4;
  FileDialog* SaveDialog4;
  ErrorBox* Application_error_box;

 private:
  // Binds an event to a handler through the default error handler.
  std::function<void()> command(void (TForm1::*handler)());
  void create_controls(Toolkit& toolkit);
  void bind_events();

  // Rebuilds a list and keeps its selected row, clamped to the new last row.
  static void keep_position(ListBox& list, const std::vector<std::string>& rows);
  // Rebuilds a list and selects a row, clamped to the rows there are.
  static void show_row(ListBox& list, const std::vector<std::string>& rows, int row);
  std::vector<std::string> sequence_rows() const;
  std::vector<std::string> frame_rows() const;

  // Runs a change of the document and records what it changed as one step, also when the
  // change stopped at an error after storing part of it. A change that left the document as
  // it was records nothing.
  void recorded(Step step, const std::function<void()>& change);
  void keep_if_changed(Step step);
  // Selects the entry a step taken back or done again changed, and refreshes from its level.
  void show_focus(const Focus& focus);
  void show_status(std::string_view text);
  std::array<std::string, 7> header_edit_texts() const;
  void import_png(bool nearest);
  // The selected image, or null when there is none.
  document::TFrameImage* selected_image();

  document::Workspace& workspace_;
  document::TSprite& sprite_;
  History history_;
};

}  // namespace fenwo::ui
