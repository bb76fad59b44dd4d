// fenwo-cli's commands on sprites written by the tests: the command table run in this
// process, and the program itself run as scripts run it, for its exit status, its standard
// streams and the files it writes.

#ifndef _WIN32
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>
#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/file_faults.h"
#include "base/paths.h"
#include "cli/cli.h"
#include "document/sprite.h"
#include "document/sprite_reader.h"
#include "imaging/pixel_runs.h"
#include "support/allocation_hook.h"
#include "support/png_maker.h"
#include "support/process.h"
#include "support/sprite_builder.h"

// Defined by the C library and declared by no standard header, so it is declared here by hand,
// outside the unnamed namespace so that it names the library's own variable. The memory test hands
// it to posix_spawn, which gives the measured program the same environment as the test process.
extern char** environ;

namespace {

namespace ft = fenwo::testing;
using fenwo::document::TFrameImage;
using fenwo::document::TSprite;
using fenwo::document::Workspace;
using Bytes = std::vector<uint8_t>;

// What one command line left behind, from either way of running it. A status of -1 means that no
// exit status was obtained, as when cli_process could not run the program; out stays empty when
// the caller sent standard output to a path of its own, since cli_process then reads nothing back.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Copies byte for byte, zero bytes included, so the result can be compared with an expected text
// of any content. The bytes are taken as they are: no line ends are converted and no encoding is
// checked.
std::string text_of(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Palette 0 of the sample's first collection: entry i has red 3i, green 5i, blue 255 - i
// (each mod 256) and a fourth byte that nothing interprets.
uint32_t sample_colour(int i) {
  // For i = 200 the red is 600 & 255 = 88, the green 1000 & 255 = 232 and the blue 55. The blue
  // alone differs for each i from 0 to 255, so no two entries share a colour and a colour leads
  // back to one index; the import tests rely on this. The set top byte makes it visible when a
  // command lets it through into a PNG or a palette file. i must stay within 0 to 255.
  return 0xAB000000u | static_cast<uint32_t>((i * 3) & 255) << 16 |
         static_cast<uint32_t>((i * 5) & 255) << 8 | static_cast<uint32_t>(255 - i);
}

// Drops the top byte and gives the other three in the order red, green, blue, which is the order
// of PNG samples and of exported .act palettes. Expected pixels are built by appending these three
// bytes, followed by an alpha where the picture has one.
std::array<uint8_t, 3> rgb_of(uint32_t entry) {
  return {static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
          static_cast<uint8_t>(entry)};
}

// A channel blended over the preview's grey.
uint8_t blend(int channel, int alpha) {
  // The division truncates, so the result must be computed this way and not rounded: black at
  // alpha 64 gives (0 + 100 * 191) / 255 = 74, where rounding would give 75. At alpha 255 the
  // channel comes back unchanged, and at alpha 0 the grey of 100.
  return static_cast<uint8_t>((channel * alpha + 100 * (255 - alpha)) / 255);
}

// Runs of a 3 x 2 image: two opaque pixels (5, 7), a blended one (16 at 128); then an
// alpha-only pixel (64), a transparent one, and a last position the runs do not reach.
const Bytes known_runs = {0x09, 5, 7, 0x06, 16, 0x80, 0x07, 0x40, 0x04};
// Runs of a 2 x 2 image whose first run of three opaque pixels goes past the row's end.
const Bytes overflowing_runs = {0x0D, 1, 2, 3, 0x05, 4};
// The halving example: a 4 x 2 image, and what halving makes of it (2 x 1).
const Bytes halving_source = {0x09, 1, 2, 0x06, 3, 0x80, 0x04, 0x11, 4, 5, 6, 7};
// Compared as bytes and not as decoded pixels, so it fixes the way halving encodes its result as
// well as the pixels it keeps. A change that wrote the same picture in other runs would fail the
// halving test.
const Bytes halving_result = {0x06, 1, 0xFF, 0x06, 3, 0x80};

// Describes a PNG by its own header fields and its decoded samples. read_png fills it as far as it
// gets: a file too short for a header leaves zeros, and one that does not decode leaves pixels
// empty, so a comparison with expected pixels fails without a separate error value.
struct PngPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  Bytes pixels;  // RGB or RGBA as the file holds them
};

// Each of the upper bytes is widened to 32 bits before it is shifted: a plain uint8_t would be
// promoted to int, and a first byte of 128 or more shifted by 24 would run into the sign bit. The
// bytes 0, 0, 2, 0 give 512. The caller makes sure that four bytes exist from at onwards.
uint32_t big_endian(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Takes size, bit depth and colour type from the raw header bytes, and the samples from libpng.
// libpng's simplified interface converts to the format it is asked for, so asking it would hide
// whether the program wrote 8-bit samples or an RGB or RGBA file.
PngPicture read_png(const std::string& path) {
  const Bytes file = ft::read_bytes(path);
  PngPicture picture;
  // A PNG opens with an 8-byte signature and an IHDR chunk of 25 bytes: 4 of length, 4 of type, 13
  // of data and 4 of checksum. With 33 bytes present, the fixed positions read next (16 and 20 for
  // the size, 24 for the depth, 25 for the colour type) lie inside the file.
  if (file.size() < 33) return picture;
  picture.width = big_endian(file, 16);
  picture.height = big_endian(file, 20);
  picture.bit_depth = file[24];
  picture.colour_type = file[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return picture;
  // Keeps the alpha channel where the file has one, since asking for RGB would make libpng blend
  // it away. The caller therefore gets 4 bytes a pixel for an RGBA file and 3 for any other type,
  // and has to index pixels accordingly.
  image.format = picture.colour_type == PNG_COLOR_TYPE_RGBA ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for rows packed without gaps, so the pixel at (x, y) starts at (y *
  // width + x) times the bytes per pixel; the tests index the samples that way.
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    // The buffer was sized before decoding and may be partly filled. Emptying it keeps a damaged
    // file from passing as a picture whose missing part happens to be zeros.
    picture.pixels.clear();
  }
  return picture;
}

// Loads a file the program wrote, so that a test can look at single fields and images. A read
// failure is recorded with EXPECT, because ASSERT needs a function returning void; the workspace
// is then still returned, holding whatever the reader left in it.
std::unique_ptr<Workspace> read_back(const std::string& path) {
  auto workspace = ft::make_workspace();
  workspace->current_file = path;
  EXPECT_EQ(fenwo::document::read_sprite(path, *workspace), fenwo::document::ReadMessage::none);
  return workspace;
}

// Copies the data_size bytes of encoded runs out of the image, so the result stays valid after the
// workspace that owns the image is gone and can be compared with ==. Equal runs mean equal
// encoding, which is stricter than equal pixels.
Bytes image_runs(const TFrameImage& image) {
  return Bytes(image.begin_data(), image.begin_data() + image.data_size);
}

// googletest builds a new fixture object for each test, so each test has its own folders and
// freshly written sprites, and may overwrite even the sample. The derived fixtures below add their
// own sprite to these files and use the same two ways of running commands.
class CliTest : public ::testing::Test {
 protected:
  // Writes the four input files: a whole sprite, a text file, a sprite cut short and one with
  // compressed images. Tests that compare dir.entries() count on these four being the folder's
  // whole content at the start.
  void SetUp() override {
    auto workspace = ft::make_workspace();
    TSprite& sprite = workspace->sprite;
    // The values are chosen to be told apart in the summary: the first centre is negative, and 600
    // does not fit in one byte, so a field read with the wrong sign or width shows.
    ft::set_header(sprite, 1, 2, 3, -4, 5, 600, 7);
    ft::add_sequence(sprite, "walk", 0, {{0, 100}, {1, 120}});
    // The name ends in the single byte 0xE9, and this sequence has no frames. The summary expects
    // the byte as the two UTF-8 bytes of é, so the sample covers both the conversion of names and
    // the empty sequence.
    ft::add_sequence(sprite, "idl\xe9", 1);
    // Images are stored frame by frame with the directions side by side: index = frame * 3 +
    // direction here. Frame 1 with directions 0, 1 and 2 is therefore images 3, 4 and 5, which is
    // how the commands' "0 1 1" reaches known_runs. Image 2 stays as add_collection made it, for
    // the imports to replace.
    ft::add_collection(sprite, "body", 2, 3);
    ft::add_collection(sprite, "legs", 1, 1);
    auto& body = sprite.collections[0];
    for (int i = 0; i < 256; ++i) body.palettes[0][i] = sample_colour(i);
    ft::set_runs(body.images[0], 0, 5, {});          // frame 0, direction 0: no columns
    ft::set_runs(body.images[1], 40000, 40000, {});  // too large to export
    ft::set_runs(body.images[3], 4, 2, halving_source);
    ft::set_runs(body.images[4], 3, 2, known_runs);
    ft::set_runs(body.images[5], 2, 2, overflowing_runs);
    ft::save(sprite, sample);

    ft::write_bytes(not_sprite, "this is a text file, not a sprite");
    // One byte less than the whole file is enough: the reader runs out at the very end, after
    // reading nearly everything. This shows that a fault in the last byte is noticed even by
    // commands that need only an image near the start.
    Bytes cut = ft::read_bytes(sample);
    cut.pop_back();
    ft::write_bytes(truncated, cut);

    // The marker '2' makes this collection one whose images the program does not read. The sprite
    // is otherwise well formed, so info can still list it with status 0, while commands that need
    // pixels or palettes fail with status 1.
    auto packed = ft::make_workspace();
    ft::add_collection(packed->sprite, "packed", 1, 1, '2');
    ft::save(packed->sprite, compressed);
  }

  // Runs a command line in this process, as the program's main does.
  Outcome cli(const std::vector<std::string>& args) {
    // Both streams are local to the call, so nothing printed by one command reaches the outcome of
    // the next. No process is started here, which also lets tests arm file faults and watch
    // allocations around the call.
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    Outcome outcome;
    outcome.status = fenwo::cli::run(args, out_stream, err_stream);
    outcome.out = out_stream.str();
    outcome.err = err_stream.str();
    return outcome;
  }

  // Runs the program as a separate process, with standard output going to stdout_path
  // (a file outside the folder the commands work in, unless given) and standard error to a
  // file.
  Outcome cli_process(const std::vector<std::string>& args, std::string stdout_path = "") {
    // The program's path comes first, as argv[0], followed by the arguments unchanged. No shell is
    // involved, so arguments need no quoting.
    std::vector<std::string> all = {FENWO_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    const bool own_stdout = stdout_path.empty();
    // The captured streams go to a folder of their own: in dir they would show up in dir.entries()
    // and be mistaken for files the command left behind.
    if (own_stdout) stdout_path = capture.path("stdout");
    const std::string err_path = capture.path("stderr");
    Outcome outcome;
    outcome.status = ft::run_program(all, "", stdout_path, err_path);
    // A negative status means the program did not run to an exit of its own, so the capture files
    // may not exist and are not read.
    if (outcome.status < 0) return outcome;
    // A path given by the caller is not read back. With /dev/full this matters, since reading that
    // device yields zero bytes without end.
    if (own_stdout) outcome.out = text_of(ft::read_bytes(stdout_path));
    outcome.err = text_of(ft::read_bytes(err_path));
    return outcome;
  }

  // The order of these members counts: they are initialised from top to bottom, and the path
  // constants, here and in the derived fixtures, call dir.path. Nothing is created at missing or
  // out, so a test can use the presence of out as the sign that a command wrote something.
  ft::TempDir dir;
  ft::TempDir capture;
  const std::string sample = dir.path("sample.spr");
  const std::string not_sprite = dir.path("notes.spr");
  const std::string truncated = dir.path("truncated.spr");
  const std::string compressed = dir.path("compressed.spr");
  const std::string missing = dir.path("missing.spr");
  const std::string out = dir.path("out");
};

// What info prints for the sample, compared as a whole, so spacing and line order are part of the
// expectation. The name stored with the byte 0xE9 appears here as the UTF-8 bytes C3 A9.
const std::string sample_summary =
    "header: depth 1, height 2, width 3, center_x -4, center_y 5, material 600, cover 7\n"
    "sequences: 2\n"
    "  0 \"walk\": collection 0, 2 frames\n"
    "  1 \"idl\xc3\xa9\": collection 1, 0 frames\n"
    "collections: 2\n"
    "  0 \"body\": 2 frames x 3 directions, images read\n"
    "  1 \"legs\": 1 frames x 1 directions, images read\n";

const std::string empty_summary =
    "header: depth 0, height 0, width 0, center_x 0, center_y 0, material 0, cover 0\n"
    "sequences: 0\n"
    "collections: 0\n";

// Each row gives a command line with its status and the full text of both streams. The rows show
// where a message goes: check reports on standard output, because the verdict is its result, while
// the other commands put failures on standard error after "fenwo-cli: " and leave standard output
// empty.
TEST_F(CliTest, CommandsGiveTheirOutputAndStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string not_read = "Sprite with compressed images. Images unaccesible";
  // A compressed sprite is a success for info, which still has something to show, and a failure
  // for check, resave and export-palette. When check is given several files it goes on after a
  // failure, lists them in the order given, repeats included, and returns 1 if one of them failed.
  // A header value that is no number gives 1, not the 2 of a usage error.
  const std::vector<Case> cases = {
      {{"--version"}, 0, "Fenwo v1.1\n", ""},
      {{"info", sample}, 0, sample_summary, ""},
      {{"info", not_sprite}, 1, "", "fenwo-cli: " + not_sprite + ": This is not a .spr file\n"},
      {{"info", compressed},
       0,
       "header: depth 0, height 0, width 0, center_x 0, center_y 0, material 0, cover 0\n"
       "sequences: 0\ncollections: 1\n  0 \"packed\": 1 frames x 1 directions, images not read\n",
       "fenwo-cli: " + compressed + ": " + not_read + "\n"},
      {{"info", missing}, 1, "", "fenwo-cli: " + missing + ": File not found\n"},
      {{"info", truncated}, 1, "", "fenwo-cli: " + truncated + ": Read beyond end of file\n"},
      {{"check", sample}, 0, sample + ": ok\n", ""},
      {{"check", sample, not_sprite, compressed, missing, truncated, sample},
       1,
       sample + ": ok\n" + not_sprite + ": This is not a .spr file\n" + compressed + ": " +
           not_read + "\n" + missing + ": File not found\n" + truncated +
           ": Read beyond end of file\n" + sample + ": ok\n",
       ""},
      {{"resave", not_sprite, out},
       1,
       "",
       "fenwo-cli: " + not_sprite + ": This is not a .spr file\n"},
      {{"resave", compressed, out}, 1, "", "fenwo-cli: " + compressed + ": " + not_read + "\n"},
      {{"export-palette", compressed, "0", out},
       1,
       "",
       "fenwo-cli: " + compressed + ": " + not_read + "\n"},
      {{"resave", sample, out, "--header", "1", "2", "3", "4", "5", "6", "x7"},
       1,
       "",
       "fenwo-cli: 'x7' is not a valid integer value\n"},
      // The file is read before the indexes are looked at.
      {{"halve", missing, "9", "9", "9", out},
       1,
       "",
       "fenwo-cli: " + missing + ": File not found\n"},
  };
  for (const Case& c : cases) {
    // The table runs in one loop, so a failing comparison would otherwise not tell which row it
    // came from. The second word is added only where there is one; "--version" stands alone.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const Outcome outcome = cli(c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
  // Several rows name out as their output and fail. The listing shows that none of them created it
  // or left a temporary file behind, as the four input files are still the only entries.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"compressed.spr", "notes.spr", "sample.spr",
                                                     "truncated.spr"}));
}

// Repeats a few cases through the real executable, because the in-process runs skip its main: the
// exit status as the system sees it, the real standard streams and the files on disk.
TEST_F(CliTest, TheProgramReportsThroughItsStatusStreamsAndFiles) {
  const Outcome version = cli_process({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Fenwo v1.1\n");
  EXPECT_EQ(version.err, "");

  // info without a file is a usage error: status 2, the synopsis on standard error and nothing on
  // standard output, so a script that pipes the output does not take the help text for a result.
  const Outcome usage = cli_process({"info"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_NE(usage.err.find("Usage: fenwo-cli info"), std::string::npos) << usage.err;

  const Outcome failure = cli_process({"info", missing});
  EXPECT_EQ(failure.status, 1);
  EXPECT_EQ(failure.out, "");
  EXPECT_NE(failure.err.find("File not found"), std::string::npos) << failure.err;

  const Outcome written = cli_process({"resave", sample, out});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(ft::read_bytes(out), ft::read_bytes(sample));

#ifndef _WIN32  // a device that is always full
  // Output that cannot be written is a failure, whatever the command did.
  const Outcome full = cli_process({"info", sample}, "/dev/full");
  // Writes to /dev/full fail with "no space left", so info does its work and still has to return
  // 1. If the streams were not checked at the end, a summary lost to a full disk would be reported
  // as success.
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "fenwo-cli: standard output could not be written\n");
#endif
}

// Names come from the file and may hold any byte. Printed raw, a line break would forge a line of
// the summary and the sequence ESC [2J would clear the terminal, so the plain text output escapes
// control characters, quotes and backslashes, while the JSON keeps the true characters.
TEST_F(CliTest, InfoShowsControlCharactersEscaped) {
  auto workspace = ft::make_workspace();
  ft::add_sequence(workspace->sprite, "two\nlines\x1b[2J", 0);
  ft::add_collection(workspace->sprite, "q\"\\\x81\x7f\xe9", 1, 1);
#ifdef _WIN32  // where a name takes no control character
  const std::string odd = dir.path("odd.spr");
  const std::string odd_shown = odd;
#else
  // The path itself holds a control character, which check has to escape when it prints the file's
  // name. The file is still opened by its real name; the escaped form is for display.
  const std::string odd = dir.path("odd\x01.spr");
  const std::string odd_shown = dir.path("odd\\x01.spr");
#endif
  ft::save(workspace->sprite, odd);
  const Outcome outcome = cli({"info", odd});
  EXPECT_EQ(outcome.out,
            "header: depth 0, height 0, width 0, center_x 0, center_y 0, material 0, cover 0\n"
            "sequences: 1\n  0 \"two\\nlines\\x1B[2J\": collection 0, 0 frames\n"
            "collections: 1\n  0 \"q\\\"\\\\\\u0081\\x7F\u00e9\": 1 frames x 1 directions, images "
            "read\n");
  EXPECT_EQ(cli({"check", odd}).out, odd_shown + ": ok\n");

  // JSON escapes only what it must, laid out as the JSON library lays out what it reads back.
  const std::string json = cli({"info", "--json", odd}).out;
  // An ordered document keeps its keys in the order they were read. The dump further down can
  // therefore be compared with the program's text as a whole, which checks key order, indentation
  // and escaping together.
  const auto parsed = nlohmann::ordered_json::parse(json);
  EXPECT_EQ(parsed["sequences"][0]["name"], "two\nlines\x1b[2J");
  // Parsed JSON holds UTF-8, so the expected text spells the characters U+0081 and U+00E9 and not
  // the single bytes stored in the sprite.
  EXPECT_EQ(parsed["collections"][0]["name"], "q\"\\\u0081\x7f\u00e9");
  EXPECT_EQ(parsed.dump(2) + "\n", json);
}

// Status 0 and standard output belong to help that was asked for, status 2 and standard error to a
// command line that cannot be understood. The list runs through wrong counts, malformed numbers,
// unknown, repeated and incomplete options, and indexes the sample does not have.
TEST_F(CliTest, HelpAndUsageErrors) {
  const Outcome help = cli({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with a start position of 0 can match only at the beginning, so a result of 0 means
  // "starts with". The same idiom is used throughout the tests for error prefixes.
  EXPECT_EQ(help.out.rfind("Usage: fenwo-cli COMMAND", 0), 0u) << help.out;
  const Outcome command_help = cli({"export-png", "--help"});
  EXPECT_EQ(command_help.status, 0);
  EXPECT_EQ(command_help.out.rfind(
                "Usage: fenwo-cli export-png FILE C F D OUT [--palette N] [--scale K]\n", 0),
            0u);
  EXPECT_EQ(cli({}).status, 2);

  const std::string raw = dir.path("image.raw");
  ft::write_bytes(raw, Bytes{1, 255});
  // Numbers must be plain decimal digits, so a sign, a space, a point or a "$" is refused, unlike
  // in --header values. The sample has collections 0 and 1, frames 0 and 1 and directions 0 to 2
  // in collection 0, so the index rows lie one past the end. The twenty-digit index exceeds 64
  // bits and must be refused as outside, not wrapped round to a valid one.
  const std::vector<std::vector<std::string>> usage_errors = {
      {"frobnicate", sample},
      {"info"},
      {"info", sample, sample},
      {"info", "--jsn", sample},
      {"check"},
      {"resave", sample},
      {"resave", sample, out, "--header", "1", "2", "3", "4", "5", "6"},
      {"export-png", sample, "0", "1", "1"},
      {"export-png", sample, "-1", "1", "1", out},
      {"export-png", sample, "+0", "1", "1", out},
      {"export-png", sample, "0", "1.0", "1", out},
      {"export-png", sample, "0", "", "1", out},
      {"export-png", sample, "0", " 1", "1", out},
      {"export-png", sample, "0", "1", "$1", out},
      {"export-png", missing, "0", "1", "x", out},  // syntax before the file
      {"import-image", sample, "0", "0", "2", raw, out, "--json"},
      {"export-png", sample, "0", "1", "1", out, "--palette", "4"},
      {"export-png", sample, "0", "1", "1", out, "--palette"},
      {"export-png", sample, "0", "1", "1", out, "--nearest"},
      {"import-png", sample, "0", "1", "1", raw, out, "--palette", "x"},
      {"import-png", sample, "0", "1", "1", raw, out, "--palette", "1", "--palette", "1"},
      {"import-png", sample, "0", "1", "1", raw},
      {"import-png", sample, "0", "2", "1", raw, out},
      // Indexes outside the document: found after the file was read.
      {"halve", sample, "2", "0", "0", out},
      {"halve", sample, "0", "2", "0", out},
      {"halve", sample, "0", "0", "3", out},
      {"render", sample, "1", "0", "1", out},
      {"export-image", sample, "99999999999999999999", "0", "0", out},
      {"export-palette", sample, "2", out},
      {"import-palette", sample, "2", raw, out},
      {"export-palette", not_sprite + "x", "0", out, "extra"},
  };
  // Every row must give the same three results, so a row needs no message of its own: status 2, an
  // empty standard output and an error that starts with the program's name.
  for (const auto& args : usage_errors) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = cli(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("fenwo-cli: ", 0), 0u) << outcome.err;
  }
  // image.raw was added by this test; nothing else has appeared. The rows that name out, including
  // those whose fault is found after the sprite was read, stop before creating it.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"compressed.spr", "image.raw", "notes.spr",
                                                     "sample.spr", "truncated.spr"}));
}

// Options read as GNU tools read them: a value joined with "=" or following, long names
// shortened while unambiguous, options before, between or after the arguments, "--" ending
// them; a word that is a negative number is an argument.
TEST_F(CliTest, OptionFormsGiveTheSameResult) {
  const std::vector<std::string> image = {sample, "0", "1", "1"};
  // Puts the options either between the command and its arguments or after the output path, so
  // that the same options can be tried in both places. The command word stays first.
  const auto export_png = [&](const std::string& target, std::vector<std::string> options,
                              bool options_first = false) {
    std::vector<std::string> args = {"export-png"};
    if (options_first) args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), image.begin(), image.end());
    args.push_back(target);
    if (!options_first) args.insert(args.end(), options.begin(), options.end());
    return cli(args);
  };
  ASSERT_EQ(export_png(dir.path("palette0.png"), {}).status, 0);
  // The reference for all the forms below: palette 1 at scale 2, with each value as a word of its
  // own.
  ASSERT_EQ(export_png(dir.path("spaced.png"), {"--palette", "1", "--scale", "2"}).status, 0);
  const Bytes spaced = ft::read_bytes(dir.path("spaced.png"));
  // Shows that the options have an effect at all. If they were ignored, every form would give the
  // same picture and the comparisons that follow would prove nothing.
  EXPECT_NE(spaced, ft::read_bytes(dir.path("palette0.png")));
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool options_first;
  } png_forms[] = {
      {"joined", {"--palette=1", "--scale=2"}, false},
      {"shortened", {"--pal=1", "--sc", "2"}, false},
      {"first", {"--scale=2", "--palette", "1"}, true},
      {"quiet", {"-q", "--palette=1", "--quiet", "--scale", "2"}, false},
  };
  // Each form writes to a file of its own name and is compared with the reference byte for byte.
  // The quiet form gives -q twice in two spellings, so repeating that option is accepted, while a
  // repeated --palette is an error in the tests of messages.
  for (const auto& form : png_forms) {
    SCOPED_TRACE(form.name);
    const std::string target = dir.path(std::string(form.name) + ".png");
    const Outcome outcome = export_png(target, form.options, form.options_first);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(ft::read_bytes(target), spaced);
  }

