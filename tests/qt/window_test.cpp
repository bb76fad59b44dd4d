// The editor's window on real widgets: its layout, menus and shortcuts, the error box, and a
// sprite opened through the dialog and saved again byte for byte.

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "document/sprite_reader.h"
#include "ui/control_names.h"
#include "window_fixture.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui::qt {
namespace {

using qt_testing::answer_file_dialog;
using qt_testing::answer_in_turn;

// Checks the window through what a user sees and does: places and texts are read from the widgets,
// commands are given by key, menu or click, and results are read from the status text, the lists,
// the document and the saved files. Each test gets a new window over a fresh document, so a test
// that needs data saves the two-collection sprite to the temporary folder and opens it with
// Ctrl+O. Answers to dialogs are set up before the command that opens them, because their results
// are read as soon as the command returns.
TEST_F(WindowTest, StartsEmptyCentredWithItsClientAreaBelowTheMenuBar) {
  QMainWindow* window = kit_.main_window();
  EXPECT_EQ(caption(), "Fenwo v1.1");
  EXPECT_EQ(kit_.client_area()->size(), QSize(717, 512));
  EXPECT_EQ(kit_.client_area()->y(), window->menuBar()->height());
  EXPECT_GT(window->menuBar()->height(), 0);
  // Equal least and greatest sizes mean the user cannot resize the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  const QPoint screen_centre = window->screen()->availableGeometry().center();
  // Within the frame's width: the frame is not known before the window is first shown.
  EXPECT_LE((window->frameGeometry().center() - screen_centre).manhattanLength(), 8);

  EXPECT_EQ(status(), "");
  for (const char* name :
       {controls::sequence_list, controls::sequence_frame_list, controls::collection_list,
        controls::collection_frame_list, controls::direction_list}) {
    EXPECT_EQ(list(name)->count(), 0) << name;
  }
  // The edits are found by type, not by name, so a field added later is checked as well.
  for (QLineEdit* edit : kit_.client_area()->findChildren<QLineEdit*>()) {
    EXPECT_EQ(edit->text(), "") << edit->objectName().toStdString();
  }
  EXPECT_FALSE(line(controls::direction_count_field)->isEnabled());
  EXPECT_FALSE(line(controls::frame_count_field)->isEnabled());
  EXPECT_TRUE(kit_.widget(controls::hidden_load_button)->isHidden());
  EXPECT_TRUE(kit_.widget(controls::hidden_save_button)->isHidden());
}

// Each place is relative to the parent named beside it, so moving a group moves its controls
// without changing their rows here. The depth field at 40, 16 in a group at 8, 0 stands at 48, 16
// in the client area. The status bar ends at 493 + 19 = 512, the bottom of the client area.
TEST_F(WindowTest, ControlsSitAtTheirPlacesWithinTheirGroups) {
  struct Case {
    const char* name;
    const char* parent;
    QRect place;
  };
  const Case cases[] = {
      {controls::header_group, "client", {8, 0, 201, 89}},
      {controls::depth_field, controls::header_group, {40, 16, 25, 17}},
      {controls::center_x_field, controls::header_group, {120, 40, 33, 17}},
      {controls::cover_field, controls::header_group, {168, 64, 25, 17}},
      {controls::sequences_group, "client", {0, 160, 281, 329}},
      {controls::sequence_list, controls::sequences_group, {8, 64, 121, 233}},
      {controls::sequence_down_button, controls::sequences_group, {104, 304, 25, 17}},
      {controls::sequence_frames_group, controls::sequences_group, {136, 8, 137, 313}},
      {controls::frame_step_field, controls::sequence_frames_group, {56, 32, 73, 17}},
      {controls::sequence_frame_list, controls::sequence_frames_group, {8, 56, 121, 225}},
      {controls::collections_group, "client", {288, 160, 425, 329}},
      {controls::collection_list, controls::collections_group, {8, 40, 121, 281}},
      {controls::collection_frames_group, controls::collections_group, {136, 32, 281, 289}},
      {controls::collection_frame_list, controls::collection_frames_group, {8, 16, 121, 265}},
      {controls::directions_group, controls::collection_frames_group, {136, 8, 137, 273}},
      {controls::direction_list, controls::directions_group, {8, 104, 121, 161}},
      {controls::image_height_field, controls::directions_group, {104, 80, 25, 17}},
      {controls::preview_image, "client", {488, 0, 225, 153}},
      {controls::preview_bevel, "client", {488, 0, 225, 153}},
      {controls::status_bar, "client", {0, 493, 717, 19}},
  };
  for (const Case& c : cases) {
    // A missing widget ends the test here, since the next lines read through the pointer.
    QWidget* widget = kit_.widget(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent) << c.name;
    EXPECT_EQ(widget->geometry(), c.place) << c.name;
  }
  EXPECT_EQ(qobject_cast<QGroupBox*>(kit_.widget(controls::directions_group))->title(),
            "Directions");

  // The bevel is drawn over the preview and lets the mouse through to it.
  const auto stack = kit_.client_area()->children();
  // Qt paints siblings in the order of the parent's child list, so the later index is the one on
  // top.
  EXPECT_GT(stack.indexOf(kit_.widget(controls::preview_bevel)),
            stack.indexOf(kit_.widget(controls::preview_image)));
  EXPECT_TRUE(
      kit_.widget(controls::preview_bevel)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Labels are measured with the font the window really uses, so a change of font, text or control
// size can fail this test even when no place has moved.
TEST_F(WindowTest, LabelsStandBesideTheirEditsOverNoOtherControl) {
  QStringList texts;
  for (QLabel* label : kit_.client_area()->findChildren<QLabel*>()) {
    QWidget* parent = label->parentWidget();
    if (qobject_cast<QGroupBox*>(parent) == nullptr) continue;  // the status bar's text
    texts.append(label->text());
    EXPECT_TRUE(parent->rect().contains(label->geometry()))
        << label->text().toStdString() << " leaves its group";
    // Only direct children share the parent's coordinates; the geometry of a deeper widget is
    // relative to something else and could not be compared with the label's.
    for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == label || other->isHidden()) continue;
      EXPECT_FALSE(other->geometry().intersects(label->geometry()))
          << label->text().toStdString() << " covers " << other->objectName().toStdString();
    }
  }
  // The texts are matched exactly, the leading space of " Frames count" included.
  for (const char* text :
       {"Depth", "Center? (x,y dword)", "Cover (unused)", "Image index.", "Collection index",
        " Frames count", "Bott.", "Bounding box/Dimensions"}) {
    EXPECT_TRUE(texts.contains(text)) << text;
  }
  // Every label in the window's one face, drawn whole; and the texts that must fit their
  // controls: a new sequence's row and the widest numbers the fields hold.
  const QFont face = kit_.main_window()->font();
  for (QLabel* label : kit_.client_area()->findChildren<QLabel*>()) {
    EXPECT_EQ(label->font(), face) << label->text().toStdString();
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString() << " is cut";
  }
  form_.ListBox1->set_rows({"<new_sequence> / 49"});
  QListWidget* sequences = list(controls::sequence_list);
  // The text must fit in the row's width less 6 pixels.
  EXPECT_GE(sequences->visualRect(sequences->model()->index(0, 0)).width() - 6,
            sequences->fontMetrics().horizontalAdvance("<new_sequence> / 49"));
  // 65535 is the largest unsigned 16-bit number and -2147483648 the lowest signed 32-bit one,
  // which with its sign takes eleven characters.
  const std::pair<const char*, const char*> numbers[] = {
      {controls::frame_image_field, "65535"},
      {controls::frame_step_field, "-2147483648"},
      {controls::sequence_collection_field, "65535"},
      {controls::direction_count_field, "65535"},
      {controls::frame_count_field, "65535"}};
  for (const auto& [name, text] : numbers) {
    QLineEdit* edit = line(name);
    edit->setText(text);
    // Were it wider than the field, showing its end would scroll its start out of sight.
    edit->setCursorPosition(0);
    // The cursor's place is taken at the start of the text and again at its end. If the text fits,
    // the two lie exactly its width apart. An 80 pixel text in a field 73 wide would scroll on the
    // move to its end, and the distance would come out below 80.
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    edit->end(false);
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    EXPECT_EQ(end - start, edit->fontMetrics().horizontalAdvance(text)) << name << " cuts " << text;
    EXPECT_LT(end, edit->width() - 2) << name;
  }

  // "Depth" is left of its edit, on the same line.
  for (QLabel* label : kit_.widget(controls::header_group)->findChildren<QLabel*>()) {
    if (label->text() != "Depth") continue;
    // 40 is the left side of the depth field in this group, as in the table of places above.
    EXPECT_LE(label->geometry().right(), 40);
    // The field is 17 high from y 16, so its middle is at 16 + 8 = 24; the label's middle may be
    // up to 3 pixels off.
    EXPECT_LT(std::abs(label->geometry().center().y() - (16 + 8)), 4);
  }
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrderWithShortcutsAndStates) {
  QStringList tops;
  for (QAction* top : kit_.main_window()->menuBar()->actions()) tops.append(top->text());
  // File, Options, Help, Image and Palette first; the Edit and View menus follow.
  EXPECT_EQ(tops.mid(0, 5), (QStringList{"File", "Options", "Help", "Image", "Palette"}));

  QStringList file;
  for (QAction* item : kit_.menu_named(controls::file_menu)->actions()) {
    // A separator is written as "-", so the grouping of the items is compared along with their
    // order.
    file.append(item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(file, (QStringList{"Open", "Save", "Save as", "New", "-", "Quit", "-", "Open recent",
                               "Recover unsaved work"}));
  EXPECT_TRUE(kit_.menu_named(controls::help_menu)->actions().isEmpty());
  EXPECT_FALSE(kit_.action(controls::new_item)->isEnabled());
  EXPECT_FALSE(kit_.action(controls::load_images_item)->isEnabled());
  EXPECT_TRUE(kit_.action(controls::save_as_item)->shortcut().isEmpty());

  const std::pair<const char*, Qt::Key> shortcuts[] = {
      {controls::open_item, Qt::Key_O},           {controls::save_item, Qt::Key_S},
      {controls::import_image_item, Qt::Key_I},   {controls::import_by_name_item, Qt::Key_N},
      {controls::halve_image_item, Qt::Key_H},    {controls::align_big_item, Qt::Key_A},
      {controls::align_small_item, Qt::Key_B},    {controls::export_image_item, Qt::Key_E},
      {controls::import_palette_item, Qt::Key_M}, {controls::export_palette_item, Qt::Key_X}};
  for (const auto& [name, key] : shortcuts) {
    // The key is compared as the item's first shortcut; the test that presses the keys is
    // ShortcutsAndPopupEntriesReachTheirCommands.
    EXPECT_EQ(kit_.action(name)->shortcut(), QKeySequence(Qt::CTRL | key)) << name;
  }

  QStringList popup;
  for (QAction* item : kit_.menu_named(controls::popup_menu)->actions()) {
    popup.append(item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(popup, (QStringList{"Import Image", "Import Palette", "Halve Image", "-",
                                "Export Image", "Export Palette"}));
  // A Qt list receives its mouse and context menu events on its viewport, so the event goes there
  // and not to the list itself.
  for (QWidget* owner :
       {kit_.widget(controls::preview_image), list(controls::direction_list)->viewport()}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            owner->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(owner, &event);
    EXPECT_TRUE(kit_.menu_named(controls::popup_menu)->isVisible());
    // Closed before the next owner's turn, or that check could pass on the menu still open from
    // this one.
    kit_.menu_named(controls::popup_menu)->close();
  }

  // Quit comes last because it closes the window the other checks need.
  kit_.action(controls::quit_item)->trigger();
  EXPECT_FALSE(kit_.main_window()->isVisible());
}

TEST_F(WindowTest, EmptyMenuOpensNothing) {
  QMenuBar* bar = kit_.main_window()->menuBar();
  // Help is the third menu, at index 2, and the one without items.
  QAction* help = bar->actions().at(2);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(help).center());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The same click on File must open its menu, which shows that a click at such a point does reach
  // the bar and that Help stayed shut because it is empty.
  QAction* file = bar->actions().at(0);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
  EXPECT_EQ(QApplication::activePopupWidget(), kit_.menu_named(controls::file_menu));
  kit_.menu_named(controls::file_menu)->close();
}

// A 2000 by 2000 image centred on the 225 by 153 frame reaches past every side of the client area,
// so it would cover the controls if it were stacked above them. By the formula in the last test
// its left side is at 488 + (225 - 2000) / 2 = -399.
TEST_F(WindowTest, PreviewOfAnySizeLiesBeneathTheControls) {
  testing::save(two_collection_sprite()->sprite, dir_.path("in.spr"));
  open(dir_.path("in.spr"));
  retype(controls::image_width_field, "2000");
  retype(controls::image_height_field, "2000");
  QWidget* preview = kit_.widget(controls::preview_image);
  ASSERT_GE(preview->width(), 2000);
  for (const char* name : {controls::sequence_list, controls::sequence_name_field,
                           controls::left_field, controls::add_sequence_button}) {
    QWidget* control = kit_.widget(name);
    // childAt takes client coordinates, while the control's own rectangle starts at 0, 0 inside
    // its group.
    const QPoint middle = control->mapTo(kit_.client_area(), control->rect().center());
    QWidget* hit = kit_.client_area()->childAt(middle);
    // The hit may be a part of the control, such as a list's viewport, so a descendant counts as
    // the control.
    EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << name;
  }
  // Where it shows, it still has its context menu.
  const QPoint shown = preview->mapFrom(kit_.client_area(), QPoint(600, 140));
  // The point lies inside the preview's frame and above the groups that start at y 160. The bevel
  // covers it too, but childAt passes over widgets that let the mouse through.
  EXPECT_EQ(kit_.client_area()->childAt(600, 140), preview);
  QContextMenuEvent event(QContextMenuEvent::Mouse, shown, preview->mapToGlobal(shown));
  QApplication::sendEvent(preview, &event);
  EXPECT_TRUE(kit_.menu_named(controls::popup_menu)->isVisible());
  kit_.menu_named(controls::popup_menu)->close();
}

TEST_F(WindowTest, PathBeyondAsciiShowsAsTheSystemNamesIt) {
  // The literal is split because a hex escape takes in every hex digit that follows: the "c" of
  // "chargements" would otherwise become part of \xa9. The folder is made first so that the sprite
  // can be saved in it.
  ASSERT_TRUE(
      QDir().mkpath(QString::fromStdString(dir_.path("T\xc3\xa9l\xc3\xa9"
                                                     "chargements"))));
  const std::string path = dir_.path(
      "T\xc3\xa9l\xc3\xa9"
      "chargements/h\xc3\xa9ros_\xc3\xa9t\xc3\xa9.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  EXPECT_EQ(caption(), "Fenwo (" + path + ")");
  // The row's text holds é as the single byte E9, while the path holds it as the two UTF-8 bytes
  // C3 A9. The widget's item, checked next, must show the real character.
  EXPECT_EQ(rows(controls::direction_list).at(0), "NE / h\xe9ros_\xe9t\xe9.spr");
  EXPECT_EQ(list(controls::direction_list)->item(0)->text(),
            QString::fromUtf8("NE / h\xc3\xa9ros_\xc3\xa9t\xc3\xa9.spr"));
}

TEST_F(WindowTest, ShortcutsAndPopupEntriesReachTheirCommands) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  ASSERT_EQ(status(), "Sprite loaded");
  // The focus stays in a text field throughout, so each shortcut has to work while that field has
  // the keyboard.
  line(controls::sequence_name_field)->setFocus(Qt::MouseFocusReason);

  const std::pair<Qt::Key, const char*> dialogs[] = {
      {Qt::Key_O, controls::sprite_open_dialog},    {Qt::Key_I, controls::raw_image_open_dialog},
      {Qt::Key_N, controls::raw_image_open_dialog}, {Qt::Key_E, controls::raw_image_save_dialog},
      {Qt::Key_M, controls::palette_open_dialog},   {Qt::Key_X, controls::palette_save_dialog}};
  for (const auto& [key, dialog] : dialogs) {
    auto seen = qt_testing::cancel_dialog();
    press_ctrl(key);
    EXPECT_TRUE(seen->opened) << dialog;
    EXPECT_EQ(seen->name, dialog);
  }
  // The popup menu's entries, "Export Image" doing what Image / "Export" does.
  const std::pair<const char*, const char*> entries[] = {
      {controls::popup_import_image_item, controls::raw_image_open_dialog},
      {controls::popup_import_palette_item, controls::palette_open_dialog},
      {controls::popup_export_image_item, controls::raw_image_save_dialog},
      {controls::popup_export_palette_item, controls::palette_save_dialog}};
  for (const auto& [entry, dialog] : entries) {
    auto seen = qt_testing::cancel_dialog();
    kit_.action(entry)->trigger();
    EXPECT_EQ(seen->name, dialog) << entry;
  }
  EXPECT_EQ(status(), "Sprite loaded");  // every dialog was cancelled

  const ImageSelection selection = form_.image_selection();
  const int k = *selected_image_index(workspace_->sprite, selection);
  // A reference into the live document, so the reads after each command see its result; the width
  // and height are copied first because halving overwrites them.
  const document::TImageCollection& knight = workspace_->sprite.collections[0];
  const int width = knight.images[k].width;
  const int height = knight.images[k].height;
  press_ctrl(Qt::Key_H);
  EXPECT_EQ(status(), "Image size halved");
  // Halving rounds up: a width of 7 becomes 4, and 8 also becomes 4.
  EXPECT_EQ(knight.images[k].width, (width + 1) / 2);
  EXPECT_EQ(knight.images[k].height, (height + 1) / 2);
  // Ctrl+A selects all the text in an ordinary text field; here it must reach the align command
  // although the name field has the focus.
  press_ctrl(Qt::Key_A);
  // The image is centred in a width of 130: one 30 wide gets a left of (130 - 30) / 2 = 50. The
  // small alignment below does the same for the top with a height of 27.
  EXPECT_EQ(knight.bounds[k].left, (130 - knight.images[k].width) / 2);
  press_ctrl(Qt::Key_B);
  EXPECT_EQ(knight.bounds[k].top, (27 - knight.images[k].height) / 2);
  EXPECT_EQ(line(controls::top_field)->text().toInt(), knight.bounds[k].top);
  press_ctrl(Qt::Key_S);
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_TRUE(line(controls::sequence_name_field)->hasFocus());
}

TEST_F(WindowTest, ErrorOfACommandShowsInTheErrorBox) {
  // Save as with the header edits still empty: the first empty text fails to convert.
  auto seen = answer_in_turn({qt_testing::type_path(dir_.path("new.spr")), qt_testing::press_ok()});
  kit_.action(controls::save_as_item)->trigger();
  // seen[0] is the file dialog and seen[1] the box that followed it; without that box there is
  // nothing to read below.
  ASSERT_TRUE(seen[1]->opened);
  EXPECT_EQ(seen[1]->name, "ErrorBox");
  EXPECT_EQ(seen[1]->title, "Fenwo v1.1");
  EXPECT_EQ(seen[1]->text, "'' is not a valid integer value.");
  // The failed save must leave no file behind, not even an empty one.
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{});
  EXPECT_EQ(status(), "");

  seen = answer_in_turn({qt_testing::type_path(dir_.path("missing.spr")), qt_testing::press_ok()});
  press_ctrl(Qt::Key_O);
  EXPECT_EQ(seen[1]->text, "File not found.");
  // A failed open leaves the caption as it was at the start.
  EXPECT_EQ(caption(), "Fenwo v1.1");
}

// Ctrl+S does not move the focus, so the name being typed is not committed and the document still
// holds "run" when it is written.
TEST_F(WindowTest, SaveLeavesOutTheEditStillBeingTyped) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  click_row(controls::sequence_list, 1);
  line(controls::sequence_name_field)->setFocus(Qt::MouseFocusReason);
  line(controls::sequence_name_field)->selectAll();
  QTest::keyClicks(line(controls::sequence_name_field), "gallop");
  press_ctrl(Qt::Key_S);
  ASSERT_EQ(status(), "Sprite saved");
  // The file is read into a second workspace, so the check sees what was written and not what the
  // window holds in memory.
  auto saved = testing::make_workspace();
  document::read_sprite(path, *saved);
  EXPECT_EQ(saved->sprite.sequences[1].name_text(), "run");

  QTest::keyClick(line(controls::sequence_name_field), Qt::Key_Tab);  // now the rename is done
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"walk / 0", "gallop / 1"}));
  // The rename rewrites the row's text, and the selection must still be on it afterwards.
  EXPECT_EQ(list_box(controls::sequence_list)->selected(), 1);
}

