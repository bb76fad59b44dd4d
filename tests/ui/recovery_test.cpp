// Nothing lost on close: what counts as unsaved work, the recovery copies written on close and
// before Open replaces a document, File > "Recover unsaved work" with its Discard submenu, and
// Options > "Ask before closing with unsaved changes".

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/paths.h"
#include "document/sprite_reader.h"
#include "ui/control_names.h"
#include "ui/recovery.h"
#include "window_fixture.h"

namespace fenwo::ui {
namespace {

using fenwo::testing::add_collection;
using fenwo::testing::add_sequence;
using fenwo::testing::read_bytes;
using fenwo::testing::TempDir;

std::vector<uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Keeps the order of the list it is given, so comparing its result checks the sorting within a
// source as well as which copies remain.
std::vector<int64_t> times_for(const std::vector<RecoveryCopy>& copies, const std::string& source) {
  std::vector<int64_t> times;
  for (const auto& copy : copies) {
    if (copy.source == source) times.push_back(copy.time);
  }
  return times;
}

// ---------------------------------------------------------------------------------------
// The store on its own.

class RecoveryStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string folder = dir.path("recovery");
  // A copy written as a run of its own would write it.
  std::string write_as_run(const std::string& source, int64_t time, std::string_view bytes) {
    // A store replaces its own earlier copy of the same source, so copies pile up only when each
    // comes from a new store. The mark is taken right before the write, with no settle between, so
    // the copy is kept.
    RecoveryStore run(folder);
    return run.write(source, time, bytes_of(bytes), run.mark(source));
  }
};

TEST_F(RecoveryStoreTest, ListsNewestFirstKeepingEightPerSourceWithTheWritersBackupCopies) {
  for (int64_t t = 1; t <= 10; ++t) write_as_run("/w/a.spr", t, "a" + std::to_string(t));
  write_as_run("/w/b.spr", 5, "b");
  RecoveryStore store(folder);

  // Copies beyond eight for a source are gone from the folder, oldest first.
  std::vector<RecoveryCopy> copies = store.list();
  // Of the ten copies, times 1 and 2 are the oldest and go. The limit counts per source, so the
  // single copy of b.spr is untouched and the total is 8 + 1 = 9.
  EXPECT_EQ(times_for(copies, "/w/a.spr"), (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(times_for(copies, "/w/b.spr"), (std::vector<int64_t>{5}));
  EXPECT_EQ(copies.size(), 9u);
  // Both sources have a copy with time 5. The strict comparison accepts such ties in either order.
  EXPECT_TRUE(std::is_sorted(copies.begin(), copies.end(),
                             [](const auto& x, const auto& y) { return x.time > y.time; }));
  EXPECT_EQ(read_bytes(copies.front().path), bytes_of("a10"));

  // A backup copy of the writer takes its place by time, under the same limit.
  const RecoveryCopy backup{dir.path("a.spr.backup"), "/w/a.spr", 20, RecoveryCopy::Kind::backup};
  // The backup is passed in by the caller, not found in the store's folder. With time 20 it comes
  // first and takes one of the eight places, which pushes time 3 off the list.
  copies = store.list({backup});
  EXPECT_EQ(copies.front(), backup);
  EXPECT_EQ(times_for(copies, "/w/a.spr"), (std::vector<int64_t>{20, 10, 9, 8, 7, 6, 5, 4}));
  EXPECT_NE(recovery_entry_text(backup).find("/w/a.spr"), std::string::npos);
  EXPECT_NE(recovery_entry_text(backup).find("backup"), std::string::npos);
}

TEST_F(RecoveryStoreTest, ARunKeepsOneCopyPerSourceAndSettlingRemovesIt) {
  RecoveryStore store(folder);
  const std::string first = store.write("/w/a.spr", 1, bytes_of("one"), store.mark("/w/a.spr"));
  // The same store writes a.spr again, so the first copy must go together with its .source
  // companion file. The copy of b.spr shows that replacement is per source.
  const std::string second = store.write("/w/a.spr", 2, bytes_of("two"), store.mark("/w/a.spr"));
  store.write("/w/b.spr", 1, bytes_of("b"), store.mark("/w/b.spr"));
  ASSERT_EQ(store.list().size(), 2u);
  EXPECT_EQ(store.list().front().path, second);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(first + ".source"));

  // A copy whose bytes were made before the save is dropped once written.
  const uint64_t before_save = store.mark("/w/a.spr");
  // Settling does two things here: it removes the copy "two" already in the folder, and it makes
  // the earlier mark out of date. The write that follows with that mark returns an empty path and
  // leaves no file, so work that has since been saved is not offered for recovery.
  store.settle("/w/a.spr");
  EXPECT_EQ(store.write("/w/a.spr", 3, bytes_of("stale"), before_save), "");
  ASSERT_EQ(store.list().size(), 1u);
  EXPECT_EQ(store.list().front().source, "/w/b.spr");

  // The folder must end up empty, so removing a copy has to delete its companion file too.
  store.remove(store.list().front());
  EXPECT_TRUE(store.list().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// ---------------------------------------------------------------------------------------
// The window.

class RecoveryWindowTest : public WindowTest {
 protected:
  // Both files start with the same contents, so tests tell them apart by path. The clock moves on
  // by one at each reading, which gives later copies a later time and a definite newest-first
  // order. The store is attached before the first file opens.
  void SetUp() override {
    auto& s = source->sprite;
    fenwo::testing::set_header(s, 3, 4, 5, 6, 7, 8, 9);
    add_collection(s, "knight", 2, 1);
    add_sequence(s, "walk", 0, {{1, 10}});
    add_sequence(s, "run", 0, {{0, 20}});
    fenwo::testing::save(s, file_a);
    fenwo::testing::save(s, file_b);
    form.clock = [this] { return ++now; };
    form.set_recovery_store(&store);
    open(file_a);
  }

  std::string clean_state() {
    // The caption is brought up to date by this call, so it has to run before the caption is read.
    form.update_edit_menu();
    return kit.item(controls::clean_state_item).caption();
  }
  std::vector<std::string> names_in(const std::string& path) {
    // Reads the file into a workspace of its own, so the result shows what is on disk, whatever
    // the window holds at that moment.
    auto read = fenwo::testing::make_workspace();
    document::read_sprite(path, *read);
    std::vector<std::string> names;
    for (int i = 0; i < read->sprite.sequence_count; ++i) {
      names.emplace_back(read->sprite.sequences[i].name_text());
    }
    return names;
  }
  int height_in(const std::string& path) {
    auto read = fenwo::testing::make_workspace();
    document::read_sprite(path, *read);
    return read->sprite.height;
  }
  // Renames the first sequence by typing, leaving the field only when asked.
  void rename_first(std::string_view name, bool leave) {
    // Selecting the sequence first makes the name field refer to it. Without leave(), the new name
    // stays as typed text that has not been stored in the document, which is the state several
    // tests need.
    list(controls::sequence_list).user_select(0);
    field(controls::sequence_name_field).type(name);
    if (leave) field(controls::sequence_name_field).leave();
  }

  // Members are built in this order: the file paths and the store take their locations from dir,
  // so it must come before them.
  TempDir dir;
  std::unique_ptr<document::Workspace> source = fenwo::testing::make_workspace();
  const std::string file_a = dir.path("a.spr");
  const std::string file_b = dir.path("b.spr");
  RecoveryStore store{dir.path("recovery")};
  int64_t now = 1000;
};

TEST_F(RecoveryWindowTest, UnsavedChangesCountTypingHeaderValuesAndSavesToAnotherFile) {
  EXPECT_EQ(clean_state(), "No unsaved changes");

  rename_first("gallop", false);  // typed, not stored
  EXPECT_EQ(clean_state(), "Unsaved changes");
  // Putting the old text back clears the state, so it depends on the values compared with the
  // saved ones, not on whether something was typed.
  field(controls::sequence_name_field).set_text("walk");
  EXPECT_EQ(clean_state(), "No unsaved changes");

  field(controls::height_field).type("44");
  EXPECT_EQ(clean_state(), "Unsaved changes");
  choose(controls::save_item);
  EXPECT_EQ(height_in(file_a), 44);
  EXPECT_EQ(clean_state(), "No unsaved changes");
  field(controls::height_field).type("44");  // the saved value again
  EXPECT_EQ(clean_state(), "No unsaved changes");

  click(controls::add_sequence_button);
  // Writing to another file does not count as saving this document: the added sequence remains
  // unsaved until Save runs.
  save_as(dir.path("elsewhere.spr"));
  EXPECT_EQ(clean_state(), "Unsaved changes");
  choose(controls::save_item);
  EXPECT_EQ(clean_state(), "No unsaved changes");
}

TEST_F(RecoveryWindowTest, CloseKeepsTheWorkWithTypingAndHeaderValuesAndNothingWhenSaved) {
  // True means the window may close. With nothing unsaved, closing must not write a copy.
  EXPECT_TRUE(form.Form1CloseQuery());
  EXPECT_TRUE(store.list().empty());

  rename_first("gallop", false);
  field(controls::height_field).type("44");
  EXPECT_TRUE(form.Form1CloseQuery());
  const std::vector<RecoveryCopy> copies = store.list();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].source, file_a);
  // Holds only if the copy took the clock's latest reading, because any further reading would have
  // moved now past it.
  EXPECT_EQ(copies[0].time, now);
  EXPECT_EQ(names_in(copies[0].path), (std::vector<std::string>{"gallop", "run"}));
  EXPECT_EQ(height_in(copies[0].path), 44);
  // The work went to the copy alone; the user's own file still has its old names.
  EXPECT_EQ(names_in(file_a), (std::vector<std::string>{"walk", "run"}));
  EXPECT_EQ(kit.submenu(controls::recover_menu).entries(),
            std::vector<std::string>{recovery_entry_text(copies[0])});
}

TEST_F(RecoveryWindowTest, OpenAndOpenRecentKeepTheWorkTheyReplace) {
  click(controls::add_sequence_button);
  // Opening b.spr replaces a document that has three sequences, the two from the file and the
  // added one. The copy must be filed under a.spr, the document being replaced, not under the one
  // being opened.
  open(file_b);
  ASSERT_EQ(store.list().size(), 1u);
  EXPECT_EQ(store.list()[0].source, file_a);
  EXPECT_EQ(names_in(store.list()[0].path).size(), 3u);

  // The first recent entry is the open file itself.
  click(controls::add_sequence_button);
  click(controls::add_sequence_button);
  // Reopening the current file also replaces the work in it. The copy for b.spr holds 2 + 2 = 4
  // sequences, and the window shows the file's contents again.
  kit.submenu(controls::open_recent_menu).choose(0);
  EXPECT_EQ(times_for(store.list(), file_b).size(), 1u);
  EXPECT_EQ(names_in(store.list()[0].path).size(), 4u);
  EXPECT_EQ(text(controls::sequence_name_field), "walk");
}

TEST_F(RecoveryWindowTest, RecoveredWorkIsUnsavedUntilSaveWritesItToItsSource) {
  rename_first("gallop", true);
  ASSERT_TRUE(form.Form1CloseQuery());

  // Started again.
  auto workspace2 = fenwo::testing::make_workspace();
  MemoryToolkit kit2;
  TForm1 form2(kit2, *workspace2);
  // A second store on the same folder, with its own window and workspace, stands for the next run:
  // it must find the copy through the folder alone.
  RecoveryStore store2(store.folder());
  form2.set_recovery_store(&store2);
  ASSERT_EQ(kit2.submenu(controls::recover_menu).entries().size(), 1u);
  // Taken by value before the choice, because its path is needed after the save has removed the
  // copy from the list.
  const RecoveryCopy copy = form2.recovery_copies()[0];
  kit2.submenu(controls::recover_menu).choose(0);
  // The title names the original file, not the recovery copy, and that is also where Save writes.
  EXPECT_EQ(kit2.main_window().caption(), "Fenwo (" + file_a + ")");
  EXPECT_EQ(kit2.status().text(), "Unsaved work recovered");
  EXPECT_EQ(kit2.field(controls::sequence_name_field).text(), "gallop");
  EXPECT_EQ(kit2.item(controls::clean_state_item).caption(), "Unsaved changes");
  // The source names are those of the file it stands for.
  EXPECT_EQ(workspace2->sprite.collections[0].source_file.view(), "a.spr");

  // Saving ends the need for the copy: it disappears from the folder and the menu, although an
  // earlier store wrote it.
  kit2.item(controls::save_item).click();
  EXPECT_EQ(names_in(file_a), (std::vector<std::string>{"gallop", "run"}));
  EXPECT_EQ(kit2.item(controls::clean_state_item).caption(), "No unsaved changes");
  EXPECT_FALSE(std::filesystem::exists(copy.path));
  EXPECT_TRUE(kit2.submenu(controls::recover_menu).entries().empty());
}

TEST_F(RecoveryWindowTest, DiscardRemovesTheChosenCopy) {
  click(controls::add_sequence_button);
  // Opening b.spr leaves a copy for a.spr, and the close below leaves one for b.spr, so the list
  // has two sources with b.spr the newer.
  open(file_b);
  click(controls::add_sequence_button);
  ASSERT_TRUE(form.Form1CloseQuery());
  ASSERT_EQ(form.recovery_copies().size(), 2u);
  const RecoveryCopy newest = form.recovery_copies()[0];
  EXPECT_EQ(newest.source, file_b);

  // The submenu has the same order as the list of copies, so entry 0 is the newest. Both menus
  // must then shrink to one entry, or their positions would no longer match the copies.
  kit.submenu(controls::discard_recovery_menu).choose(0);
  EXPECT_FALSE(std::filesystem::exists(newest.path));
  ASSERT_EQ(store.list().size(), 1u);
  EXPECT_EQ(store.list()[0].source, file_a);
  EXPECT_EQ(kit.submenu(controls::recover_menu).entries().size(), 1u);
  EXPECT_EQ(kit.submenu(controls::discard_recovery_menu).entries().size(), 1u);
}

TEST_F(RecoveryWindowTest, AskingBeforeCloseSavesDiscardsOrCancels) {
  EXPECT_FALSE(kit.item(controls::ask_before_close_item).checked());
  bool kept = false;
  // The window reports the new setting through this callback, which lets the test see that a
  // change is passed on to be kept.
  form.keep_ask_before_close = [&](bool ask) { kept = ask; };
  choose(controls::ask_before_close_item);
  EXPECT_TRUE(kit.item(controls::ask_before_close_item).checked());
  EXPECT_TRUE(kept);

  struct Case {
    TForm1::CloseAnswer answer;
    bool closes;
    std::vector<std::string> saved;
  };
  const std::vector<std::string> untouched{"walk", "run"};
  // Save comes last because it changes a.spr on disk; the two cases before it expect the file
  // untouched, and typing "gallop" would no longer be a change after it.
  for (const Case& c : {Case{TForm1::CloseAnswer::cancel, false, untouched},
                        Case{TForm1::CloseAnswer::discard, true, untouched},
                        Case{TForm1::CloseAnswer::save, true, {"gallop", "run"}}}) {
    open(file_a);
    int asked = 0;
    form.ask_before_close = [&] {
      ++asked;
      return c.answer;
    };
    EXPECT_TRUE(form.Form1CloseQuery());  // nothing unsaved: no question
    EXPECT_EQ(asked, 0);
    rename_first("gallop", false);  // typed, saved by the answer Save
    EXPECT_EQ(form.Form1CloseQuery(), c.closes);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(names_in(file_a), c.saved);
    // No answer leaves a recovery copy here: cancel keeps the window open, discard gives the work
    // up, and save puts it in the file.
    EXPECT_TRUE(store.list().empty());
    // After cancel and discard the typed name is still in the field. Restoring it means the next
    // round's open replaces nothing unsaved, so the empty store expected above still holds.
    field(controls::sequence_name_field).set_text("walk");
  }
}

TEST_F(RecoveryWindowTest, EntriesFollowTheSpecifiedItemsOfTheirMenus) {
  std::vector<std::string> file, options;
  for (const auto& made : kit.created()) {
    // Entries are collected in the order they were created, including those of the two submenus.
    // That is why "Clear list" and "Discard" appear right after the menus they belong to.
    if (made.parent == controls::file_menu || made.parent == controls::open_recent_menu ||
        made.parent == controls::recover_menu) {
      file.push_back(made.caption);
    }
    if (made.parent == controls::options_menu) options.push_back(made.caption);
  }
  EXPECT_EQ(file, (std::vector<std::string>{"Open", "Save", "Save as", "New", "-", "Quit", "-",
                                            "Open recent", "Clear list", "Recover unsaved work",
                                            "Discard"}));
  EXPECT_EQ(options, (std::vector<std::string>{
                         "Load images fom .spr", "Ask before closing with unsaved changes",
                         "Painting program\x85", "Use the desktop's program for PNG"}));
}

}  // namespace
}  // namespace fenwo::ui

