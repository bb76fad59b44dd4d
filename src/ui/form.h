#pragma once
// The editor's one window: its controls, made through a Toolkit from the form description
// below, the refresh chain that shows the document in them, and the commands bound to them.
// The window holds no document data of its own: the five list selections are the current
// sequence, sequence frame, collection, collection frame and direction.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"
#include "document/sprite_reader.h"
#include "document/version.h"
#include "edit/edit.h"
#include "imaging/pixel_runs.h"
#include "ui/editing.h"
#include "ui/history.h"
#include "ui/live_link.h"
#include "ui/preview_session.h"
#include "ui/recent_files.h"
#include "ui/recovery.h"
#include "ui/widgets.h"

namespace fenwo::ui {

constexpr std::string_view application_title = "Fenwo v" FENWO_VERSION;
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

  // The refresh chain. Each _ref rebuilds its list or fields from the document and goes on
  // with its _sub, which refreshes what hangs on the list's selection; a list click starts
  // at that list's _sub.
  //
  //   gui_head_ref                      the seven header fields
  //   gui_seq_box_ref                   sequence list
  //   `- gui_seq_box_ref_sub            name, collection index; selects that collection
  //      |- gui_col_box_ref             collection list
  //      |  `- gui_col_box_ref_sub
  //      |     |- gui_col_edit_ref      collection name, direction and frame counts
  //      |     `- gui_cfr_box_ref  ...  (below)
  //      `- gui_fr_box_ref              frames of the sequence
  //         `- gui_fr_box_ref_sub       image index, step
  //            `- gui_cfr_box_ref       frames of the collection
  //               `- gui_cfr_box_ref_sub
  //                  `- gui_dir_box_ref           directions, with the frame's source file
  //                     `- gui_dir_box_ref_sub    width, height and bounds of the image
  //                        `- gui_image_ref       the preview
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

  // Clicks in the five lists: each refreshes what hangs on its selection.
  void ListBox1Click();  // sequences
  void ListBox2Click();  // frames of the sequence; also selects the frame's collection frame
  void ListBox3Click();  // collections
  void ListBox4Click();  // frames of the collection
  void ListBox5Click();  // directions

  // File commands.
  void Open1Click();
  // What Open does once the dialog has named a file; also the file given at start-up.
  void open_path(const std::string& path);
  // Opens as open_path does the file whose reading began earlier (at start-up, while the
  // window was being made).
  void open_read_ahead(document::SpriteReadAhead& ahead);
  void Save1Click();        // "Save as"
  void Save2Click();        // "Save"
  void New1Click();         // "New", never enabled
  void Quit1Click();        // "Quit"
  void load_imagesClick();  // "Load images fom .spr", never enabled
  // File > "Open recent": the files last opened or saved, kept between runs by whoever set
  // them at start-up through set_recent_files and hears of every change through
  // keep_recent_files. A chosen file that is gone is dropped from the list.
  void OpenRecent1Choose(int index);
  void ClearRecent1Click();
  void set_recent_files(const std::vector<std::string>& paths);
  std::function<void(const std::vector<std::string>&)> keep_recent_files;
  const RecentFiles& recent_files() const { return recent_files_; }

