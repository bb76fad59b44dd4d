/*
 * Turns one command line into one run of a sprite command and an exit status. run() reads the
 * options that stand before the command, looks the command up in a table, parses the rest into
 * Arguments and calls the runner that the table row points to. A runner parses its numbers, opens
 * the sprite through a Reading that limits which pixel runs are kept, checks the indexes against
 * the document, and then writes an export or makes an edit and saves it. Runners report failure by
 * throwing, and run() or, within a batch, attempt_one() turns the exception into a message and a
 * status. getopt keeps its position in globals, so both parsers start it afresh and the parsing is
 * over before any batch work starts.
 */
#include "cli/cli.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

#include "base/errors.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/side_by_side.h"
#include "base/system.h"
#include "base/text.h"
#include "cli/batch.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "document/queries.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "document/version.h"
#include "edit/collections.h"
#include "edit/images.h"
#include "edit/sequences.h"
#include "formats/png.h"
#include "formats/png_import.h"
#include "formats/sequence_script.h"
#include "formats/sheet_files.h"
#include "formats/webp_animation.h"
#include "imaging/exchange.h"
#include "imaging/layout.h"
#include "imaging/palette_formats.h"
#include "imaging/pixel_runs.h"
#include "imaging/sheet.h"
#include "imaging/step_timing.h"

namespace fenwo::cli {

namespace {

using document::TFrameImage;
using document::TImageCollection;
using document::TSprite;
using document::Workspace;

// Prefixes each message and also serves as argv[0] when the leading options are parsed.
constexpr std::string_view program_name = "fenwo-cli";
// FENWO_VERSION has to be a string literal macro, since it is joined to the text before it by
// literal concatenation.
constexpr std::string_view version_text = "Fenwo v" FENWO_VERSION;
// The number of words --header consumes and the size of the arrays handed to write_sprite; the
// usage text and the message for a short --header spell the same seven names out by hand.
constexpr int header_text_count = 7;

// An index that names no row of the document: a usage error found after the file was read.
class OutsideDocument : public UsageError {
 public:
  using UsageError::UsageError;
};

// What a command line holds after the command's name.
struct Arguments {
  // The words after the command's name, so positional[0] is the first argument and not the
  // command. Runners index it without checking its size, relying on the min_positional of their
  // table row.
  std::vector<std::string> positional;
  bool json = false;
  bool by_name = false;
  bool nearest = false;
  bool quiet = false;                // no notes, and check prints only the files that failed
  // Null under --quiet and inside each job of a batch, where the batch as a whole draws the line
  // instead.
  std::ostream* progress = nullptr;  // where a progress line goes, if anywhere
  // The option values stay as text until a runner parses them; an empty optional means the option
  // was not given, and the runner's helper then supplies the default.
  std::optional<std::string> palette;
  std::optional<std::string> size;
  std::optional<std::string> scale;
  std::optional<std::string> step_unit;
  std::optional<std::string> background;
  std::optional<std::string> padding;
  std::optional<std::string> json_file;
  std::optional<std::string> format;
  std::optional<std::string> columns;
  std::optional<std::string> max_width;
  std::optional<std::array<std::string, header_text_count>> header;
  std::optional<std::string> palettes_from;
  bool after = false;
  bool drop = false;
  std::vector<std::string> mirrors;  // FROM:TO, as often as given
};

using Runner = int (*)(const Arguments&, std::ostream& out, std::ostream& err);

// Each value is a bit of its own, so that a table row can combine them with | and the parser can
// test them with &. One bit may stand for two options that belong together, as sheet_options,
// wrap_options and directions_options do.
enum Option : unsigned {
  none = 0,
  json_option = 1,
  header_option = 2,
  by_name_option = 4,
  palette_option = 8,
  nearest_option = 16,
  size_option = 32,
  scale_option = 64,
  background_option = 128,
  sheet_options = 256,  // --padding and --json FILE
  format_option = 512,
  step_unit_option = 1024,
  wrap_options = 2048,  // --columns and --max-width
  palettes_from_option = 4096,
  after_option = 8192,
  directions_options = 16384,  // --drop and --mirror FROM:TO
};

// One row of the command table. The parser checks the positional count and the options from it,
// the help is printed from its texts, and run() calls its runner. A row with max_positional -1
// leaves the upper limit to the code that receives the words.
struct Command {
  std::string_view name;
  std::string_view summary;   // one line: what it does
  std::string_view synopsis;  // after the command's name
  std::string_view description;
  int min_positional;
  int max_positional;  // -1: no limit
  unsigned options;
  Runner runner;
};

// Errors --------------------------------------------------------------------------------

void report(std::ostream& err, std::string_view message) {
  err << program_name << ": " << message << "\n";
}

// An error about a file, as "fenwo-cli: PATH: MESSAGE"; without a path as any other error.
void report(std::ostream& err, const std::string& path, std::string_view message) {
  // An error that belongs to no file has an empty path and falls back to the form without one, so
  // callers can pass e.path() as it is.
  if (path.empty()) return report(err, message);
  err << program_name << ": " << printable(path) << ": " << message << "\n";
}

// A note about a file, which does not change the outcome: on standard error, so that standard
// output carries only what the command was asked for.
void report_note(std::ostream& err, const std::string& path, std::string_view note) {
  err << program_name << ": " << printable(path) << ": " << note << "\n";
}

// Where a save into the file was cut off, the copy of the bytes it held before.
std::string backup_note(const std::string& path) {
  // Returns an empty text when there is nothing to tell. Standard streams, named "-", and empty
  // paths have no directory entry to search, and when several copies exist only the first one
  // found is named.
  if (path.empty() || path == "-") return "";
  const std::vector<base::BackupCopy> copies = base::find_backup_copies_of(path);
  if (copies.empty()) return "";
  return "an interrupted save left its earlier bytes in " + printable(copies.front().copy);
}

// A failure about a file, with the copy an interrupted save left of it.
void report_file_failure(std::ostream& err, const std::string& path, std::string_view message) {
  // The failure comes first and the hint about the copy follows as a line of its own, so the
  // message keeps its usual form whether or not a copy exists.
  report(err, path, message);
  if (const std::string note = backup_note(path); !note.empty()) report(err, path, note);
}

// An output that would be written over the sprite being read, or a description over its
// own sheet, is refused before anything is written.
bool same_file(const std::string& a, const std::string& b) {
  // Compares what the paths refer to and not their spelling, so two different spellings of one
  // file match. A path without an identity gives false, even when neither has one; two names of
  // files that do not exist yet are therefore not recognised as equal here.
  if (a == "-" || b == "-") return false;
  const auto first = base::file_identity(a);
  return first && first == base::file_identity(b);
}

// An output that would replace the input: refused as a usage error, about that output.
class OverInput : public base::Error {
 public:
  OverInput(std::string path, const std::string& message) : base::Error(message) {
    // The error carries the output's path and not the input's, so the message names the argument
    // the user has to change.
    about(std::move(path));
  }
};

// Call this before the output is opened for writing; afterwards the sprite's bytes could already
// be gone.
void refuse_over_input(const std::string& input, const std::string& output) {
  if (same_file(input, output)) {
    throw OverInput(output, "is the sprite being read; an export does not write over it");
  }
}

// An image of the document: collection, frame and direction.
struct ImageName {
  // Held as 64-bit values because parse_number can return up to 2 to the 40th, which an int would
  // not hold. Narrow them only after image_slot has accepted them.
  int64_t collection = 0;
  int64_t frame = 0;
  int64_t direction = 0;
};

// Reading -------------------------------------------------------------------------------

// A workspace as at start-up, on the heap.
std::unique_ptr<Workspace> empty_workspace() {
  return std::make_unique<Workspace>();
}

// The workspace is filled as far as the reader came, even when message is not none. run_info shows
// such a partial document, while open_for_work turns the message into a failure.
struct Loaded {
  std::unique_ptr<Workspace> workspace;
  document::ReadMessage message = document::ReadMessage::none;
};

// Which images' pixel runs a command reads; the others are passed over as check does.
using Reading = std::function<document::ReadMessage(const std::string& path, Workspace&)>;

// The runs of that image alone.
Reading image_alone(const ImageName& only) {
  // The name is captured by value because the returned function is called after this one has
  // ended, when a reference to the caller's argument might no longer be valid.
  return [only](const std::string& path, Workspace& workspace) {
    return document::read_sprite_image(path, workspace, only.collection, only.frame,
                                       only.direction);
  };
}

// The runs of every image of collection c.
Reading collection_alone(int64_t c) {
  // The filter is asked once per image slot and answers whether its runs are kept. A collection
  // number beyond the document simply matches nothing; collection_at reports it after the read.
  return [c](const std::string& path, Workspace& workspace) {
    return document::read_sprite_images(
        path, workspace, [c](std::span<const document::TSequence>, const document::ImageSlot& at) {
          return at.collection == c;
        });
  };
}

// The runs of the images sequence s shows in direction d.
Reading sequence_alone(int64_t s, int64_t d) {
  // An image number combines frame and direction: the remainder by the direction count is the
  // direction, the quotient the frame. With 8 directions, image 19 is direction 3 of frame 2, so
  // it is read only when d is 3 and the sequence lists frame 2.
  return [s, d](const std::string& path, Workspace& workspace) {
    return document::read_sprite_images(
        path, workspace,
        [s, d](std::span<const document::TSequence> sequences, const document::ImageSlot& at) {
          // A sequence beyond the table keeps no pixels and is reported later by run_export_anim.
          // The test on directions must come before the remainder and the division below, which a
          // count of zero would make undefined.
          if (s >= static_cast<int64_t>(sequences.size()) || at.directions <= 0) return false;
          const document::TSequence& sequence = sequences[static_cast<size_t>(s)];
          if (sequence.collection_index != at.collection || at.image % at.directions != d) {
            return false;
          }
          // frame_count comes from the file, so it is clamped to the table's size before it is
          // used as an end; a negative count gives an empty range and a huge one stops at the last
          // entry.
          const auto first = sequence.frame_image.begin();
          const auto end =
              first + std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
          return std::find(first, end, at.image / at.directions) != end;
        });
  };
}

// No pixel runs at all, for commands that use the records alone.
Reading no_images() {
  return [](const std::string& path, Workspace& workspace) {
    return document::read_sprite_images(
        path, workspace,
        [](std::span<const document::TSequence>, const document::ImageSlot&) { return false; });
  };
}

// Opens the file as the editor's Open does, reading the pixel runs that read reads.
Loaded open_sprite(const std::string& path, const Reading& read = document::read_sprite) {
  // The reader's message is returned and not thrown, because what it means depends on the command:
  // info still shows what was read, the others refuse to go on.
  Loaded loaded{empty_workspace()};
  loaded.workspace->current_file = path;
  loaded.message = read(path, *loaded.workspace);
  return loaded;
}

// Opens a file that a command is to work on: a reader message is a failure, since what was
// not read cannot be worked on or written back.
std::unique_ptr<Workspace> open_for_work(const std::string& path,
                                         const Reading& read = document::read_sprite) {
  // Commands that write the whole sprite back must use the default reading: with a narrower one
  // the document in memory would lack the other images' pixels when it is saved.
  Loaded loaded = open_sprite(path, read);
  if (loaded.message != document::ReadMessage::none) {
    throw base::about_file(base::Refusal(std::string(document::message_text(loaded.message))),
                           path);
  }
  // The move has to be written out, because a member of a local object is not moved by a plain
  // return and a unique_ptr cannot be copied.
  return std::move(loaded.workspace);
}

// Indexes -------------------------------------------------------------------------------

// A number on the command line: plain decimal digits. Values beyond any table saturate, so
// that they are reported as outside the document.
int64_t parse_number(const std::string& text, std::string_view what) {
  // An empty text, a sign, a space or a hexadecimal prefix is refused here, so the result is never
  // negative. The range checks of the callers rely on that and test only the upper end, or zero
  // where zero is not allowed.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    throw UsageError(std::string(what) + " '" + text + "' is not a plain decimal number");
  }
  // The value is capped after each digit, so the multiplication by ten starts from at most
  // 1099511627776 and cannot overflow 64 bits however long the text is. Fourteen nines, for
  // example, come out as exactly that ceiling.
  constexpr int64_t ceiling = int64_t{1} << 40;
  int64_t value = 0;
  for (char c : text) value = std::min(value * 10 + (c - '0'), ceiling);
  return value;
}

// Takes three neighbouring words starting at first. The caller must know they exist; copy-image
// uses it twice, at 1 and at 5.
ImageName parse_image_name(const Arguments& args, size_t first) {
  return {parse_number(args.positional[first], "collection"),
          parse_number(args.positional[first + 1], "frame"),
          parse_number(args.positional[first + 2], "direction")};
}

// Returns a reference into the workspace, valid as long as the workspace lives. Several runners
// call it only for its check and drop the result, since they narrow the collection number to int
// right afterwards. A negative count in the file is treated as no collections.
TImageCollection& collection_at(Workspace& workspace, int64_t c) {
  const int32_t count = std::max(workspace.sprite.collection_count, 0);
  if (c >= count) {
    throw OutsideDocument("collection " + std::to_string(c) +
                          " is not in the document, which has " + std::to_string(count) +
                          " collections");
  }
  return workspace.sprite.collections[c];
}

// The collection's palette that --palette names, 0 without it.
int palette_number(const Arguments& args) {
  // The number of palettes is the same for each collection, so a bad number is a usage error that
  // can be raised before any file is read, unlike a frame or collection number.
  if (!args.palette) return 0;
  const int64_t n = parse_number(*args.palette, "palette");
  if (n >= document::palettes_per_collection) {
    throw UsageError("palette " + std::to_string(n) + " is not one of the " +
                     std::to_string(document::palettes_per_collection) +
                     " palettes of a collection");
  }
  return static_cast<int>(n);
}

// The index of the named image in its collection's tables.
int image_slot(Workspace& workspace, const ImageName& name) {
  // Checks from the outside in: the collection, then the frame, then the direction, and last the
  // combined index. Each step relies on the one before; the casts to 32 bits below are sound only
  // because frame and direction are already under counts of the collection.
  TImageCollection& collection = collection_at(workspace, name.collection);
  const std::string of_collection = " of collection " + std::to_string(name.collection);
  if (name.frame >= collection.frame_count) {
    throw OutsideDocument("frame " + std::to_string(name.frame) + " is not in collection " +
                          std::to_string(name.collection) + ", which has " +
                          std::to_string(collection.frame_count) + " frames");
  }
  if (name.direction >= collection.direction_count) {
    throw OutsideDocument("direction " + std::to_string(name.direction) + " is not in collection " +
                          std::to_string(name.collection) + ", which has " +
                          std::to_string(collection.direction_count) + " directions");
  }
  const int64_t index =
      document::image_index(collection.direction_count, static_cast<int32_t>(name.frame),
                            static_cast<int32_t>(name.direction));
  // The counts come from the file and their product may exceed the fixed table of images, so an
  // index within both counts still has to be held against the table's size.
  if (index >= document::max_images) {
    throw OutsideDocument("image " + std::to_string(index) + of_collection + " is beyond the " +
                          std::to_string(document::max_images) + " images of a collection");
  }
  return static_cast<int>(index);
}

TFrameImage& image_at(Workspace& workspace, const ImageName& name) {
  // The slot is worked out in a statement of its own so that collections is not indexed with a
  // number that has not been checked.
  const int slot = image_slot(workspace, name);  // checks the collection first
  return workspace.sprite.collections[static_cast<size_t>(name.collection)].images[slot];
}

// Saves as the editor's Save as does, with the document's own header values.
void save_as(const Workspace& workspace, const std::string& path) {
  document::write_sprite(path, workspace.sprite, document::header_texts(workspace.sprite));
}

// Commands ------------------------------------------------------------------------------

int run_info(const Arguments& args, std::ostream& out, std::ostream& err) {
  // Neither form keeps the pixel runs: the summary does not show them, and JSON shows only
  // their size and checksum, taken as they are read.
  RunsDigests digests;
  // The reader hands over the runs of image k of collection c in pieces, and each piece is added
  // to the running digest, so memory use does not grow with the pixels. The lambda refers to
  // digests, which must outlive the read.
  const document::RunsSink digest = [&](int c, int k, std::span<const uint8_t> piece) {
    add_to_digest(digests, c, k, piece);
  };
  // A sink that holds no function: without --json nothing is computed over the runs.
  const document::RunsSink pass_over;
  const document::RunsSink& runs = args.json ? digest : pass_over;
  // The lambda gives read_sprite_passing_runs the shape of a Reading, so that info opens the file
  // through the same open_sprite as the other commands.
  const Loaded loaded =
      open_sprite(args.positional[0], [&](const std::string& path, Workspace& workspace) {
        return document::read_sprite_passing_runs(path, workspace, runs);
      });
  if (loaded.message == document::ReadMessage::not_a_sprite) {
    // Nothing of it was read: there is no document to show.
    throw base::about_file(base::Refusal(std::string(document::message_text(loaded.message))),
                           args.positional[0]);
  }
  if (args.json) {
    out << document_json(loaded.workspace->sprite, digests);
  } else {
    write_summary(out, loaded.workspace->sprite);
  }
  // The message is printed after the document and leaves the status at success, since what could
  // be read has been shown. Scripts that need a verdict on the file have check for that.
  if (loaded.message != document::ReadMessage::none) {
    report(err, args.positional[0], document::message_text(loaded.message));
  }
  return exit_success;
}

// Exceptions are caught inside the loop, file by file, so one unreadable file does not stop the
// rest. The result is remembered in all_read and becomes the exit status only after the last file.
int run_check(const Arguments& args, std::ostream& out, std::ostream&) {
  bool all_read = true;
  for (const std::string& path : args.positional) {
    std::string outcome;
    try {
      outcome = document::message_text(document::check_sprite(path));
    } catch (const base::IoError& e) {
      // An IoError is described by described(), which the handlers in run() use as well; the other
      // errors have only what().
      outcome = e.described();
    } catch (const base::Error& e) {
      outcome = e.what();
    } catch (const std::bad_alloc& e) {
      outcome = base::user_text(e);  // the next file is checked all the same
    }
    const std::string note = backup_note(path);
    // Under --quiet a whole file is still printed when an interrupted save left a copy beside it,
    // because that copy would otherwise go unmentioned.
    if (outcome.empty() && args.quiet && note.empty()) continue;
    if (outcome.empty()) {
      out << printable(path) << ": ok" << (note.empty() ? "" : " (" + note + ")") << "\n";
    } else {
      // A reader message counts as a failure just as an exception does: any text in outcome turns
      // the exit status to failure.
      out << printable(path) << ": " << outcome << (note.empty() ? "" : " (" + note + ")") << "\n";
      all_read = false;
    }
  }
  return all_read ? exit_success : exit_failure;
}

int run_resave(const Arguments& args, std::ostream&, std::ostream&) {
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  // The texts go to write_sprite unparsed in both cases, so --header values are converted by the
  // same code that converts the document's own.
  const std::array<std::string, header_text_count> texts =
      args.header ? *args.header : document::header_texts(workspace->sprite);
  document::write_sprite(args.positional[1], workspace->sprite, texts);
  return exit_success;
}

int run_export_image(const Arguments& args, std::ostream&, std::ostream&) {
  const ImageName name = parse_image_name(args, 1);
  // Only the named image's runs are read, which is enough here because the sprite is not written
  // back. An index outside the document does not fail in the reading filter; image_at reports it.
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0], image_alone(name));
  const TFrameImage& image = image_at(*workspace, name);
  imaging::export_image(image, workspace->images_loaded, args.positional[4]);
  return exit_success;
}

