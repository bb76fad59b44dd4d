// The batch tool's commands that make new animations: each writes OUT as the edit makes it,
// info --json shows what was made, and a refusal exits 1 naming the limit with OUT untouched.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/sprite_builder.h"

namespace fenwo {
namespace {

using nlohmann::json;

class MakingCommands : public ::testing::Test {
 protected:
  // Knight is collection 0 with 3 frames of 2 directions, elf is collection 1 with 2 frames of 1.
  // Walk shows knight's frames 0 and 2 but not 1, so frame 1 can be deleted while deleting frame 2
  // is refused.
  void SetUp() override {
    auto workspace = testing::make_workspace();
    testing::add_collection(workspace->sprite, "knight", 3, 2);
    testing::add_collection(workspace->sprite, "elf", 2, 1);
    testing::add_sequence(workspace->sprite, "walk", 0, {{0, 10}, {2, 20}});
    testing::save(workspace->sprite, in);
  }
  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run cli(std::vector<std::string> args) {
    // args is a by-value copy, so swapping the IN and OUT placeholders for real paths leaves the
    // caller's row as written.
    for (std::string& arg : args) arg = arg == "IN" ? in : arg == "OUT" ? out : arg;
    std::ostringstream o, e;
    const int status = cli::run(args, o, e);
    return {status, o.str(), e.str()};
  }
  json info(const std::string& path) {
    const Run run = cli({"info", "--json", path});
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // json.
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  // Must stay ahead of in and out: members initialise in declaration order, and both paths are
  // built from dir.
  testing::TempDir dir;
  const std::string in = dir.path("in.spr");
  const std::string out = dir.path("out.spr");
};

TEST_F(MakingCommands, EachCommandWritesWhatItMade) {
  struct Row {
    std::vector<std::string> args;
    std::function<void(const json&)> expect;
  };
  // nlohmann makes a brace list an object only when each element is a pair starting with a string,
  // otherwise an array; the extra brace level makes "sequences" an array of one object.
  const json script = {
      {"sequences",
       {{{"name", "run"},
         {"collection_index", 1},
         {"frames", {{{"image", 1}, {"step", 4}}, {{"image", 0}, {"step", 6}}}}}}}};
  testing::write_bytes(dir.path("script.json"), script.dump());
  const std::vector<Row> rows = {
      {{"add-collection", "IN", "horse", "4", "8", "OUT", "--palettes-from", "1"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][2]["name"], "horse");
         EXPECT_EQ(j["collections"][2]["frame_count"], 4);
         EXPECT_EQ(j["collections"][2]["direction_count"], 8);
         EXPECT_EQ(j["collections"][2]["images"].size(), 32u);
       }},
      {{"duplicate-collection", "IN", "1", "OUT"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][2]["images"], j["collections"][1]["images"]);
       }},
      {{"move-collection", "IN", "0", "1", "OUT"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][1]["name"], "knight");
         EXPECT_EQ(j["sequences"][0]["collection_index"], 1);
       }},
      {{"insert-frame", "IN", "0", "1", "OUT"},
       [](const json& j) {
         // Inserting at 1 pushes old frames 1 and 2 up, so walk's second frame goes from 2 to 3 to
         // keep its picture. With --after 2, in the next row, the new frame lands at 3 and walk's
         // stays 2.
         EXPECT_EQ(j["collections"][0]["frame_count"], 4);
         EXPECT_EQ(j["sequences"][0]["frames"][1]["image"], 3);
       }},
      {{"insert-frame", "IN", "0", "2", "OUT", "--after"},
       [](const json& j) { EXPECT_EQ(j["sequences"][0]["frames"][1]["image"], 2); }},
      {{"duplicate-frame", "IN", "0", "0", "OUT"},
       [](const json& j) {
         // Images lie frame by frame, at frame * directions + direction. The copy of frame 0
         // becomes frame 1, so its direction 0 is at 1 * 2 + 0 = 2.
         EXPECT_EQ(j["collections"][0]["images"][2]["data_crc32"],
                   j["collections"][0]["images"][0]["data_crc32"]);
       }},
      {{"delete-frame", "IN", "0", "1", "OUT"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][0]["frame_count"], 2);
         EXPECT_EQ(j["sequences"][0]["frames"][1]["image"], 1);
       }},
      {{"move-frame", "IN", "0", "2", "0", "OUT"},
       [](const json& j) { EXPECT_EQ(j["sequences"][0]["frames"][1]["image"], 0); }},
      {{"set-directions", "IN", "1", "2", "OUT", "--mirror", "0:1"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][1]["direction_count"], 2);
         // Mirroring about x = 0 swaps the edges: a right edge of 10 becomes a left edge of -10.
         // json has no unary minus, hence get<int>().
         EXPECT_EQ(j["collections"][1]["images"][1]["left"],
                   -j["collections"][1]["images"][0]["right"].get<int>());
       }},
      {{"set-directions", "IN", "0", "1", "OUT", "--drop"},
       [](const json& j) { EXPECT_EQ(j["collections"][0]["images"].size(), 3u); }},
      {{"copy-image", "IN", "0", "1", "1", "IN", "0", "0", "0", "OUT"},
       [](const json& j) {
         EXPECT_EQ(j["collections"][0]["images"][0]["data_crc32"],
                   j["collections"][0]["images"][3]["data_crc32"]);
       }},
      {{"set-sequences", "IN", dir.path("script.json"), "OUT"},
       [](const json& j) {
         // A size of one shows that the script replaces the whole list, walk included. ASSERT
         // leaves the lambda before an empty array is indexed.
         ASSERT_EQ(j["sequences"].size(), 1u);
         EXPECT_EQ(j["sequences"][0]["name"], "run");
         EXPECT_EQ(j["sequences"][0]["frames"][1]["step"], 6);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const Run run = cli(row.args);
    // Stops the test here, since after a failed command info would read the OUT of an earlier row.
    ASSERT_EQ(run.status, 0) << run.err;
    row.expect(info(out));
  }
}

