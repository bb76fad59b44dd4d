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

#include "document/sprite_io.h"
#include "window_fixture.h"

namespace fenwo::ui::qt {
namespace {

using qt_testing::answer_file_dialog;
using qt_testing::answer_in_turn;

TEST_F(WindowTest, StartsEmptyCentredWithItsClientAreaBelowTheMenuBar) {
  QMainWindow* window = kit_.main_window();
  EXPECT_EQ(caption(), "Fenwo v1.1");
  EXPECT_EQ(kit_.client_area()->size(), QSize(717, 512));
  EXPECT_EQ(kit_.client_area()->y(), window->menuBar()->height());
  EXPECT_GT(window->menuBar()->height(), 0);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  const QPoint screen_centre = window->screen()->availableGeometry().center();
  // Within the frame's width: the frame is not known before the window is first shown.
  EXPECT_LE((window->frameGeometry().center() - screen_centre).manhattanLength(), 8);

  EXPECT_EQ(status(), "");
  for (const char* name : {"ListBox1", "ListBox2", "ListBox3", "ListBox4", "ListBox5"}) {
    EXPECT_EQ(list(name)->count(), 0) << name;
  }
  for (QLineEdit* edit : kit_.client_area()->findChildren<QLineEdit*>()) {
    EXPECT_EQ(edit->text(), "") << edit->objectName().toStdString();
  }
  EXPECT_FALSE(line("Edit13")->isEnabled());
  EXPECT_FALSE(line("Edit14")->isEnabled());
  EXPECT_TRUE(kit_.widget("Button7")->isHidden());
  EXPECT_TRUE(kit_.widget("Button8")->isHidden());
}

TEST_F(WindowTest, ControlsSitAtTheirPlacesWithinTheirGroups) {
  struct Case {
    const char* name;
    const char* parent;
    QRect place;
  };
  const Case cases[] = {
      {"GroupBox1", "client", {8, 0, 201, 89}},
      {"Edit1", "GroupBox1", {40, 16, 25, 17}},
      {"Edit4", "GroupBox1", {120, 40, 33, 17}},
      {"Edit7", "GroupBox1", {168, 64, 25, 17}},
      {"GroupBox2", "client", {0, 160, 281, 329}},
      {"ListBox1", "GroupBox2", {8, 64, 121, 233}},
      {"Button10", "GroupBox2", {104, 304, 25, 17}},
      {"GroupBox4", "GroupBox2", {136, 8, 137, 313}},
      {"Edit9", "GroupBox4", {56, 32, 73, 17}},
      {"ListBox2", "GroupBox4", {8, 56, 121, 225}},
      {"GroupBox3", "client", {288, 160, 425, 329}},
      {"ListBox3", "GroupBox3", {8, 40, 121, 281}},
      {"GroupBox6", "GroupBox3", {136, 32, 281, 289}},
      {"ListBox4", "GroupBox6", {8, 16, 121, 265}},
      {"GroupBox5", "GroupBox6", {136, 8, 137, 273}},
      {"ListBox5", "GroupBox5", {8, 104, 121, 161}},
      {"Edit21", "GroupBox5", {104, 80, 25, 17}},
      {"Image1", "client", {488, 0, 225, 153}},
      {"Bevel1", "client", {488, 0, 225, 153}},
      {"StatusBar1", "client", {0, 493, 717, 19}},
  };
  for (const Case& c : cases) {
    QWidget* widget = kit_.widget(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent) << c.name;
    EXPECT_EQ(widget->geometry(), c.place) << c.name;
  }
  EXPECT_EQ(qobject_cast<QGroupBox*>(kit_.widget("GroupBox5"))->title(), "Directions");

  // The bevel is drawn over the preview and lets the mouse through to it.
  const auto stack = kit_.client_area()->children();
  EXPECT_GT(stack.indexOf(kit_.widget("Bevel1")), stack.indexOf(kit_.widget("Image1")));
  EXPECT_TRUE(kit_.widget("Bevel1")->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(WindowTest, LabelsStandBesideTheirEditsOverNoOtherControl) {
  QStringList texts;
  for (QLabel* label : kit_.client_area()->findChildren<QLabel*>()) {
    QWidget* parent = label->parentWidget();
    if (qobject_cast<QGroupBox*>(parent) == nullptr) continue;  // the status bar's text
    texts.append(label->text());
    EXPECT_TRUE(parent->rect().contains(label->geometry()))
        << label->text().toStdString() << " leaves its group";
    for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == label || other->isHidden()) continue;
      EXPECT_FALSE(other->geometry().intersects(label->geometry()))
          << label->text().toStdString() << " covers " << other->objectName().toStdString();
    }
  }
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
  QListWidget* sequences = list("ListBox1");
  EXPECT_GE(sequences->visualRect(sequences->model()->index(0, 0)).width() - 6,
            sequences->fontMetrics().horizontalAdvance("<new_sequence> / 49"));
  const std::pair<const char*, const char*> numbers[] = {{"Edit8", "65535"},
                                                         {"Edit9", "-2147483648"},
                                                         {"Edit11", "65535"},
                                                         {"Edit13", "65535"},
                                                         {"Edit14", "65535"}};
  for (const auto& [name, text] : numbers) {
    QLineEdit* edit = line(name);
    edit->setText(text);
    // Were it wider than the field, showing its end would scroll its start out of sight.
    edit->setCursorPosition(0);
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    edit->end(false);
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    EXPECT_EQ(end - start, edit->fontMetrics().horizontalAdvance(text)) << name << " cuts " << text;
    EXPECT_LT(end, edit->width() - 2) << name;
  }

  // "Depth" is left of its edit, on the same line.
  for (QLabel* label : kit_.widget("GroupBox1")->findChildren<QLabel*>()) {
    if (label->text() != "Depth") continue;
    EXPECT_LE(label->geometry().right(), 40);
    EXPECT_LT(std::abs(label->geometry().center().y() - (16 + 8)), 4);
  }
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrderWithShortcutsAndStates) {
  QStringList tops;
  for (QAction* top : kit_.main_window()->menuBar()->actions()) tops.append(top->text());
  // File, Options, Help, Image and Palette first; the Edit and View menus follow.
  EXPECT_EQ(tops.mid(0, 5), (QStringList{"File", "Options", "Help", "Image", "Palette"}));

  QStringList file;
  for (QAction* item : kit_.menu_named("File1")->actions()) {
    file.append(item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(file, (QStringList{"Open", "Save", "Save as", "New", "-", "Quit", "-", "Open recent"}));
  EXPECT_TRUE(kit_.menu_named("Help1")->actions().isEmpty());
  EXPECT_FALSE(kit_.action("New1")->isEnabled());
  EXPECT_FALSE(kit_.action("load_images")->isEnabled());
  EXPECT_TRUE(kit_.action("Save1")->shortcut().isEmpty());

  const std::pair<const char*, Qt::Key> shortcuts[] = {
      {"Open1", Qt::Key_O},         {"Save2", Qt::Key_S},        {"ImportImage2", Qt::Key_I},
      {"Importbyname1", Qt::Key_N}, {"HalveImage2", Qt::Key_H},  {"Alignweapon1", Qt::Key_A},
      {"Align1", Qt::Key_B},        {"ExportImage1", Qt::Key_E}, {"ImportPalette2", Qt::Key_M},
      {"ExportPalette2", Qt::Key_X}};
  for (const auto& [name, key] : shortcuts) {
    EXPECT_EQ(kit_.action(name)->shortcut(), QKeySequence(Qt::CTRL | key)) << name;
  }

  QStringList popup;
  for (QAction* item : kit_.menu_named("PopupMenu1")->actions()) {
    popup.append(item->isSeparator() ? "-" : item->text());
  }
  EXPECT_EQ(popup, (QStringList{"Import Image", "Import Palette", "Halve Image", "-",
                                "Export Image", "Export Palette"}));
  for (QWidget* owner : {kit_.widget("Image1"), list("ListBox5")->viewport()}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            owner->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(owner, &event);
    EXPECT_TRUE(kit_.menu_named("PopupMenu1")->isVisible());
    kit_.menu_named("PopupMenu1")->close();
  }

  kit_.action("Quit1")->trigger();
  EXPECT_FALSE(kit_.main_window()->isVisible());
}

TEST_F(WindowTest, EmptyMenuOpensNothing) {
  QMenuBar* bar = kit_.main_window()->menuBar();
  QAction* help = bar->actions().at(2);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(help).center());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QAction* file = bar->actions().at(0);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
  EXPECT_EQ(QApplication::activePopupWidget(), kit_.menu_named("File1"));
  kit_.menu_named("File1")->close();
}

TEST_F(WindowTest, PreviewOfAnySizeLiesBeneathTheControls) {
  testing::save(two_collection_sprite()->sprite, dir_.path("in.spr"));
  open(dir_.path("in.spr"));
  retype("Edit20", "2000");
  retype("Edit21", "2000");
  QWidget* preview = kit_.widget("Image1");
  ASSERT_GE(preview->width(), 2000);
  for (const char* name : {"ListBox1", "Edit10", "Edit15", "Button1"}) {
    QWidget* control = kit_.widget(name);
    const QPoint middle = control->mapTo(kit_.client_area(), control->rect().center());
    QWidget* hit = kit_.client_area()->childAt(middle);
    EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << name;
  }
  // Where it shows, it still has its context menu.
  const QPoint shown = preview->mapFrom(kit_.client_area(), QPoint(600, 140));
  EXPECT_EQ(kit_.client_area()->childAt(600, 140), preview);
  QContextMenuEvent event(QContextMenuEvent::Mouse, shown, preview->mapToGlobal(shown));
  QApplication::sendEvent(preview, &event);
  EXPECT_TRUE(kit_.menu_named("PopupMenu1")->isVisible());
  kit_.menu_named("PopupMenu1")->close();
}

TEST_F(WindowTest, PathBeyondAsciiShowsAsTheSystemNamesIt) {
  ASSERT_TRUE(
      QDir().mkpath(QString::fromStdString(dir_.path("T\xc3\xa9l\xc3\xa9"
                                                     "chargements"))));
  const std::string path = dir_.path(
      "T\xc3\xa9l\xc3\xa9"
      "chargements/h\xc3\xa9ros_\xc3\xa9t\xc3\xa9.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  EXPECT_EQ(caption(), "Fenwo (" + path + ")");
  EXPECT_EQ(rows("ListBox5").at(0), "NE / h\xe9ros_\xe9t\xe9.spr");
  EXPECT_EQ(list("ListBox5")->item(0)->text(),
            QString::fromUtf8("NE / h\xc3\xa9ros_\xc3\xa9t\xc3\xa9.spr"));
}

TEST_F(WindowTest, ShortcutsAndPopupEntriesReachTheirCommands) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  ASSERT_EQ(status(), "Sprite loaded");
  line("Edit10")->setFocus(Qt::MouseFocusReason);

  const std::pair<Qt::Key, const char*> dialogs[] = {
      {Qt::Key_O, "OpenDialog1"}, {Qt::Key_I, "OpenDialog2"}, {Qt::Key_N, "OpenDialog2"},
      {Qt::Key_E, "SaveDialog2"}, {Qt::Key_M, "OpenDialog3"}, {Qt::Key_X, "SaveDialog3"}};
  for (const auto& [key, dialog] : dialogs) {
    auto seen = qt_testing::cancel_dialog();
    press_ctrl(key);
    EXPECT_TRUE(seen->opened) << dialog;
    EXPECT_EQ(seen->name, dialog);
  }
  // The popup menu's entries, "Export Image" doing what Image / "Export" does.
  const std::pair<const char*, const char*> entries[] = {{"ImportImage1", "OpenDialog2"},
                                                         {"ImportPalette1", "OpenDialog3"},
                                                         {"SaveImage1", "SaveDialog2"},
                                                         {"ExportPalette1", "SaveDialog3"}};
  for (const auto& [entry, dialog] : entries) {
    auto seen = qt_testing::cancel_dialog();
    kit_.action(entry)->trigger();
    EXPECT_EQ(seen->name, dialog) << entry;
  }
  EXPECT_EQ(status(), "Sprite loaded");  // every dialog was cancelled

  const ImageSelection selection = form_.image_selection();
  const int k = *selected_image_index(workspace_->sprite, selection);
  const document::TImageCollection& knight = workspace_->sprite.collections[0];
  const int width = knight.images[k].width;
  const int height = knight.images[k].height;
  press_ctrl(Qt::Key_H);
  EXPECT_EQ(status(), "Image size halved");
  EXPECT_EQ(knight.images[k].width, (width + 1) / 2);
  EXPECT_EQ(knight.images[k].height, (height + 1) / 2);
  press_ctrl(Qt::Key_A);
  EXPECT_EQ(knight.bounds[k].left, (130 - knight.images[k].width) / 2);
  press_ctrl(Qt::Key_B);
  EXPECT_EQ(knight.bounds[k].top, (27 - knight.images[k].height) / 2);
  EXPECT_EQ(line("Edit16")->text().toInt(), knight.bounds[k].top);
  press_ctrl(Qt::Key_S);
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_TRUE(line("Edit10")->hasFocus());
}

TEST_F(WindowTest, ErrorOfACommandShowsInTheErrorBox) {
  // Save as with the header edits still empty: the first empty text fails to convert.
  auto seen = answer_in_turn({qt_testing::type_path(dir_.path("new.spr")), qt_testing::press_ok()});
  kit_.action("Save1")->trigger();
  ASSERT_TRUE(seen[1]->opened);
  EXPECT_EQ(seen[1]->name, "ErrorBox");
  EXPECT_EQ(seen[1]->title, "Fenwo v1.1");
  EXPECT_EQ(seen[1]->text, "'' is not a valid integer value.");
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{});
  EXPECT_EQ(status(), "");

  seen = answer_in_turn({qt_testing::type_path(dir_.path("missing.spr")), qt_testing::press_ok()});
  press_ctrl(Qt::Key_O);
  EXPECT_EQ(seen[1]->text, "File not found.");
  EXPECT_EQ(caption(), "Fenwo v1.1");
}

TEST_F(WindowTest, SaveLeavesOutTheEditStillBeingTyped) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);
  click_row("ListBox1", 1);
  line("Edit10")->setFocus(Qt::MouseFocusReason);
  line("Edit10")->selectAll();
  QTest::keyClicks(line("Edit10"), "gallop");
  press_ctrl(Qt::Key_S);
  ASSERT_EQ(status(), "Sprite saved");
  auto saved = testing::make_workspace();
  document::read_sprite(path, *saved);
  EXPECT_EQ(saved->sprite.sequences[1].name_text(), "run");