  const std::vector<std::vector<std::string>> size_forms = {
      {"-s", "16"}, {"-s16"}, {"--size=16"}, {"--size", "16"}};
  // The sample cannot be used here: its first image has no columns and thumbnail finds nothing to
  // show in it. This sprite has a single image with pixels.
  auto small = ft::make_workspace();
  ft::add_collection(small->sprite, "one", 1, 1);
  ft::set_runs(small->sprite.collections[0].images[0], 3, 2, known_runs);
  const std::string small_path = dir.path("small.spr");
  ft::save(small->sprite, small_path);
  Bytes first_thumbnail;
  for (const auto& form : size_forms) {
    SCOPED_TRACE(form[0]);
    std::vector<std::string> args = {"thumbnail"};
    args.insert(args.end(), form.begin(), form.end());
    args.insert(args.end(), {small_path, out});
    ASSERT_EQ(cli(args).status, 0);
    // The first form sets the reference and is then compared with itself; the three that follow
    // are the real checks. out is overwritten in each round.
    if (first_thumbnail.empty()) first_thumbnail = ft::read_bytes(out);
    EXPECT_EQ(ft::read_bytes(out), first_thumbnail);
  }

  // Header values may look like options; a file named like an option follows "--".
  ASSERT_EQ(cli({"resave", sample, out, "--header", "-1", "-2", "--", "-h", "5", "6", "7"}).status,
            1);
  // After --header the next seven words are its values, whatever they look like, so "-1" and "-2"
  // are not taken for options. In the call before this one "--" is taken as a value in the same
  // way and fails as a number with status 1, where an option error would give 2.
  ASSERT_EQ(cli({"resave", sample, out, "--header", "-1", "-2", "3", "-4", "5", "6", "7"}).status,
            0);
  // The height is stored in one byte, so -2 becomes 256 - 2 = 254. This confirms that "-2" arrived
  // as the second value.
  EXPECT_EQ(read_back(out)->sprite.height, 254);
  // After "--" the word "-q" is a file name. The message names a file that was not found, which
  // shows that -q was not taken as the quiet option.
  EXPECT_EQ(cli({"check", "--", "-q"}).out, "-q: File not found\n");
}

// Compares the forms of help and version with one another, then fixes the exact wording of usage
// errors. A message is followed by the synopsis of the command concerned, or by a pointer to
// --help where no command was recognised.
TEST_F(CliTest, HelpVersionAndUsageErrorsInEveryForm) {
  const Outcome usage = cli({"--help"});
  // "-q --help" is included because a global option before --help must not hide it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"help"}, {"-q", "--help"}}) {
    EXPECT_EQ(cli(args).out, usage.out) << args[0];
  }
  // Each command: a line saying what it does, then its synopsis.
  EXPECT_NE(usage.out.find("  check: read sprite files and say which are whole\n"
                           "      fenwo-cli check [-q] FILE...\n"),
            std::string::npos)
      << usage.out;
  EXPECT_NE(usage.out.find("  export-png: write an image as an RGBA PNG in one of its palettes\n"
                           "      fenwo-cli export-png FILE C F D OUT [--palette N] [--scale K]\n"),
            std::string::npos);

  const Outcome command_help = cli({"import-png", "--help"});
  ASSERT_EQ(command_help.status, 0);
  EXPECT_EQ(command_help.out.rfind("Usage: fenwo-cli import-png FILE C F D PNG OUT", 0), 0u);
  // Help wins over an incomplete command line: "--palette" without its number would be a usage
  // error by itself, but with --help before it the help is printed with status 0. The last form
  // shortens the option to "--he".
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"import-png", "-h"},
                                             {"help", "import-png"},
                                             {"import-png", sample, "--help", "--palette"},
                                             {"import-png", "--he"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = cli(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, command_help.out);
  }
  // "--vers" is accepted because it begins just one of the long options, --version.
  for (const char* version : {"-V", "--version", "--vers"}) {
    EXPECT_EQ(cli({version}).out, "Fenwo v1.1\n") << version;
  }

  const std::string png_usage =
      "Usage: fenwo-cli export-png FILE C F D OUT [--palette N] [--scale K]\n";
  // The messages name the full option even when a shortened or joined form was typed: "--pal" is
  // reported as --palette, and "--nearest=yes" without its value. "-1" and "-12" are read as
  // arguments, so the complaint is about the collection or frame number and not about an unknown
  // option. A lone "-q" has no command and gets the whole help text on standard error.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } errors[] = {
      {{"export-png", sample, "0", "1", "1", out, "--palette"},
       "fenwo-cli: --palette needs a number\n" + png_usage},
      {{"export-png", sample, "0", "1", "1", out, "--palette=1", "--pal", "2"},
       "fenwo-cli: --palette given twice\n" + png_usage},
      {{"export-png", sample, "0", "1", "1", out, "-x"},
       "fenwo-cli: unknown option '-x' for export-png\n" + png_usage},
      {{"export-png", sample, "0", "1", "1", out, "--nearest=yes"},
       "fenwo-cli: unknown option '--nearest' for export-png\n" + png_usage},
      {{"export-png", sample, "-1", "1", "1", out},
       "fenwo-cli: collection '-1' is not a plain decimal number\n" + png_usage},
      {{"export-png", sample, "0", "-12", "1", out},
       "fenwo-cli: frame '-12' is not a plain decimal number\n" + png_usage},
      {{"info", "--jsn", sample},
       "fenwo-cli: unknown option '--jsn' for info\nUsage: fenwo-cli info [--json] FILE\n"},
      {{"info", "--json=1", sample},
       "fenwo-cli: --json takes no value\nUsage: fenwo-cli info [--json] FILE\n"},
      {{"thumbnail", sample, out, "-s"},
       "fenwo-cli: -s needs a number\nUsage: fenwo-cli thumbnail [-s SIZE] FILE OUT\n"},
      {{"help", "frobnicate"},
       "fenwo-cli: unknown command 'frobnicate'\nTry 'fenwo-cli --help'.\n"},
      {{"help", "check", "info"},
       "fenwo-cli: help takes one command: 2 given\nTry 'fenwo-cli --help'.\n"},
      {{"--frobnicate", "info", sample},
       "fenwo-cli: unknown option '--frobnicate'\nTry 'fenwo-cli --help'.\n"},
      {{"-q"}, usage.out},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(::testing::PrintToString(e.args));
    const Outcome outcome = cli(e.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, e.err);
  }
}

// Standard output carries what was asked for; --quiet leaves out check's "ok" lines and the
// notes, and keeps the failures.
TEST_F(CliTest, QuietKeepsOnlyFailures) {
  // A file that fails is still listed with -q, on standard output as without it; the two "ok"
  // lines around it are dropped.
  EXPECT_EQ(cli({"check", "-q", sample, not_sprite, sample}).out,
            not_sprite + ": This is not a .spr file\n");
  // The option also works before the command word. With nothing to report both streams stay empty,
  // and the status alone carries the verdict.
  const Outcome all_ok = cli({"--quiet", "check", sample});
  EXPECT_EQ(all_ok.status, 0);
  EXPECT_EQ(all_ok.out + all_ok.err, "");

  // Four colours are fewer than the 256 of a palette. The import succeeds and adds a note about
  // the count, which makes it a command with a note to silence.
  std::string hex;
  for (int i = 0; i < 4; ++i) hex += "102030\n";
  ft::write_bytes(dir.path("short.hex"), hex);
  const Outcome noted = cli({"import-palette", sample, "0", dir.path("short.hex"), out});
  EXPECT_EQ(noted.out, "");
  EXPECT_EQ(noted.err, "fenwo-cli: " + dir.path("short.hex") + ": 4 of 256 colours\n");
  const Outcome quiet = cli({"import-palette", "-q", sample, "0", dir.path("short.hex"), out});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  // The note goes and the error stays: with -q a failing import still says on standard error which
  // file could not be read.
  const Outcome failed = cli({"import-palette", "-q", missing, "0", dir.path("short.hex"), out});
  EXPECT_EQ(failed.err, "fenwo-cli: " + missing + ": File not found\n");
}

// Builds a small sprite with values at the edges of their fields and compares the JSON both as a
// parsed document and as text. The layout is therefore part of what is promised to programs that
// read it.
TEST_F(CliTest, JsonShowsTheWholeDocument) {
  auto workspace = ft::make_workspace();
  TSprite& sprite = workspace->sprite;
  // 200 exceeds a signed byte, -70000 exceeds 16 bits and 65535 is the largest unsigned 16-bit
  // value. A field read or printed with the wrong width or sign would change its number.
  ft::set_header(sprite, 200, 2, 3, -70000, 5, 65535, 9);
  ft::add_sequence(sprite, "w\xe9", 0, {{1, 100}, {-1, 7}});
  ft::add_collection(sprite, "c", 1, 2);
  auto& collection = sprite.collections[0];
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 256; ++i) {
      // The palette number goes into the red byte and the entry number into the blue one, so all
      // 1024 entries differ and a swapped palette or entry shows. Unlike the palette exports, the
      // JSON carries the whole 32-bit entry, so the top byte 0xFF has to appear too.
      collection.palettes[p][i] = 0xFF000000u | static_cast<uint32_t>(p) << 16 | i;
    }
  }
  collection.bounds[0] = {-1, -2, 30, 40};
  collection.bounds[1] = {0, 0, 0, 0};
  // "123456789" is the usual check text for checksums: its CRC-32 is 0xCBF43926, the 3421780262
  // expected below. This ties data_crc32 to the common CRC-32, which other tools can compute. The
  // second image has no data, whose CRC-32 is 0.
  const std::string digits = "123456789";
  ft::set_runs(collection.images[0], 7, 8, Bytes(digits.begin(), digits.end()));
  collection.images[0].opaque_1 = 11;
  collection.images[0].opaque_2 = 250;
  ft::set_runs(collection.images[1], 0, 0, {});
  collection.images[1].opaque_1 = 0;
  collection.images[1].opaque_2 = 0;
  const std::string path = dir.path("small.spr");
  ft::save(sprite, path);

  const Outcome outcome = cli({"info", "--json", path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  using nlohmann::ordered_json;
  // The 1024 entries are generated by the same formula as above and not written out in the literal
  // below.
  ordered_json palettes = ordered_json::array();
  for (int p = 0; p < 4; ++p) {
    ordered_json entries = ordered_json::array();
    for (int i = 0; i < 256; ++i)
      entries.push_back(0xFF000000u | static_cast<uint32_t>(p) << 16 | i);
    palettes.push_back(entries);
  }
  ordered_json expected = ordered_json::parse(R"({
    "format_version": 1,
    "header": {"depth": 200, "height": 2, "width": 3, "center_x": -70000, "center_y": 5,
               "material": 65535, "cover": 9},
    "sequences": [{"name": "wé", "collection_index": 0,
                   "frames": [{"image": 1, "step": 100}, {"image": -1, "step": 7}]}],
    "collections": [{
      "name": "c", "image_block_offset": 118, "frame_count": 1, "direction_count": 2,
      "image_marker": 49, "images_read": true, "palettes": null,
      "images": [
        {"left": -1, "top": -2, "right": 30, "bottom": 40, "width": 7, "height": 8,
         "opaque_1": 11, "opaque_2": 250, "data_size": 9, "data_crc32": 3421780262},
        {"left": 0, "top": 0, "right": 0, "bottom": 0, "width": 0, "height": 0,
         "opaque_1": 0, "opaque_2": 0, "data_size": 0, "data_crc32": 0}]}]})");
  // The literal holds null under "palettes" to reserve its place. Assigning to a key that exists
  // keeps its position in an ordered document, so the order of the keys is still that of the
  // literal.
  expected["collections"][0]["palettes"] = palettes;
  // Ordered objects compare key by key in order, so this checks the order of the keys too.
  EXPECT_EQ(ordered_json::parse(outcome.out), expected);
  // The parsed comparison says which value is wrong; this one adds the layout, two spaces of
  // indentation and one line break at the end.
  EXPECT_EQ(expected.dump(2) + "\n", outcome.out);

  // A failed read gives no partial JSON: standard output stays empty, so a reader of it cannot
  // take half a document for a whole one.
  const Outcome not_sprite_json = cli({"info", "--json", not_sprite});
  EXPECT_EQ(not_sprite_json.status, 1);
  EXPECT_EQ(not_sprite_json.out, "");
  EXPECT_EQ(not_sprite_json.err, "fenwo-cli: " + not_sprite + ": This is not a .spr file\n");
}

// The page that describes the JSON names every key the program writes, in a table row of its
// own ("| `key` |").
TEST_F(CliTest, JsonKeysAreAllDescribed) {
  // The page is read from the source tree, whose path the build supplies as a string literal that
  // joins with the one after it.
  const std::string page = text_of(ft::read_bytes(FENWO_SOURCE_DIR "/docs/info-json.md"));
  const auto json = nlohmann::json::parse(cli({"info", "--json", sample}).out);
  std::set<std::string> keys;
  // Walks objects and arrays to any depth and gathers the key names; the set keeps each name once,
  // however many images or frames repeat it. It is a std::function because a lambda needs a name
  // to call itself by. Keys that appear only for other kinds of sprite are not seen, as the walk
  // covers the sample's JSON.
  const std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& value) {
    if (value.is_object()) {
      for (const auto& [key, member] : value.items()) {
        keys.insert(key);
        collect(member);
      }
    } else if (value.is_array()) {
      for (const auto& element : value) collect(element);
    }
  };
  collect(json);
  for (const std::string& key : keys) {
    // The bars and backquotes are part of the search, so a key merely mentioned in running text,
    // or contained in a longer key, does not count as described.
    EXPECT_NE(page.find("| `" + key + "` |"), std::string::npos) << key;
  }
  EXPECT_EQ(json["format_version"], 1);
}