// Writes the named image with its collection's palette (--palette, 0 by default) as a PNG,
// by write.
// --scale K, 1 to 16; 1 without it.
int scale_number(const Arguments& args) {
  if (!args.scale) return 1;
  const int64_t k = parse_number(*args.scale, "scale");
  // Zero passes parse_number as a plain number, so the lower end has to be tested too. The message
  // quotes the text as typed, since a very long number would have been capped.
  if (k < 1 || k > 16) throw UsageError("scale " + *args.scale + " is not from 1 to 16");
  return static_cast<int>(k);
}

// Shared by export-png and render, which differ only in the function that writes the picture. The
// options are parsed before the sprite is opened, so a mistyped number is reported without reading
// the file.
int write_png(const Arguments& args, void (*write)(const TFrameImage&, const document::TPalette&,
                                                   const std::string&, int)) {
  const ImageName name = parse_image_name(args, 1);
  const int palette = palette_number(args);
  const int scale = scale_number(args);
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0], image_alone(name));
  // This call also checks the collection number, which the next statement uses directly as an
  // index.
  const TFrameImage& image = image_at(*workspace, name);
  write(image, workspace->sprite.collections[name.collection].palettes[palette], args.positional[4],
        scale);
  return exit_success;
}

int run_export_png(const Arguments& args, std::ostream&, std::ostream&) {
  return write_png(args, formats::write_image_png);
}

int run_render(const Arguments& args, std::ostream&, std::ostream&) {
  return write_png(args, formats::write_render_png);
}

// The whole sprite is read, since it is written back. Nothing reaches OUT before the PNG has been
// matched and the change made, so a colour that is refused leaves OUT untouched.
int run_import_png(const Arguments& args, std::ostream&, std::ostream& err) {
  const ImageName name = parse_image_name(args, 1);
  const int palette = palette_number(args);
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  // The collection number is narrowed first, but a value too large for an int never gets used:
  // image_slot, evaluated next, throws for it.
  const formats::PngTarget target{static_cast<int>(name.collection), image_slot(*workspace, name),
                                  palette};
  const std::string& png = args.positional[4];
  edit::PngEdit imported = edit::import_png_file(*workspace, target, png, args.nearest);
  // The edit functions return a change and leave the sprite alone; the document is altered only
  // here.
  imported.change.make(workspace->sprite);
  const formats::PngImportReport& report = imported.report;
  save_as(*workspace, args.positional[5]);
  // The note is printed after the save, so it does not appear for an import whose result could not
  // be written.
  const std::string note = formats::nearest_text(report);
  if (!note.empty() && !args.quiet) report_note(err, png, note);
  return exit_success;
}