  // Unsaved work. What would be lost by closing now: the Edit menu names it.
  UnsavedWork unsaved_work() const;
  // The recovery folder; none by default, and then no copies are written or listed.
  void set_recovery_store(RecoveryStore* store);
  // The unsaved work as a recovery copy would hold it (the typed header values that convert
  // in place of the document's own), or nothing when there is none. Made on this thread;
  // the store may write it on another.
  struct PendingCopy {
    std::string source;
    std::vector<uint8_t> bytes;
    uint64_t mark = 0;
  };
  std::optional<PendingCopy> unsaved_copy() const;
  // Differs after every command and every change of a text in the header or editing fields:
  // what has the same stamp needs no new copy.
  std::string work_stamp() const;
  // Writes the unsaved work to the recovery folder now, first storing what is typed into the
  // editing fields when commit_typing (a text that is refused is left out); the copy's path,
  // or "" when there was nothing to keep or no folder.
  std::string keep_unsaved_work(bool commit_typing);
  // The main window is about to close: true lets it. With unsaved work the work is kept in
  // the recovery folder, or, when Options > "Ask before closing with unsaved changes" is
  // checked, the user is asked through ask_before_close.
  bool Form1CloseQuery();
  enum class CloseAnswer { save, discard, cancel };
  std::function<CloseAnswer()> ask_before_close;
  void AskBeforeClose1Click();
  // The option as kept between runs: set at start-up, and handed to keep_ask_before_close on
  // every change.
  void set_ask_before_close(bool ask);
  std::function<void(bool)> keep_ask_before_close;
  // File > "Recover unsaved work": the copies, newest first; choosing one opens it as an
  // unsaved document whose Save writes to the file it stands for. Its "Discard" submenu
  // removes one.
  void RecoverUnsaved1Choose(int index);
  void DiscardRecovery1Choose(int index);
  void list_recovery_copies();
  const std::vector<RecoveryCopy>& recovery_copies() const { return recovery_copies_; }
  // Seconds since 1970, for the time of a copy.
  std::function<int64_t()> clock;

  // Drag and drop: one file dropped on the window opens as Open opens it; a PNG dropped on
  // the preview is imported into the selected image as Import PNG imports it. Anything else
  // is ignored with a word in the status bar.
  void Form1Drop(const std::vector<Dropped>& dropped);
  void Image1Drop(const std::vector<Dropped>& dropped);

  // Sequences and their frames.
  void Button1Click();   // Add: appends a sequence
  void Button2Click();   // Del: deletes the selected sequence
  void Button9Click();   // Up: swaps the selected sequence with the one above
  void Button10Click();  // Dwn: swaps it with the one below
  void Edit10Exit();     // stores the sequence's name
  void Edit11Exit();     // stores the sequence's collection index
  void Button3Click();   // Add: appends a frame to the selected sequence
  void Button4Click();   // Delete: deletes the selected frame
  void Edit8Exit();      // stores the frame's image index
  void Edit9Exit();      // stores the frame's step

  // Image geometry.
  void Edit20Exit();  // stores the image's width, height and bounds from their six fields
  // Centres the image's bounds in a box of the given size.
  void align(int32_t box_width, int32_t box_height);
  void Alignweapon1Click();  // "Align big gui item": a 130 x 54 box

  // Collections and their frames: the Collection menu and the lists' context menus. Each is
  // one step of the history; a refusal shows in the error box.
  void add_collection(int directions);  // "<new_collection>", one empty frame
  void DuplicateCollection1Click();
  void DeleteCollection1Click();
  void move_collection(int by);
  void MoveCollectionUp1Click();
  void MoveCollectionDown1Click();
  void insert_frame(bool after);
  void InsertFrameBefore1Click();
  void InsertFrameAfter1Click();
  void DuplicateFrame1Click();
  void DeleteFrame1Click();
  void move_frame(int by);
  void MoveFrameUp1Click();
  void MoveFrameDown1Click();
  // Asks through confirm before directions holding pixels are dropped.
  void set_directions(int directions);
  // Fills the selected direction, empty in every frame, with the direction that mirrors it.
  void MirrorDirection1Click();
  std::function<bool(std::string_view question)> confirm;
  // The selected sequence and its selected frame, from the lists' context menus.
  void DuplicateSequence1Click();
  void DeleteSequence1Click();
  void DuplicateSequenceFrame1Click();
  void DeleteSequenceFrame1Click();
  void move_sequence_frame(int by);