// The sample was written by the test support's save, so equal bytes mean that reading and writing
// lose and reorder nothing.
TEST_F(CliTest, ResaveReproducesTheWritersBytes) {
  const Outcome outcome = cli({"resave", sample, out});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(ft::read_bytes(out), ft::read_bytes(sample));

  // The output is now the input itself. The file has to be read in full before it is replaced, or
  // the sprite would be destroyed by its own resave.
  const Bytes before = ft::read_bytes(sample);
  ASSERT_EQ(cli({"resave", sample, sample}).status, 0);
  EXPECT_EQ(ft::read_bytes(sample), before);
}

TEST_F(CliTest, ResaveHeaderTextsAreConvertedAndCut) {
  // --header stands before the file names here and takes exactly seven words, after which the two
  // paths are read as usual.
  const Outcome outcome =
      cli({"resave", "--header", "300", "-1", "$10", "-5", " 7", "65536", "$1FF", sample, out});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto saved = read_back(out);
  // The values are cut to their fields: 300 - 256 = 44, -1 becomes 255, "$10" is hexadecimal 16, "
  // 7" is 7 despite its space, 65536 becomes 0 in 16 bits, and "$1FF" = 511 becomes 255. The
  // centres are wider and keep -5.
  EXPECT_EQ(saved->sprite.depth, 44);
  EXPECT_EQ(saved->sprite.height, 255);
  EXPECT_EQ(saved->sprite.width, 16);
  EXPECT_EQ(saved->sprite.center_x, -5);
  EXPECT_EQ(saved->sprite.center_y, 7);
  EXPECT_EQ(saved->sprite.material, 0);
  EXPECT_EQ(saved->sprite.cover, 255);
  // The counts are not among the seven values, so they must still match what the file holds.
  EXPECT_EQ(saved->sprite.sequence_count, 2);
  EXPECT_EQ(saved->sprite.collection_count, 2);
}

TEST_F(CliTest, ExportsRawPixelsAndPalette) {
  ASSERT_EQ(cli({"export-image", sample, "0", "1", "1", out}).status, 0);
  // Two bytes a pixel, index then alpha. The alpha-only pixel has index 0 with its alpha of 64,
  // and both the transparent pixel and the position the runs do not reach are written as 0, 0, so
  // the file has the full 3 * 2 * 2 = 12 bytes.
  EXPECT_EQ(ft::read_bytes(out), (Bytes{5, 255, 7, 255, 16, 128, 0, 64, 0, 0, 0, 0}));

  ASSERT_EQ(cli({"export-palette", sample, "0", out}).status, 0);
  Bytes expected;
  // 256 entries of three bytes, 768 in all, with the unused fourth byte of each entry left out.
  for (int i = 0; i < 256; ++i) {
    for (uint8_t v : rgb_of(sample_colour(i))) expected.push_back(v);
  }
  EXPECT_EQ(ft::read_bytes(out), expected);
}

// Fixes how indexes and alphas turn into RGBA. The colour is kept even where the alpha is 0, so a
// transparent pixel carries the colour of entry 0 and not black; the import tests depend on such
// colours surviving the round trip.
TEST_F(CliTest, ExportPngColoursEachDecodedPixel) {
  const Outcome outcome = cli({"export-png", sample, "0", "1", "1", out});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const PngPicture picture = read_png(out);
  EXPECT_EQ(picture.width, 3u);
  EXPECT_EQ(picture.height, 2u);
  EXPECT_EQ(picture.bit_depth, 8);
  EXPECT_EQ(picture.colour_type, PNG_COLOR_TYPE_RGBA);
  // Index and alpha of each pixel; index 0 is palette entry 0's colour whatever the alpha.
  const std::array<std::pair<int, int>, 6> decoded = {
      {{5, 255}, {7, 255}, {16, 128}, {0, 64}, {0, 0}, {0, 0}}};
  Bytes expected;
  for (auto [index, alpha] : decoded) {
    for (uint8_t v : rgb_of(sample_colour(index))) expected.push_back(v);
    expected.push_back(static_cast<uint8_t>(alpha));
  }
  EXPECT_EQ(picture.pixels, expected);

  // Pixels counted straight across the row's end, as decoding counts them.
  ASSERT_EQ(cli({"export-png", sample, "0", "1", "2", out}).status, 0);
  // The image is 2 x 2 and its first run holds three pixels, so the third one lands at the start
  // of the second row and the next run fills the last position. Render treats the same runs
  // differently.
  expected.clear();
  for (int index : {1, 2, 3, 4}) {
    for (uint8_t v : rgb_of(sample_colour(index))) expected.push_back(v);
    expected.push_back(255);
  }
  EXPECT_EQ(read_png(out).pixels, expected);
}

// Render gives an opaque RGB picture with the sprite blended over a grey of 100, so there is no
// alpha left to check and the expected values come from blend.
TEST_F(CliTest, RenderDrawsAsThePreviewDoes) {
  const Outcome outcome = cli({"render", sample, "0", "1", "1", out});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const PngPicture picture = read_png(out);
  EXPECT_EQ(picture.width, 3u);
  EXPECT_EQ(picture.height, 2u);
  EXPECT_EQ(picture.bit_depth, 8);
  EXPECT_EQ(picture.colour_type, PNG_COLOR_TYPE_RGB);
  const auto [r16, g16, b16] = rgb_of(sample_colour(16));
  // An alpha-only pixel darkens the background without taking a palette colour: black at 64 over
  // the grey gives 74 in each channel.
  const uint8_t black_64 = blend(0, 64);
  Bytes expected;
  for (uint8_t v : rgb_of(sample_colour(5))) expected.push_back(v);
  for (uint8_t v : rgb_of(sample_colour(7))) expected.push_back(v);
  // The pixel with alpha 128 is blended channel by channel: a channel of 48, the red of entry 16,
  // gives (48 * 128 + 100 * 127) / 255 = 73 after truncation.
  expected.insert(expected.end(), {blend(r16, 128), blend(g16, 128), blend(b16, 128)});
  expected.insert(expected.end(), {black_64, black_64, black_64});  // alpha-only: black
  expected.insert(expected.end(), {100, 100, 100, 100, 100, 100});  // transparent, unreached
  EXPECT_EQ(picture.pixels, expected);

  // The row changes only between runs: the third pixel of the first run falls outside the
  // canvas, and the next run starts the second row.
  ASSERT_EQ(cli({"render", sample, "0", "1", "2", out}).status, 0);
  expected.clear();
  // Pixels 1 and 2 fill the first row and 3 is lost. Index 4 starts the second row, and the
  // position after it stays at the background grey, which is appended next.
  for (int index : {1, 2, 4}) {
    for (uint8_t v : rgb_of(sample_colour(index))) expected.push_back(v);
  }
  expected.insert(expected.end(), {100, 100, 100});
  EXPECT_EQ(read_png(out).pixels, expected);
}

// Runs the commands that change a sprite and reads each result back, checking the part that should
// change and a neighbour that should not. The steps up to the last write to out, so sample stays
// the unchanged reference until then.
TEST_F(CliTest, HalveAndImportsWriteTheChangedSprite) {
  // Collection 0, frame 1, direction 0 is image 3, which holds the 4 x 2 halving example. Image 4
  // beside it has to keep its runs.
  ASSERT_EQ(cli({"halve", sample, "0", "1", "0", out}).status, 0);
  {
    const auto saved = read_back(out);
    const TFrameImage& halved = saved->sprite.collections[0].images[3];
    EXPECT_EQ(halved.width, 2);
    EXPECT_EQ(halved.height, 1);
    EXPECT_EQ(image_runs(halved), halving_result);
    EXPECT_EQ(image_runs(saved->sprite.collections[0].images[4]), known_runs);
  }

  const std::string raw = dir.path("knight_2x1.raw");
  // The pairs are index 9 at alpha 0x40 and index 7 at alpha 0. The second comes back as a plain
  // transparent pixel, so its index is not kept.
  ft::write_bytes(raw, Bytes{9, 0x40, 7, 0, 3});  // the odd last byte is no pixel
  ASSERT_EQ(cli({"import-image", sample, "0", "0", "2", raw, out}).status, 0);
  {
    const auto saved = read_back(out);
    const TFrameImage& imported = saved->sprite.collections[0].images[2];
    EXPECT_EQ(image_runs(imported), (Bytes{0x06, 9, 0x40, 0x04}));
    const auto original = read_back(sample);
    // Without --by-name the size in the file's name has no effect: the image keeps the width and
    // height it had, although just two pixels were imported.
    EXPECT_EQ(imported.width, original->sprite.collections[0].images[2].width);
    EXPECT_EQ(imported.height, original->sprite.collections[0].images[2].height);
  }

  // 256 entries of red i, green 255 - i and blue 7. The file is named after the part of
  // knight_2x1.raw before the underscore, which is where --by-name looks for the palette; it is
  // written after the first import, which did not need it.
  Bytes act;
  for (int i = 0; i < 256; ++i) act.insert(act.end(), {uint8_t(i), uint8_t(255 - i), 7});
  ft::write_bytes(dir.path("knight.act"), act);
  ASSERT_EQ(cli({"import-image", "--by-name", sample, "0", "0", "2", raw, out}).status, 0);
  {
    // With --by-name, "2x1" sets the size and knight.act replaces palette 0 of the collection.
    // Entry 200 becomes 200, 55, 7, with the top byte 0.
    const auto saved = read_back(out);
    const auto& collection = saved->sprite.collections[0];
    EXPECT_EQ(collection.images[2].width, 2);
    EXPECT_EQ(collection.images[2].height, 1);
    EXPECT_EQ(image_runs(collection.images[2]), (Bytes{0x06, 9, 0x40, 0x04}));
    EXPECT_EQ(collection.palettes[0][200], (200u << 16) | (55u << 8) | 7u);
  }

  act.push_back(99);  // bytes past 768 are ignored
  ft::write_bytes(dir.path("palette.act"), act);
  ASSERT_EQ(cli({"import-palette", sample, "1", dir.path("palette.act"), out}).status, 0);
  {
    const auto saved = read_back(out);
    const auto original = read_back(sample);
    // Collection 1 was named, so its palette 0 changes. Its palette 1 and the palettes of
    // collection 0 must be what they were, which shows that the import touches one palette of one
    // collection.
    const auto& legs = saved->sprite.collections[1];
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(legs.palettes[0][i], uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 7u) << i;
    }
    EXPECT_EQ(legs.palettes[1], original->sprite.collections[1].palettes[1]);
    EXPECT_EQ(saved->sprite.collections[0].palettes[0],
              original->sprite.collections[0].palettes[0]);
  }

  // OUT may be FILE itself.
  ASSERT_EQ(cli({"halve", sample, "0", "1", "0", sample}).status, 0);
  // Halving in place has to give the same runs as halving into another file, so the source must
  // not be overwritten while it is still needed.
  EXPECT_EQ(image_runs(read_back(sample)->sprite.collections[0].images[3]), halving_result);
}

// Each case fails at a different stage: reading the sprite, checking the request, reading a second
// input, or opening the output. In all of them a file already at out must keep its bytes, and no
// temporary file may remain.
TEST_F(CliTest, FailuresLeaveAnExistingOutAsItWas) {
  const std::string raw = dir.path("image.raw");
  ft::write_bytes(raw, Bytes{1, 255});
  // The size in a name is split at a small "x". With a capital one, "2X1" is tried as a single
  // number and named in the error.
  const std::string bad_name = dir.path("bad_2X1.raw");
  ft::write_bytes(bad_name, Bytes{1, 255});
  // The name is well formed, so the import gets as far as looking for lone.act beside it and fails
  // there. A --by-name import without its palette changes nothing.
  const std::string lone = dir.path("lone_2x1.raw");
  ft::write_bytes(lone, Bytes{1, 255});
  // 100 bytes are fewer than the 768 that a raw palette needs.
  const std::string short_palette = dir.path("short.act");
  ft::write_bytes(short_palette, Bytes(100, 1));
#ifdef _WIN32
  // A device is refused at once, never read.
  const std::string fifo = "NUL";
#else
  // An input pipe with no writer is refused at once, never waited on.
  const std::string fifo = dir.path("input.spr");
  // A named pipe opened for reading blocks until a writer appears, so a program that simply opened
  // its input would hang here. It carries the .spr extension, so the name gives no reason to
  // refuse it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // An empty err stands for "starts with the program's name", used where the exact wording is not
  // the point; the other rows compare the whole text. The frame index 5 is the one usage error in
  // the table, with status 2.
  const std::vector<Case> cases = {
      {{"resave", not_sprite, out}, 1, "fenwo-cli: " + not_sprite + ": This is not a .spr file\n"},
      {{"resave", sample, out, "--header", "", "2", "3", "4", "5", "6", "7"},
       1,
       "fenwo-cli: '' is not a valid integer value\n"},
      {{"export-image", truncated, "0", "0", "0", out},
       1,
       "fenwo-cli: " + truncated + ": Read beyond end of file\n"},
      {{"export-image", sample, "0", "0", "1", out}, 1, ""},  // too large
      {{"export-png", sample, "0", "0", "0", out}, 1, ""},    // no columns
      {{"export-png", sample, "0", "0", "1", out}, 1, ""},
      {{"render", sample, "0", "0", "0", out}, 1, ""},
      {{"render", sample, "0", "0", "1", out}, 1, ""},
      {{"halve", sample, "0", "5", "0", out}, 2, ""},
      {{"import-image", sample, "0", "0", "2", dir.path("none.raw"), out},
       1,
       "fenwo-cli: " + dir.path("none.raw") + ": File not found\n"},
      {{"import-image", sample, "0", "0", "2", bad_name, out, "--by-name"},
       1,
       "fenwo-cli: '2X1' is not a valid integer value\n"},
      {{"import-image", sample, "0", "0", "2", raw, out, "--by-name"},
       1,
       "fenwo-cli: 'image' is not a valid integer value\n"},
      {{"import-image", sample, "0", "0", "2", lone, out, "--by-name"},
       1,
       "fenwo-cli: " + dir.path("lone.act") + ": File not found\n"},  // none beside it
      {{"export-palette", compressed, "0", out}, 1, ""},
      {{"import-palette", sample, "0", short_palette, out},
       1,
       "fenwo-cli: " + short_palette + ": Read beyond end of file\n"},
      {{"export-palette", sample, "0", dir.path("absent/out.act")},
       1,
       "fenwo-cli: " + dir.path("absent/out.act") + ": File not found\n"},
      {{"info", fifo}, 1, "fenwo-cli: " + fifo + ": Not a regular file\n"},
      {{"export-palette", sample, "0", dir.root()},
       1,
       "fenwo-cli: " + dir.root() + ": File access denied\n"},
  };
  // Zero and 255 are among the bytes so that a rewrite through text handling would not pass as
  // unchanged.
  const Bytes precious = {'k', 'e', 'e', 'p', 0, 255};
  ft::write_bytes(out, precious);
  // Listed after out was written and the pipe was made, so both belong to the expected content of
  // the folder.
  const std::vector<std::string> files = dir.entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome outcome = cli(c.args);
    EXPECT_EQ(outcome.status, c.status);
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err.rfind("fenwo-cli: ", 0), 0u) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, c.err);
    }
    EXPECT_EQ(ft::read_bytes(out), precious);
    EXPECT_EQ(dir.entries(), files);
  }
}

// The commands that use one image pass over the other images' runs as check does, so a file
// damaged anywhere fails them with check's message, and an intact one gives its image.
// Palettes in every format round-trip through any palette N; a short list sets its first
// entries; a list too long is refused and writes nothing.
TEST_F(CliTest, PaletteFormatsAndNumbers) {
  // The six rows cover a format chosen by the extension and one chosen by --format. signature is
  // the text the file must begin with, and is empty for the formats that have none. r.pal shows
  // that --format wins over the extension, since .pal alone gives the JASC form.
  const struct {
    const char* name;
    const char* format;  // --format, or "" for the extension's
    const char* signature;
  } cases[] = {{"p.act", "", ""}, {"p.gpl", "", "GIMP Palette"}, {"p.pal", "", "JASC-PAL"},
               {"p.hex", "", ""}, {"r.pal", "riff", "RIFF"},     {"j.txt", "jasc", "JASC-PAL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string palette_file = dir.path(c.name);
    const std::string again = dir.path(std::string("again-") + c.name);
    std::vector<std::string> format;
    if (*c.format != 0) format = {"--format", c.format};
    auto with_format = [&](std::vector<std::string> args) {
      args.insert(args.end(), format.begin(), format.end());
      return args;
    };
    ASSERT_EQ(
        cli(with_format({"export-palette", sample, "0", palette_file, "--palette", "1"})).status,
        0);
    const std::vector<uint8_t> written = ft::read_bytes(palette_file);
    // With an empty signature this compares two empty strings and passes; the size check after it
    // still tells .act apart.
    EXPECT_EQ(std::string(written.begin(), written.begin() + std::strlen(c.signature)),
              c.signature);
    // Written as an equality of two conditions: p.act must have 768 bytes, and no other format may
    // happen to have that size.
    EXPECT_EQ(written.size() == 768, std::string_view(c.name) == "p.act");
    // The import gets no --format, even for r.pal and j.txt, so the format has to be found from
    // the file itself. Palette 1 goes into palette 3 and is exported from there, so a mix-up of
    // palette numbers would change the colours.
    ASSERT_EQ(cli({"import-palette", sample, "0", palette_file, out, "--palette", "3"}).status, 0);
    ASSERT_EQ(cli(with_format({"export-palette", out, "0", again, "--palette", "3"})).status, 0);
    // The same colours; a GIMP palette names the palette it came from.
    std::string again_text = text_of(ft::read_bytes(again));
    // The GIMP file contains the palette's number, so the second export says 3 where the first
    // says 1. The nine characters of "palette 3" are replaced and the line break after them is
    // kept.
    if (std::string_view(c.name) == "p.gpl") {
      const size_t at = again_text.find("palette 3\n");
      ASSERT_NE(at, std::string::npos);
      again_text.replace(at, 9, "palette 1");
    }
    EXPECT_EQ(again_text, text_of(written));
  }
  EXPECT_EQ(cli({"export-palette", sample, "0", dir.path("x.pal"), "--format", "bmp"}).status, 2);
  // A .gpl palette is named after its collection; an extension of no palette format is
  // refused, naming the formats, and writes nothing; --format writes it all the same.
  ASSERT_EQ(cli({"export-palette", sample, "1", dir.path("legs.gpl"), "--palette=2"}).status, 0);
  // The first 40 characters: 13 of the first line, 22 of the name line and 5 of the third, enough
  // to check the collection's name and the palette number.
  EXPECT_EQ(text_of(ft::read_bytes(dir.path("legs.gpl"))).substr(0, 40),
            "GIMP Palette\nName: legs, palette 2\nColum");
  const Outcome unknown = cli({"export-palette", sample, "0", dir.path("colours.png")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "fenwo-cli: 'colours.png' names no palette format; name it .act or .raw (768 bytes "
            "of red, green, blue), .gpl (GIMP), .pal (JASC), .hex, or give --format "
            "act|gpl|jasc|riff|hex\nUsage: fenwo-cli export-palette FILE C OUT [--palette N] "
            "[--format act|gpl|jasc|riff|hex]\n");
  // The refusal must come before the output is created, or a file without usable content would
  // remain under the name given.
  EXPECT_FALSE(std::filesystem::exists(dir.path("colours.png")));
  ASSERT_EQ(cli({"export-palette", sample, "0", dir.path("colours.png"), "--format=act"}).status,
            0);
  EXPECT_EQ(ft::read_bytes(dir.path("colours.png")).size(), 768u);
  // 32 equal colours, a list far shorter than a palette.
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "102030\n";
  ft::write_bytes(dir.path("short.hex"), hex);
  const Outcome imported = cli({"import-palette", sample, "0", dir.path("short.hex"), out});
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err, "fenwo-cli: " + dir.path("short.hex") + ": 32 of 256 colours\n");
  const auto result = read_back(out);
  // Entry 31 is the last one replaced, with a top byte of 0, and entry 32 is the first one kept,
  // with its old top byte as well. Together they fix the edge of a short import.
  EXPECT_EQ(result->sprite.collections[0].palettes[0][31], 0x102030u);
  EXPECT_EQ(result->sprite.collections[0].palettes[0][32], sample_colour(32));

  // 300 colours cannot fit in a palette. Taking the first 256 would lose colours without saying
  // so, so the import is refused and the new file is not created.
  std::string gpl = "GIMP Palette\n";
  for (int i = 0; i < 300; ++i) gpl += "1 2 3\n";
  ft::write_bytes(dir.path("many.gpl"), gpl);
  const std::string never = dir.path("never.spr");
  const Outcome refused = cli({"import-palette", sample, "0", dir.path("many.gpl"), never});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "fenwo-cli: " + dir.path("many.gpl") + ": Palette has 300 colours, at most 256\n");
  EXPECT_FALSE(std::filesystem::exists(never));
}