// The picture a file manager shows for a sprite: the image that stands for it, at the largest
// whole scale that fits SIZE x SIZE, over transparency. Only that image's pixels are read.
int run_thumbnail(const Arguments& args, std::ostream&, std::ostream&) {
  constexpr int64_t largest_size = 4096;
  int64_t size = 128;
  if (args.size) {
    // The upper limit keeps the size within int for the cast below and bounds the memory the
    // picture can take.
    size = parse_number(*args.size, "size");
    if (size < 1 || size > largest_size) {
      throw UsageError("size " + *args.size + " is not from 1 to " + std::to_string(largest_size));
    }
  }
  const std::string& path = args.positional[0];
  // One pass keeps the pixels of both images that may stand for the sprite.
  const std::unique_ptr<Workspace> workspace =
      open_for_work(path, document::read_sprite_first_images);
  const imaging::ImageRef ref = imaging::representative_image(workspace->sprite);
  // A negative collection is how representative_image says that the sprite has nothing to show.
  if (ref.collection < 0) throw base::about_file(base::Refusal("No image to show"), path);
  const TImageCollection& collection = workspace->sprite.collections[ref.collection];
  const imaging::RgbaPicture picture = imaging::fitted_image_picture(
      collection.images[ref.image], collection.palettes[0], static_cast<int>(size));
  base::write_file_safely(
      args.positional[1],
      formats::encode_png(picture.rgba, picture.width, picture.height, formats::PngKind::rgba));
  return exit_success;
}

// --step-unit ms|cs|float|fps:N; milliseconds without it.
imaging::StepTiming step_timing(const Arguments& args) {
  // Translates the text into a unit and, for fps:N alone, a rate. "fps:24" selects fixed_rate with
  // 24 frames per second; the other units leave frames_per_second at its default.
  imaging::StepTiming timing;
  const std::string unit = args.step_unit.value_or("ms");
  if (unit == "ms") {
    timing.unit = imaging::StepUnit::milliseconds;
  } else if (unit == "cs") {
    timing.unit = imaging::StepUnit::centiseconds;
  } else if (unit == "float") {
    timing.unit = imaging::StepUnit::float_seconds;
  } else if (unit.starts_with("fps:")) {
    timing.unit = imaging::StepUnit::fixed_rate;
    // Skips the four characters of "fps:". With nothing after the colon the rest is empty and
    // parse_number refuses it.
    const int64_t rate = parse_number(unit.substr(4), "frame rate");
    if (rate < 1 || rate > 1000)
      throw UsageError("frame rate " + unit.substr(4) + " is not from 1 to 1000");
    timing.frames_per_second = static_cast<int>(rate);
  } else {
    throw UsageError("step unit '" + unit + "' is not ms, cs, float or fps:N");
  }
  return timing;
}