  // Copy and paste of the selected image through the system clipboard: Fenwo's own form of
  // the image (indexes, alphas, bounds, palette) and a PNG for other programs.
  struct Clipboard {
    std::vector<uint8_t> image;  // formats::clip_image_bytes
    std::vector<uint8_t> png;
  };
  std::function<void(const Clipboard&)> put_on_clipboard;
  std::function<Clipboard()> take_from_clipboard;
  void CopyImage1Click();

  // A link with a painting program: Image > "Edit in painting program…" writes the selected
  // image (or the collection as a sheet) as a PNG where the user chooses, hands it to
  // open_in_painter and has watch_file watch it ("" stops watching); each save there comes back
  // through LinkedFileChanged as one step, or shows why not in the status bar. The link ends on
  // request, on Open and on close.
  std::function<void(const std::string& path)> open_in_painter;
  std::function<void(const std::string& path)> watch_file;
  void EditInPainter1Click();
  void EditSheetInPainter1Click();
  void StopPainter1Click();
  void LinkedFileChanged();
  bool linked() const { return link_.active(); }
  const std::string& linked_path() const { return link_.path(); }
  // Options > "Painting program…" and "Use the desktop's program for PNG": the program kept by
  // keep_painting_program ("" for the desktop's).
  std::function<void(const std::string& program)> keep_painting_program;
  void PaintingProgram1Click();
  void DesktopPainter1Click();
  void paste_image(bool nearest);
  void Align1Click();   // "Align small gui item": a 65 x 27 box
  void Button7Click();  // the hidden Load button
  void Button8Click();  // the hidden Save button

  // Image and palette exchange, from the Image and Palette menus and the popup menu.
  void ImportImage1Click();    // the selected image from a raw file of index and alpha pairs
  void Importbyname1Click();   // the image, its size and the first palette from a raw file
                               // whose name carries the size
  void HalveImage1Click();     // halves the selected image's width and height
  void ExportImage1Click();    // the selected image to a raw file
  void ImportPalette1Click();  // the collection's first palette from a palette file
  void ExportPalette1Click();  // that palette to a palette file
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
  // Sheets, after those: the selected collection as one RGBA PNG in its first palette's
  // colours, with its description beside it (same name, .json), and back, as one step.
  void ExportSheet1Click();
  void ImportSheet1Click();
  // Undo and redo ("Edit" menu).
  void Undo1Click();
  void Redo1Click();
  // Names the steps an undo and a redo would take, enables them, and tells whether the
  // document differs from the file last opened or saved.
  void update_edit_menu();
  const History& history() const { return history_; }
  // A stroke of the preview window's drawing tools: image k of collection c takes the run
  // data, as one step of the history; nothing when its pixels stay as they were.
  void record_drawing(std::string_view name, int c, int k, imaging::RunData runs);

  // The preview window (View > "Preview window") lives with the toolkit: the window shows it
  // through show_preview_window, and after every command calls after_command, so that it
  // follows the selections it reads through view_selection.
  std::function<void()> show_preview_window;
  std::function<void()> after_command;
  ViewSelection view_selection() const;

  // The selected image, as the three lists hold it.
  ImageSelection image_selection() const;