// --scale makes each pixel a block; --palette draws in another of the four palettes.
TEST_F(CliTest, ScaleAndPaletteOfRenders) {
  auto workspace = read_back(sample);
  auto& palettes = workspace->sprite.collections[0].palettes;
  // Palette 1 becomes palette 0 in reverse, so drawing with the wrong one changes the picture, and
  // the exports of the two can be derived from each other.
  for (int i = 0; i < 256; ++i) palettes[1][i] = palettes[0][255 - i];
  const std::string sprite = dir.path("reversed.spr");
  ft::save(workspace->sprite, sprite);
  const std::string one = dir.path("one.png");
  const std::string four = dir.path("four.png");
  const std::string other = dir.path("other.png");
  ASSERT_EQ(cli({"render", sprite, "0", "1", "1", one}).status, 0);
  ASSERT_EQ(cli({"render", sprite, "0", "1", "1", four, "--scale", "4"}).status, 0);
  ASSERT_EQ(cli({"render", sprite, "0", "1", "1", other, "--palette", "1"}).status, 0);
  const PngPicture small = read_png(one);
  const PngPicture big = read_png(four);
  ASSERT_EQ(big.width, 4 * small.width);
  ASSERT_EQ(big.height, 4 * small.height);
  // The pixel at (x, y) of the large picture must equal the one at (x / 4, y / 4) of the small one
  // in all three channels. Any smoothing between pixels would break this at the edges of the
  // blocks.
  for (uint32_t y = 0; y < big.height; ++y) {
    for (uint32_t x = 0; x < big.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(big.pixels[(y * big.width + x) * 3 + c],
                  small.pixels[((y / 4) * small.width + x / 4) * 3 + c]);
      }
    }
  }
  EXPECT_NE(read_png(other).pixels, small.pixels);

  const std::string p0 = dir.path("p0.act");
  const std::string p1 = dir.path("p1.act");
  ASSERT_EQ(cli({"export-palette", sprite, "0", p0}).status, 0);
  ASSERT_EQ(cli({"export-palette", sprite, "0", p1, "--palette", "1"}).status, 0);
  Bytes reversed;
  const Bytes zero = ft::read_bytes(p0);
  // Copies the three-byte entries from last to first and keeps the order of the bytes within an
  // entry; reversing the whole file would swap red and blue.
  for (int i = 255; i >= 0; --i) reversed.insert(reversed.end(), &zero[3 * i], &zero[3 * i + 3]);
  EXPECT_EQ(ft::read_bytes(p1), reversed);
  // Zero, a number past the accepted range and a word are all usage errors, so they give 2 before
  // any picture is written.
  for (const char* bad : {"0", "17", "x"}) {
    EXPECT_EQ(cli({"export-png", sprite, "0", "1", "1", out, "--scale", bad}).status, 2) << bad;
  }
}

// An animation has one frame per sequence frame, each lasting its step in the unit asked
// for, on one canvas; a pause is a transparent frame.
TEST_F(CliTest, ExportAnimWritesEveryFrameWithItsStep) {
  auto workspace = read_back(sample);
  auto& walk = workspace->sprite.sequences[0];
  // The arrays are filled by hand in the loop below, since the sequence was made with two frames
  // and now needs four.
  walk.frame_count = 4;
  // In direction 0, frame 1 is the 4 x 2 image and frame 0 has no columns. The empty one may not
  // be skipped: leaving it out would shorten the animation and shift the steps after it.
  const int16_t images[] = {1, 0, 1, 0};  // frames of collection 0; frame 0 has no pixels
  const int32_t steps[] = {80, 90, 100, 250};
  for (int j = 0; j < 4; ++j) {
    walk.frame_image[j] = images[j];
    walk.frame_step[j] = steps[j];
  }
  const std::string sprite = dir.path("anim.spr");
  ft::save(workspace->sprite, sprite);
  const std::string webp = dir.path("walk.webp");
  // In hundredths of a second a step of 80 lasts 800 milliseconds, the unit in which WebP counts.
  ASSERT_EQ(
      cli({"export-anim", sprite, "0", "0", webp, "--step-unit", "cs", "--scale", "2"}).status, 0);
  // The WebP data only points into this vector, so the vector has to live until the decoder is
  // deleted.
  const Bytes file = ft::read_bytes(webp);
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  EXPECT_EQ(info.frame_count, 4u);
  EXPECT_EQ(info.canvas_width, 8u);  // the 4 x 2 image, twice its size
  EXPECT_EQ(info.canvas_height, 4u);
  std::vector<int> durations;
  // The decoder reports the time at which a frame ends, counted from the start of the animation.
  // The difference from the frame before is its own duration: 800, then 1700 - 800 = 900, and so
  // on.
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    // The pixel buffer belongs to the decoder and is neither used nor freed here; the durations
    // are what this loop is after.
    WebPAnimDecoderGetNext(decoder, &pixels, &timestamp);
    durations.push_back(timestamp - previous);
    previous = timestamp;
  }
  WebPAnimDecoderDelete(decoder);
  EXPECT_EQ(durations, (std::vector<int>{800, 900, 1000, 2500}));

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--step-unit", "minutes"}, {"--background", "red"}}) {
    std::vector<std::string> call = {"export-anim", sprite, "0", "0", webp};
    call.insert(call.end(), bad.begin(), bad.end());
    EXPECT_EQ(cli(call).status, 2) << bad[1];
  }
  // The first number after the file is the sequence. The sprite has no sequence 7, which is a
  // usage error like any other index outside the document.
  EXPECT_EQ(cli({"export-anim", sprite, "7", "0", webp}).status, 2);
}

// A sheet of 4 frames x 8 directions of equal images: each cell is the image's own PNG; the
// images can also come out one file each, with the same description.
TEST_F(CliTest, SheetsAndImagesOfACollection) {
  auto workspace = ft::make_workspace();
  ft::add_collection(workspace->sprite, "run", 4, 8);
  auto& run = workspace->sprite.collections[0];
  // Each image gets its own seed, so neighbouring cells differ and a cell in the wrong place is
  // noticed. Equal sizes and bounds make the cells exactly 48 x 64 with no offsets inside them;
  // the sheet import tests cover images of unequal bounds.
  for (int k = 0; k < 32; ++k) {
    ft::set_runs(run.images[k], 48, 64, ft::realistic_runs(48, 64, static_cast<uint32_t>(k)));
    run.bounds[k] = {-24, -64, 24, 0};
  }
  const std::string sprite = dir.path("run.spr");
  ft::save(workspace->sprite, sprite);
  const std::string sheet = dir.path("s.png");
  const std::string json = dir.path("s.json");
  const std::string cell = dir.path("cell.png");
  ASSERT_EQ(cli({"export-sheet", sprite, "0", sheet, "--json", json}).status, 0);
  ASSERT_EQ(cli({"export-png", sprite, "0", "1", "2", cell}).status, 0);
  const PngPicture whole = read_png(sheet);
  const PngPicture one = read_png(cell);
  // Frames run across and directions down: 4 * 48 = 192 by 8 * 64 = 512, without padding.
  ASSERT_EQ(whole.width, 192u);
  ASSERT_EQ(whole.height, 512u);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 48; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Frame 1, direction 2 starts at x = 48 and y = 2 * 64 = 128. All four channels are
        // compared, so alpha and the colours under transparent pixels must match the single PNG as
        // well.
        ASSERT_EQ(whole.pixels[((2 * 64 + y) * 192 + 48 + x) * 4 + c],
                  one.pixels[(y * 48 + x) * 4 + c]);
      }
    }
  }
  const auto described = nlohmann::json::parse(text_of(ft::read_bytes(json)));
  EXPECT_EQ(described["images"].size(), 32u);
  EXPECT_EQ(described["direction_labels"][7], "E");
  // The entries are listed like the images themselves, at frame * 8 + direction, so this is entry
  // 10.
  EXPECT_EQ(described["images"][1 * 8 + 2]["x"], 48);
  EXPECT_EQ(described["images"][1 * 8 + 2]["y"], 128);

  const std::string folder = dir.path("images");
  ASSERT_EQ(cli({"export-images", sprite, "0", folder}).status, 0);
  const PngPicture alone = read_png(folder + "/c0_f1_d2.png");
  EXPECT_EQ(alone.width, one.width);
  EXPECT_EQ(alone.height, one.height);
  EXPECT_EQ(alone.pixels, one.pixels);
  const auto listed = nlohmann::json::parse(text_of(ft::read_bytes(folder + "/c0.json")));
  EXPECT_EQ(listed["images"].size(), 32u);
  // In a file of its own an image starts at the corner, so the entry that had x = 48 in the sheet
  // has x = 0 here.
  EXPECT_EQ(listed["images"][10]["x"], 0);

  // One file that cannot be written fails the command, named, whichever thread met it.
  std::filesystem::remove(folder + "/c0_f3_d5.png");
  // A folder standing where an image should go cannot be replaced by a file. This makes one write
  // out of many fail without any special permissions.
  std::filesystem::create_directory(folder + "/c0_f3_d5.png");
  const Outcome refused = cli({"export-images", sprite, "0", folder});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "fenwo-cli: " + folder + "/c0_f3_d5.png: File access denied\n");
}

// Commands that show one collection or one sequence keep only its images: the most memory
// the program holds stays far below the file when another collection holds most of it.
TEST_F(CliTest, CommandsOfOneCollectionOrSequenceHoldOnlyItsImages) {
#ifdef _WIN32
  GTEST_SKIP() << "a child's peak resident size is measured through Linux's wait4";
#else
  // The sprite is made in a child process: a spawned program's peak starts from what this one
  // held when it started the program, so this one never holds the large collection.
  const std::string sprite = dir.path("two.spr");
  // The child gets a copy of this process and builds about 128 million pixels in its own memory.
  // That memory is returned when it exits, so the parent's peak does not grow.
  const pid_t maker = ::fork();
  if (maker == 0) {
    auto workspace = ft::make_workspace();
    ft::add_sequence(workspace->sprite, "walk", 0, {{0, 100}, {1, 100}});
    ft::add_collection(workspace->sprite, "small", 2, 2);
    ft::add_collection(workspace->sprite, "large", 8, 1);
    for (int k = 0; k < 4; ++k) {
      ft::set_runs(workspace->sprite.collections[0].images[k], 16, 16,
                   ft::realistic_runs(16, 16, static_cast<uint32_t>(k)));
    }
    for (int k = 0; k < 8; ++k) {
      // Eight images of 4000 x 4000 in the second collection make up nearly the whole file; the
      // four of 16 x 16 in the first one are what the commands should hold.
      ft::set_runs(workspace->sprite.collections[1].images[k], 4000, 4000,
                   ft::realistic_runs(4000, 4000, static_cast<uint32_t>(k)));
    }
    ft::save(workspace->sprite, sprite);
    ::_exit(0);
  }
  int made = -1;
  ASSERT_EQ(::waitpid(maker, &made, 0), maker);
  // A child that crashed or failed to finish shows up here, before its file is used.
  ASSERT_EQ(made, 0);
  // Writing 5 to this file resets the recorded peak of the process on Linux. Without it, memory
  // used earlier in this run would be counted in the floor and could hide what the commands use.
  ft::write_bytes("/proc/self/clear_refs", "5");
  const long long file_size = static_cast<long long>(std::filesystem::file_size(sprite));
  // The test says something only if the file is much larger than the 32 MiB of allowance used
  // below, so its size is made sure of first.
  ASSERT_GT(file_size, 96ll << 20);
  // The peak of a program that reads nothing, under whatever runs the tests, is the floor.
  const auto peak_kb = [](std::vector<std::string> all) {
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1l;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage for children would give the largest of
    // all children so far, among them the one that made the sprite.
    if (wait4(pid, &status, 0, &usage) != pid || status != 0) return -1l;
    // Linux counts this field in units of 1024 bytes, the unit of the limit below.
    return static_cast<long>(usage.ru_maxrss);
  };
  const long floor_kb = peak_kb({FENWO_CLI_PATH, "--version"});
  ASSERT_GT(floor_kb, 0);
  // Three of the commands show the small collection. The palette export names the large one, but
  // needs its palettes and none of its images, so it must stay as small.
  const std::vector<std::string> commands[] = {
      {"export-sheet", sprite, "0", dir.path("s.png")},
      {"export-images", sprite, "0", dir.path("images")},
      {"export-palette", sprite, "1", dir.path("p.act")},
      {"export-anim", sprite, "0", "1", dir.path("a.webp")},
  };
  for (const auto& command : commands) {
    std::vector<std::string> all = {FENWO_CLI_PATH};
    all.insert(all.end(), command.begin(), command.end());
    const long kb = peak_kb(all);
    // Separates "did not run" from "used little": a result of -1 would pass the upper limit.
    EXPECT_GT(kb, 0) << command[0];
    EXPECT_LT(kb, floor_kb + 32 * 1024) << command[0] << " of a " << file_size << "-byte file";
  }
#endif
}

// Commands that write several files put them all in place or none: a full disk part way
// leaves every earlier file as it was and no temporary beside them.
TEST_F(CliTest, OutputsOfSeveralFilesAreAllOrNothing) {
  auto workspace = ft::make_workspace();
  ft::add_collection(workspace->sprite, "run", 4, 8);
  auto& run = workspace->sprite.collections[0];
  for (int k = 0; k < 32; ++k) {
    ft::set_runs(run.images[k], 24, 24, ft::realistic_runs(24, 24, static_cast<uint32_t>(k)));
  }
  // Palette 1 is given colours of its own, so that a run with --palette 1 changes what the files
  // contain. Without that, a half-finished replacement would look the same as an untouched set.
  for (int i = 0; i < 256; ++i) run.palettes[1][i] = sample_colour(i);
  const std::string sprite = dir.path("run.spr");
  ft::save(workspace->sprite, sprite);
  const std::string folder = dir.path("images");
  const std::string sheet = dir.path("s.png");
  const std::string json = dir.path("s.json");
  ASSERT_EQ(cli({"export-images", sprite, "0", folder}).status, 0);
  ASSERT_EQ(cli({"export-sheet", sprite, "0", sheet, "--json", json}).status, 0);
  // Takes a snapshot of names and bytes: the folder in sorted order, then the sheet, then its
  // description. The sheet and description are therefore the last two, which the restoring step
  // relies on. A temporary file left in the folder would add a name and fail the comparison.
  const auto contents = [&] {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : ft::TempDir::list(folder)) {
      files.emplace_back(name, ft::read_bytes(folder + "/" + name));
    }
    files.emplace_back("sheet", ft::read_bytes(sheet));
    files.emplace_back("json", ft::read_bytes(json));
    return files;
  };
  const auto before = contents();
  // 32 images, their c0.json, the sheet and its description make 35.
  ASSERT_EQ(before.size(), 35u);

  const std::vector<std::string> commands[] = {
      {"export-images", sprite, "0", folder, "--palette", "1"},
      {"export-sheet", sprite, "0", sheet, "--json", json, "--palette", "1"}};
  for (const auto& command : commands) {
    // Writes in the middle of the files, and the last write of all.
    fenwo::base::reset_file_calls();
    ASSERT_EQ(cli(command).status, 0);
    // A complete run tells how many writes the command needs. The faults are then placed by that
    // number, so the test keeps working if the way files are written changes.
    const long writes = fenwo::base::file_calls(fenwo::base::FileOp::write);
    // The counting run has just replaced the files with palette 1's colours, so the earlier state
    // is put back: the sheet and its description from the snapshot, the images by exporting them
    // again.
    ft::write_bytes(sheet, before[before.size() - 2].second);
    ft::write_bytes(json, before.back().second);
    ASSERT_EQ(cli({"export-images", sprite, "0", folder}).status, 0);
    // A fault half way meets a run with many files still to write. One at the very last write
    // comes when everything else is done, and even then none of the earlier files may have been
    // replaced.
    for (const long nth : {writes / 2, writes}) {
      fenwo::base::arm_file_fault({fenwo::base::FileOp::write, nth, ENOSPC});
      const Outcome failed = cli(command);
      // Disarmed before the checks, because contents() also goes through files and must not meet
      // the fault.
      fenwo::base::disarm_file_faults();
      EXPECT_EQ(failed.status, 1) << command[0] << " " << nth;
      EXPECT_NE(failed.err.find("Disk full"), std::string::npos) << failed.err;
      EXPECT_EQ(contents(), before) << command[0] << " " << nth;
    }
  }
}

// An export never writes over the sprite it reads, nor a description over its own sheet.
TEST_F(CliTest, AnExportOntoItsInputIsRefusedBeforeAnythingIsWritten) {
  const Bytes original = ft::read_bytes(sample);
  // A second name for the sample. Comparing path texts would not notice it, so the program has to
  // recognise the same file behind both names.
  const std::string link = dir.path("link.spr");
#ifdef _WIN32  // links to files are the administrator's there: another name of the same file
  std::filesystem::create_hard_link(fenwo::base::native_path(sample),
                                    fenwo::base::native_path(link));
#else
  std::filesystem::create_symlink(sample, link);
#endif
  const std::string sheet = dir.path("s.png");
  // The sprite is named directly or through the link, and as the main output or as the description
  // of a sheet. In the row with --json, the sheet itself is a harmless new file and must still not
  // be written.
  const std::vector<std::string> commands[] = {
      {"export-png", sample, "0", "1", "1", sample},
      {"render", sample, "0", "1", "1", link},
      {"export-image", sample, "0", "1", "1", sample},
      {"thumbnail", sample, sample},
      {"export-palette", sample, "0", link},
      {"export-sheet", sample, "0", sheet, "--json", sample},
      {"export-anim", sample, "0", "0", sample},
  };
  for (const auto& command : commands) {
    const Outcome refused = cli(command);
    EXPECT_EQ(refused.status, 2) << command[0];
    EXPECT_NE(refused.err.find("is the sprite being read"), std::string::npos) << refused.err;
    // Checked after every command, since one that wrote over the sprite would make the following
    // ones fail for another reason.
    EXPECT_EQ(ft::read_bytes(sample), original) << command[0];
  }
  const Outcome same = cli({"export-sheet", sample, "0", sheet, "--json", sheet});
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(same.err, "fenwo-cli: " + sheet +
                          ": is the sheet itself; the description needs a file of its own\n");
  // Covers both sheet commands above: the one whose description was the sprite and the one whose
  // description was the sheet.
  EXPECT_FALSE(std::filesystem::exists(sheet));
}

