#pragma once
// A window on in-memory widgets over a fresh workspace, with short ways to reach its
// controls and to act as the user.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/memory_toolkit.h"
#include "support/sprite_builder.h"
#include "ui/control_names.h"
#include "ui/form.h"

namespace controls = fenwo::ui::controls;

namespace fenwo::ui {

class WindowTest : public ::testing::Test {
 protected:
  std::unique_ptr<document::Workspace> workspace = fenwo::testing::make_workspace();
  document::TSprite& sprite = workspace->sprite;
  MemoryToolkit kit;
  TForm1 form{kit, *workspace};

  // Shows the document as an open that read its images does.
  void show() {
    workspace->images_loaded = true;
    form.gui_head_ref();
    form.gui_seq_box_ref();
  }

  MemoryListBox& list(std::string_view name) { return kit.list(name); }
  MemoryEdit& field(std::string_view name) { return kit.field(name); }
  std::vector<std::string> rows(std::string_view name) { return kit.list(name).rows(); }
  int selected(std::string_view name) { return kit.list(name).selected(); }
  std::string text(std::string_view name) { return kit.field(name).text(); }
  std::string status() { return kit.status().text(); }
  void click(std::string_view name) { kit.push_button(name).click(); }
  void choose(std::string_view item) { kit.item(item).click(); }
  // Types into a field and leaves it.
  void enter(std::string_view name, std::string_view typed) {
    kit.field(name).type(typed);
    kit.field(name).leave();
  }
  // Open and Save as from the File menu, the dialog answered with the path.
  void open(const std::string& path) {
    kit.dialog(controls::sprite_open_dialog).answer(path);
    choose(controls::open_item);
  }
  void save_as(const std::string& path) {
    kit.dialog(controls::sprite_save_dialog).answer(path);
    choose(controls::save_as_item);
  }
  const std::vector<MemoryErrorBox::Shown>& errors() { return kit.errors().shown(); }
  // The one error shown so far, or "" when none was.
  std::string error() {
    EXPECT_LE(errors().size(), 1u);
    return errors().empty() ? "" : errors().back().message;
  }
};

}  // namespace fenwo::ui
