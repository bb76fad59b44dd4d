// The file layer on Windows: names in UTF-8 and with either separator, bytes exactly as given,
// device names, read-only files and files another program holds, and the system's error codes.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file.h"
#include "support/sprite_builder.h"
#include "system_calls.h"

namespace fenwo::document {
namespace {

using base::File;
using base::IoError;
using base::read_whole_file;
using base::write_file_safely;
using Bytes = std::vector<uint8_t>;
using base::wide;
using testing::error_of;
using testing::TempDir;

// The path with every separator a backslash.
std::string backslashed(std::string path) {
  // The path came in by value, so the replacement leaves the caller's string as it was.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The names in a folder as the system holds them.
std::vector<std::wstring> wide_entries(const std::string& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry{};
  // The wide call hands names over in UTF-16, so a name stored under the wrong characters shows up
  // here instead of being converted back the same wrong way.
  const HANDLE listing = ::FindFirstFileW(wide(folder + "\\*").c_str(), &entry);
  // A folder that can't be listed gives an empty list, which fails the comparisons because they
  // expect a name.
  if (listing == INVALID_HANDLE_VALUE) return names;
  // The first entry is already filled in by FindFirstFileW, so it is handled before the next one
  // is asked for.
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  // The system promises no useful order, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsFiles : public ::testing::Test {
 protected:
  // The cache gets a temporary folder apart from dir: nothing reaches the user's own cache, and
  // nothing put there shows in the exact listings of dir.
  void SetUp() override { testing::set_cache_folder(cache.root()); }
  TempDir dir;
  TempDir cache;
};

TEST(WindowsErrors, SystemCodesReadAsTheRuntimeTexts) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "File not found"},     {ERROR_PATH_NOT_FOUND, "File not found"},
      {ERROR_ACCESS_DENIED, "File access denied"},  {ERROR_SHARING_VIOLATION, "File access denied"},
      {ERROR_LOCK_VIOLATION, "File access denied"}, {ERROR_DISK_FULL, "Disk full"},
      {ERROR_HANDLE_DISK_FULL, "Disk full"},        {ERROR_INVALID_NAME, "I/O error 123"},
  };
  for (const auto& c : cases) {
    const IoError error = IoError::from_system(static_cast<int>(c.code));
    EXPECT_STREQ(error.what(), c.text) << c.code;
    // The code survives the shared text: 2 and 3 both read "File not found", yet they can still be
    // told apart.
    EXPECT_EQ(error.system_error(), static_cast<int>(c.code));
  }
  // A code without a text of its own is told in the system's words too.
  const std::string described = IoError::from_system(ERROR_INVALID_NAME).described();
  // The system's words depend on its language, so the test compares the ending and then asks that
  // something stand before it.
  EXPECT_TRUE(described.ends_with(" (I/O error 123)")) << described;
  EXPECT_GT(described.size(), std::string(" (I/O error 123)").size()) << described;
}

TEST_F(WindowsFiles, BytesAreWrittenAndReadExactlyAsGiven) {
  // Carriage returns, line feeds and Ctrl+Z, which a text mode would change or stop at.
  const Bytes bytes = {'\r', '\n', '\n', 0x1A, 'a', '\r', 0, 0x1A, 0xFF, '\n'};
  const std::string path = dir.path("bytes.raw");
  write_file_safely(path, bytes);
  // The test's own reader checks the write first, so a matching mistake in the layer's writing and
  // reading can't cancel out.
  EXPECT_EQ(testing::read_bytes(path), bytes);
  EXPECT_EQ(read_whole_file(path), bytes);
  File file = File::open_read(path);
  Bytes part(bytes.size());
  // A reader stopping at the first 0x1A would give at most the 3 bytes before it instead of all
  // 10.
  EXPECT_EQ(file.read_some(part.data(), part.size()), bytes.size());
  EXPECT_EQ(part, bytes);
}