// "-" is standard input for a sprite read and standard output for an output; a stream that
// appends to a log is written at its end, never replaced.
TEST_F(CliTest, StandardStreamsAsFiles) {
  const std::string program = FENWO_CLI_PATH;
  const std::string expected = dir.path("expected.png");
  ASSERT_EQ(cli({"export-png", sample, "0", "1", "1", expected}).status, 0);
  const std::string piped = dir.path("piped.png");
  // The sprite is fed to standard input and the PNG is taken from standard output, neither of them
  // named to the program. The result must be the same bytes as from file to file.
  ASSERT_EQ(ft::run_program({program, "export-png", "-", "0", "1", "1", "-"}, sample, piped, ""),
            0);
  EXPECT_EQ(ft::read_bytes(piped), ft::read_bytes(expected));
#ifndef _WIN32  // a shell's append and /dev/stdout

  const std::string log = dir.path("log");
  ft::write_bytes(log, "earlier\n");
  // A shell is used for its ">>", which opens the log for appending. An output to /dev/stdout that
  // was created anew and moved into place, as with an ordinary file, would lose the line already
  // in the log.
  ASSERT_EQ(
      std::system((program + " export-png " + sample + " 0 1 1 /dev/stdout >> " + log).c_str()), 0);
  Bytes appended = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
  const Bytes png = ft::read_bytes(expected);
  appended.insert(appended.end(), png.begin(), png.end());
  EXPECT_EQ(ft::read_bytes(log), appended);
#endif
}

// A file whose save was cut off is named with the copy that holds its earlier bytes, by the
// commands that fail on it and by check; system errors are told in the system's words.
TEST_F(CliTest, FailuresNameTheCopyOfAnInterruptedSaveAndSayWhatHappened) {
  // The copy is found by its name, the sprite's own with a suffix. It holds the whole sample, as
  // if a save had been cut off after setting the old bytes aside.
  const std::string copy = truncated + ".fenwo-backup-0123abcd";
  ft::write_bytes(copy, ft::read_bytes(sample));
  const std::string note = "an interrupted save left its earlier bytes in " + copy;
  // check keeps to one line a file and puts the note in brackets, so its output can still be read
  // line by line. The other commands print the note as a second error line.
  const Outcome checked = cli({"check", truncated, sample});
  EXPECT_EQ(checked.out,
            truncated + ": Read beyond end of file (" + note + ")\n" + sample + ": ok\n");
  const Outcome failed = cli({"export-png", truncated, "0", "1", "1", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "fenwo-cli: " + truncated + ": Read beyond end of file\nfenwo-cli: " +
                            truncated + ": " + note + "\n");

#ifndef _WIN32  // a link to itself and the system's own error text
  const std::string loop = dir.path("loop");
  // A link that points to itself cannot be resolved, which the system reports as error 40 on
  // Linux. The message has to give that reason, not "File not found".
  std::filesystem::create_symlink(loop, loop);
  const Outcome looped = cli({"export-png", sample, "0", "1", "1", loop});
  EXPECT_EQ(looped.err,
            "fenwo-cli: " + loop + ": Too many levels of symbolic links (I/O error 40)\n");
#endif
}

// The thumbnail is the first frame of the first sequence, scaled by a whole number to fit, or
// where that image has no pixels, the first image of the first collection, though the sequence
// shows another collection (one pass over the file keeps both); a file it cannot show fails
// cleanly and writes nothing.
TEST_F(CliTest, ThumbnailIsTheImageThatStandsForTheSpriteScaledToFit) {
  // The thumbnail at size, and export-png of the image given, of the sample as change leaves it.
  const auto thumbnail_and_image = [&](const std::function<void(TSprite&)>& change,
                                       const std::string& size, std::vector<std::string> image) {
    auto workspace = read_back(sample);
    change(workspace->sprite);
    const std::string sprite = dir.path("thumb.spr");
    ft::save(workspace->sprite, sprite);
    const std::string thumbnail = dir.path("t.png");
    const std::string exported = dir.path("e.png");
    // The helper returns a value, so it records failures with EXPECT; a failed command then also
    // shows up as an empty picture in the caller.
    EXPECT_EQ(cli({"thumbnail", "-s", size, sprite, thumbnail}).status, 0);
    image.insert(image.begin(), {"export-png", sprite});
    image.push_back(exported);
    EXPECT_EQ(cli(image).status, 0);
    return std::pair(read_png(thumbnail), read_png(exported));
  };

  // 17 pixels allow the 4 x 2 image to be enlarged by 17 / 4 = 4, to 16 x 8. A size that is no
  // multiple of the width shows that the scale is rounded down and the picture not stretched to
  // 17.
  const auto [big, small] = thumbnail_and_image(
      [](TSprite& sprite) { sprite.sequences[0].frame_image[0] = 1; },  // the 4 x 2 image
      "17", {"0", "1", "0"});
  ASSERT_EQ(big.width, 16u);
  ASSERT_EQ(big.height, 8u);
  ASSERT_EQ(big.pixels.size(), 16u * 8 * 4);
  for (uint32_t y = 0; y < big.height; ++y) {
    for (uint32_t x = 0; x < big.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(big.pixels[(y * 16 + x) * 4 + c], small.pixels[((y / 4) * 4 + x / 4) * 4 + c]);
      }
    }
  }

  // The sequence now points to "legs", whose image has no columns, so the choice falls back to the
  // first image of "body". At size 3 that image fits as it is, and the two PNGs must be equal.
  const auto [shown, first] = thumbnail_and_image(
      [](TSprite& sprite) {
        sprite.sequences[0].collection_index = 1;                 // "legs"
        ft::set_runs(sprite.collections[1].images[0], 0, 5, {});  // no columns
        ft::set_runs(sprite.collections[0].images[0], 3, 2, known_runs);
      },
      "3", {"0", "0", "0"});
  EXPECT_EQ(shown.width, 3u);
  EXPECT_EQ(shown.height, 2u);
  EXPECT_EQ(shown.pixels, first.pixels);

  const std::string sprite = dir.path("thumb.spr");
  // Taken once all the files of the successful cases exist; after the failures below the folder
  // must hold the same names, without out.
  const std::vector<std::string> before = dir.entries();
  // sample belongs in this list: the first frame of its first sequence is frame 0, which has no
  // columns, and that is also the first image of its first collection.
  for (const std::string& bad : {sample, truncated, not_sprite, compressed, missing}) {
    SCOPED_TRACE(bad);
    const Outcome outcome = cli({"thumbnail", bad, out});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.rfind("fenwo-cli: " + bad + ": ", 0), 0u) << outcome.err;
  }
  EXPECT_EQ(cli({"thumbnail", sample, out}).err,
            "fenwo-cli: " + sample + ": No image to show\n");  // neither image has pixels
  EXPECT_EQ(cli({"thumbnail", "-s", "0", sprite, out}).status, 2);
  EXPECT_EQ(dir.entries(), before);
}

// A thumbnail smaller than its image keeps every n-th pixel of every n-th row, as export-png
// shows them.
TEST_F(CliTest, ThumbnailSmallerThanItsImageKeepsExportedPixels) {
  auto workspace = ft::make_workspace();
  ft::add_collection(workspace->sprite, "small", 1, 1);
  ft::set_runs(workspace->sprite.collections[0].images[0], 5, 3, ft::realistic_runs(5, 3, 11));
  const std::string sprite = dir.path("small.spr");
  ft::save(workspace->sprite, sprite);
  const std::string exported = dir.path("e.png");
  ASSERT_EQ(cli({"export-png", sprite, "0", "0", "0", exported}).status, 0);
  const PngPicture image = read_png(exported);
  // n is the smallest step at which both sides fit, counting a started block as a pixel. For 5 x 3
  // at size 2, n = 3 gives 2 x 1; at size 4, n = 2 gives 3 x 2; at size 1, n = 5 gives 1 x 1.
  const struct {
    const char* size;
    uint32_t width, height, n;
  } cases[] = {{"2", 2, 1, 3}, {"4", 3, 2, 2}, {"1", 1, 1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string thumbnail = dir.path("t.png");
    ASSERT_EQ(cli({"thumbnail", "-s", c.size, sprite, thumbnail}).status, 0);
    const PngPicture shown = read_png(thumbnail);
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.height);
    ASSERT_EQ(shown.pixels.size(), size_t{4} * c.width * c.height);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        for (int b = 0; b < 4; ++b) {
          // Pixel (x, y) of the thumbnail is pixel (x * n, y * n) of the image, whose rows are 5
          // pixels wide. The samples are taken unchanged, with no averaging.
          EXPECT_EQ(shown.pixels[(y * c.width + x) * 4 + b],
                    image.pixels[(y * c.n * 5 + x * c.n) * 4 + b])
              << x << ", " << y;
        }
      }
    }
  }
}

// A direction the sequence's collection does not have is outside the document, however large.
TEST_F(CliTest, ExportAnimDirectionOutsideTheCollectionIsAUsageError) {
  const std::string webp = dir.path("walk.webp");
  // Collection 0 has directions 0 to 2. The values are the first one outside, a large one, and one
  // too large for 64 bits, which must end in the same message and not overflow into a valid
  // number.
  for (const std::string direction : {"3", "4000", "99999999999999999999"}) {
    SCOPED_TRACE(direction);
    const Outcome outcome = cli({"export-anim", sample, "0", direction, webp});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("fenwo-cli: direction ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(" is not in collection 0, which has 3 directions\n"),
              std::string::npos)
        << outcome.err;
  }
  // The largest value is tried on the program itself too, where a crash would show as another
  // status.
  EXPECT_EQ(cli_process({"export-anim", sample, "0", "99999999999999999999", webp}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(webp));
}

// Damages the last image of the file and then asks for an image long before it. Exporting one
// image from a file that check calls damaged would hide the damage, so the two have to agree.
TEST_F(CliTest, OneImageCommandsFailOnDamageElsewhereAsCheckDoes) {
  const Bytes intact = ft::read_bytes(sample);
  // The last image of the file (collection 1) ends it: data_size, runs, three zero bytes.
  const auto last_size =
      static_cast<size_t>(read_back(sample)->sprite.collections[1].images[0].data_size);
  // Counts back from the end of the file: three closing bytes, the runs, then the four bytes of
  // the size field itself.
  const size_t size_field = intact.size() - 3 - last_size - 4;
  const auto with_size = [&](int32_t value) {
    Bytes bytes = intact;
    // Writes the value with its lowest byte first, as the file stores numbers. -5 becomes FB FF FF
    // FF, the pattern that reads back as -5.
    for (int b = 0; b < 4; ++b) bytes[size_field + b] = static_cast<uint8_t>(value >> (8 * b));
    return bytes;
  };
  const std::string beyond = dir.path("beyond.spr");
  // One byte too many takes a closing byte as data, so the fault is found after the runs, at the
  // end of the file. A negative size, by contrast, can be refused as soon as it is read.
  ft::write_bytes(beyond, with_size(static_cast<int32_t>(last_size) + 1));
  const std::string negative = dir.path("negative.spr");
  ft::write_bytes(negative, with_size(-5));
  const std::vector<std::string> files = dir.entries();

  for (const std::string& damaged : {beyond, negative, truncated}) {
    const Outcome checked = cli({"check", damaged});
    ASSERT_EQ(checked.status, 1);
    // check prints the path, a colon, a space and the message. Skipping path length + 2 leaves the
    // message with its line break, ready to be compared with what the other commands print.
    const std::string message = checked.out.substr(damaged.size() + 2);
    for (const char* command : {"export-image", "export-png", "render"}) {
      SCOPED_TRACE(damaged + " " + command);
      // Frame 1, direction 0 is the 4 x 2 image of collection 0, itself undamaged in all three
      // files.
      const Outcome outcome = cli({command, damaged, "0", "1", "0", out});
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "fenwo-cli: " + damaged + ": " + message);
      EXPECT_EQ(dir.entries(), files);
    }
  }
  EXPECT_EQ(cli({"check", negative}).out,
            negative +
                ": Damaged sprite file: collection 1 image 0 has -5 bytes of data, at "
                "least 0\n");

  // On the intact file the image read alone is the image read with all the others.
  const auto whole = read_back(sample);
  ASSERT_EQ(cli({"export-image", sample, "0", "1", "1", out}).status, 0);
  // Two bytes for each of the 3 x 2 pixels. Here the pixels are decoded from the fully read
  // document, so they are an independent check on the command that keeps just one image.
  Bytes expected(2 * 3 * 2);
  fenwo::imaging::decode_pixel_runs(whole->sprite.collections[0].images[4], expected, true);
  EXPECT_EQ(ft::read_bytes(out), expected);
}

TEST_F(CliTest, NewOutFollowsTheUmaskAndAnExistingOneKeepsItsBits) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits and the umask are POSIX's";
#else
  const mode_t old_mask = umask(027);
  const Outcome created = cli({"resave", sample, out});
  const Outcome png = cli({"render", sample, "0", "1", "1", dir.path("render.png")});
  // The umask belongs to the whole process, so it is put back before the first ASSERT; a failing
  // assertion leaves the function and would otherwise pass the strict mask on to later tests.
  umask(old_mask);
  ASSERT_EQ(created.status, 0) << created.err;
  ASSERT_EQ(png.status, 0) << png.err;
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // A new file asks for 0666 and the mask 027 takes away the rest: 0640. A file made through a
  // private temporary and moved into place would have 0600 if its mode were not set.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(dir.path("render.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A mode that the umask would not produce for a new file, so finding it after the export shows
  // that it was carried over from the old file.
  ASSERT_EQ(chmod(out.c_str(), 0604), 0);
  ASSERT_EQ(cli({"export-palette", sample, "0", out}).status, 0);
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  // The content was really replaced by the 768 bytes of the palette, so the kept mode is not that
  // of a file left alone.
  EXPECT_EQ(info.st_size, 768);
#endif
}

}  // namespace

// PNG round trips on a sprite of its own: palette 0 repeats colours (entries 40 to 49 are
// those of 0 to 9), and its images hold pairs that only the run data tells apart.
class PngRoundTripTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    auto workspace = ft::make_workspace();
    ft::add_collection(workspace->sprite, "body", 1, 3);
    auto& body = workspace->sprite.collections[0];
    // Entry 45 gets the colour of entry 5. A PNG holding that colour does not say which of the two
    // was meant, so the import must consult the image it replaces to give back the same index.
    for (int i = 0; i < 256; ++i)
      body.palettes[0][i] = sample_colour(i < 40 || i > 49 ? i : i - 40);
    // Palette 2 is the sample's colours in reverse and repeats none, so the same image can also be
    // taken through a palette in which each colour has one index.
    for (int i = 0; i < 256; ++i) body.palettes[2][i] = sample_colour(255 - i);
    ft::set_runs(body.images[0], 48, 64, ft::realistic_runs(48, 64, 7));
    ft::set_runs(body.images[1], 3, 2, known_runs);  // its last position is not reached
    // A realistic 48 x 40 image with the repeated colour 45 and an index under alpha 0.
    TFrameImage& image = body.images[2];
    ft::set_runs(image, 48, 40, ft::realistic_runs(48, 40, 3));
    // The image is decoded to pairs of index and alpha, edited there and encoded again, which is
    // easier than changing the runs in place. Pixel k sits at bytes 2k and 2k + 1.
    Bytes pairs(2 * 48 * 40);
    fenwo::imaging::decode_pixel_runs(image, pairs, true);
    pairs[0] = 9;
    pairs[1] = 0;
    // Two neighbouring pixels and one apart from them get index 45, so the repeated colour occurs
    // inside a run as well as alone.
    for (int k : {500, 501, 530}) {
      pairs[2 * k] = 45;
      pairs[2 * k + 1] = 255;
    }
    const auto runs = fenwo::imaging::encode_compact(pairs, 48);
    // The encoder's buffer is copied into a vector, as set_runs takes its data in that form.
    ft::set_runs(image, 48, 40, Bytes(runs.bytes.get(), runs.bytes.get() + runs.size));
    ft::save(workspace->sprite, source);
  }
  PngPicture exported(int d, const std::string& png) {
    EXPECT_EQ(cli({"export-png", source, "0", "0", std::to_string(d), png}).status, 0);
    return read_png(png);
  }
  const std::string source = dir.path("modder.spr");
  const std::string png = dir.path("a.png");
  const std::string target = dir.path("T.spr");
};

// An export followed by an import must give back the whole file, not just equal pixels. This
// covers the repeated colours, the index under alpha 0 and the position the runs do not reach,
// each of which would be lost if the image were encoded from the PNG alone.
TEST_F(PngRoundTripTest, UntouchedRoundTripIsByteIdentical) {
  for (const std::vector<std::string>& palette :
       {std::vector<std::string>{}, std::vector<std::string>{"--palette", "2"}}) {
    for (const char* d : {"0", "1", "2"}) {
      SCOPED_TRACE(std::string("direction ") + d + (palette.empty() ? "" : ", palette 2"));
      std::vector<std::string> args = {"export-png", source, "0", "0", d, png};
      args.insert(args.end(), palette.begin(), palette.end());
      ASSERT_EQ(cli(args).status, 0);
      args = {"import-png", source, "0", "0", d, png, target};
      args.insert(args.end(), palette.begin(), palette.end());
      const Outcome outcome = cli(args);
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
    }
  }
}

TEST_F(PngRoundTripTest, RepaintedPixelsTakeTheirIndex) {
  PngPicture picture = exported(2, png);
  const auto colour = rgb_of(sample_colour(17));  // once in the palette
  // The first pixel had an index under alpha 0, pixel 501 had the repeated colour 45, and 1919 =
  // 48 * 40 - 1 is the last one. The alpha of 200 makes one of them a blended pixel.
  const std::array<std::pair<int, uint8_t>, 3> painted = {{{0, 255}, {501, 200}, {1919, 255}}};
  for (auto [k, alpha] : painted) {
    std::copy(colour.begin(), colour.end(), picture.pixels.begin() + 4 * k);
    picture.pixels[4 * k + 3] = alpha;
  }
  // The edited picture is written by the tests' own PNG maker, as a paint program would save it,
  // and not by the program that reads it.
  ft::write_bytes(png, fenwo::testing::make_rgba_png(48, 40, picture.pixels));
  ASSERT_EQ(cli({"import-png", source, "0", "0", "2", png, target}).status, 0);

  const std::string before = dir.path("before.raw");
  const std::string after = dir.path("after.raw");
  ASSERT_EQ(cli({"export-image", source, "0", "0", "2", before}).status, 0);
  ASSERT_EQ(cli({"export-image", target, "0", "0", "2", after}).status, 0);
  Bytes expected = ft::read_bytes(before);
  // Starting from the pixels of the original, just the three painted ones change; the comparison
  // therefore also shows that the untouched pixels kept their indexes, repeated colours included.
  for (auto [k, alpha] : painted) {
    expected[2 * k] = 17;
    expected[2 * k + 1] = alpha;
  }
  EXPECT_EQ(ft::read_bytes(after), expected);
  ASSERT_EQ(cli({"export-png", target, "0", "0", "2", dir.path("b.png")}).status, 0);
  EXPECT_EQ(read_png(dir.path("b.png")).pixels, picture.pixels);
  const auto old_size = read_back(source)->sprite.collections[0].images[2].data_size;
  const auto new_size = read_back(target)->sprite.collections[0].images[2].data_size;
  // Written without fractions, this allows the new runs to be at most a tenth larger than the old
  // ones. Three edited pixels must not make the image much less compact.
  EXPECT_LE(new_size * 10, old_size * 11) << old_size << " -> " << new_size;
}