  // Controls, owned by the toolkit, in the order of the form description.
  Window* Form1;  // the main window
  // Sprite Header.
  Edit* Edit1;  // depth, three lower-case characters at most
  Edit* Edit2;  // height
  Edit* Edit3;  // width
  Edit* Edit4;  // center_x
  Edit* Edit5;  // center_y
  Edit* Edit6;  // material
  Edit* Edit7;  // cover
  // Sequences.
  ListBox* ListBox1;  // the sequences, "name / collection index"
  ListBox* ListBox2;  // the selected sequence's frames, "image index / step"
  Edit* Edit8;        // the selected frame's image index
  Edit* Edit9;        // the selected frame's step
  Button* Button3;    // Add frame
  Button* Button4;    // Delete frame
  Edit* Edit10;       // the sequence's name
  Edit* Edit11;       // the sequence's collection index
  Button* Button1;    // Add sequence
  Button* Button2;    // Del sequence
  Button* Button9;    // Up
  Button* Button10;   // Dwn
  // Image collections.
  Edit* Edit12;       // the collection's name
  ListBox* ListBox3;  // the collections
  Edit* Edit13;       // direction count, read-only
  Edit* Edit14;       // frame count, read-only
  ListBox* ListBox5;  // the directions of the selected frame, "label / source file"
  Edit* Edit15;       // the image's left bound
  Edit* Edit16;       // top bound
  Edit* Edit17;       // right bound
  Edit* Edit18;       // bottom bound
  Edit* Edit20;       // the image's width
  Edit* Edit21;       // the image's height
  Button* Button7;    // Load, never shown
  Button* Button8;    // Save, never shown
  ListBox* ListBox4;  // the collection's frames
  Image* Image1;      // the preview, centred on the bevel
  Bevel* Bevel1;      // the 225 x 153 frame the preview is centred on
  StatusBar* StatusBar1;

  // File menu.
  MenuItem* Open1;
  MenuItem* Save2;  // "Save"
  MenuItem* Save1;  // "Save as"
  MenuItem* New1;
  MenuItem* N1;  // separator
  MenuItem* Quit1;
  MenuItem* N4;                // separator
  ListMenu* OpenRecent1;       // "Open recent", the files last opened or saved
  MenuItem* ClearRecent1;      // "Clear list"
  ListMenu* RecoverUnsaved1;   // "Recover unsaved work"
  ListMenu* DiscardRecovery1;  // its "Discard" submenu
  // Options menu.
  MenuItem* load_images;
  MenuItem* AskBeforeClose1;  // "Ask before closing with unsaved changes"
  // Image menu.
  MenuItem* ImportImage2;
  MenuItem* Importbyname1;
  MenuItem* HalveImage2;
  MenuItem* Alignweapon1;
  MenuItem* Align1;
  MenuItem* ExportImage1;
  MenuItem* ExportPng1;
  MenuItem* ImportPng1;
  MenuItem* ImportPngNearest1;
  MenuItem* ExportSheet1;         // "Export sheet…"
  MenuItem* ImportSheet1;         // "Import sheet…"
  MenuItem* EditInPainter1;       // "Edit in painting program…"
  MenuItem* EditSheetInPainter1;  // "Edit sheet in painting program…"
  MenuItem* StopPainter1;         // "Stop editing in painting program"
  MenuItem* PaintingProgram1;     // Options: "Painting program…"
  MenuItem* DesktopPainter1;      // Options: "Use the desktop's program for PNG"
  FileDialog* OpenDialog5;        // the painting program
  // Palette menu.
  MenuItem* ImportPalette2;
  MenuItem* ExportPalette2;
  // Edit menu.
  MenuItem* Undo1;
  MenuItem* Redo1;
  MenuItem* N3;           // separator
  MenuItem* CleanState1;  // names the state of the document against its file
  MenuItem* N7;           // separator
  MenuItem* CopyImage1;   // Ctrl+C
  MenuItem* PasteImage1;  // Ctrl+V
  MenuItem* PasteImageNearest1;
  // View menu.
  MenuItem* PreviewWindow1;

  // The Collection menu.
  MenuItem* AddCollection1;
  MenuItem* AddCollection2;
  MenuItem* AddCollection4;
  MenuItem* AddCollection8;
  MenuItem* DuplicateCollection1;
  MenuItem* DeleteCollection1;
  MenuItem* MoveCollectionUp1;
  MenuItem* MoveCollectionDown1;
  MenuItem* N5;  // separator
  MenuItem* InsertFrameBefore1;
  MenuItem* InsertFrameAfter1;
  MenuItem* DuplicateFrame1;  // Ctrl+D
  MenuItem* DeleteFrame1;
  MenuItem* MoveFrameUp1;    // Alt+Up
  MenuItem* MoveFrameDown1;  // Alt+Down
  MenuItem* N6;              // separator
  MenuItem* MirrorDirection1;
  ListMenu* DirectionsMenu1;  // "Directions", by count
  MenuItem* Directions1;
  MenuItem* Directions2;
  MenuItem* Directions4;
  MenuItem* Directions8;
  // The sequence lists' context menus.
  MenuItem* DuplicateSequence1;
  MenuItem* DeleteSequence1;
  MenuItem* DuplicateSequenceFrame1;
  MenuItem* MoveSequenceFrameUp1;
  MenuItem* MoveSequenceFrameDown1;
  MenuItem* DeleteSequenceFrame1;