// --background RRGGBB|none; none (transparent) without it.
std::optional<uint32_t> background_colour(const Arguments& args) {
  // An empty result means transparent, which is why "none" and a missing option take the same way
  // out.
  if (!args.background || *args.background == "none") return std::nullopt;
  const std::string& text = *args.background;
  // Exactly six hexadecimal digits of either case are accepted. The cast to unsigned char is
  // needed because isxdigit is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                   });
  if (!hex) throw UsageError("background '" + text + "' is not RRGGBB or none");
  // Cannot throw after the check above. "FF8000" becomes 0xFF8000, with red in the highest of the
  // three bytes.
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// The sequence in one direction as an animated lossless WebP: its frames placed by their
// bounds on one canvas, each shown for its step, looping.
int run_export_anim(const Arguments& args, std::ostream&, std::ostream&) {
  // The words are parsed before the file is opened, the file is read with just the images this
  // sequence shows in this direction, and then the sequence and direction are checked against the
  // document. The output is written in one go after the last frame has been encoded.
  const int64_t s = parse_number(args.positional[1], "sequence");
  const int64_t d = parse_number(args.positional[2], "direction");
  const int palette = palette_number(args);
  const int scale = scale_number(args);
  const imaging::StepTiming timing = step_timing(args);
  const std::optional<uint32_t> background = background_colour(args);
  const std::string& path = args.positional[0];
  const std::unique_ptr<Workspace> workspace = open_for_work(path, sequence_alone(s, d));
  const document::TSprite& sprite = workspace->sprite;
  // Must come before the sequence is indexed below; s is never negative, so the upper end is
  // enough.
  if (s >= sprite.sequence_count) {
    throw OutsideDocument("sequence " + std::to_string(s) + " is not in the file, which has " +
                          std::to_string(sprite.sequence_count) + " sequences");
  }
  const document::TSequence& sequence = sprite.sequences[static_cast<size_t>(s)];
  // A sequence whose collection does not exist has no direction count to compare with, so d goes
  // unchecked in that case.
  if (document::has_collection(sprite, sequence.collection_index)) {
    const TImageCollection& collection = sprite.collections[sequence.collection_index];
    if (d >= collection.direction_count) {
      throw OutsideDocument("direction " + std::to_string(d) + " is not in collection " +
                            std::to_string(sequence.collection_index) + ", which has " +
                            std::to_string(collection.direction_count) + " directions");
    }
  }
  // Refused as a content error and not as a usage error: the sequence number is right, but there
  // is nothing to animate.
  if (sequence.frame_count <= 0) {
    throw base::about_file(base::Refusal("sequence " + std::to_string(s) + " has no frames"), path);
  }
  // d can still be as large as parse_number's ceiling when the sequence has no collection, so it
  // is capped at 1048576 before it is narrowed to int.
  const int direction = static_cast<int>(std::min<int64_t>(d, 1 << 20));
  imaging::Cell canvas;
  try {
    // The imaging code knows no file names, so the path is added to the refusal here. Catching by
    // reference and using a bare throw passes on that same object with the path in it.
    canvas = imaging::sequence_canvas(sprite, sequence, direction);
  } catch (base::Refusal& refusal) {
    refusal.about(path);
    throw;
  }
  // The canvas is checked before any frame is drawn.
  formats::WebpAnimationWriter writer(
      static_cast<int>(std::min<int64_t>(canvas.width * scale, INT32_MAX)),
      static_cast<int>(std::min<int64_t>(canvas.height * scale, INT32_MAX)));
  // The same clamp as in sequence_alone, so that the frames drawn are among those whose pixels
  // were read.
  const int count = std::clamp(sequence.frame_count, 0, document::max_sequence_frames);
  for (int j = 0; j < count; ++j) {
    imaging::RgbaPicture picture =
        imaging::sequence_frame(sprite, sequence, j, direction, palette, canvas);
    // The scaling comes before the background is laid under, so the picture passed to the writer
    // already has its final size, which must match the canvas size given to the writer above.
    if (scale > 1) picture = imaging::scaled(picture, scale);
    if (background) imaging::flatten_over(picture, *background);
    // The duration is rounded to the nearest whole millisecond by adding a half and truncating:
    // 41.67 becomes 42.17 and then 42. The cap of 1e9 keeps the cast within int when a step holds
    // an enormous value.
    const double ms = imaging::step_duration_ms(sequence.frame_step[j], timing);
    writer.add({std::move(picture.rgba), static_cast<int>(std::min(ms + 0.5, 1e9))});
  }
  // The file is written only from the finished animation, so a frame that fails leaves an existing
  // OUT as it was.
  const std::vector<uint8_t> webp = writer.finish();
  base::write_file_safely(args.positional[3], webp);
  return exit_success;
}

// Writes many files at once: each is flushed to the disk before it takes its name, and the
// disk takes many such flushes together in about the time of one.
void for_each_side_by_side(size_t count, const std::function<void(size_t)>& work,
                           size_t max_threads = 16) {
  // The work is handed to the shared helper, which may run it on several threads at once; work
  // must therefore touch only data that belongs to its own index, or data that nobody changes.
  base::for_each_side_by_side(count, work, max_threads);
}

// A whole collection as one sheet: one row per direction, one column per frame, or wrapped
// after --columns cells or as many as fit in --max-width pixels, each image placed in its cell
// by its bounds; its description in the format --format names.
int run_export_sheet(const Arguments& args, std::ostream&, std::ostream&) {
  // Builds the export options from the text of the command line first, so that usage errors come
  // before the sprite is read. Only the runs of the one collection are kept.
  const int64_t c = parse_number(args.positional[1], "collection");
  formats::SheetExport options;
  options.palette = palette_number(args);
  const int64_t padding = args.padding ? parse_number(*args.padding, "padding") : 0;
  // Checked before the cast to int below, which a capped value of 2 to the 40th would not survive.
  if (padding > 4096) throw UsageError("padding " + *args.padding + " is more than 4096");
  options.padding = static_cast<int>(padding);
  // Refused whatever the two values are, since each alone decides where the rows break.
  if (args.columns && args.max_width) {
    throw UsageError("--columns and --max-width both wrap the sheet: give one of them");
  }
  if (args.columns) {
    const int64_t columns = parse_number(*args.columns, "columns");
    if (columns < 1) throw UsageError("columns " + *args.columns + " is not 1 or more");
    // A sheet cannot have more cells in a row than a collection has images, so a larger number
    // changes nothing and is reduced to that limit, which also makes it fit an int.
    options.columns = static_cast<int>(std::min<int64_t>(columns, document::max_images));
  }
  if (args.max_width) {
    options.max_width = parse_number(*args.max_width, "max-width");
    if (options.max_width < 1) {
      throw UsageError("max-width " + *args.max_width + " is not 1 or more");
    }
  }
  const std::string format = args.format.value_or("fenwo");
  if (format == "fenwo") {
    options.format = formats::SheetFormat::fenwo;
  } else if (format == "hash") {
    options.format = formats::SheetFormat::hash;
  } else if (format == "array") {
    options.format = formats::SheetFormat::array;
  } else {
    throw UsageError("sheet format '" + format + "' is not fenwo, hash or array");
  }
  // Tests whether the option was given and not the resolved format, so that leaving --format out
  // stays valid without --json.
  if (args.format && !args.json_file) {
    throw UsageError("--format describes the sheet in --json FILE: give it");
  }
  options.timing = step_timing(args);
  const std::string& path = args.positional[0];
  const std::unique_ptr<Workspace> workspace = open_for_work(path, collection_alone(c));
  // Called only for its check: it has to pass before c is narrowed to int for export_sheet.
  collection_at(*workspace, c);
  try {
    formats::export_sheet(workspace->sprite, static_cast<int>(c), options, args.positional[2],
                          args.json_file.value_or(""));
  } catch (base::Refusal& refusal) {
    refusal.about(path);
    throw;
  }
  return exit_success;
}

// Every image of a collection of positive size as a PNG of its own, c<C>_f<F>_d<D>.png, and
// c<C>.json listing them all, in a folder made when missing.
int run_export_images(const Arguments& args, std::ostream&, std::ostream&) {
  // Works in stages: lay out the collection, sort its images by size, name the files, refuse any
  // that would replace the sprite, write them all under temporary names, and then give them their
  // names together. A failure before the last stage leaves no new image under its final name.
  const int64_t c = parse_number(args.positional[1], "collection");
  const int palette = palette_number(args);
  const std::string& path = args.positional[0];
  const std::string folder = args.positional[2];
  const std::unique_ptr<Workspace> workspace = open_for_work(path, collection_alone(c));
  const TImageCollection& collection = collection_at(*workspace, c);
  imaging::SheetLayout layout;
  try {
    // Only the order of the images and the frame and direction numbers are needed from the layout,
    // so the padding is zero.
    layout = imaging::sheet_layout(collection, 0);
  } catch (base::Refusal& refusal) {
    refusal.about(path);
    throw;
  }
  std::error_code error;
  // A folder that already exists is not an error for create_directories. The overload with an
  // error_code is used so that a failure can be reported with the folder's path.
  std::filesystem::create_directories(base::native_path(folder), error);
  if (error)
    throw base::about_file(base::Refusal("Cannot make the folder: " + error.message()), folder);
  const std::string prefix = folder + "/c" + std::to_string(c);
  // Images up to side_by_side_pixels are written side by side in the fast form, as many at
  // once as memory_for_side_by_side holds; larger ones, which no real sprite has, one at a time
  // row by row.
  constexpr int64_t side_by_side_pixels = int64_t{1} << 20;
  // The memory budget divided by the cost of the largest picture gives the number of threads. For
  // a picture of 1024 x 1024 that is 48 MiB / 12 MiB, so 4 threads; for 256 x 256 it is 64, and
  // then the number of cores decides.
  constexpr int64_t memory_for_side_by_side = int64_t{48} << 20;
  constexpr int64_t bytes_per_pixel_written = 12;  // the picture, its filtered rows, the PNG
  std::vector<size_t> drawn;
  std::vector<size_t> large;
  // Starts at 1 and not 0 because it is a divisor below, and it keeps this value when no image
  // goes into drawn.
  int64_t largest = 1;
  // The index k means the same image in layout.places, collection.images and files; the rest of
  // the function depends on these running in parallel.
  for (size_t k = 0; k < layout.places.size(); ++k) {
    const TFrameImage& image = collection.images[k];
    if (image.width <= 0 || image.height <= 0) continue;
    // One factor is widened before the multiplication, so large dimensions from the file do not
    // overflow an int.
    const int64_t pixels = int64_t{image.width} * image.height;
    if (pixels > side_by_side_pixels) {
      large.push_back(k);
    } else {
      drawn.push_back(k);
      largest = std::max(largest, pixels);
    }
  }
  const formats::ImageFileNames names(static_cast<int>(c), layout.frames, layout.directions);
  // Has an entry for each place in the layout. Those of images without a positive size stay empty,
  // since no file is written for them.
  std::vector<std::string> files(layout.places.size());
  for (size_t k : drawn) files[k] = names(layout.places[k].frame, layout.places[k].direction);
  for (size_t k : large) files[k] = names(layout.places[k].frame, layout.places[k].direction);
  const auto file_of = [&](size_t k) { return folder + "/" + files[k]; };
  // The drawn images come first and the large ones after them. The two writing loops below rely on
  // this order to find the writer slot that belongs to an image.
  std::vector<size_t> all = drawn;
  all.insert(all.end(), large.begin(), large.end());
  // Each output is checked before the first one is opened, so a refusal leaves nothing half
  // written.
  for (size_t k : all) refuse_over_input(path, file_of(k));
  refuse_over_input(path, prefix + ".json");
  // Every file is written under a temporary name first; they take their names only when all
  // are written, so that a failure leaves the folder as it was.
  std::vector<std::unique_ptr<base::SafeWriter>> writers(all.size() + 1);
  ProgressLine progress(args.progress, all.size());
  // Safe to call from several threads without a lock, because the vector of writers has its full
  // size already and each call fills only the slot of its own index i. The name is not taken here;
  // the writer is kept so that commit_all can do that.
  const auto write_prepared = [&](size_t i, std::span<const uint8_t> bytes) {
    auto writer = std::make_unique<base::SafeWriter>(file_of(all[i]));
    writer->write(bytes);
    writer->prepare();
    writers[i] = std::move(writer);
  };
  // The number of threads is the smaller of the core count and what the memory budget allows, and
  // at least 1. The index i passed to the work counts within drawn, which is also the writer slot,
  // since drawn stands at the front of all.
  for_each_side_by_side(
      drawn.size(),
      [&](size_t i) {
        const imaging::RgbaPicture picture =
            imaging::image_picture(collection.images[drawn[i]], collection.palettes[palette]);
        write_prepared(i, formats::encode_png(picture.rgba, picture.width, picture.height,
                                              formats::PngKind::rgba, true));
        // Called from the worker threads, so steps are counted in the order pictures are finished,
        // not in the order of the frames.
        progress.step();
      },
      // As many threads as cores, fewer when the pictures would not fit in the memory set aside.
      std::min(base::core_threads(),
               static_cast<size_t>(std::max<int64_t>(
                   memory_for_side_by_side / (largest * bytes_per_pixel_written), 1))));
  // Continues at the slot after the drawn images. These pictures are written on the calling
  // thread, one after the other, so that only one large picture is in work at a time.
  for (size_t i = drawn.size(); i < all.size(); ++i) {
    write_prepared(i, formats::image_png(collection.images[all[i]], collection.palettes[palette]));
    progress.step();
  }
  const std::string text =
      formats::sheet_description(collection, static_cast<int>(c), palette, layout, true, &files);
  // The vector was made one longer than the number of images, and this last slot belongs to the
  // description.
  writers.back() = std::make_unique<base::SafeWriter>(prefix + ".json");
  writers.back()->write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::vector<base::SafeWriter*> pointers;
  for (const auto& writer : writers) pointers.push_back(writer.get());
  // The writers remain owned by the vector, so it has to outlive this call. The progress line is
  // finished only after the files have their names.
  base::commit_all(pointers);
  progress.finish();
  return exit_success;
}

// A folder of images named as export-images names them back into a collection in one pass,
// all or nothing; the palette is --palette, else the listing's, else 0. The PNGs are decoded
// on the machine's cores.
int run_import_images(const Arguments& args, std::ostream&, std::ostream& err) {
  const int64_t c = parse_number(args.positional[1], "collection");
  // An empty value here is different from 0: it lets the import take the palette from the listing,
  // which an explicit --palette 0 would override.
  const std::optional<int> palette =
      args.palette ? std::optional<int>(palette_number(args)) : std::nullopt;
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  collection_at(*workspace, c);
  const std::string& folder = args.positional[2];
  // The line can be made only once the number of files is known, so the first callback creates it.
  // The second callback and finish() below dereference it and so depend on the first having been
  // called before them.
  std::optional<ProgressLine> progress;
  formats::PreparedFolderImport prepared = formats::prepare_folder_import(
      *workspace, static_cast<int>(c), folder, palette, args.nearest, base::core_threads(),
      [&](size_t count) { progress.emplace(args.progress, count); }, [&] { progress->step(); });
  // Taken before prepared is moved into import_folder, because its report may not be read after
  // that.
  const std::string note = formats::nearest_text(prepared.report);
  edit::import_folder(workspace->sprite, std::move(prepared)).make(workspace->sprite);
  save_as(*workspace, args.positional[3]);
  progress->finish();
  if (!note.empty() && !args.quiet) report_note(err, folder, note);
  return exit_success;
}

// A sheet and its description back into a collection, all or nothing; the palette is
// --palette, else the description's, else 0.
int run_import_sheet(const Arguments& args, std::ostream&, std::ostream& err) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const std::optional<int> palette =
      args.palette ? std::optional<int>(palette_number(args)) : std::nullopt;
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  // Checks the collection before the sheet and its description are read, and before c is narrowed
  // to int.
  collection_at(*workspace, c);
  const std::string& sheet = args.positional[2];
  formats::PreparedSheetImport prepared = formats::prepare_sheet_file_import(
      *workspace, static_cast<int>(c), sheet, args.positional[3], palette, args.nearest);
  // A copy and not a reference, since prepared is moved from on the next line while the note is
  // made only after the save.
  const formats::PngImportReport report = prepared.report;
  edit::import_sheet(workspace->sprite, std::move(prepared)).make(workspace->sprite);
  save_as(*workspace, args.positional[4]);
  const std::string note = formats::nearest_text(report);
  if (!note.empty() && !args.quiet) report_note(err, sheet, note);
  return exit_success;
}

int run_halve(const Arguments& args, std::ostream&, std::ostream&) {
  const ImageName name = parse_image_name(args, 1);
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  // Checks the collection too, so the cast of name.collection in the next statement is sound.
  const int k = image_slot(*workspace, name);
  edit::halve_image(workspace->sprite, static_cast<int>(name.collection), k)
      .make(workspace->sprite);
  save_as(*workspace, args.positional[4]);
  return exit_success;
}

int run_import_image(const Arguments& args, std::ostream&, std::ostream&) {
  const ImageName name = parse_image_name(args, 1);
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  const int c = static_cast<int>(name.collection);
  // Gives the index that both kinds of import expect. With --by-name the edit also replaces
  // palette 0, as the command's help says, so the choice affects more than this one image.
  const int k = image_slot(*workspace, name);
  const std::string& raw = args.positional[4];
  TSprite& sprite = workspace->sprite;
  (args.by_name ? edit::import_by_name(sprite, c, k, raw)
                : edit::import_raw_image(sprite, c, k, raw))
      .make(sprite);
  save_as(*workspace, args.positional[5]);
  return exit_success;
}

int run_export_palette(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int palette = palette_number(args);
  const std::string& out_path = args.positional[2];
  // Given --format, the extension is not looked at. The format is settled before the sprite is
  // opened, and the two checks below tell an unknown format name apart from an extension that
  // names none.
  const std::optional<imaging::PaletteFormat> format =
      args.format ? imaging::palette_format_named(*args.format)
                  : imaging::palette_format_of_extension(base::file_name_of(out_path));
  if (!format && args.format) throw UsageError("unknown palette format '" + *args.format + "'");
  if (!format) {
    throw UsageError(
        "'" + printable(base::file_name_of(out_path)) + "' names no palette format; name it " +
        std::string(imaging::palette_extensions()) + ", or give --format act|gpl|jasc|riff|hex");
  }
  // A palette is part of the collection's record, so no pixel runs are read at all.
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0], no_images());
  const TImageCollection& collection = collection_at(*workspace, c);
  imaging::export_palette_file(collection.palettes[palette], out_path, *format,
                               imaging::palette_title(collection.name_text(), palette));
  return exit_success;
}