TEST_F(PngRoundTripTest, ColourNotInThePaletteFailsOrTakesTheNearest) {
  PngPicture picture = exported(2, png);
  // Row 3 of an image 48 pixels wide starts at 144, so this is pixel 149. The error must turn it
  // back into x 5, y 3.
  const size_t k = 48 * 3 + 5;  // x 5, y 3
  picture.pixels[4 * k] = 0x12;
  picture.pixels[4 * k + 1] = 0x34;
  picture.pixels[4 * k + 2] = 0x56;
  picture.pixels[4 * k + 3] = 255;
  ft::write_bytes(png, fenwo::testing::make_rgba_png(48, 40, picture.pixels));
  Outcome outcome = cli({"import-png", source, "0", "0", "2", png, target});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "fenwo-cli: " + png +
                             ": The colour #123456 at x 5, y 3 is not in the palette; not in the "
                             "palette: 1 colour in 1 pixel\n");
  // The first import must not create the sprite: a colour that cannot be kept is a decision for
  // the user, who makes it with --nearest.
  EXPECT_FALSE(std::filesystem::exists(target));

  outcome = cli({"import-png", source, "0", "0", "2", png, target, "--nearest"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "fenwo-cli: " + png +
                             ": 1 pixel in 1 colour not in the palette took the nearest colours\n");
  EXPECT_TRUE(std::filesystem::exists(target));

  // The extension is not trusted: the content decides whether the file is a PNG.
  ft::write_bytes(png, "not a picture");
  outcome = cli({"import-png", source, "0", "0", "2", png, target});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "fenwo-cli: " + png + ": Not a PNG file\n");
}

TEST_F(PngRoundTripTest, SizesIndexedAndSixteenBitPngs) {
  using fenwo::testing::PngColour;
  const auto entry = [](int i) { return rgb_of(sample_colour(i)); };
  // 64 x 48 into the 48 x 64 image: the PNG's size, the bounds as they were.
  auto recipe = fenwo::testing::png_recipe(64, 48, PngColour::rgb, 16, false, {});
  for (int k = 0; k < 64 * 48; ++k) {
    // Entries 50 to 249 lie past the repeated ones, so each colour has a single index and the
    // result can be predicted.
    for (uint8_t v : entry(50 + k % 200))
      recipe.samples.push_back(static_cast<uint16_t>(v << 8 | 0x7F));
  }
  ft::write_bytes(png, fenwo::testing::make_png(recipe));
  ASSERT_EQ(cli({"import-png", source, "0", "0", "0", png, target}).status, 0);
  auto workspace = read_back(target);
  const auto& body = workspace->sprite.collections[0];
  EXPECT_EQ(body.images[0].width, 64);
  EXPECT_EQ(body.images[0].height, 48);
  // The PNG changes the size of the image, while the bounds say where it is placed and are not the
  // PNG's to change.
  EXPECT_EQ(body.bounds[0], read_back(source)->sprite.collections[0].bounds[0]);
  Bytes pairs(2 * 64 * 48);
  fenwo::imaging::decode_pixel_runs(body.images[0], pairs, true);
  for (int k = 0; k < 64 * 48; ++k) {
    ASSERT_EQ(pairs[2 * k], 50 + k % 200) << k;
    ASSERT_EQ(pairs[2 * k + 1], 255) << k;
  }

  // An indexed PNG with the sprite's palette keeps its indexes, repeated colours included.
  auto indexed = fenwo::testing::png_recipe(3, 1, PngColour::indexed, 8, false, {45, 5, 17});
  // The same repeated palette as in SetUp. Entries 45 and 5 have one colour, so the import must
  // use the indexes stored in the PNG; matching by colour would turn 45 into 5 or the other way
  // round.
  for (int i = 0; i < 256; ++i) indexed.palette.push_back(entry(i < 40 || i > 49 ? i : i - 40));
  ft::write_bytes(png, fenwo::testing::make_png(indexed));
  ASSERT_EQ(cli({"import-png", source, "0", "0", "1", png, target}).status, 0);
  const std::string raw = dir.path("pairs.raw");
  ASSERT_EQ(cli({"export-image", target, "0", "0", "1", raw}).status, 0);
  EXPECT_EQ(ft::read_bytes(raw), (Bytes{45, 255, 5, 255, 17, 255}));
}

// Sheets back into a collection. Collection 0 "walk" has 2 frames x 3 directions of images of
// different sizes and bounds, with realistic runs; collection 1 comes after it in the file.
class SheetImportTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    auto workspace = ft::make_workspace();
    ft::add_collection(workspace->sprite, "walk", 2, 3);
    ft::add_collection(workspace->sprite, "after", 1, 1);
    auto& walk = workspace->sprite.collections[0];
    for (int k = 0; k < 6; ++k) {
      // The images run from 9 x 12 to 24 x 7, so no two have the same size and the widest is not
      // the tallest. Cells must be larger than some of their images, which a cut in the wrong
      // place would reveal.
      const int width = 9 + 3 * k;
      const int height = 12 - k;
      ft::set_runs(walk.images[k], width, height,
                   ft::realistic_runs(width, height, static_cast<uint32_t>(40 + k)));
      walk.bounds[k] = {-width / 2 + k, -height - 2 * k, width / 2, 0};
    }
    ft::save(workspace->sprite, source);
    // Each test starts from this exported pair and either imports it as it is or edits one of the
    // two files first. The padding of 2 has to be known again by the test that computes positions.
    ASSERT_EQ(cli({"export-sheet", source, "0", sheet, "--json", json, "--padding", "2"}).status,
              0);
  }
  nlohmann::json description() { return nlohmann::json::parse(text_of(ft::read_bytes(json))); }
  // Writes the edited description back over the exported one, so that the next import_sheet reads
  // it.
  void describe(const nlohmann::json& edited) { ft::write_bytes(json, edited.dump(1)); }
  // Paints the pixel at (x, y) of the sheet in an opaque colour.
  void paint(int x, int y, uint32_t rgb) {
    // The sheet is decoded, changed and written again in full, as a paint program does it. The
    // caller gives a position on the sheet, not in an image.
    PngPicture picture = read_png(sheet);
    const size_t at = 4 * (static_cast<size_t>(y) * picture.width + static_cast<size_t>(x));
    const auto colour = rgb_of(rgb);
    std::copy(colour.begin(), colour.end(), picture.pixels.begin() + static_cast<long>(at));
    picture.pixels[at + 3] = 255;
    ft::write_bytes(sheet, ft::make_rgba_png(static_cast<int>(picture.width),
                                             static_cast<int>(picture.height), picture.pixels));
  }
  // The output goes to a file of its own, so source stays the reference to compare with. Further
  // options follow the arguments.
  Outcome import_sheet(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"import-sheet", source, "0", sheet, json, target};
    args.insert(args.end(), options.begin(), options.end());
    return cli(args);
  }
  nlohmann::json info(const std::string& sprite) {
    return nlohmann::json::parse(cli({"info", "--json", sprite}).out);
  }
  const std::string source = dir.path("walk.spr");
  const std::string sheet = dir.path("walk.png");
  const std::string json = dir.path("walk.json");
  const std::string target = dir.path("T.spr");
};

// The pair is imported untouched, so the whole sprite has to come back byte for byte, the second
// collection and the bounds included.
TEST_F(SheetImportTest, UnchangedPairGivesTheSameBytes) {
  const Outcome outcome = import_sheet();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
}

// One repainted pixel changes that image's runs alone: the file differs only in its entry and
// in the offset of the image block after it.
TEST_F(SheetImportTest, OneEditedCellChangesOnlyItsImage) {
  const int k = 1 * 3 + 2;  // frame 1, direction 2
  const nlohmann::json entry = description()["images"][k];
  // The point (3, 1) inside the image, moved to where the sheet holds it. Both the frame and the
  // direction are the last ones, so the offsets of every other cell are involved.
  const int x = entry["x"].get<int>() + 3;
  const int y = entry["y"].get<int>() + 1;
  // The colour is taken from entry 200 of the palette, without its top byte, so the import finds
  // it there and the expected index is known.
  const uint32_t colour = read_back(source)->sprite.collections[0].palettes[0][200] & 0xFFFFFF;
  paint(x, y, colour);
  const Outcome outcome = import_sheet();
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  nlohmann::json before = info(source);
  nlohmann::json after = info(target);
  EXPECT_NE(before["collections"][0]["images"][k]["data_crc32"],
            after["collections"][0]["images"][k]["data_crc32"]);
  // Removes the fields that have to differ: the checksum and size of the edited image, and the
  // position of the next collection's images, which moves with that size. What is left must be
  // equal in both files.
  for (auto* described : {&before, &after}) {
    (*described)["collections"][0]["images"][k].erase("data_crc32");
    (*described)["collections"][0]["images"][k].erase("data_size");
    (*described)["collections"][1].erase("image_block_offset");
  }
  EXPECT_EQ(before, after);
  const auto workspace = read_back(target);
  // Image 5 is 9 + 3 * 5 = 24 wide and 12 - 5 = 7 high. The pixel (3, 1) is number 1 * 24 + 3.
  Bytes pairs(2 * 24 * 7);
  fenwo::imaging::decode_pixel_runs(workspace->sprite.collections[0].images[k], pairs, true);
  EXPECT_EQ(pairs[2 * (1 * 24 + 3)], 200);

  // The entry starts after the palettes and the entries before it.
  const auto old_walk = read_back(source);
  // The image block opens with 16 bytes, then four palettes of 4 + 4 * 256 bytes each, 4112
  // together. After that come the entries, each with 33 bytes in front of its runs.
  size_t start = static_cast<size_t>(old_walk->sprite.collections[0].image_block_offset) + 16 +
                 4 * (4 + 4 * 256);
  for (int j = 0; j < k; ++j) {
    start += 33 + static_cast<size_t>(old_walk->sprite.collections[0].images[j].data_size);
  }
  const Bytes old_file = ft::read_bytes(source);
  const Bytes new_file = ft::read_bytes(target);
  const size_t old_end =
      start + 33 + static_cast<size_t>(old_walk->sprite.collections[0].images[k].data_size);
  const size_t new_end =
      start + 33 + static_cast<size_t>(workspace->sprite.collections[0].images[k].data_size);
  // Makes sure that the positions lie inside the files before iterators are formed from them.
  ASSERT_LE(old_end, old_file.size());
  ASSERT_LE(new_end, new_file.size());
  // From the end of the edited entry on, the two files must hold the same bytes, though they may
  // start at different positions.
  EXPECT_TRUE(std::equal(old_file.begin() + static_cast<long>(old_end), old_file.end(),
                         new_file.begin() + static_cast<long>(new_end), new_file.end()));
  // Before the entry, only the offset of collection 1's image block: the 32-bit field after
  // the tag of its header, the second collection tag of the file.
  const Bytes tag = {'<', 's', 'p', 'r', 'a', 'n', 'i', 'm', '>', 0, '1', 0};
  // The first match is the header of collection 0, so the search goes on one byte after it to
  // reach that of collection 1. The field looked for begins right after the twelve bytes of the
  // tag.
  const auto first_tag = std::search(old_file.begin(), old_file.end(), tag.begin(), tag.end());
  const auto second_tag = std::search(first_tag + 1, old_file.end(), tag.begin(), tag.end());
  const size_t offset_field = static_cast<size_t>(second_tag - old_file.begin()) + 12;
  // Every byte before the edited entry is compared except the four of that offset field, so an
  // unexpected change is reported with its position.
  for (size_t i = 0; i < start; ++i) {
    if (i < offset_field || i >= offset_field + 4) {
      ASSERT_EQ(old_file[i], new_file[i]) << i;
    }
  }
}

// Images of different sizes sit where their bounds place them: each cell of frame 0 holds the
// image's own PNG at x = left - origin_x, y = d x (cell height + padding) + top - origin_y.
TEST_F(SheetImportTest, ImagesOffsetByTheirBoundsLineUp) {
  const nlohmann::json described = description();
  const int cell_height = described["cell"]["height"];
  const int origin_x = described["cell"]["origin_x"];
  const int origin_y = described["cell"]["origin_y"];
  const PngPicture whole = read_png(sheet);
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE("direction " + std::to_string(d));
    const nlohmann::json& entry = described["images"][d];
    // Frame 0 is the first column, so no cell width enters into x. For y, each direction further
    // down adds a cell height and the padding of 2.
    const int x = entry["left"].get<int>() - origin_x;
    const int y = d * (cell_height + 2) + entry["top"].get<int>() - origin_y;
    EXPECT_EQ(entry["x"], x);
    EXPECT_EQ(entry["y"], y);
    const std::string one = dir.path("one.png");
    ASSERT_EQ(cli({"export-png", source, "0", "0", std::to_string(d), one}).status, 0);
    const PngPicture image = read_png(one);
    for (uint32_t row = 0; row < image.height; ++row) {
      // Compares one row of the image with the part of the sheet's row that starts at (x, y +
      // row), four bytes a pixel, so colours under transparent pixels are included.
      ASSERT_TRUE(std::equal(image.pixels.begin() + 4 * row * image.width,
                             image.pixels.begin() + 4 * (row + 1) * image.width,
                             whole.pixels.begin() + 4 * ((y + row) * whole.width + x)))
          << "row " << row;
    }
  }
}

// The description re-aligns and resizes: an entry's bounds become the image's and its width
// and height are what is cut; an entry of no size leaves its image as it was, bounds too.
TEST_F(SheetImportTest, DescriptionResizesAndRealigns) {
  nlohmann::json described = description();
  nlohmann::json& resized = described["images"][1];
  // Image 1 goes from 12 x 11 to 10 x 1. The import cuts that smaller rectangle from the same
  // corner of the sheet, so the edit crops the image and does not scale it.
  resized["width"] = resized["width"].get<int>() - 2;
  resized["height"] = 1;
  resized["left"] = 100;
  resized["bottom"] = -7;
  nlohmann::json& skipped = described["images"][4];
  // A width of 0 marks the entry as one to leave alone, although its height is still there. The
  // changed left is set to show that its bounds are ignored too.
  skipped["width"] = 0;
  skipped["left"] = 55;
  describe(described);
  const Outcome outcome = import_sheet();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto before = read_back(source);
  const auto after = read_back(target);
  const auto& old_walk = before->sprite.collections[0];
  const auto& walk = after->sprite.collections[0];
  EXPECT_EQ(walk.images[1].width, old_walk.images[1].width - 2);
  EXPECT_EQ(walk.images[1].height, 1);
  // left and bottom come from the edited description, top and right are the values it already had.
  EXPECT_EQ(walk.bounds[1], (fenwo::document::TFrameBounds{100, old_walk.bounds[1].top,
                                                           old_walk.bounds[1].right, -7}));
  EXPECT_EQ(image_runs(walk.images[4]), image_runs(old_walk.images[4]));
  EXPECT_EQ(walk.bounds[4], old_walk.bounds[4]);
  // The four images not mentioned must keep their very runs, which shows that they were recognised
  // as unchanged and not encoded again in another form.
  for (int k : {0, 2, 3, 5}) EXPECT_EQ(image_runs(walk.images[k]), image_runs(old_walk.images[k]));
}

// A refusal writes nothing and names what is wrong: images with colours not in the palette (up
// to five, then the count of the rest), or the description.
TEST_F(SheetImportTest, RefusalsNameWhatIsWrongAndWriteNothing) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::string message;
  };
  const nlohmann::json described = description();
  // Makes an edit to the description into a step that can be run later. The description and the
  // change are captured by value, since the step outlives this call; each step starts from the
  // exported description and not from the edits of an earlier case.
  const auto with = [&](const std::function<void(nlohmann::json&)>& change) {
    return [this, described, change] {
      nlohmann::json edited = described;
      change(edited);
      describe(edited);
    };
  };
  // Paints the top left pixel of each listed image in #123456, a colour the palette does not hold.
  // One pixel an image makes the counts in the messages easy to follow.
  const auto paint_images = [&](std::vector<int> images) {
    return [this, described, images] {
      for (int k : images) {
        paint(described["images"][k]["x"].get<int>(), described["images"][k]["y"].get<int>(),
              0x123456);
      }
    };
  };
  const std::string sheet_name = "fenwo-cli: " + sheet + ": ";
  const std::string json_name = "fenwo-cli: " + json + ": ";
  // Positions in the list count: turning entry 2 into frame 1, direction 2 makes it the same as
  // entry 5, and the later one is reported. 2^31 is one more than a bound can hold. Image 4 is 21
  // x 8, and moving it by 40 takes it past the right edge of the sheet, whose size is read from
  // the file.
  const std::vector<Case> cases = {
      {"one pixel not in the palette", paint_images({5}),
       sheet_name + "frame 1, direction 2: 1 pixel not in palette 0"},
      {"six images not in the palette", paint_images({0, 1, 2, 3, 4, 5}),
       sheet_name +
           "frame 0, direction 0: 1 pixel not in palette 0; frame 0, direction 1: 1 pixel not in "
           "palette 0; frame 0, direction 2: 1 pixel not in palette 0; frame 1, direction 0: 1 "
           "pixel not in palette 0; frame 1, direction 1: 1 pixel not in palette 0; and 1 more "
           "image"},
      {"frame count", with([](nlohmann::json& j) { j["frame_count"] = 3; }),
       json_name + "frame_count 3 does not match collection 0, which has 2 frames"},
      {"direction count", with([](nlohmann::json& j) { j.erase("direction_count"); }),
       json_name + "the key \"direction_count\" is missing"},
      {"missing key of an image", with([](nlohmann::json& j) { j["images"][2].erase("top"); }),
       json_name + "images[2]: the key \"top\" is missing"},
      {"an image listed twice", with([](nlohmann::json& j) { j["images"][2]["frame"] = 1; }),
       json_name + "images[5]: frame 1, direction 2 is listed twice"},
      {"an image not listed", with([](nlohmann::json& j) { j["images"].erase(3); }),
       json_name + "frame 1, direction 0 is not listed"},
      {"an image not in the collection",
       with([](nlohmann::json& j) { j["images"][0]["direction"] = 3; }),
       json_name + "images[0]: frame 0, direction 3 is not in collection 0"},
      {"a bound beyond 32 bits",
       with([](nlohmann::json& j) { j["images"][0]["left"] = int64_t{1} << 31; }),
       json_name + "images[0]: \"left\" is not a whole number from -2147483648 to 2147483647"},
      {"a palette that is not one", with([](nlohmann::json& j) { j["palette"] = 4; }),
       json_name + "\"palette\" is not a whole number from 0 to 3"},
      {"a rectangle outside the sheet",
       with([](nlohmann::json& j) { j["images"][4]["x"] = j["images"][4]["x"].get<int>() + 40; }),
       json_name + "frame 1, direction 1: the rectangle of 21 x 8 at x " +
           std::to_string(described["images"][4]["x"].get<int>() + 40) + ", y " +
           std::to_string(described["images"][4]["y"].get<int>()) + " is outside the sheet of " +
           std::to_string(read_png(sheet).width) + " x " + std::to_string(read_png(sheet).height)},
      {"not JSON", [this] { ft::write_bytes(json, "{\"frame_count\": "); },
       json_name + "Damaged JSON file (parse error at line 1, column 17: syntax error while "
                   "parsing value - unexpected end of input; expected '[', '{', or a literal)"},
  };
  const Bytes original_sheet = ft::read_bytes(sheet);
  ft::write_bytes(target, "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are put back before each case, so each import meets exactly one fault.
    ft::write_bytes(sheet, original_sheet);
    describe(described);
    c.edit();
    const Outcome outcome = import_sheet();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.message + "\n");
    EXPECT_EQ(text_of(ft::read_bytes(target)), "kept");
  }

  // With --nearest the colours take their nearest entries, a colour in two images counted
  // once; --palette overrides the description.
  ft::write_bytes(sheet, original_sheet);
  describe(described);
  // The helper returns a step, so the second pair of brackets is what does the painting. Two
  // images get the same foreign colour, hence "2 pixels in 1 colour".
  paint_images({4, 5})();
  const Outcome nearest = import_sheet({"--nearest"});
  EXPECT_EQ(nearest.status, 0) << nearest.err;
  EXPECT_EQ(nearest.out, "");
  EXPECT_EQ(nearest.err,
            "fenwo-cli: " + sheet +
                ": 2 pixels in 1 colour not in the palette took the nearest colours\n");
  EXPECT_EQ(import_sheet({"--palette", "9"}).status, 2);
}