namespace fenwo::ui {
namespace {

// A save killed while writing in place leaves a copy of the old bytes, beside the file or in
// the user's cache; both kinds are listed for the files the user worked on.
TEST(WriterBackupCopies, ThoseBesideKnownFilesAndThoseInTheCacheAreListed) {
  TempDir dir;
  TempDir cache;
  // Must be set before backup_folder() is called below, so that the cache folder falls inside the
  // temporary directory.
  fenwo::testing::set_environment(fenwo::testing::user_cache_variable, cache.root().c_str());
  const std::string file = dir.path("hero.spr");
  fenwo::testing::write_bytes(file, "damaged");
  fenwo::testing::write_bytes(file + ".fenwo-backup-0123abcd", "old");
  const std::string cached = base::backup_folder();
  std::filesystem::create_directories(cached);
  const std::string other = base::utf8_path(base::native_path(cached) /
                                            "other.spr.0000000000000000.fenwo-backup-89abcdef");
  fenwo::testing::write_bytes(other, "old too");
  // A backup in the cache is not beside its original, so the companion file records the full path.
  // The line break at its end must not become part of the source that is read back.
  fenwo::testing::write_bytes(other + ".source", "/somewhere/other.spr\n");

  // The cached copy is listed though its source is not among the files given, while the absent
  // file adds nothing and causes no error.
  std::vector<RecoveryCopy> copies = writer_backup_copies({file, dir.path("absent.spr")});
  // The one from the cache first.
  std::sort(copies.begin(), copies.end(), [&](const RecoveryCopy& a, const RecoveryCopy& b) {
    // Comparing the two bools with > puts true first, so paths inside the cache lead. The sort
    // makes the checks below independent of the order in which the copies are returned.
    return a.path.starts_with(cache.root()) > b.path.starts_with(cache.root());
  });
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].path, other);
  EXPECT_EQ(copies[0].source, "/somewhere/other.spr");
  EXPECT_EQ(copies[1].path, file + ".fenwo-backup-0123abcd");
  EXPECT_EQ(copies[1].source, file);
  for (const RecoveryCopy& copy : copies) EXPECT_EQ(copy.kind, RecoveryCopy::Kind::backup);
  // The environment is shared by the whole process, so the temporary cache must not stay set for
  // tests that run later.
  fenwo::testing::set_environment(fenwo::testing::user_cache_variable, nullptr);
}

}  // namespace
}  // namespace fenwo::ui