  // The popup menu of the preview and the direction list.
  MenuItem* ImportImage1;
  MenuItem* ImportPalette1;
  MenuItem* HalveImage1;
  MenuItem* N2;          // separator
  MenuItem* SaveImage1;  // "Export Image"
  MenuItem* ExportPalette1;

  FileDialog* OpenDialog1;  // sprites
  FileDialog* SaveDialog1;
  FileDialog* OpenDialog2;  // raw images
  FileDialog* SaveDialog2;
  FileDialog* OpenDialog3;  // palettes
  FileDialog* SaveDialog3;
  FileDialog* OpenDialog4;  // PNG pictures
  FileDialog* SaveDialog4;
  ErrorBox* Application_error_box;

 private:
  // Opens path with the document read by read, which reads into the workspace.
  void open_reading(const std::string& path, const std::function<document::ReadMessage()>& read);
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

  // Makes a change of the document as one step of the history; a change that would leave the
  // document as it is records nothing.
  void record(std::string_view name, const Focus& on_undo, const Focus& on_redo,
              edit::Change change);
  // Shows an edit's refusal, records its change, then raises the failure it met part way
  // (what it stored before that is a step of its own). True when the edit applies.
  bool made(std::string_view name, const Focus& on_undo, const Focus& on_redo, edit::Edit edit);
  // Selects the entry a step taken back or done again changed, and refreshes from its level.
  void show_focus(const Focus& focus);
  // Rebuilds the sequences and the collection list, then selects collection c and frame f.
  void show_collection(int c, int f);
  void show_status(std::string_view text);
  std::array<std::string, 7> header_edit_texts() const;
  void import_png(bool nearest);
  void import_png_file(const std::string& path, bool nearest);
  // Puts a file just opened or saved first in "Open recent".
  void remember_file(const std::string& path);
  // Puts the list into "Open recent"; show_ also hands it to keep_recent_files.
  void list_recent_files();
  void show_recent_files();
  // The one file of this computer dropped, or nothing after telling in the status bar why
  // the drop is ignored.
  std::optional<std::string> dropped_file(const std::vector<Dropped>& dropped);
  // The selected collection when a sheet can be made of it.
  std::optional<int> sheet_collection() const;
  // The selected image, or null when there is none.
  document::TFrameImage* selected_image();

  // Runs the exit handlers of the editing fields that hold typing, ignoring refusals.
  void commit_typed_fields();
  // Keeps the unsaved work before the document is replaced.
  void keep_before_replacing();
  // The document's work is in its file now.
  void settle_saved();

  document::Workspace& workspace_;
  document::TSprite& sprite_;
  History history_;
  LiveLink link_;
  // Hands the written file to the painter and watches it.
  void start_link(const std::string& path, const std::string& description,
                  const LiveLink::Target& target);
  void end_link();
  RecentFiles recent_files_;
  // The header texts as last shown from the document or saved.
  std::array<std::string, 7> header_baseline_;
  RecoveryStore* recovery_ = nullptr;
  uint64_t commands_run_ = 0;
  std::vector<RecoveryCopy> recovery_copies_;
  // The copy the document was recovered from, until it is saved.
  std::optional<RecoveryCopy> recovered_;
};

}  // namespace fenwo::ui