// Sizes a file declares cost nothing unless bytes or written pixels stand behind them. Each
// command runs with memory held to 64 MiB; code that allocated by the declared size would fail
// at once with "Out of memory".
class DeclaredSizeTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // 32767 is the largest value of a signed 16-bit size. Decoded in full, such an image would
    // have more than a thousand million pixels.
    ft::write_claiming_sprite(huge, 32767, 32767);
    ft::write_claiming_sprite(wide, 4096, 4096);  // written in full by the pixel writers
    ft::write_bytes(claimed_png, ft::png_claiming(32767, 32767));
    ft::write_bytes(text_png, ft::png_with_long_chunk("tEXt"));
    // A PNG of a few kilobytes with 16 million transparent pixels, which deflate packs that
    // tightly: the import matches and encodes it row by row.
    ft::PngRecipe clear = ft::png_recipe(4096, 4096, ft::PngColour::indexed, 1, false,
                                         std::vector<uint16_t>(4096 * 4096));
    // One palette entry with an alpha of 0, so all pixels are the same and transparent.
    clear.palette = {{0, 0, 0}};
    clear.palette_alpha = {0};
    ft::write_bytes(clear_png, ft::make_png(clear));
    // The same in grey of one bit, its 0 transparent, interlaced: held in its own bits.
    ft::PngRecipe interlaced = ft::png_recipe(4096, 4096, ft::PngColour::grey, 1, true,
                                              std::vector<uint16_t>(4096 * 4096));
    interlaced.transparent = {{0, 0, 0}};
    ft::write_bytes(interlaced_png, ft::make_png(interlaced));
    // Makes the shortest description import-sheet accepts for one image at the corner of the
    // sheet, with the size as the part that varies.
    const auto describing = [](int width, int height) {
      return "{\"frame_count\": 1, \"direction_count\": 1, \"images\": [{\"frame\": 0, "
             "\"direction\": 0, \"x\": 0, \"y\": 0, \"width\": " +
             std::to_string(width) + ", \"height\": " + std::to_string(height) +
             ", \"left\": 0, \"top\": 0, \"right\": 0, \"bottom\": 0}]}";
    };
    ft::write_bytes(description, describing(32767, 32767));
    ft::write_bytes(clear_description, describing(4096, 4096));
  }

  const std::string huge = dir.path("huge.spr");
  const std::string wide = dir.path("wide.spr");
  const std::string claimed_png = dir.path("claimed.png");
  const std::string text_png = dir.path("text.png");
  const std::string clear_png = dir.path("clear.png");
  const std::string interlaced_png = dir.path("interlaced.png");
  const std::string description = dir.path("claimed.json");
  const std::string clear_description = dir.path("clear.json");
};

TEST_F(DeclaredSizeTest, EveryCommandStaysWithinMemoryBoundedByTheBytes) {
  // The limit is far below what the declared sizes would need: even at one byte a pixel, 32767 x
  // 32767 would take about 1 GiB, while the 4 MiB expected below leave room for rows and records.
  constexpr size_t memory_limit = size_t{64} << 20;
  // The document's records and a few rows: what a command holds when it reads, matches and
  // writes row by row, whatever the size declared.
  constexpr size_t rows_and_records = size_t{4} << 20;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error starts with
    // Every row uses this default, so a command that needs more must say so in the table.
    size_t most_held = rows_and_records;
  };
  const std::string png_out = dir.path("out.png");
  const std::string damaged = "fenwo-cli: " + claimed_png + ": Damaged PNG file (";
  // Folders of one image: the claiming PNG, and the tightly packed one.
  const std::string claimed_folder = dir.path("claimed");
  const std::string clear_folder = dir.path("clear");
  // import-images takes its images by name from a folder, so each PNG is copied under the name of
  // frame 0, direction 0 of collection 0.
  for (const auto& [folder, png] :
       {std::pair{claimed_folder, claimed_png}, {clear_folder, clear_png}}) {
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(png, folder + "/c0_f0_d0.png");
  }
  // The sprites that only claim their size must pass through reading, halving and saving without
  // being decoded. The damaged PNGs must fail because of what is wrong with them, and the message
  // is checked to make sure that it is not a lack of memory. The order matters in one place:
  // clear.spr, written here, is read again after the loop.
  const std::vector<Case> cases = {
      {{"check", huge}, 0, ""},
      {{"info", huge}, 0, ""},
      {{"info", "--json", huge}, 0, ""},
      {{"thumbnail", huge, png_out}, 0, ""},
      {{"halve", huge, "0", "0", "0", out}, 0, ""},
      {{"resave", huge, out}, 0, ""},
      {{"export-anim", huge, "0", "0", dir.path("a.webp")},
       1,
       "fenwo-cli: Cannot write an animation of 32767 x 32767 pixels"},
      {{"import-png", huge, "0", "0", "0", claimed_png, out}, 1, damaged},
      {{"import-png", huge, "0", "0", "0", text_png, out},
       1,
       "fenwo-cli: " + text_png + ": Damaged PNG file (a tEXt chunk of 2147483647 bytes"},
      {{"import-sheet", huge, "0", claimed_png, description, out}, 1, damaged},
      {{"import-png", huge, "0", "0", "0", clear_png, dir.path("clear.spr")}, 0, ""},
      {{"import-sheet", huge, "0", clear_png, clear_description, out}, 0, ""},
      {{"import-images", huge, "0", claimed_folder, out},
       1,
       "fenwo-cli: " + claimed_folder + "/c0_f0_d0.png: Damaged PNG file ("},
      {{"import-images", wide, "0", clear_folder, out}, 0, ""},
      {{"import-png", huge, "0", "0", "0", interlaced_png, out}, 0, ""},
      // These write every pixel of a 4096 x 4096 image, row by row.
      {{"export-png", wide, "0", "0", "0", png_out}, 0, ""},
      {{"render", wide, "0", "0", "0", png_out}, 0, ""},
      {{"export-image", wide, "0", "0", "0", out}, 0, ""},
      {{"export-sheet", wide, "0", png_out}, 0, ""},
      {{"export-images", wide, "0", dir.path("images")}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ft::watch_allocations(0, memory_limit);
    const Outcome outcome = cli(c.args);
    // Stopped before the expectations, since comparing and printing allocate memory of their own
    // that would be counted.
    const ft::AllocationReport report = ft::stop_watching_allocations();
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
    // Passing the 64 MiB limit shows that a command works at all; this tighter one shows that it
    // works row by row.
    EXPECT_LE(report.peak, c.most_held);
  }
  // Confirms that the inputs are as small as the test assumes. A helper that began to write real
  // data would make the comparison of memory with file size meaningless.
  EXPECT_LT(ft::read_bytes(huge).size(), 4500u);
  EXPECT_LT(ft::read_bytes(clear_png).size(), 4500u);
  EXPECT_LT(ft::read_bytes(interlaced_png).size(), 8000u);
  const auto imported = read_back(dir.path("clear.spr"));
  EXPECT_EQ(imported->sprite.collections[0].images[0].width, 4096);
  EXPECT_EQ(imported->sprite.collections[0].images[0].height, 4096);

  // The thumbnail samples the image: 128 x 128, every pixel where the runs do not reach.
  ASSERT_EQ(cli({"thumbnail", huge, png_out}).status, 0);
  // At the usual thumbnail size of 128, 32767 pixels need a step of 256, and 32767 / 256 rounded
  // up is 128.
  const PngPicture thumbnail = read_png(png_out);
  EXPECT_EQ(thumbnail.width, 128u);
  EXPECT_EQ(thumbnail.height, 128u);
  const auto colour = rgb_of(read_back(huge)->sprite.collections[0].palettes[0][0]);
  // Four bytes a pixel. The red of entry 0 with an alpha of 0 is what a position without runs
  // gives, here in every sample.
  for (size_t k = 0; k < thumbnail.pixels.size(); k += 4) {
    ASSERT_EQ(thumbnail.pixels[k], colour[0]);
    ASSERT_EQ(thumbnail.pixels[k + 3], 0);
  }
  // Each row of the written image is the unreached colour, as export-png has always shown it.
  ASSERT_EQ(cli({"render", wide, "0", "0", "0", png_out}).status, 0);
  const PngPicture rendered = read_png(png_out);
  EXPECT_EQ(rendered.width, 4096u);
  // Nothing but background: the runs reach no visible pixel, so the whole picture is the grey of
  // 100.
  EXPECT_EQ(rendered.pixels, Bytes(4096u * 4096 * 3, 100));
}

// Every fault of the JSON text reads as a damaged file, numbers beyond a double included; a
// description larger than any sheet's is refused before it is read.
TEST_F(SheetImportTest, DescriptionsDamagedOrBeyondAnySheetAreRefused) {
  const std::string json_name = "fenwo-cli: " + json + ": ";
  ft::write_bytes(target, "kept");
  // 1e400 is well formed JSON but too large for a double, whose largest value is about 1.8e308.
  // The JSON library reports it differently from a syntax error, and both have to end as a damaged
  // file.
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"{\"frame_count\": 1e400}",
       json_name + "Damaged JSON file (number overflow parsing '1e400')"},
      {"[1, 2", json_name + "Damaged JSON file (parse error at line 1, column 6: syntax error "
                            "while parsing array - unexpected end of input; expected ']')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ft::write_bytes(json, c.text);
    const Outcome outcome = import_sheet();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.message + "\n");
  }

  // One byte past the limit of 64 MiB, 67108865 in all, so the test meets the exact edge at which
  // a description is refused.
  std::filesystem::resize_file(json, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk used
  ft::watch_allocations();
  const Outcome large = import_sheet();
  const ft::AllocationReport report = ft::stop_watching_allocations();
  EXPECT_EQ(large.status, 1);
  EXPECT_EQ(large.err, json_name +
                           "Not a sheet description (67108865 bytes, more than the 67108864 of "
                           "any sheet's)\n");
  // Reading the file would need at least its 64 MiB. Staying under 1 MiB shows that its size was
  // asked for first.
  EXPECT_LT(report.peak, size_t{1} << 20);  // not read
  EXPECT_EQ(text_of(ft::read_bytes(target)), "kept");
}

// The names export-images gives sort in frame order, and its JSON lists them.
TEST_F(CliTest, ImageFileNamesArePaddedToSortInFrameOrder) {
  auto workspace = ft::make_workspace();
  // 11 frames and 12 directions both reach two digits, so both numbers in a name have to be
  // padded. Without it "f10" would sort before "f2".
  ft::add_collection(workspace->sprite, "many", 11, 12);
  const std::string sprite = dir.path("many.spr");
  ft::save(workspace->sprite, sprite);
  const std::string folder = dir.path("images");
  ASSERT_EQ(cli({"export-images", sprite, "0", folder}).status, 0);
  std::vector<std::string> expected;
  for (int f = 0; f < 11; ++f) {
    for (int d = 0; d < 12; ++d) {
      expected.push_back("c0_f" + std::string(f < 10 ? "0" : "") + std::to_string(f) + "_d" +
                         std::string(d < 10 ? "0" : "") + std::to_string(d) + ".png");
    }
  }
  std::vector<std::string> written = ft::TempDir::list(folder);
  // "c0.json" comes first because "." sorts before "_". It is taken off, so that the rest can be
  // compared with the images alone.
  ASSERT_EQ(written.front(), "c0.json");
  written.erase(written.begin());
  EXPECT_EQ(written, expected);  // the listing, sorted by name, is in image order
  const auto listed = nlohmann::json::parse(text_of(ft::read_bytes(folder + "/c0.json")));
  // The listing follows image order too, so entry k and the k-th name in the folder are the same
  // image.
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(listed["images"][k]["file"], expected[k]);
}

// Sheets for game engines: a fixture with images of different sizes and bounds, one without
// pixels, padding, wrapping and a sequence with a pause, read by a small loader of the common
// sprite-sheet JSON.
class EngineSheetTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    auto workspace = ft::make_workspace();
    TSprite& sprite = workspace->sprite;
    ft::add_collection(sprite, "hero", 5, 2);
    ft::add_collection(sprite, "other", 1, 1);
    auto& hero = sprite.collections[0];
    // Widths grow from 6 to 15 and heights go round 4, 6 and 8, so images differ in size and most
    // have to be trimmed within a common source size.
    for (int k = 0; k < 10; ++k) {
      const int width = 6 + k;
      const int height = 4 + (k % 3) * 2;
      ft::set_runs(hero.images[k], width, height,
                   ft::realistic_runs(width, height, static_cast<uint32_t>(k)));
      hero.bounds[k] = {-width / 2 + k % 2, -height - k, width / 2, 0};
    }
    // Index 1 * 2 + 1 = 3. "walk" shows frame 1, so the same step has a picture in one direction
    // and none in the other.
    ft::set_runs(hero.images[3], 0, 4, {});  // frame 1, direction 1: no pixels
    // Frame 7 is not a frame of the collection: a pause.
    ft::add_sequence(sprite, "walk", 0, {{0, 10}, {1, 12}, {7, 25}, {4, 3}});
    // Belongs to the other collection. It must not appear among the animations of the hero's
    // sheet, where its frames do not exist.
    ft::add_sequence(sprite, "elsewhere", 1, {{0, 10}});
    ft::add_sequence(sprite, "idle", 0, {{2, 40}});
    ft::save(sprite, source);
  }

  struct Rect {
    int64_t x, y, w, h;
  };
  // rotated starts as true, the value the tests reject, so a loader that failed to set it would be
  // noticed.
  struct LoadedFrame {
    Rect frame;
    bool rotated = true;
    bool trimmed = false;
    Rect inside;
    int64_t source_w = 0, source_h = 0;
  };
  // An empty frame stands for a step during which nothing is shown. It still has a duration, so
  // the timing of the animation is kept.
  struct Step {
    std::optional<std::string> frame;
    int64_t duration = 0;
  };
  // What an engine's loader takes from the JSON, whichever way its frames are listed.
  struct Loaded {
    std::map<std::string, LoadedFrame> frames;
    std::map<std::string, std::vector<Step>> animations;
    int64_t width = 0, height = 0;
    std::string image;
  };
  // Reads with at, which throws on an absent key, so an incomplete description fails the test.
  // With sized_only the position is left at 0, because sourceSize has a width and height but no x
  // and y.
  static Rect rect_of(const nlohmann::json& r, bool sized_only = false) {
    if (sized_only) return {0, 0, r.at("w").get<int64_t>(), r.at("h").get<int64_t>()};
    return {r.at("x").get<int64_t>(), r.at("y").get<int64_t>(), r.at("w").get<int64_t>(),
            r.at("h").get<int64_t>()};
  }
  static Loaded load(const std::string& path) {
    const auto doc = nlohmann::json::parse(text_of(ft::read_bytes(path)));
    Loaded loaded;
    // Used for both ways of listing frames, so the tests that follow need not know which one they
    // read. A name that comes twice is reported, since the map would otherwise silently keep the
    // first.
    const auto add = [&](const std::string& name, const nlohmann::json& f) {
      LoadedFrame frame{rect_of(f.at("frame")), f.at("rotated").get<bool>(),
                        f.at("trimmed").get<bool>(), rect_of(f.at("spriteSourceSize"))};
      const Rect source = rect_of(f.at("sourceSize"), true);
      frame.source_w = source.w;
      frame.source_h = source.h;
      EXPECT_TRUE(loaded.frames.emplace(name, frame).second) << name << " listed twice";
    };
    const auto& frames = doc.at("frames");
    // The "hash" format makes each name a key, while "array" puts it into the entry as "filename".
    if (frames.is_object()) {
      for (const auto& [name, f] : frames.items()) add(name, f);
    } else {
      for (const auto& f : frames) add(f.at("filename").get<std::string>(), f);
    }
    for (const auto& [name, steps] : doc.at("animations").items()) {
      for (const auto& step : steps) {
        // null in the JSON becomes an empty optional; any other value has to be a name.
        loaded.animations[name].push_back({step.at("frame").is_null()
                                               ? std::nullopt
                                               : std::optional(step.at("frame").get<std::string>()),
                                           step.at("duration").get<int64_t>()});
      }
    }
    const auto& meta = doc.at("meta");
    loaded.width = meta.at("size").at("w").get<int64_t>();
    loaded.height = meta.at("size").at("h").get<int64_t>();
    loaded.image = meta.at("image").get<std::string>();
    EXPECT_EQ(meta.at("app"), "Fenwo");
    EXPECT_EQ(meta.at("scale"), "1");
    EXPECT_FALSE(meta.at("version").get<std::string>().empty());
    return loaded;
  }

  const std::string source = dir.path("hero.spr");
  const std::string sheet = dir.path("hero.png");
  const std::string json = dir.path("hero.json");
};