int run_import_palette(const Arguments& args, std::ostream&, std::ostream& err) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int palette = palette_number(args);
  const std::unique_ptr<Workspace> workspace = open_for_work(args.positional[0]);
  const std::string& file = args.positional[2];
  // Must precede the cast of c in the next statement.
  collection_at(*workspace, c);
  edit::PaletteEdit imported = edit::import_palette(workspace->sprite, static_cast<int>(c), palette,
                                                    file, edit::PlainPalette::counted);
  imported.change.make(workspace->sprite);
  // Kept for the note after the save. A palette file with 16 colours, for example, changes the
  // first 16 entries and is reported as 16 of 256 colours; a full palette prints nothing.
  const int colours = imported.colours;
  save_as(*workspace, args.positional[3]);
  if (colours < document::palette_entries && !args.quiet) {
    report_note(
        err, file,
        std::to_string(colours) + " of " + std::to_string(document::palette_entries) + " colours");
  }
  return exit_success;
}

// Making new animations ---------------------------------------------------------------------

// Makes the change on the sprite FILE holds and writes it to OUT.
int made(const std::string& file, const std::string& out,
         const std::function<edit::Change(const TSprite&)>& change) {
  // The common path of the commands that restructure a sprite. The change is worked out against
  // the sprite as a const reference and then applied, and the save comes last, so whatever change
  // throws leaves the output untouched.
  const std::unique_ptr<Workspace> workspace = open_for_work(file);
  change(workspace->sprite).make(workspace->sprite);
  save_as(*workspace, out);
  return exit_success;
}

int run_add_collection(const Arguments& args, std::ostream&, std::ostream&) {
  // Limits are not tested here: the numbers go on to edit::add_collection as 64-bit values, with
  // no narrowing that could turn an excessive number into a valid one.
  const int64_t frames = parse_number(args.positional[2], "frames");
  const int64_t directions = parse_number(args.positional[3], "directions");
  const std::optional<int64_t> palettes =
      args.palettes_from ? std::optional(parse_number(*args.palettes_from, "collection"))
                         : std::nullopt;
  // The lambda may capture by reference because made calls it before it returns and does not keep
  // it.
  return made(args.positional[0], args.positional[4], [&](const TSprite& sprite) {
    return edit::add_collection(sprite, args.positional[1], frames, directions, palettes);
  });
}

int run_duplicate_collection(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  return made(args.positional[0], args.positional[2],
              [&](const TSprite& sprite) { return edit::duplicate_collection(sprite, c); });
}

int run_delete_collection(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  return made(args.positional[0], args.positional[2],
              [&](const TSprite& sprite) { return edit::delete_collection(sprite, c); });
}

int run_move_collection(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  // The place is parsed like an index, so a negative one is refused before the file is opened.
  const int64_t to = parse_number(args.positional[2], "place");
  return made(args.positional[0], args.positional[3],
              [&](const TSprite& sprite) { return edit::move_collection(sprite, c, to); });
}

int run_insert_frame(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int64_t f = parse_number(args.positional[2], "frame");
  // args.after is the only difference between inserting before and after frame f; the edit works
  // out the place from it.
  return made(args.positional[0], args.positional[3],
              [&](const TSprite& sprite) { return edit::insert_frame(sprite, c, f, args.after); });
}

int run_duplicate_frame(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int64_t f = parse_number(args.positional[2], "frame");
  return made(args.positional[0], args.positional[3],
              [&](const TSprite& sprite) { return edit::duplicate_frame(sprite, c, f); });
}

int run_delete_frame(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int64_t f = parse_number(args.positional[2], "frame");
  return made(args.positional[0], args.positional[3],
              [&](const TSprite& sprite) { return edit::delete_frame(sprite, c, f); });
}

int run_move_frame(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int64_t f = parse_number(args.positional[2], "frame");
  const int64_t to = parse_number(args.positional[3], "place");
  return made(args.positional[0], args.positional[4],
              [&](const TSprite& sprite) { return edit::move_frame(sprite, c, f, to); });
}

int run_set_directions(const Arguments& args, std::ostream&, std::ostream&) {
  const int64_t c = parse_number(args.positional[1], "collection");
  const int64_t d = parse_number(args.positional[2], "directions");
  std::vector<edit::Mirror> mirrors;
  for (const std::string& text : args.mirrors) {
    // The text is split at the first colon. For "1:2:3" the second part is "2:3", which
    // parse_number then refuses, and "1:" fails on its empty second part.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) throw UsageError("--mirror '" + text + "' is not FROM:TO");
    mirrors.emplace_back(parse_number(text.substr(0, colon), "direction"),
                         parse_number(text.substr(colon + 1), "direction"));
  }
  return made(args.positional[0], args.positional[3], [&](const TSprite& sprite) {
    // Asked before set_directions is called, so that the refusal can name the option that permits
    // the loss. With --drop the question is skipped and the edit is told that dropping is allowed.
    if (!args.drop && edit::drops_pixels(sprite, c, d)) {
      throw base::Refusal("directions " + std::to_string(d) + " and above of collection " +
                          std::to_string(c) + " hold pixels; give --drop to drop them");
    }
    return edit::set_directions(sprite, c, d, args.drop, mirrors);
  });
}

// The nine words are FROM at 0, its image at 1 to 3, TO at 4, its image at 5 to 7 and OUT at 8.
// The two sprites are opened separately even when both words name the same file, so the source
// stays as it was on disk while the target changes.
int run_copy_image(const Arguments& args, std::ostream&, std::ostream& err) {
  const ImageName from = parse_image_name(args, 1);
  const ImageName to = parse_image_name(args, 5);
  const std::unique_ptr<Workspace> source = open_for_work(args.positional[0]);
  const std::unique_ptr<Workspace> target = open_for_work(args.positional[4]);
  edit::CopiedImage copied =
      edit::copy_image(source->sprite, from.collection, from.frame, from.direction, *target,
                       to.collection, to.frame, to.direction, args.nearest);
  copied.change.make(target->sprite);
  save_as(*target, args.positional[8]);
  const std::string note = formats::nearest_text(copied.report);
  // The note names the source file, since it is the source's colours that were matched to the
  // nearest ones.
  if (!note.empty() && !args.quiet) report_note(err, args.positional[0], note);
  return exit_success;
}

int run_set_sequences(const Arguments& args, std::ostream&, std::ostream&) {
  // The JSON is read before the sprite is opened, so an error in it is reported first.
  const std::vector<formats::SequenceEntry> sequences =
      formats::read_sequence_script_file(args.positional[1]);
  return made(args.positional[0], args.positional[2],
              [&](const TSprite& sprite) { return edit::set_sequences(sprite, sequences); });
}