TEST_F(WindowsFiles, BackslashedPathsFromAnotherFolderLandInTheirOwnFolder) {
  ASSERT_TRUE(testing::make_folder(dir.path("sub")));
  // The two folders lie side by side, so "..\sub" reaches the target from the current folder
  // "elsewhere".
  ASSERT_TRUE(testing::make_folder(dir.path("elsewhere")));
  const Bytes bytes = {1, 2, 3};
  // Whole, and relative to another current folder.
  write_file_safely(backslashed(dir.path("sub/whole.spr")), bytes);
  // The current folder belongs to the whole process. It is put back before the checks, because
  // other tests share it and Windows won't remove a folder that is some process's current one.
  wchar_t previous[MAX_PATH + 1];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(wide(dir.path("elsewhere")).c_str()));
  write_file_safely("..\\sub\\relative.spr", bytes);
  // The relative path is tried on a new file and on one already there, since a replacement has an
  // old file to deal with.
  testing::write_bytes(dir.path("sub/old.spr"), "old");
  write_file_safely("..\\sub\\old.spr", bytes);
  // Read while "elsewhere" is still current, because the relative name means something else
  // afterwards.
  const Bytes read_back = read_whole_file("..\\sub\\relative.spr");
  ::SetCurrentDirectoryW(previous);

  EXPECT_EQ(read_back, bytes);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"elsewhere", "sub"}));
  // A writer that looked for '/' alone would find no folder in "..\sub\relative.spr" and could put
  // its temporary file here.
  EXPECT_EQ(TempDir::list(dir.path("elsewhere")), std::vector<std::string>{});
  EXPECT_EQ(TempDir::list(dir.path("sub")),
            (std::vector<std::string>{"old.spr", "relative.spr", "whole.spr"}));
  EXPECT_EQ(testing::read_bytes(dir.path("sub/old.spr")), bytes);
}