TEST_F(EngineSheetTest, LoaderFindsEveryImageAndAnimation) {
  // The names of the two directions of this collection, as they appear in the frames' names.
  const std::string labels[] = {"Up", "Down"};
  for (const std::string format : {"hash", "array"}) {
    // Three layouts: no wrapping, two columns, and a limit on the width. The frames and animations
    // must be the same in all of them; only the positions may differ.
    for (const std::vector<std::string>& wrap :
         {std::vector<std::string>{}, {"--columns", "2"}, {"--max-width", "60"}}) {
      SCOPED_TRACE(format + (wrap.empty() ? "" : " " + wrap[0]));
      std::vector<std::string> args = {"export-sheet", source, "0",           sheet,
                                       "--json",       json,   "--format",    format,
                                       "--padding",    "3",    "--step-unit", "cs"};
      args.insert(args.end(), wrap.begin(), wrap.end());
      const Outcome outcome = cli(args);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const Loaded loaded = load(json);
      const PngPicture picture = read_png(sheet);
      EXPECT_EQ(loaded.image, "hero.png");
      EXPECT_EQ(loaded.width, picture.width);
      EXPECT_EQ(loaded.height, picture.height);
      if (!wrap.empty() && wrap[0] == "--max-width") {
        EXPECT_LE(loaded.width, 60);
      }
      if (!wrap.empty()) {
        // Unwrapped, the sheet is two cells high with a padding of 3 between them. Wrapping puts
        // frames into further rows, so the sheet has to be higher than that, which shows that the
        // option had an effect.
        EXPECT_GT(loaded.height, 2 * loaded.frames.begin()->second.source_h + 3);
      }

      // Five frames in two directions make ten images, less the one without pixels.
      EXPECT_EQ(loaded.frames.size(), 9u);  // every image with pixels
      for (int f = 0; f < 5; ++f) {
        for (int d = 0; d < 2; ++d) {
          const std::string name = "hero_" + labels[d] + "_" + std::to_string(f);
          if (f == 1 && d == 1) {
            EXPECT_EQ(loaded.frames.count(name), 0u);
            continue;
          }
          ASSERT_EQ(loaded.frames.count(name), 1u) << name;
          const LoadedFrame& frame = loaded.frames.at(name);
          EXPECT_FALSE(frame.rotated);
          EXPECT_GE(frame.frame.x, 0);
          EXPECT_GE(frame.frame.y, 0);
          EXPECT_LE(frame.frame.x + frame.frame.w, loaded.width) << name;
          EXPECT_LE(frame.frame.y + frame.frame.h, loaded.height) << name;
          EXPECT_EQ(frame.inside.w, frame.frame.w);
          EXPECT_EQ(frame.inside.h, frame.frame.h);
          EXPECT_GE(frame.inside.x, 0);
          EXPECT_GE(frame.inside.y, 0);
          EXPECT_LE(frame.inside.x + frame.inside.w, frame.source_w) << name;
          EXPECT_LE(frame.inside.y + frame.inside.h, frame.source_h) << name;
          // A frame is trimmed when its image is smaller than the common source size in at least
          // one direction. The flag has to agree with the numbers beside it, since engines may
          // rely on either.
          EXPECT_EQ(frame.trimmed,
                    frame.inside.w != frame.source_w || frame.inside.h != frame.source_h);
          // The sheet cropped at the frame shows what export-png writes.
          const std::string one = dir.path("one.png");
          ASSERT_EQ(
              cli({"export-png", source, "0", std::to_string(f), std::to_string(d), one}).status,
              0);
          const PngPicture alone = read_png(one);
          ASSERT_EQ(alone.width, frame.frame.w);
          ASSERT_EQ(alone.height, frame.frame.h);
          for (int64_t y = 0; y < frame.frame.h; ++y) {
            // The start of one row of the frame within the sheet. Comparing whole rows with
            // export-png covers the position, the colours and the alpha at once.
            const auto row =
                picture.pixels.begin() + 4 * ((frame.frame.y + y) * picture.width + frame.frame.x);
            ASSERT_TRUE(std::equal(row, row + 4 * frame.frame.w,
                                   alone.pixels.begin() + 4 * y * frame.frame.w))
                << name << " row " << y;
          }
        }
      }
      // Steps read as hundredths; the pause and the image without pixels show nothing.
      using Steps = std::vector<std::pair<std::optional<std::string>, int64_t>>;
      // With steps in hundredths, 10 becomes 100 milliseconds. The third step of "walk" shows a
      // frame that does not exist and is empty in both directions; the second is empty in
      // direction Down alone, where the image has no pixels.
      const std::map<std::string, Steps> expected = {
          {"walk_Up",
           {{"hero_Up_0", 100}, {"hero_Up_1", 120}, {std::nullopt, 250}, {"hero_Up_4", 30}}},
          {"walk_Down",
           {{"hero_Down_0", 100}, {std::nullopt, 120}, {std::nullopt, 250}, {"hero_Down_4", 30}}},
          {"idle_Up", {{"hero_Up_2", 400}}},
          {"idle_Down", {{"hero_Down_2", 400}}}};
      std::map<std::string, Steps> animations;
      // Turned into plain pairs, which can be compared and printed, unlike Step. On the way each
      // named frame is looked up, so no animation may refer to a picture the sheet does not have.
      for (const auto& [name, steps] : loaded.animations) {
        for (const Step& step : steps) {
          if (step.frame) {
            EXPECT_EQ(loaded.frames.count(*step.frame), 1u) << *step.frame;
          }
          animations[name].emplace_back(step.frame, step.duration);
        }
      }
      EXPECT_EQ(animations, expected);
    }
  }
}

// Wrapped sheets in Fenwo's own description come back in as any layout its JSON describes;
// options that cannot make a sheet are refused before anything is written.
TEST_F(EngineSheetTest, WrappedSheetsComeBackAndWrongOptionsAreRefused) {
  const std::string target = dir.path("T.spr");
  // One column, three columns and a narrow limit place the same images differently. The import
  // takes the positions from the description, so each layout must give back the original file.
  for (const std::vector<std::string>& wrap :
       {std::vector<std::string>{"--columns", "1"}, {"--columns", "3"}, {"--max-width", "40"}}) {
    std::vector<std::string> args = {"export-sheet", source, "0", sheet, "--json", json};
    args.insert(args.end(), wrap.begin(), wrap.end());
    ASSERT_EQ(cli(args).status, 0) << wrap[0];
    ASSERT_EQ(cli({"import-sheet", source, "0", sheet, json, target}).status, 0);
    EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source)) << wrap[0] << " " << wrap[1];
  }
  // Removed so that the checks below can tell whether a refused command wrote them.
  std::filesystem::remove(sheet);
  std::filesystem::remove(json);
  const std::string base[] = {"export-sheet", source, "0", sheet};
  // The message is searched for as a part of the error, and the status may be any but 0, since
  // some of these are usage errors and others depend on the sizes of the images. A width of 10 is
  // less than a single cell needs.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--columns", "0"}, "columns 0 is not 1 or more"},
      {{"--columns", "2", "--max-width", "100"}, "give one of them"},
      {{"--json", json, "--format", "atlas"}, "sheet format 'atlas' is not fenwo, hash or array"},
      {{"--format", "hash"}, "--format describes the sheet in --json FILE"},
      {{"--max-width", "10", "--json", json}, "more than the 10 given"},
  };
  for (const auto& [options, message] : refused) {
    std::vector<std::string> args(std::begin(base), std::end(base));
    args.insert(args.end(), options.begin(), options.end());
    const Outcome outcome = cli(args);
    EXPECT_NE(outcome.status, 0) << options[0];
    EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(sheet));
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

// A folder of images written by export-images, painted and brought back.
class FolderImportTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    auto workspace = ft::make_workspace();
    ft::add_collection(workspace->sprite, "walk", 11, 2);
    ft::add_collection(workspace->sprite, "after", 1, 1);
    auto& walk = workspace->sprite.collections[0];
    // 22 images whose widths go round from 5 to 11 and heights from 4 to 8. Image 13, frame 6,
    // direction 1, is 11 x 7, the size that a refusal below quotes.
    for (int k = 0; k < 22; ++k) {
      const int width = 5 + k % 7;
      const int height = 4 + k % 5;
      ft::set_runs(walk.images[k], width, height,
                   ft::realistic_runs(width, height, static_cast<uint32_t>(60 + k)));
    }
    // An image without pixels gets no file, so the folder holds 21 pictures. The import must not
    // complain that this one is absent.
    ft::set_runs(walk.images[5], 0, 3, {});  // frame 2, direction 1: no file
    // Palette 1 has colours that palette 0 lacks, so importing its pictures with the wrong palette
    // fails where it could otherwise pass unnoticed.
    for (int i = 0; i < 256; ++i) walk.palettes[1][i] = sample_colour(i);  // none in palette 0
    ft::save(workspace->sprite, source);
    ASSERT_EQ(cli({"export-images", source, "0", folder}).status, 0);
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }
  // Paints pixel 0 of an exported image in an opaque colour.
  void paint(const std::string& name, std::array<uint8_t, 3> colour) {
    // Goes through a full decode and encode, like a paint program. The name must be that of an
    // exported file, since the picture's size is taken from it.
    PngPicture picture = read_png(file(name));
    std::copy(colour.begin(), colour.end(), picture.pixels.begin());
    picture.pixels[3] = 255;
    ft::write_bytes(file(name),
                    ft::make_rgba_png(static_cast<int>(picture.width),
                                      static_cast<int>(picture.height), picture.pixels));
  }
  Outcome import_images(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"import-images", source, "0", folder, target};
    args.insert(args.end(), options.begin(), options.end());
    return cli(args);
  }
  const std::string source = dir.path("walk.spr");
  const std::string folder = dir.path("frames");
  const std::string target = dir.path("T.spr");
};

// Padded names, the names of earlier versions without zeros, and a folder without its listing
// all come back as the same bytes.
TEST_F(FolderImportTest, UntouchedFolderGivesTheSameBytes) {
  const Outcome padded = import_images();
  ASSERT_EQ(padded.status, 0) << padded.err;
  EXPECT_EQ(padded.err, "");
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
  std::filesystem::remove(target);
  // With eleven frames the number is padded to two digits, while two directions need one. Frames 0
  // to 9 lose their zero; frame 10 has none and keeps its name.
  for (int f = 0; f < 10; ++f) {
    for (int d = 0; d < 2; ++d) {
      const std::string name = "c0_f0" + std::to_string(f) + "_d" + std::to_string(d) + ".png";
      // Frame 2, direction 1 has no file to rename.
      if (std::filesystem::exists(file(name))) {
        std::filesystem::rename(
            file(name), file("c0_f" + std::to_string(f) + "_d" + std::to_string(d) + ".png"));
      }
    }
  }
  ASSERT_TRUE(std::filesystem::exists(file("c0_f3_d1.png")));
  const Outcome old_names = import_images();
  ASSERT_EQ(old_names.status, 0) << old_names.err;
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
  std::filesystem::remove(target);
  // Without the listing the names alone say what each file is. The two files added next must be
  // passed over: one names another collection and one is no image, and neither could be read as a
  // PNG.
  std::filesystem::remove(file("c0.json"));
  ft::write_bytes(file("c1_f0_d0.png"), "another collection's image");
  ft::write_bytes(file("notes.txt"), "not an image");
  ASSERT_EQ(import_images().status, 0);
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));

  // Images in palette 1 come back in it: the listing names it, else --palette does.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(cli({"export-images", source, "0", folder, "--palette", "1"}).status, 0);
  std::filesystem::remove(target);
  ASSERT_EQ(import_images().status, 0);
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
  std::filesystem::remove(target);
  std::filesystem::remove(file("c0.json"));
  // With the listing gone nothing says that the pictures use palette 1. Matched against palette 0
  // their colours are not found, and the import fails without writing a file.
  EXPECT_EQ(import_images().status, 1);
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(import_images({"--palette", "1"}).status, 0);
  EXPECT_EQ(ft::read_bytes(target), ft::read_bytes(source));
}

// One repainted image changes that image alone; without the listing, the folder may hold just
// that image and the others stay as they are.
TEST_F(FolderImportTest, OneEditedImageChangesOnlyThatImage) {
  const int k = 3 * 2 + 1;  // frame 3, direction 1
  // Entry 9 of palette 0, so the painted pixel is expected to come back with index 9.
  const uint32_t colour = read_back(source)->sprite.collections[0].palettes[0][9];
  paint("c0_f03_d1.png", rgb_of(colour));
  // Checks the result in two steps: that the image did change and its first pixel is the painted
  // one, and that nothing else did. It is used for the full folder and again for the folder with
  // one file.
  const auto changed_only_k = [&] {
    const auto before = read_back(source);
    const auto after = read_back(target);
    const TFrameImage& edited = after->sprite.collections[0].images[k];
    EXPECT_NE(image_runs(edited), image_runs(before->sprite.collections[0].images[k]));
    Bytes pairs(static_cast<size_t>(2 * edited.width * edited.height));
    fenwo::imaging::decode_pixel_runs(edited, pairs, true);
    EXPECT_EQ(pairs[0], 9);
    EXPECT_EQ(pairs[1], 255);
    // The edited runs are put into the original document, which should then equal the result. This
    // way the rest of the document is compared in one call, with no list of fields to keep up to
    // date.
    ft::set_runs(before->sprite.collections[0].images[k], edited.width, edited.height,
                 image_runs(edited));
    ft::stamp_source_names(before->sprite, "T.spr");  // as read from the target's name
    EXPECT_EQ(ft::compare_documents(before->sprite, after->sprite), "");
  };
  ASSERT_EQ(import_images().status, 0);
  changed_only_k();
  // Deletes the listing along with the other images. If it stayed, the files it lists would be
  // reported as missing.
  for (const std::string& name : ft::TempDir::list(folder)) {
    if (name != "c0_f03_d1.png") std::filesystem::remove(file(name));
  }
  // target still holds the first result, so this import also replaces an existing output.
  ASSERT_EQ(import_images().status, 0);
  changed_only_k();
}

// Each refusal names the file and leaves OUT as it was.
TEST_F(FolderImportTest, RefusalsNameTheFileAndWriteNothing) {
  ft::write_bytes(target, "the old contents");
  const std::string twice = file("c0_f3_d1.png");
  // path is the file the message has to name, which is the one the user must look at and not
  // always the folder.
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string path;  // the file the error names
    std::string message;
  };
  // Each case makes one change to a fresh export. With two names for one image, the unpadded
  // c0_f3_d1.png is the one reported, after c0_f03_d1.png. The picture of the wrong size is
  // refused here because this command keeps sizes; the message points to the one that changes
  // them.
  const std::vector<Case> cases = {
      {"foreign colour",
       [&] {
         paint("c0_f04_d0.png", {0x12, 0x34, 0x56});
       },
       file("c0_f04_d0.png"), "The colour #123456 at x 0, y 0 is not in the palette"},
      {"missing file", [&] { std::filesystem::remove(file("c0_f02_d0.png")); },
       file("c0_f02_d0.png"), "is missing: c0.json lists it for frame 2, direction 0"},
      {"extra file",
       [&] { std::filesystem::copy_file(file("c0_f00_d0.png"), file("c0_f11_d0.png")); },
       file("c0_f11_d0.png"), "names no image of collection 0, which has 11 frames x 2 directions"},
      {"name of no image",
       [&] { std::filesystem::copy_file(file("c0_f00_d0.png"), file("walk.PNG")); },
       file("walk.PNG"), "names no image: an image's file is named c0_f<F>_d<D>.png"},
      {"two names of one image", [&] { std::filesystem::copy_file(file("c0_f03_d1.png"), twice); },
       twice, "names the same image as c0_f03_d1.png"},
      {"wrong size",
       [&] { ft::write_bytes(file("c0_f06_d1.png"), ft::make_rgba_png(2, 3, Bytes(24, 255))); },
       file("c0_f06_d1.png"),
       "is 2 x 3 pixels, and frame 6, direction 1 is 11 x 7 (import-png changes an image's size)"},
      {"damaged file", [&] { ft::write_bytes(file("c0_f10_d1.png"), "not a picture"); },
       file("c0_f10_d1.png"), "Not a PNG file"},
      {"no image",
       [&] {
         std::filesystem::remove_all(folder);
         std::filesystem::create_directory(folder);
       },
       folder, "has no image of collection 0 (c0_f<F>_d<D>.png)"},
  };
  for (const Case& c : cases) {
    // The folder is made anew for each case, so the damage done by one does not reach the next.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(cli({"export-images", source, "0", folder}).status, 0);
    c.make();
    const Outcome outcome = import_images();
    EXPECT_EQ(outcome.status, 1) << c.what;
    // The foreign colour has a count added to its message; all the others end after the message
    // itself.
    EXPECT_EQ(
        outcome.err,
        "fenwo-cli: " + c.path + ": " + c.message +
            (c.what == "foreign colour" ? "; not in the palette: 1 colour in 1 pixel\n" : "\n"))
        << c.what;
    EXPECT_EQ(text_of(ft::read_bytes(target)), "the old contents") << c.what;
  }
  // With --nearest the foreign colour takes the nearest one, and a note says so.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(cli({"export-images", source, "0", folder}).status, 0);
  paint("c0_f04_d0.png", {0x12, 0x34, 0x56});
  const Outcome nearest = import_images({"--nearest"});
  EXPECT_EQ(nearest.status, 0);
  EXPECT_EQ(nearest.err, "fenwo-cli: " + folder +
                             ": 1 pixel in 1 colour not in the palette took the nearest colours\n");
}

// A progress line goes where the program draws one (standard error of a terminal), never
// with --quiet, and never into a standard error that is not a terminal.
TEST_F(FolderImportTest, ProgressLineOnlyWhereOneIsDrawn) {
  // Passes a progress stream of its own in place of a terminal. The two ordinary streams must stay
  // empty, so progress cannot get mixed into results or errors.
  const auto with_progress = [&](const std::vector<std::string>& args) {
    std::ostringstream out_stream, err_stream, progress;
    EXPECT_EQ(fenwo::cli::run(args, out_stream, err_stream, &progress), 0) << args[0];
    EXPECT_EQ(out_stream.str(), "");
    EXPECT_EQ(err_stream.str(), "");
    return progress.str();
  };
  const std::vector<std::string> commands[] = {{"export-images", source, "0", folder},
                                               {"import-images", source, "0", folder, target}};
  for (const auto& command : commands) {
    const std::string line = with_progress(command);
    EXPECT_TRUE(line.starts_with("\r")) << line;
    // The line is redrawn by going back to its start, so the text after the last "\r" is what the
    // user is left with.
    const std::string last = line.substr(line.rfind('\r'));
    // 21 and not 22, since the image without pixels is not counted.
    EXPECT_TRUE(last.starts_with("\r21/21 images")) << line;
    // ESC [K clears the rest of the line, in case an earlier text was longer, and the line break
    // then leaves the finished line in place. It is the single one, as all the redrawing happens
    // on the same line.
    EXPECT_TRUE(last.ends_with("\x1b[K\n")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    std::vector<std::string> quiet = command;
    quiet.push_back("-q");
    EXPECT_EQ(with_progress(quiet), "") << command[0];
    // The real program, with its standard error in a file, must draw nothing: control characters
    // have no place in a log.
    const Outcome outcome = cli_process(command);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "") << command[0];
  }
  // A failure part way clears the line it leaves, so that the error starts a line of its own.
  ft::write_bytes(file("c0_f10_d1.png"), "not a picture");
  std::ostringstream out_stream, err_stream, progress;
  EXPECT_EQ(fenwo::cli::run(commands[1], out_stream, err_stream, &progress), 1);
  const std::string left = progress.str();
  // Empty is allowed, because the damaged file may be met before the first drawing. If something
  // was drawn, it has to end with the cleared line and the cursor at its start.
  EXPECT_TRUE(left.empty() || left.ends_with("\r\x1b[K")) << left;
}