// The one list from which the lookup, the parser and both help texts work; the rows appear in the
// general help in this order. A new command that writes an export also needs the place of its
// output in refuse_outputs_over_input, except where the runner makes that check itself, as
// export-images does for the files in its folder.
constexpr std::array commands = {
    Command{"info", "show a sprite's header, sequences and collections, or all of it as JSON",
            "[--json] FILE",
            "Shows the header, the sequences and the collections of a sprite file, or with\n"
            "--json the whole document (docs/info-json.md describes every key). A file that is\n"
            "not a sprite file shows nothing and exits with 1, as check does. A file whose\n"
            "images could not be read is shown as far as it was read; the message goes to\n"
            "standard error and the exit status is 0.",
            1, 1, json_option, run_info},
    Command{"check", "read sprite files and say which are whole", "[-q] FILE...",
            "Reads each file and prints \"FILE: ok\" or \"FILE: MESSAGE\"; with --quiet only the\n"
            "files that failed. Exits with 0 only when every file was read with no error and\n"
            "no message.",
            1, -1, none, run_check},
    Command{"resave", "write a sprite again, optionally with other header values",
            "IN OUT [--header DEPTH HEIGHT WIDTH CENTER_X CENTER_Y MATERIAL COVER]",
            "Reads IN and writes it to OUT. The header values are the document's own, or the\n"
            "seven texts given, converted as the editor's header fields are (\"$10\" is 16,\n"
            "\"-1\" as depth is 255).",
            2, 2, header_option, run_resave},
    Command{"export-image", "write an image as raw index and alpha pairs", "FILE C F D OUT",
            "Writes the image of collection C, frame F, direction D as raw pixel pairs (index,\n"
            "alpha), width x height of them.",
            5, 5, none, run_export_image},
    Command{"export-png", "write an image as an RGBA PNG in one of its palettes",
            "FILE C F D OUT [--palette N] [--scale K]",
            "Writes the image as an 8-bit RGBA PNG: each pixel the colour of its index in\n"
            "palette N of its collection (0 to 3, 0 by default), with its alpha; with --scale,\n"
            "each pixel as a K x K block (1 to 16).",
            5, 5, palette_option | scale_option, run_export_png},
    Command{"import-png", "replace an image with a PNG, matched to a palette",
            "FILE C F D PNG OUT [--palette N] [--nearest]",
            "Replaces the image with the PNG and writes the sprite to OUT. The image takes the\n"
            "PNG's width and height; its bounds stay. Each pixel becomes a pair of palette N\n"
            "(0 by default): an indexed PNG with that palette keeps its indexes; a pixel that\n"
            "shows what the image shows there keeps its pair; alpha 0 is transparent; other\n"
            "colours take the lowest index of that colour. A colour not in the palette fails\n"
            "the import, or with --nearest takes the nearest colour and a note tells how many.\n"
            "An image that comes out unchanged keeps its bytes.",
            6, 6, palette_option | nearest_option, run_import_png},
    Command{"render", "write a PNG of an image as the preview shows it",
            "FILE C F D OUT [--palette N] [--scale K]",
            "Writes an 8-bit RGB PNG of the image's size showing what the preview shows: the\n"
            "image blended over grey, in palette N (0 by default); with --scale, each pixel as\n"
            "a K x K block (1 to 16).",
            5, 5, palette_option | scale_option, run_render},
    Command{"thumbnail", "write the PNG a file manager shows for a sprite", "[-s SIZE] FILE OUT",
            "Writes a PNG of the image that stands for the sprite (the first frame of the first\n"
            "sequence in direction 0, else the first image) at the largest whole scale that\n"
            "fits SIZE x SIZE pixels (128 by default), over transparency. Reads only that image.",
            2, 2, size_option, run_thumbnail},
    Command{"export-anim", "write a sequence in one direction as an animated WebP",
            "FILE S D OUT [--scale K] [--palette N] [--step-unit ms|cs|float|fps:N]\n"
            "    [--background RRGGBB|none]",
            "Writes sequence S in direction D as an animated lossless WebP that loops: its\n"
            "frames placed by their bounds on one canvas, each shown for its step, read as\n"
            "milliseconds (ms, the default), hundredths (cs), a float of seconds (float), or a\n"
            "fixed rate that ignores the steps (fps:N). A frame showing no image is a pause.\n"
            "Transparent, or over the colour given.\n\n"
            "Many at once: FILE... S|all D|all OUT writes sequence S, or with all every sequence\n"
            "with frames in direction D, of each FILE, in direction D or every direction of the\n"
            "sequence's collection; OUT is then a pattern: {name} is the file's name without its\n"
            "extension, {s} the sequence, {d} the direction, {c} the sequence's collection, and\n"
            "{s:03} pads with zeros (anims/{name}_s{s:02}_d{d}.webp)."
            "\n\n"
            "One failing file is named on standard error and the others go on; the exit status\n"
            "is 1 when any failed. Names two outputs would share are refused before anything is\n"
            "written. A progress line counts the files when there are several.",
            4, -1, palette_option | scale_option | step_unit_option | background_option,
            run_export_anim},
    Command{"export-sheet", "draw a whole collection as one sheet, with its description",
            "FILE C SHEET.png [--json SHEET.json] [--format fenwo|hash|array]\n"
            "    [--palette N] [--padding P] [--columns N | --max-width W]\n"
            "    [--step-unit ms|cs|float|fps:N]",
            "Draws collection C as one RGBA sheet: one row per direction, one column per frame,\n"
            "each image in its cell where its bounds place it, P transparent pixels between\n"
            "cells. --columns N wraps each direction's frames after N cells, --max-width W after\n"
            "as many as fit in W pixels. With --json, the description: fenwo (the default)\n"
            "tells where each image sits, for import-sheet; hash and array are the common\n"
            "sprite-sheet JSON that game engines load, frames named\n"
            "COLLECTION_DIRECTION_FRAME as a map or a list (frame, rotated, trimmed,\n"
            "spriteSourceSize from the bounds, sourceSize the cell), animations, one per\n"
            "sequence of C and direction, listing {frame, duration} with durations read from\n"
            "the steps as export-anim reads them (a frame showing no image has frame null),\n"
            "and meta (app, version, image, format, size, scale).\n\n"
            "Many at once: FILE... C|all SHEET.png draws collection C, or with all every\n"
            "collection, of each FILE; SHEET.png and SHEET.json are then patterns: {name} is the\n"
            "file's name without its extension, {c} the collection, and {c:03} pads with zeros\n"
            "(sheets/{name}_{c}.png --json sheets/{name}_{c}.json)."
            "\n\n"
            "One failing file is named on standard error and the others go on; the exit status\n"
            "is 1 when any failed. Names two outputs would share are refused before anything is\n"
            "written. A progress line counts the files when there are several.",
            3, -1, palette_option | sheet_options | format_option | wrap_options | step_unit_option,
            run_export_sheet},
    Command{"export-images", "write every image of a collection as a PNG of its own",
            "FILE C DIR [--palette N]",
            "Writes every image of collection C with pixels as DIR/c<C>_f<F>_d<D>.png, F and D\n"
            "padded with zeros to the width of the largest so that the names sort in frame\n"
            "order (c0_f002_d0.png), and DIR/c<C>.json listing them with their file names; DIR\n"
            "is made when missing. Reads the sprite once.\n\n"
            "Many at once: FILE... C|all DIR writes collection C, or with all every collection,\n"
            "of each FILE; DIR is then a pattern: {name} is the file's name without its\n"
            "extension, {c} the collection, and {c:03} pads with zeros (frames/{name}); the\n"
            "names in it are those above, so collections may share a folder."
            "\n\n"
            "One failing file is named on standard error and the others go on; the exit status\n"
            "is 1 when any failed. Names two outputs would share are refused before anything is\n"
            "written. A progress line counts the files when there are several.",
            3, -1, palette_option, run_export_images},
    Command{"import-images", "put a folder of images back into a collection",
            "FILE C DIR OUT [--palette N] [--nearest]",
            "Puts the PNGs in DIR named as export-images names them (c<C>_f<F>_d<D>.png, with or\n"
            "without the zeros) back into collection C, each imported as import-png does, and\n"
            "writes the sprite to OUT; images without a file stay as they are, and so do the\n"
            "bounds. The palette is N, else the one DIR/c<C>.json names, else 0. Nothing is\n"
            "written when a PNG names no image of C, has another size than its image or colours\n"
            "not in the palette (unless --nearest is given), or an image DIR/c<C>.json lists has\n"
            "no file. Other collections' files and files that are not PNGs are passed over.",
            4, 4, palette_option | nearest_option, run_import_images},
    Command{"import-sheet", "put a sheet back into a collection",
            "FILE C SHEET.png SHEET.json OUT [--palette N] [--nearest]",
            "Puts a sheet back into collection C, as its description lists the images, and\n"
            "writes the sprite to OUT. Each image of positive size in the description is cut\n"
            "from the sheet at its x, y and imported as import-png does, and takes the bounds\n"
            "listed; an image of zero or negative size stays as it is. The palette is N, else\n"
            "the description's, else 0. When any image has colours not in the palette nothing\n"
            "is written, unless --nearest is given.",
            5, 5, palette_option | nearest_option, run_import_sheet},
    Command{"halve", "halve an image's width and height", "FILE C F D OUT",
            "Halves the image's width and height, keeping the top-left pixel of every 2 x 2\n"
            "block, and writes the sprite to OUT.",
            5, 5, none, run_halve},
    Command{"import-image", "replace an image with a raw image file",
            "FILE C F D RAW OUT [--by-name]",
            "Replaces the image's pixels with the raw image file RAW and writes the sprite to\n"
            "OUT. With --by-name the size comes from RAW's name (NAME_WIDTHxHEIGHT.raw) and\n"
            "palette 0 from the palette file NAME.act beside it.",
            6, 6, by_name_option, run_import_image},
    Command{"export-palette", "write a palette as a GIMP, JASC, RIFF, hex or plain file",
            "FILE C OUT [--palette N] [--format act|gpl|jasc|riff|hex]",
            "Writes palette N (0 by default) of collection C in the format OUT's extension names:\n"
            ".gpl (GIMP, named \"COLLECTION, palette N\"), .pal (JASC), .hex (one RRGGBB a line),\n"
            ".act, .raw or no extension 768 bytes of red, green, blue per entry; another\n"
            "extension is refused. --format names the format whatever the extension: riff\n"
            "writes the RIFF palette, the other kind of .pal.\n\n"
            "Many at once: FILE... C|all OUT writes palette N of collection C, or with all of\n"
            "every collection, of each FILE; OUT is then a pattern: {name} is the file's name\n"
            "without its extension, {c} the collection, and {c:03} pads with zeros\n"
            "(palettes/{name}_{c}.gpl)."
            "\n\n"
            "One failing file is named on standard error and the others go on; the exit status\n"
            "is 1 when any failed. Names two outputs would share are refused before anything is\n"
            "written. A progress line counts the files when there are several.",
            3, -1, palette_option | format_option, run_export_palette},
    Command{"import-palette", "replace a palette with the colours of a palette file",
            "FILE C PALETTE OUT [--palette N]",
            "Replaces palette N (0 by default) of collection C with the colours of PALETTE and\n"
            "writes the sprite to OUT. GIMP (RGB or RGBA), JASC and RIFF palettes are known by\n"
            "their content; else .hex is one RRGGBB a line, and any other name 768 bytes of\n"
            "red, green, blue (a 772-byte file gives only the colours its count says). A\n"
            "palette of fewer than 256 colours replaces the first entries and keeps the rest.",
            4, 4, palette_option, run_import_palette},
    Command{"add-collection", "add an empty collection",
            "FILE NAME FRAMES DIRECTIONS OUT [--palettes-from C]",
            "Adds a collection named NAME at the end, of FRAMES x DIRECTIONS empty images (at\n"
            "most 3840), and writes the sprite to OUT. Its palettes are those of collection C\n"
            "with --palettes-from, else a grey ramp. A sprite holds at most 50 collections.",
            5, 5, palettes_from_option, run_add_collection},
    Command{"duplicate-collection", "copy a collection to the end", "FILE C OUT",
            "Adds a copy of collection C, its palettes and images with it, at the end.", 3, 3, none,
            run_duplicate_collection},
    Command{"delete-collection", "delete a collection no sequence shows", "FILE C OUT",
            "Deletes collection C; the sequences of the collections after it follow them. A\n"
            "collection a sequence shows is not deleted: the message names the sequences.",
            3, 3, none, run_delete_collection},
    Command{"move-collection", "move a collection to another place", "FILE C TO OUT",
            "Moves collection C to place TO, the others closing up; the sequences follow their\n"
            "collections.",
            4, 4, none, run_move_collection},
    Command{"insert-frame", "insert an empty frame into a collection", "FILE C F OUT [--after]",
            "Inserts an empty frame, in every direction, before frame F of collection C (F may\n"
            "be the frame count: at the end), or after it with --after. The sequences keep\n"
            "showing the same images.",
            4, 4, after_option, run_insert_frame},
    Command{"duplicate-frame", "copy a collection frame right after it", "FILE C F OUT",
            "Copies frame F of collection C, in every direction, right after it. The sequences\n"
            "keep showing the same images.",
            4, 4, none, run_duplicate_frame},
    Command{"delete-frame", "delete a collection frame no sequence shows", "FILE C F OUT",
            "Deletes frame F of collection C in every direction. A frame a sequence shows is\n"
            "not deleted: the message names the sequences and their frames.",
            4, 4, none, run_delete_frame},
    Command{"move-frame", "move a collection frame to another place", "FILE C F TO OUT",
            "Moves frame F of collection C to place TO, the others closing up. The sequences\n"
            "keep showing the same images.",
            5, 5, none, run_move_frame},
    Command{"set-directions", "change a collection's number of directions",
            "FILE C D OUT [--drop] [--mirror FROM:TO ...]",
            "Gives collection C D directions: new ones are empty; dropping directions that hold\n"
            "pixels needs --drop. Each --mirror fills the empty direction TO with direction\n"
            "FROM mirrored left to right, pixels and bounds.",
            4, 4, directions_options, run_set_directions},
    Command{"copy-image", "copy an image into another place, in this or another sprite",
            "FROM C F D TO C2 F2 D2 OUT [--nearest]",
            "Copies image (C, F, D) of sprite FROM, with its bounds, into image (C2, F2, D2) of\n"
            "sprite TO and writes TO to OUT (FROM and TO may be the same file). With the same\n"
            "first palette the indexes go over as they are; otherwise each colour takes its\n"
            "index in TO's palette as import-png does, refused when missing unless --nearest.",
            9, 9, nearest_option, run_copy_image},
    Command{"set-sequences", "replace the sequences with those of a JSON file", "FILE JSON OUT",
            "Replaces every sequence with the \"sequences\" of JSON, a document as info --json\n"
            "writes it (name, collection_index, and frames of image and step), all or nothing:\n"
            "a refusal names the sequence, the frame and the limit.",
            3, 3, none, run_set_sequences},
};

// Usage ---------------------------------------------------------------------------------

