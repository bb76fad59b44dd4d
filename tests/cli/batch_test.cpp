// The export commands over several files and over all collections or sequences in one run:
// each output is the one the one-file form writes, named by the pattern; a damaged file is
// named and the others go on; names two outputs would share are refused before any is written.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "support/sprite_builder.h"

namespace {

namespace ft = fenwo::testing;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome cli(const std::vector<std::string>& args, std::ostream* progress = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  outcome.status = fenwo::cli::run(args, out, err, progress);
  EXPECT_EQ(out.str(), "");
  outcome.err = err.str();
  return outcome;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every file under a folder, by its path inside it.
std::vector<std::string> files_under(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // knight: two collections; the sequences show both, one of them has no frames.
    auto knight = ft::make_workspace();
    ft::add_collection(knight->sprite, "body", 3, 2);
    ft::add_collection(knight->sprite, "shield", 1, 1);
    ft::add_sequence(knight->sprite, "walk", 0, {{0, 100}, {1, 120}, {2, 90}});
    ft::add_sequence(knight->sprite, "none", 0);
    ft::add_sequence(knight->sprite, "raise", 1, {{0, 200}});
    ft::save(knight->sprite, knight_path);
    // horse: three collections, one sequence.
    auto horse = ft::make_workspace();
    ft::add_collection(horse->sprite, "legs", 2, 4, '1');
    ft::add_collection(horse->sprite, "tail", 2, 1);
    ft::add_collection(horse->sprite, "mane", 1, 2);
    ft::add_sequence(horse->sprite, "gallop", 0, {{1, 80}, {0, 80}});
    horse->sprite.collections[1].palettes[1] = ft::distinct_palette(7);
    ft::save(horse->sprite, horse_path);
    // broken: a sprite cut short.
    Bytes cut = ft::read_bytes(knight_path);
    cut.resize(cut.size() / 2);
    ft::write_bytes(broken_path, cut);
  }

  ft::TempDir dir;
  const std::string knight_path = dir.path("knight.spr");
  const std::string horse_path = dir.path("horse.spr");
  const std::string broken_path = dir.path("broken.spr");
};

// Each case: the batch's words after the files, and for every output it names (relative to
// the batch's folder), the one-file command line that writes it given its output path.
struct Case {
  std::string command;
  std::vector<std::string> words;  // indexes, output pattern and options, {out} the folder
  struct Expected {
    std::string output;  // inside {out}
    std::vector<std::string> one_file;
    std::string json;  // export-sheet's description beside it, if any
  };
  std::vector<Expected> outputs;
};

std::vector<std::string> with_out(std::vector<std::string> words, const std::string& out) {
  for (std::string& word : words) {
    if (const size_t at = word.find("{out}"); at != std::string::npos) word.replace(at, 5, out);
  }
  return words;
}

TEST_F(BatchTest, OutputsAreThoseOfTheOneFileFormNamedByThePattern) {
  const std::string k = knight_path;
  const std::string h = horse_path;
  const std::vector<Case> cases = {
      {"export-sheet",
       {"all", "{out}/{name}_{c:02}.png", "--json", "{out}/{name}_{c:02}.json", "--format", "hash",
        "--padding", "1"},
       {{"knight_00.png", {k, "0"}, "knight_00.json"},
        {"knight_01.png", {k, "1"}, "knight_01.json"},
        {"horse_00.png", {h, "0"}, "horse_00.json"},
        {"horse_01.png", {h, "1"}, "horse_01.json"},
        {"horse_02.png", {h, "2"}, "horse_02.json"}}},
      {"export-images",
       {"all", "{out}/{name}", "--palette", "1"},
       {{"knight", {k, "0"}, ""},
        {"knight", {k, "1"}, ""},
        {"horse", {h, "0"}, ""},
        {"horse", {h, "1"}, ""},
        {"horse", {h, "2"}, ""}}},
      {"export-palette",
       {"1", "{out}/{name}.gpl", "--palette", "1"},
       {{"knight.gpl", {k, "1"}, ""}, {"horse.gpl", {h, "1"}, ""}}},
      {"export-anim",
       {"all", "1", "{out}/{name}/s{s}_c{c}_d{d}.webp", "--step-unit", "cs"},
       // knight's "none" has no frames and "raise" shows a collection of one direction.
       {{"knight/s0_c0_d1.webp", {k, "0", "1"}, ""}, {"horse/s0_c0_d1.webp", {h, "0", "1"}, ""}}},
      {"export-anim",
       {"0", "all", "{out}/{name}_{d:03}.webp", "--scale", "2"},
       {{"knight_000.webp", {k, "0", "0"}, ""},
        {"knight_001.webp", {k, "0", "1"}, ""},
        {"horse_000.webp", {h, "0", "0"}, ""},
        {"horse_001.webp", {h, "0", "1"}, ""},
        {"horse_002.webp", {h, "0", "2"}, ""},
        {"horse_003.webp", {h, "0", "3"}, ""}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = dir.path("batch" + std::to_string(n));
    const std::string reference = dir.path("one" + std::to_string(n++));
    SCOPED_TRACE(c.command + " " + ::testing::PrintToString(c.words));
    std::vector<std::string> args = {c.command, k, broken_path, h};
    args = concat(args, with_out(c.words, out));
    const Outcome batch = cli(args);
    EXPECT_EQ(batch.status, 1);
    // The damaged file is reported as the one-file form reports it, and only it.
    std::vector<std::string> alone = {c.command, broken_path};
    alone = concat(alone, std::vector<std::string>(c.outputs[0].one_file.begin() + 1,
                                                   c.outputs[0].one_file.end()));
    alone.push_back(dir.path("unwritten"));
    const Outcome damaged = cli(alone);
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(batch.err, damaged.err);
    EXPECT_NE(batch.err.find("fenwo-cli: " + broken_path + ": "), std::string::npos);

    // The one-file form writes the same bytes under the same names.
    std::vector<std::string> options;
    for (size_t i = 0; i < c.words.size(); ++i) {
      if (c.words[i].starts_with("--")) {
        if (c.words[i] == "--json") {
          ++i;  // the description goes beside each output
        } else {
          options.push_back(c.words[i]);
          options.push_back(c.words[i + 1]);
          ++i;
        }
      }
    }
    for (const Case::Expected& expected : c.outputs) {
      std::vector<std::string> one = {c.command};
      one = concat(one, expected.one_file);
      one.push_back(reference + "/" + expected.output);
      if (!expected.json.empty()) {
        one.push_back("--json");
        one.push_back(reference + "/" + expected.json);
      }
      one = concat(one, options);
      fs::create_directories(fs::path(reference + "/" + expected.output).parent_path());
      ASSERT_EQ(cli(one).status, 0) << ::testing::PrintToString(one);
    }
    const std::vector<std::string> written = files_under(out);
    EXPECT_EQ(written, files_under(reference));
    EXPECT_FALSE(written.empty());
    for (const std::string& name : written) {
      EXPECT_EQ(ft::read_bytes(out + "/" + name), ft::read_bytes(reference + "/" + name)) << name;
    }
  }
}

// With an index given, a file that lacks it is named and the others are written.
TEST_F(BatchTest, AnIndexBeyondOneFileFailsThatFileAlone) {
  const std::string out = dir.path("out");
  const std::string k = knight_path;
  const std::string h = horse_path;
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {{"export-palette", k, h, "2", out + "/{name}_{c}.act"},
       "fenwo-cli: " + k + ": collection 2 is not in the document, which has 2 collections\n",
       {"horse_2.act"}},
      // The sequence's collection names the output: known for knight alone.
      {{"export-anim", h, k, "2", "0", out + "/{name}_c{c}.webp"},
       "fenwo-cli: " + h + ": sequence 2 is not in the file, which has 1 sequences\n",
       {"knight_c1.webp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove_all(out);
    const Outcome outcome = cli(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(files_under(out), c.written);
  }
  // All well: status 0 and nothing on standard error.
  const Outcome fine = cli({"export-palette", k, h, "0", out + "/{name}.hex"});
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.err, "");
}

TEST_F(BatchTest, PatternsThatNameNoOutputOfTheirOwnAreRefusedBeforeAnyIsWritten) {
  const std::string out = dir.path("out");
  const std::string k = knight_path;
  const std::string h = horse_path;
  const std::vector<std::vector<std::string>> refused = {
      {"export-sheet", k, h, "0", out + "/sheet.png"},                 // no {name}
      {"export-palette", k, "all", out + "/{name}.gpl"},               // no {c}
      {"export-images", k, k, "0", out + "/{name}"},                   // one file twice
      {"export-anim", h, "0", "all", out + "/{name}_s{s}.webp"},       // no {d}
      {"export-sheet", k, h, "all", out + "/{name}{c}.png", "--json",  // sheet and
       out + "/{name}{c}.png"},                                        // description
      {"export-palette", k, h, "all", dir.path("{name}.spr")},         // over an input
      {"export-palette", k, h, "0", out + "/{name}_{f}.gpl"},          // no frames here
      {"export-palette", k, h, "0", out + "/{name}_{x}.gpl"},          // unknown
      {"export-palette", k, h, "0", out + "/{c:2}.gpl"},               // not padded
      {"export-palette", k, h, "0", out + "/{name.gpl"},               // not closed
      {"export-palette", k, h, "zero", out + "/{name}.gpl"},           // not an index
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = cli(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.starts_with("fenwo-cli: ")) << outcome.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // Braces doubled stand for themselves.
  ASSERT_EQ(cli({"export-palette", k, h, "0", out + "/{{{name}}}.gpl"}).status, 0);
  EXPECT_EQ(files_under(out), (std::vector<std::string>{"{horse}.gpl", "{knight}.gpl"}));
}

// The progress line counts files when there are several, and a fault in the options is
// reported once.
TEST_F(BatchTest, ProgressCountsFilesAndAnOptionFaultShowsOnce) {
  std::ostringstream progress;
  const std::string out = dir.path("sheets");
  ASSERT_EQ(
      cli({"export-sheet", knight_path, horse_path, "all", out + "/{name}_{c}.png"}, &progress)
          .status,
      0);
  EXPECT_NE(progress.str().find("2/2 files"), std::string::npos) << progress.str();
  const Outcome outcome = cli(
      {"export-sheet", knight_path, horse_path, "all", out + "/{name}_{c}.png", "--palette", "9"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.find("fenwo-cli: palette 9"), 0u) << outcome.err;
  EXPECT_EQ(outcome.err.find("fenwo-cli:", 1), std::string::npos) << outcome.err;
}

}  // namespace