TEST_F(WindowTest, OpenedSpriteShowsInTheWindowAndSavesAsTheSameBytes) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);

  EXPECT_EQ(caption(), "Fenwo (" + path + ")");
  EXPECT_EQ(status(), "Sprite loaded");
  // The header was built with 7, 20, 30, -4, 9, 300 and 1; three of these are checked, a negative
  // one among them.
  EXPECT_EQ(line(controls::depth_field)->text(), "7");
  EXPECT_EQ(line(controls::center_x_field)->text(), "-4");
  EXPECT_EQ(line(controls::material_field)->text(), "300");
  EXPECT_EQ(rows(controls::sequence_list), (std::vector<std::string>{"walk / 0", "run / 1"}));
  // Opening selects the first sequence, so these are the frames of "walk", each as image index /
  // step; the frame of "run" is not listed.
  EXPECT_EQ(rows(controls::sequence_frame_list), (std::vector<std::string>{"0 / 3", "2 / -2"}));
  EXPECT_EQ(rows(controls::collection_list), (std::vector<std::string>{"knight", "horse"}));
  EXPECT_EQ(rows(controls::collection_frame_list), (std::vector<std::string>{"0", "1", "2"}));
  // One row for each of the four directions of "knight", with the name of the opened file.
  EXPECT_EQ(rows(controls::direction_list),
            (std::vector<std::string>{"NE / in.spr", "NW / in.spr", "SW / in.spr", "SE / in.spr"}));
  EXPECT_EQ(line(controls::sequence_name_field)->text(), "walk");
  EXPECT_EQ(line(controls::direction_count_field)->text(), "4");

  // The preview: the first image of "knight" blended over grey, centred on the frame.
  const document::TFrameImage& image = workspace_->sprite.collections[0].images[0];
  // An image without width would leave the pixel loop below nothing to compare.
  ASSERT_GT(image.width, 0);
  const QRect place = kit_.widget(controls::preview_image)->geometry();
  // Half the space left over goes before the image: 25 wide gives x = 488 + (225 - 25) / 2 = 588,
  // and 53 high gives y = (153 - 53) / 2 = 50.
  EXPECT_EQ(place, QRect(488 + (225 - image.width) / 2, (153 - image.height) / 2, image.width,
                         image.height));
  // The expected picture is drawn by the same draw_preview from the same image and palette, so
  // this compares what the widget shows with the surface and does not test the blending itself.
  PreviewSurface expected;
  draw_preview(image, workspace_->sprite.collections[0].palettes[0], expected);
  const QImage shown = kit_.widget(controls::preview_image)->grab().toImage();
  // The sizes must agree before the loop, which reads a pixel of the grabbed picture for each
  // place in the image.
  ASSERT_EQ(shown.size(), QSize(image.width, image.height));
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t colour = expected.at(x, y);
      // The surface keeps red in its lowest byte and blue in its third, the reverse of QRgb:
      // 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
      const QRgb want = qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
      // The top byte is forced to full alpha, as qRgb sets it, so only the colours are compared.
      // Differences are counted so that a wrong picture gives one failure, not one for each pixel.
      if ((shown.pixel(x, y) | 0xff000000u) != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  const std::string copy = dir_.path("copy.spr");
  auto seen = answer_file_dialog(copy);
  kit_.action(controls::save_as_item)->trigger();
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(seen->name, controls::sprite_save_dialog);
  EXPECT_EQ(status(), "Sprite saved");
  // The whole files are compared, so a field that is lost or changed between reading and writing
  // shows up even if no control displays it.
  EXPECT_EQ(testing::read_bytes(copy), testing::read_bytes(path));
  EXPECT_EQ(caption(), "Fenwo (" + path + ")");  // Save as keeps the opened file
}

}  // namespace
}  // namespace fenwo::ui::qt