void write_usage(std::ostream& out) {
  out << "Usage: " << program_name << " COMMAND ARGUMENTS...\n"
      << "Works on .spr sprite files without the editor. An image is named by its collection\n"
      << "C, its collection frame F and its direction D, counted from 0.\n\nCommands:\n";
  for (const Command& command : commands) {
    out << "  " << command.name << ": " << command.summary << "\n"
        << "      " << program_name << " " << command.name << " ";
    // A synopsis may span lines; after each newline six more spaces are written so that the
    // continuation lines up under the indented command.
    for (const char c : command.synopsis) out << c << (c == '\n' ? "      " : "");
    out << "\n";
  }
  out << "\nOptions:\n"
      << "  -h, --help     show this help, or a command's with " << program_name
      << " COMMAND --help\n"
      << "                 or " << program_name << " help COMMAND\n"
      << "  -V, --version  show the version\n"
      << "  -q, --quiet    print no notes and no progress, and from check only the files\n"
      << "                 that failed\n\n"
      << "An option's value may follow it (--palette 1) or be joined to it (--palette=1).\n"
      << "Notes go to standard error; standard output carries only what was asked for.\n"
      << "export-images and import-images draw a progress line on standard error when it is\n"
      << "a terminal.\n"
      << "export-sheet, export-images, export-palette and export-anim take several files and\n"
      << "all in place of C (or of S and D) with OUT a pattern of {name}, {c}, {s}, {d}; see\n"
      << "their help.\n"
      << "OUT may be the same file as FILE; a failing command leaves OUT as it was.\n"
      << "Exit status: 0 success, 1 file or content error (nothing written), 2 usage error.\n";
}

void write_command_usage(std::ostream& out, const Command& command) {
  out << "Usage: " << program_name << " " << command.name << " " << command.synopsis << "\n\n"
      << command.description << "\n\n"
      << "-q, --quiet prints no notes; -h, --help shows this help.\n";
}

// Exports read FILE and write OUT (and a sheet's description): neither may be FILE, and the
// description may not be its own sheet.
void refuse_outputs_over_input(const Command& command, const Arguments& args) {
  // Pairs a command's name with the position of its output among the words. These numbers have to
  // follow the synopses in the table: thumbnail has OUT at 1, the commands that name an image by C
  // F D have it at 4.
  constexpr std::pair<std::string_view, size_t> outputs[] = {
      {"export-image", 4}, {"export-png", 4},   {"render", 4},        {"thumbnail", 1},
      {"export-anim", 3},  {"export-sheet", 2}, {"export-palette", 2}};
  for (const auto& [name, at] : outputs) {
    if (command.name != name || args.positional.size() <= at) continue;
    refuse_over_input(args.positional[0], args.positional[at]);
    if (args.json_file) {
      refuse_over_input(args.positional[0], *args.json_file);
      // The plain comparison of the texts is needed besides same_file, which finds no match
      // between two names when the file does not exist yet.
      if (*args.json_file == args.positional[at] ||
          same_file(*args.json_file, args.positional[at])) {
        throw OverInput(*args.json_file,
                        "is the sheet itself; the description needs a file of its own");
      }
    }
  }
}

// Compares whole names, without abbreviations, and returns null for an unknown one. The pointer
// refers to the constant table and stays valid for the whole run.
const Command* find_command(std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The options of the commands. Those with a field take a value, given as the next word or
// joined with "=" (or, for a short form, joined to it); the others are switches. A command
// takes an option when it has the option's bit; every command takes those of every_command.
constexpr unsigned every_command = ~0u;
// A row with a field stores the option's value there and a row with a flag sets it. Rows with
// neither, for --mirror, --header and --help, are handled by name in parse_arguments.
struct OptionForm {
  const char* long_name;
  char short_name;         // 0: none
  std::string_view shown;  // the form messages name
  unsigned option;
  std::optional<std::string> Arguments::*field;  // null: a switch
  bool Arguments::*flag;                         // the switch it sets, if any
  std::string_view wanted;
};
// Two rows are called json: one takes a file name, for export-sheet, and the other is a switch,
// for info. They work because no command has both bits; a command with both would register the
// same long name twice.
constexpr std::array option_forms = {
    OptionForm{"size", 's', "-s", size_option, &Arguments::size, nullptr, "a number"},
    OptionForm{"palette", 0, "--palette", palette_option, &Arguments::palette, nullptr, "a number"},
    OptionForm{"scale", 0, "--scale", scale_option, &Arguments::scale, nullptr, "a number"},
    OptionForm{"step-unit", 0, "--step-unit", step_unit_option, &Arguments::step_unit, nullptr,
               "a value"},
    OptionForm{"background", 0, "--background", background_option, &Arguments::background, nullptr,
               "a value"},
    OptionForm{"columns", 0, "--columns", wrap_options, &Arguments::columns, nullptr, "a number"},
    OptionForm{"max-width", 0, "--max-width", wrap_options, &Arguments::max_width, nullptr,
               "a number"},
    OptionForm{"padding", 0, "--padding", sheet_options, &Arguments::padding, nullptr, "a value"},
    OptionForm{"json", 0, "--json", sheet_options, &Arguments::json_file, nullptr, "a value"},
    OptionForm{"format", 0, "--format", format_option, &Arguments::format, nullptr, "a value"},
    OptionForm{"json", 0, "--json", json_option, nullptr, &Arguments::json, ""},
    OptionForm{"by-name", 0, "--by-name", by_name_option, nullptr, &Arguments::by_name, ""},
    OptionForm{"nearest", 0, "--nearest", nearest_option, nullptr, &Arguments::nearest, ""},
    OptionForm{"quiet", 'q', "--quiet", every_command, nullptr, &Arguments::quiet, ""},
    OptionForm{"palettes-from", 0, "--palettes-from", palettes_from_option,
               &Arguments::palettes_from, nullptr, "a number"},
    OptionForm{"after", 0, "--after", after_option, nullptr, &Arguments::after, ""},
    OptionForm{"drop", 0, "--drop", directions_options, nullptr, &Arguments::drop, ""},
    OptionForm{"mirror", 0, "--mirror", directions_options, nullptr, nullptr, "FROM:TO"},
    OptionForm{"header", 0, "--header", header_option, nullptr, nullptr, ""},
    OptionForm{"help", 'h', "--help", every_command, nullptr, nullptr, ""},
};
// A short option's code is its character, which is below 256, so codes from here on cannot collide
// with one. The code minus 256 is the row in option_forms.
constexpr int long_only_code = 256;  // codes of options without a short form: 256 + index

// A word that is a negative number ("-1") is an argument, refused as a number later, not a
// cluster of short options.
bool is_negative_number(const char* word) {
  // For the word "-" the second character is the terminating zero, so the test is false without
  // reading past the end. Only the first digit is examined; parse_number refuses the word later
  // anyway.
  return word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

// A request for a command's help, found while its options are read.
struct HelpAsked {};

// The command's options through getopt_long, in the order given: arguments and options mix
// freely, "--" ends the options.
Arguments parse_arguments(const Command& command, const std::vector<std::string>& args) {
  // Registers only the options this command takes, then lets getopt_long return options and plain
  // words in the order they were typed, and last checks the number of plain words. A problem with
  // the words is thrown as a UsageError.
  std::vector<option> longs;
  // --mirror has neither a field nor a flag but does take a value; --drop shares its bit and is
  // told apart by having a flag.
  const auto takes_value = [](const OptionForm& form) {
    return form.field != nullptr || (form.option == directions_options && form.flag == nullptr);
  };
  // The leading '-' makes getopt return plain words as code 1 where they stand instead of moving
  // them to the end. The digits are registered so that a word such as "-12" comes back as digit
  // codes and not as an unknown option.
  std::string shorts = "-:0123456789";  // in order; ':' for a missing value; digits: see below
  // Maps a code from getopt to its row. Options this command does not take stay null, which is how
  // their use is recognised below.
  std::vector<const OptionForm*> by_code(long_only_code + option_forms.size(), nullptr);
  for (size_t i = 0; i < option_forms.size(); ++i) {
    const OptionForm& form = option_forms[i];
    if (form.option != every_command && (command.options & form.option) == 0) continue;
    const int code = form.short_name != 0 ? form.short_name : long_only_code + static_cast<int>(i);
    by_code[code] = &form;
    longs.push_back(
        {form.long_name, takes_value(form) ? required_argument : no_argument, nullptr, code});
    if (form.short_name != 0) {
      shorts += form.short_name;
      if (form.field) shorts += ':';
    }
  }
  // getopt_long finds the end of the list by this entry of zeros.
  longs.push_back({nullptr, 0, nullptr, 0});

  // A copy, because getopt wants pointers to writable characters. The pointers in argv lead into
  // these strings, so words may not change after argv has been filled.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Arguments parsed;
  const auto unknown = [&](const std::string& word) {
    return UsageError("unknown option '" + word.substr(0, word.find('=')) + "' for " +
                      std::string(command.name));
  };
  ::opterr = 0;
  ::optind = 0;         // starts afresh, as every run reads a new command line
  // Zero when no such word is open. It cannot be mistaken for a word, since index 0 holds the
  // command's name.
  int number_word = 0;  // the word of a negative number whose digits getopt is passing over
  for (;;) {
    // The word the next call will read from. It is noted before the call because getopt may
    // already have moved optind on when it returns; before the first call optind is 0, hence the
    // 1.
    const int word = std::max(::optind, 1);
    const bool word_start = number_word == 0;
    const int code = ::getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    // The number was stored whole when its first digit came, so the codes of its other characters
    // are dropped. Once optind has moved past the word, reading goes on as usual.
    if (number_word != 0) {
      if (::optind > number_word) number_word = 0;
      continue;
    }
    if (code >= '0' && code <= '9' && word_start && is_negative_number(argv[word])) {
      // getopt reads "-12" as the options 1 and 2: the word is an argument instead.
      parsed.positional.push_back(argv[word]);
      // optind still stands on the word only when characters are left in it. For "-12" the first
      // call returns '1' and leaves it there, so the '2' is skipped on the next round; for "-1" it
      // has moved on and there is nothing to skip.
      if (::optind == word) number_word = word;
      continue;
    }
    if (code == 1) {
      parsed.positional.push_back(::optarg);
      continue;
    }
    if (code == ':') {
      // For an option that lacks its value, optopt holds its code, which finds the row and with it
      // the words for the message. The bounds are checked first because optopt is used as an
      // index.
      const OptionForm* form = ::optopt >= 0 && ::optopt < static_cast<int>(by_code.size())
                                   ? by_code[::optopt]
                                   : nullptr;
      if (form == nullptr) throw unknown(argv[::optind - 1]);
      // Some getopt libraries report a value given to an option that takes none this way.
      if (!takes_value(*form)) throw UsageError(std::string(form->shown) + " takes no value");
      throw UsageError(std::string(form->shown) + " needs " + std::string(form->wanted));
    }
    const OptionForm* form =
        code >= 0 && code < static_cast<int>(by_code.size()) ? by_code[code] : nullptr;
    // Reached by a digit within a cluster of short options: "-q1" sets quiet and then returns '1',
    // which has no row and is reported as the unknown option '-1'.
    if (code != '?' && form == nullptr)
      throw unknown("-" + std::string(1, static_cast<char>(code)));
    // For a switch written with a value, such as --nearest=1, getopt_long returns '?' but sets
    // optopt to the switch's code. The option itself is known, so the message says that it takes
    // no value.
    if (code == '?' && ::optopt > 0 && ::optopt < static_cast<int>(by_code.size()) &&
        by_code[::optopt] != nullptr) {
      throw UsageError(std::string(by_code[::optopt]->shown) + " takes no value");
    }
    if (code == '?' || form == nullptr) {
      // A code below 256 without a row is a short letter this command does not take. Such a letter
      // may stand in the middle of a cluster, so it is named alone and not as the whole word.
      if (::optopt > 0 && ::optopt < long_only_code && by_code[::optopt] == nullptr) {
        throw unknown("-" + std::string(1, static_cast<char>(::optopt)));
      }
      throw unknown(argv[::optind - 1]);  // an unknown long option, or one given a value
    }
    if (form->field != nullptr) {
      std::optional<std::string>& value = parsed.*(form->field);
      // A second value is refused rather than replacing the first unnoticed. Switches may be
      // repeated, since setting them again changes nothing.
      if (value) throw UsageError(std::string(form->shown) + " given twice");
      value = ::optarg;
    } else if (form->flag != nullptr) {
      parsed.*(form->flag) = true;
    } else if (form->short_name == 'h') {
      // Reached by forms that asks_for_help does not look for, such as the cluster -qh or an
      // abbreviated --help; run() catches it and prints the command's help.
      throw HelpAsked{};
    } else if (form->option == directions_options) {  // --mirror, as often as given
      parsed.mirrors.push_back(::optarg);
    } else {  // --header takes the seven words after it, whatever they look like
      if (parsed.header) throw UsageError("--header given twice");
      // optind already stands on the word after --header, so the difference is the number of words
      // left.
      if (argc - ::optind < header_text_count) {
        throw UsageError(
            "--header needs seven values: DEPTH HEIGHT WIDTH CENTER_X CENTER_Y "
            "MATERIAL COVER");
      }
      parsed.header.emplace();
      // Takes the words straight from argv and moves optind past them, so that a value such as
      // "-1" is not read as an option.
      for (std::string& text : *parsed.header) text = argv[::optind++];
    }
  }
  // At "--" getopt stops with optind on the next word, and what follows is taken as it is, even
  // when it starts with a dash. Without "--" optind equals argc here and the loop does nothing.
  for (int i = ::optind; i < argc; ++i) parsed.positional.push_back(argv[i]);  // after "--"
  const int count = static_cast<int>(parsed.positional.size());
  // Checked after all words are sorted, because options and arguments may be mixed. Runners depend
  // on the lower limit when they index positional.
  if (count < command.min_positional ||
      (command.max_positional >= 0 && count > command.max_positional)) {
    throw UsageError("wrong number of arguments for " + std::string(command.name) + ": " +
                     std::to_string(count));
  }
  return parsed;
}

// "-h" or "--help" among the words before "--": the command's help, whatever else is there.
bool asks_for_help(const std::vector<std::string>& args) {
  // Starts at 1 because args[0] is the command itself. Only these two exact words count.
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--help" || args[i] == "-h") return true;
  }
  return false;
}

// The options before the command.
struct Leading {
  bool help = false;
  bool version = false;
  bool quiet = false;
  // An index into the arguments as run() received them. It equals their number when no command was
  // given, which run() sees as an empty list.
  size_t command = 0;  // the index of the command's word
};

Leading parse_leading(const std::vector<std::string>& args) {
  // Uses a short list of its own, independent of option_forms, since no command is known yet.
  static const option longs[] = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {"quiet", no_argument, nullptr, 'q'},
                                 {nullptr, 0, nullptr, 0}};
  // getopt skips the first word as the program's name, and the arguments passed to run() do not
  // contain one, so it is added here.
  std::vector<std::string> words = {std::string(program_name)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Leading leading;
  ::opterr = 0;
  ::optind = 0;
  // The leading '+' stops getopt at the first word that is not an option. That word is the
  // command, and the options behind it are left for parse_arguments.
  for (int code; (code = ::getopt_long(static_cast<int>(words.size()), argv.data(), "+:hVq", longs,
                                       nullptr)) != -1;) {
    if (code == 'h') leading.help = true;
    if (code == 'V') leading.version = true;
    if (code == 'q') leading.quiet = true;
    if (code == '?' || code == ':') {
      // For an unknown short letter optopt holds the letter. For an unknown long option it is 0,
      // and the word just passed is taken and cut at "=".
      const std::string word =
          ::optopt > 0 ? "-" + std::string(1, static_cast<char>(::optopt)) : argv[::optind - 1];
      throw UsageError("unknown option '" + word.substr(0, word.find('=')) + "'");
    }
  }
  // One is subtracted for the program's name added above. For -q info a.spr getopt stops at index
  // 2 of words, which is index 1 of the original arguments, the word info.
  leading.command = static_cast<size_t>(::optind - 1);
  return leading;
}

void report_unknown_command(std::ostream& err, const std::string& name) {
  report(err, "unknown command '" + name + "'");
  err << "Try '" << program_name << " --help'.\n";
}

// Reports what one output of a batch throws, as the one-file form would, with the file it came
// from when the error names none; returns the one-file form's exit status.
int attempt_one(const Command& command, const std::string& input, std::ostream& err,
                const std::function<void()>& work) {
  // Follows the handlers in run() but returns a failure for an index outside this file, and names
  // the input where the error has no path. The derived types have to stay ahead of their bases:
  // OutsideDocument before UsageError, OverInput before base::Error.
  try {
    work();
    return exit_success;
  } catch (const OutsideDocument& e) {
    report(err, input, e.what());  // an index beyond this file: the other files go on
    return exit_failure;
  } catch (const UsageError& e) {
    report(err, e.what());
    err << "Usage: " << program_name << " " << command.name << " " << command.synopsis << "\n";
    return exit_usage;
  } catch (const OverInput& e) {
    report(err, e.path(), e.what());
    return exit_usage;
  } catch (const base::IoError& e) {
    // These last handlers return nothing themselves; they run on to the common failure status at
    // the end.
    report_file_failure(err, e.path().empty() ? input : e.path(), e.described());
  } catch (const base::Error& e) {
    report_file_failure(err, e.path().empty() ? input : e.path(), e.what());
  } catch (const std::exception& e) {
    report(err, input, base::user_text(e));
  }
  return exit_failure;
}

// The export commands over many files or all collections: each output made by the command's
// one-file form.
int run_many(const Command& command, const Arguments& args, std::ostream& out, std::ostream& err) {
  // Both functions capture by reference, so work may be used only while run_batch is running.
  BatchWork work;
  work.run = [&](const BatchJob& job, std::ostream& notes) {
    // Each job gets its own copy of the arguments, so jobs running at the same time do not share
    // anything they change. The words and the description's name are replaced by this job's, the
    // options stay as given.
    Arguments one = args;
    one.positional = job.positional;
    one.json_file = job.json_file;
    // The batch draws one line over all outputs; a runner such as export-images would otherwise
    // draw its own in between.
    one.progress = nullptr;
    // Checked here per job, since run() skips this check for a batch, where the words are still
    // several inputs and a pattern.
    refuse_outputs_over_input(command, one);
    command.runner(one, out, notes);
  };
  work.attempt = [&](const std::string& input, std::ostream& to, const std::function<void()>& job) {
    return attempt_one(command, input, to, job);
  };
  return run_batch(command.name, args.positional, args.json_file, work, err, args.progress);
}

}  // namespace