TEST_F(WindowsFiles, UnicodeNamesAreTheSystemsOwn) {
  // The bytes C3 A9 are one character, U+00E9. The r after \xA9 is no hex digit, so the escape
  // ends where it should.
  const std::string name = "h\xC3\xA9ros.spr";  // héros.spr in UTF-8
  const Bytes bytes = {'s', 'p', 'r'};
  write_file_safely(dir.path(name), bytes);
  // Taken byte by byte in a Western code page, the name would hold two characters in place of the
  // é.
  EXPECT_EQ(wide_entries(dir.root()), std::vector<std::wstring>{L"h\u00e9ros.spr"});
  EXPECT_EQ(read_whole_file(dir.path(name)), bytes);
  // Replaced, it keeps its one name.
  write_file_safely(dir.path(name), Bytes{'n', 'e', 'w'});
  EXPECT_EQ(read_whole_file(dir.path(name)), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(wide_entries(dir.root()), std::vector<std::wstring>{L"h\u00e9ros.spr"});
}

TEST_F(WindowsFiles, DevicesAndPipesAreNotRegularFiles) {
  // The folder has to exist, so that the reserved name nul decides the answer for "sub/nul.spr"
  // and not a missing path.
  ASSERT_TRUE(testing::make_folder(dir.path("sub")));
  // A pipe that nobody writes to would keep a reader waiting. Each opening takes one of its
  // instances.
  const std::string pipe = "\\\\.\\pipe\\fenwo-test-" + std::to_string(::GetCurrentProcessId());
  std::vector<HANDLE> instances;
  for (int i = 0; i < 2; ++i) {
    // The process id in the name keeps test runs going on at the same time apart. The limit of 2
    // instances matches the loop, one for each of the two openings below.
    instances.push_back(::CreateNamedPipeW(wide(pipe).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                           2, 0, 0, 0, nullptr));
    ASSERT_NE(instances.back(), INVALID_HANDLE_VALUE);
  }
  for (const std::string& path : {std::string("NUL"), backslashed(dir.path("sub/nul.spr")), pipe}) {
    // The refusal has to come before any byte is read: a read from the silent pipe would hang the
    // test.
    EXPECT_EQ(error_of([&] { read_whole_file(path); }), "Not a regular file") << path;
    EXPECT_EQ(error_of([&] { File::open_read(path); }), "Not a regular file") << path;
  }
  for (const HANDLE instance : instances) ::CloseHandle(instance);
  EXPECT_EQ(TempDir::list(dir.path("sub")), std::vector<std::string>{});
}

// Refused saves change nothing and leave nothing.
TEST_F(WindowsFiles, ReadOnlyHeldAndFolderTargetsAreRefused) {
  const std::string path = dir.path("hero.spr");
  const Bytes old_bytes = {'o', 'l', 'd'};

  ASSERT_TRUE(testing::make_folder(dir.path("folder.spr")));
  EXPECT_EQ(error_of([&] {
              write_file_safely(dir.path("folder.spr"), Bytes{1, 2});
            }),
            "File access denied");
  // Neither the bytes nor a temporary file may end up inside the folder. It is then removed, so
  // that later listings hold hero.spr alone.
  EXPECT_EQ(TempDir::list(dir.path("folder.spr")), std::vector<std::string>{});
  ::RemoveDirectoryW(wide(dir.path("folder.spr")).c_str());

  testing::write_bytes(path, old_bytes);
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(error_of([&] { write_file_safely(path, Bytes{1, 2}); }), "File access denied");
  EXPECT_EQ(testing::read_bytes(path), old_bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
  // The attribute is cleared so that the next refusal can come only from the other handle.
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));

  // Another program holds it and shares it with nobody.
  const HANDLE held = ::CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // Share mode 0 makes other openings fail with a sharing violation, which reads as "File access
  // denied" like the read-only case.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error_of([&] { write_file_safely(path, Bytes{1, 2}); }), "File access denied");
  ::CloseHandle(held);
  // Checked after the handle is closed, since until then the test couldn't open the file either.
  EXPECT_EQ(testing::read_bytes(path), old_bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
}

TEST_F(WindowsFiles, AReplacedFileKeepsItsAttributes) {
  const std::string path = dir.path("hero.spr");
  testing::write_bytes(path, "old");
  ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
  write_file_safely(path, Bytes{1, 2, 3});
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, so without this check a failed call would pass
  // the test for the hidden bit.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(testing::read_bytes(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"hero.spr"});
}

// Standard input read as "-", twice, and standard output written as "-" or as the file it
// goes to: bytes unchanged, at the stream's own position.
TEST_F(WindowsFiles, StandardStreamsCarryBytesUnchanged) {
  // At 70000 bytes the input is longer than 64 KB, so a reader with a buffer of that size needs
  // more than one read.
  Bytes input(70000);
  for (size_t i = 0; i < input.size(); ++i) {
    // The index stays within 0 to 5: the zero byte inside the literal is part of the pattern, and
    // its terminator isn't reached.
    input[i] = "\r\n\x1A\0ab"[i % 6];
  }
  const std::string in_path = dir.path("in");
  testing::write_bytes(in_path, input);
  const HANDLE in = ::CreateFileW(wide(in_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  const HANDLE standard_input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, in);
  const Bytes whole = read_whole_file("-");
  const Bytes prefix = base::read_file_prefix("-", 10);
  ::SetStdHandle(STD_INPUT_HANDLE, standard_input);
  ::CloseHandle(in);
  EXPECT_EQ(whole, input);
  // Both reads went through one handle, so the first must not have used up the stream for the
  // second.
  EXPECT_EQ(prefix, Bytes(input.begin(), input.begin() + 10));

  const std::string log = dir.path("log.txt");
  const Bytes added = {'n', 'e', 'w', '\r', '\n', 0x1A, '\n'};
  // The second round names the log by its path while standard output goes to it. Replacing the
  // file then would lose "earlier\n", so the bytes must be added there too.
  for (const std::string& target : {std::string("-"), log}) {
    testing::write_bytes(log, "earlier\n");
    // With append access alone, writes go to the end of the file. The wide sharing lets the log be
    // opened by name meanwhile.
    const HANDLE out = ::CreateFileW(wide(log).c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    const HANDLE standard_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    // The error is kept and checked later, because a failure reported now would be printed into
    // the log.
    const std::string error = error_of([&] { write_file_safely(target, added); });
    ::SetStdHandle(STD_OUTPUT_HANDLE, standard_output);
    ::CloseHandle(out);
    EXPECT_EQ(error, "") << target;
    Bytes expected = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
    expected.insert(expected.end(), added.begin(), added.end());
    // The 8 earlier bytes are followed by the 7 new ones, 15 in all, with no line ending changed.
    EXPECT_EQ(testing::read_bytes(log), expected) << target;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "log.txt"}));
}

}  // namespace
}  // namespace fenwo::document