TEST_F(MakingCommands, RefusalsNameTheLimitAndLeaveOutUntouched) {
  testing::write_bytes(out, "untouched");
  testing::write_bytes(dir.path("bad.json"), R"({"sequences": [{"name": "a", "frames": []}]})");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // 3841 x 1 is one image over the limit. In the delete-frame message, frame 2 is the collection's
  // frame and "frame 1" its position in walk. Moving to 3 fails because three frames are numbered
  // 0 to 2.
  for (const Row& row : std::vector<Row>{
           {{"add-collection", "IN", "x", "3841", "1", "OUT"},
            "collection 2 would hold 3841 x 1 images, at most 3840"},
           {{"delete-collection", "IN", "0", "OUT"}, "collection 0 is shown by sequence 0 'walk'"},
           {{"delete-frame", "IN", "0", "2", "OUT"},
            "frame 2 of collection 0 is shown by sequence 0 'walk' (frame 1)"},
           {{"set-directions", "IN", "0", "1", "OUT"},
            "directions 1 and above of collection 0 hold pixels; give --drop to drop them"},
           {{"move-frame", "IN", "0", "0", "3", "OUT"},
            "frame 3 is not in collection 0, which has 3 frames"},
           {{"set-sequences", "IN", dir.path("bad.json"), "OUT"},
            dir.path("bad.json") + ": sequences[0] has no \"collection_index\""},
       }) {
    SCOPED_TRACE(row.args[0]);
    const Run run = cli(row.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fenwo-cli: " + row.message + "\n");
    EXPECT_EQ(testing::read_bytes(out),
              std::vector<uint8_t>({'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
  }
  // The pair is written with a colon, as in 0:1. A malformed argument exits 2, which sets it apart
  // from a refused edit's 1.
  const Run mirror = cli({"set-directions", "IN", "0", "2", "OUT", "--mirror", "0-1"});
  EXPECT_EQ(mirror.status, 2);
}

}  // namespace
}  // namespace fenwo