// Works without exiting the process or throwing for the errors it knows: the outcome is the
// returned status. Requested help goes to out with success, while help shown because the command
// is missing goes to err with a usage status.
int run(const std::vector<std::string>& all_args, std::ostream& out, std::ostream& err,
        std::ostream* progress) {
  Leading leading;
  try {
    leading = parse_leading(all_args);
  } catch (const UsageError& e) {
    // No command is known at this point, so the hint points to the general help and not to a
    // synopsis.
    report(err, e.what());
    err << "Try '" << program_name << " --help'.\n";
    return exit_usage;
  }
  // Help is tested before the version, so it wins when both are given, and both win over whatever
  // command follows.
  if (leading.help) {
    write_usage(out);
    return exit_success;
  }
  if (leading.version) {
    out << version_text << "\n";
    return exit_success;
  }
  // From here on args[0] is the command's word, which parse_arguments treats as the program's name
  // and skips.
  const std::vector<std::string> args(all_args.begin() + static_cast<ptrdiff_t>(leading.command),
                                      all_args.end());
  if (args.empty()) {
    write_usage(err);
    return exit_usage;
  }
  if (args[0] == "help") {
    if (args.size() == 1) {
      write_usage(out);
      return exit_success;
    }
    if (args.size() > 2) {
      report(err, "help takes one command: " + std::to_string(args.size() - 1) + " given");
      err << "Try '" << program_name << " --help'.\n";
      return exit_usage;
    }
    const Command* command = find_command(args[1]);
    if (command == nullptr) {
      report_unknown_command(err, args[1]);
      return exit_usage;
    }
    write_command_usage(out, *command);
    return exit_success;
  }
  const Command* command = find_command(args[0]);
  if (command == nullptr) {
    report_unknown_command(err, args[0]);
    return exit_usage;
  }
  // Done before the parsing, so that a wrong option or a missing argument on the same line does
  // not hide the help that was asked for.
  if (asks_for_help(args)) {
    write_command_usage(out, *command);
    return exit_success;
  }
  try {
    Arguments parsed = parse_arguments(*command, args);
    // --quiet has the same effect before and after the command's name.
    parsed.quiet = parsed.quiet || leading.quiet;
    parsed.progress = parsed.quiet ? nullptr : progress;
    // Must come before the check of the outputs, because the positions that check uses hold only
    // for the one-file form.
    if (is_batch(command->name, parsed.positional)) return run_many(*command, parsed, out, err);
    refuse_outputs_over_input(*command, parsed);
    return command->runner(parsed, out, err);
  } catch (const HelpAsked&) {
    write_command_usage(out, *command);
    return exit_success;
  } catch (const OutsideDocument& e) {
    // This handler has to stand before the one for UsageError, its base. The synopsis is left out
    // because the command line was well formed and only the index does not fit the document.
    report(err, e.what());
    return exit_usage;
  } catch (const UsageError& e) {
    report(err, e.what());
    err << "Usage: " << program_name << " " << command->name << " " << command->synopsis << "\n";
    return exit_usage;
  } catch (const OverInput& e) {
    report(err, e.path(), e.what());
    return exit_usage;
  } catch (const base::IoError& e) {
    // An empty path is fine here: the message is then printed without one and no copy is searched
    // for.
    report_file_failure(err, e.path(), e.described());
    return exit_failure;
  } catch (const base::Error& e) {
    // Without a path there is no file to look for copies of, so the message stands alone; with
    // one, a copy left by an interrupted save is mentioned as well.
    if (e.path().empty()) {
      report(err, e.what());
    } else {
      report_file_failure(err, e.path(), e.what());
    }
    return exit_failure;
  } catch (const std::exception& e) {
    // The last resort for errors of the standard library, such as memory running out. user_text
    // supplies the wording, and the status is that of a content failure, not of a usage error.
    report(err, base::user_text(e));
    return exit_failure;
  }
}

}  // namespace fenwo::cli