  QTest::keyClick(line("Edit10"), Qt::Key_Tab);  // now the rename is done
  EXPECT_EQ(rows("ListBox1"), (std::vector<std::string>{"walk / 0", "gallop / 1"}));
  EXPECT_EQ(list_box("ListBox1")->selected(), 1);
}

TEST_F(WindowTest, OpenedSpriteShowsInTheWindowAndSavesAsTheSameBytes) {
  const std::string path = dir_.path("in.spr");
  testing::save(two_collection_sprite()->sprite, path);
  open(path);

  EXPECT_EQ(caption(), "Fenwo (" + path + ")");
  EXPECT_EQ(status(), "Sprite loaded");
  EXPECT_EQ(line("Edit1")->text(), "7");
  EXPECT_EQ(line("Edit4")->text(), "-4");
  EXPECT_EQ(line("Edit6")->text(), "300");
  EXPECT_EQ(rows("ListBox1"), (std::vector<std::string>{"walk / 0", "run / 1"}));
  EXPECT_EQ(rows("ListBox2"), (std::vector<std::string>{"0 / 3", "2 / -2"}));
  EXPECT_EQ(rows("ListBox3"), (std::vector<std::string>{"knight", "horse"}));
  EXPECT_EQ(rows("ListBox4"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(rows("ListBox5"),
            (std::vector<std::string>{"NE / in.spr", "NW / in.spr", "SW / in.spr", "SE / in.spr"}));
  EXPECT_EQ(line("Edit10")->text(), "walk");
  EXPECT_EQ(line("Edit13")->text(), "4");

  // The preview: the first image of "knight" blended over grey, centred on the frame.
  const document::TFrameImage& image = workspace_->sprite.collections[0].images[0];
  ASSERT_GT(image.width, 0);
  const QRect place = kit_.widget("Image1")->geometry();
  EXPECT_EQ(place, QRect(488 + (225 - image.width) / 2, (153 - image.height) / 2, image.width,
                         image.height));
  imaging::PreviewSurface expected;
  imaging::draw_preview(image, workspace_->sprite.collections[0].palettes[0], expected);
  const QImage shown = kit_.widget("Image1")->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(image.width, image.height));
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t colour = expected.at(x, y);
      const QRgb want = qRgb(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
      if ((shown.pixel(x, y) | 0xff000000u) != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  const std::string copy = dir_.path("copy.spr");
  auto seen = answer_file_dialog(copy);
  kit_.action("Save1")->trigger();
  ASSERT_TRUE(seen->opened);
  EXPECT_EQ(seen->name, "SaveDialog1");
  EXPECT_EQ(status(), "Sprite saved");
  EXPECT_EQ(testing::read_bytes(copy), testing::read_bytes(path));
  EXPECT_EQ(caption(), "Fenwo (" + path + ")");  // Save as keeps the opened file
}

}  // namespace
}  // namespace fenwo::ui::qt
