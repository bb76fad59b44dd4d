/*
 * Runs an export command over several files or indexes by turning it into a list of one-file jobs.
 * The words are split into files, indexes and an output pattern; the files are read in parallel if
 * the names or the number of outputs depend on them; then every job is planned and its outputs are
 * checked for clashes. Only after that do jobs run and folders get made, so a usage error found in
 * planning leaves nothing written. Failures of single files or jobs are collected in a status and
 * do not stop the others.
 */
#include "cli/batch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "base/errors.h"
#include "base/paths.h"
#include "base/side_by_side.h"
#include "base/system.h"
#include "cli/cli.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "document/queries.h"
#include "document/sprite.h"
#include "document/sprite_reader.h"

namespace fenwo::cli {

namespace {

// A command that runs over many files: how many indexes follow its files, and what its
// outputs are called in messages.
struct BatchForm {
  std::string_view command;
  size_t indexes;          // C, or S and D
  std::string_view parts;  // what one output is made from, as the progress line counts them
};

constexpr std::array forms = {
    BatchForm{"export-sheet", 1, "collections"},
    BatchForm{"export-images", 1, "collections"},
    BatchForm{"export-palette", 1, "collections"},
    BatchForm{"export-anim", 2, "animations"},
};

// Null means that the command has no batch form.
const BatchForm* form_of(std::string_view command) {
  for (const BatchForm& form : forms) {
    if (form.command == command) return &form;
  }
  return nullptr;
}

bool is_all(const std::string& word) {
  return word == "all";
}

std::string_view placeholders_of(const BatchForm& form) {
  return form.indexes == 2 ? "{name}, {c}, {s} and {d}" : "{name} and {c}";
}

// What a file holds that names its outputs: its collections, or its sequences with the
// collection each shows and that collection's directions.
struct Contents {
  int64_t collections = 0;
  struct Sequence {
    int64_t frames = 0;
    int64_t collection = 0;
    int64_t directions = 0;  // 0 when the sequence shows no collection of the file
  };
  std::vector<Sequence> sequences;
};

// The records of a file without its pixels; a reader message is a failure, as the one-file
// form would meet it.
Contents read_contents(const std::string& path) {
  auto workspace = std::make_unique<document::Workspace>();
  workspace->current_file = path;
  // The callback declines every image, which is what keeps the pixels out.
  const document::ReadMessage message = document::read_sprite_images(
      path, *workspace,
      [](std::span<const document::TSequence>, const document::ImageSlot&) { return false; });
  if (message != document::ReadMessage::none) {
    throw base::about_file(base::Refusal(std::string(document::message_text(message))), path);
  }
  const document::TSprite& sprite = workspace->sprite;
  Contents contents;
  contents.collections = std::clamp<int64_t>(sprite.collection_count, 0, document::max_collections);
  // The counts come from the file, so they are clamped before they bound a loop or an array index.
  const int64_t sequences = std::clamp<int64_t>(sprite.sequence_count, 0, document::max_sequences);
  for (int64_t s = 0; s < sequences; ++s) {
    const document::TSequence& sequence = sprite.sequences[static_cast<size_t>(s)];
    Contents::Sequence entry{sequence.frame_count, sequence.collection_index, 0};
    // The index is tested before it is used; a sequence with a bad one keeps 0 directions.
    if (document::has_collection(sprite, sequence.collection_index)) {
      entry.directions = std::max(sprite.collections[sequence.collection_index].direction_count, 0);
    }
    contents.sequences.push_back(entry);
  }
  return contents;
}

// An output's place, the same for two spellings of one path.
std::string output_key(const std::string& path) {
  // This works on the text alone, so it also serves outputs that do not exist yet: "a/../b.png"
  // and "b.png" share a key. Links are not followed; file identities cover those.
  return base::utf8_path(base::native_path(path).lexically_normal());
}

using base::FileIdentity;
const auto identity_of = base::file_identity;

// The values of a name made for collection c.
PatternValues of_collection(int64_t c) {
  // Sequence and direction are not set here, and the name is filled in when the job is added.
  PatternValues values;
  values.c = c;
  return values;
}

// The folder an output goes in, made when missing, as the pattern may name one per file.
void make_folder_of(const std::string& output) {
  const std::filesystem::path folder = base::native_path(output).parent_path();
  // A bare file name goes in the current folder, so there is nothing to make.
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw base::about_file(base::Refusal("Cannot make the folder: " + error.message()),
                           base::utf8_path(folder));
  }
}

// A job and what names it in a message about two outputs of the same name.
struct Planned {
  BatchJob job;
  // An index into the list of files, by which the jobs left for a file are counted.
  size_t file = 0;
  std::string what;
  bool writes = true;  // false: a sequence the file lacks, refused before a name is needed
};

}  // namespace

// Copies the pattern from left to right, replacing placeholders: "{name}-{c:03}.png" with the name
// "hero" and c 7 gives "hero-007.png". Raises UsageError for a placeholder that is malformed or
// has no value. The command matters to the messages alone.
std::string expand_pattern(std::string_view pattern, const PatternValues& values,
                           std::string_view command) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A doubled brace stands for one, so "{{c}}" gives "{c}". A lone '}' is copied as it is.
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      name += '}';
      ++i;
      continue;
    }
    if (c != '{') {
      name += c;
      continue;
    }
    // This must come before the search for the closing brace, or "{{" would be taken for the start
    // of a placeholder.
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      name += '{';
      ++i;
      continue;
    }
    const size_t close = pattern.find('}', i);
    const std::string quoted = "'" + printable(pattern) + "'";
    if (close == std::string_view::npos) {
      throw UsageError("the '{' in the output pattern " + quoted +
                       " opens no placeholder; write {{ for a brace");
    }
    const std::string_view inside = pattern.substr(i + 1, close - i - 1);
    const size_t colon = inside.find(':');
    const std::string_view key = inside.substr(0, colon);
    const std::string_view width_text =
        colon == std::string_view::npos ? std::string_view{} : inside.substr(colon + 1);
    const std::string placeholder = "{" + std::string(inside) + "}";
    // A width is exactly a 0 and a digit from 1 to 9: "{c:03}" passes, while "{c:3}" and "{c:12}"
    // are refused. A name takes no width.
    const bool width_ok = colon == std::string_view::npos ||
                          (width_text.size() >= 2 && width_text.size() <= 2 &&
                           width_text[0] == '0' && width_text[1] >= '1' && width_text[1] <= '9');
    if (!width_ok || (key == "name" && colon != std::string_view::npos)) {
      throw UsageError("placeholder " + printable(placeholder) + " in the output pattern " +
                       quoted + " is not {KEY} or a number padded as {c:03}");
    }
    // An unknown key gives null. A known key whose value is unset is refused below in the same
    // way, so the caller decides which placeholders a command has by the values it sets.
    const std::optional<int64_t>* number = key == "c"   ? &values.c
                                           : key == "s" ? &values.s
                                           : key == "d" ? &values.d
                                           : key == "f" ? &values.f
                                                        : nullptr;
    const bool known =
        key == "name" ? values.name.has_value() : number != nullptr && number->has_value();
    if (!known) {
      const BatchForm* form = form_of(command);
      throw UsageError(
          "placeholder " + printable(placeholder) + " in the output pattern " + quoted +
          " names nothing " + std::string(command) + " writes one of" +
          (form != nullptr ? "; it knows " + std::string(placeholders_of(*form)) : std::string()));
    }
    if (key == "name") {
      name += *values.name;
    } else {
      std::string digits = std::to_string(**number);
      const size_t width = width_text.empty() ? 0 : static_cast<size_t>(width_text[1] - '0');
      // The width is a minimum: with 03, 7 becomes "007" and 1234 stays whole.
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      name += digits;
    }
    // Continue after the closing brace. The inserted value is not scanned again, so braces in a
    // file's name stay as they are.
    i = close;
  }
  return name;
}

bool is_batch(std::string_view command, const std::vector<std::string>& positional) {
  const BatchForm* form = form_of(command);
  if (form == nullptr) return false;
  // The one-file form is an input, the indexes and an output: 3 words for export-sheet, 4 for
  // export-anim. More words mean more files; exactly that many make a batch only if an index is
  // "all".
  const size_t one_file = form->indexes + 2;
  if (positional.size() < one_file) return false;
  if (positional.size() > one_file) return true;
  return std::any_of(positional.begin() + 1, positional.begin() + 1 + form->indexes, is_all);
}

int run_batch(std::string_view command, const std::vector<std::string>& positional,
              const std::optional<std::string>& json_pattern, const BatchWork& work,
              std::ostream& err, std::ostream* progress) {
  // The command must have a form, and there must be enough words for one file; is_batch returning
  // true ensures both.
  const BatchForm& form = *form_of(command);
  // Files are what remains before the indexes and the pattern: 6 words for export-anim leave 6 - 2
  // - 1 = 3 files.
  const size_t file_count = positional.size() - form.indexes - 1;
  const std::vector<std::string> files(positional.begin(),
                                       positional.begin() + static_cast<ptrdiff_t>(file_count));
  const std::vector<std::string> indexes(positional.begin() + static_cast<ptrdiff_t>(file_count),
                                         positional.end() - 1);
  const std::string& pattern = positional.back();
  const bool anim = form.indexes == 2;
  const std::array<std::string_view, 2> index_names = {anim ? "sequence" : "collection",
                                                       "direction"};
  for (size_t i = 0; i < indexes.size(); ++i) {
    const std::string& word = indexes[i];
    // Digits alone are accepted, so the conversions with std::stoll below meet no sign or stray
    // letter.
    const bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits && !is_all(word)) {
      throw UsageError(std::string(index_names[i]) + " '" + word +
                       "' is neither a plain decimal number nor all");
    }
  }
  // The patterns are checked before any file is read.
  const PatternValues any{"name", 0, anim ? std::optional<int64_t>(0) : std::nullopt,
                          anim ? std::optional<int64_t>(0) : std::nullopt, std::nullopt};
  // A trial run with made-up values; the name is thrown away and only a UsageError matters.
  expand_pattern(pattern, any, command);
  if (json_pattern) expand_pattern(*json_pattern, any, command);

  // What each file holds, when the outputs depend on it.
  const bool needs_contents = std::any_of(indexes.begin(), indexes.end(), is_all) ||
                              (anim && (pattern.find("{c") != std::string::npos));
  // Each thread writes only the elements of its own file, so these need no lock. An empty entry
  // means that the file was not read or could not be.
  std::vector<std::optional<Contents>> contents(files.size());
  std::vector<std::string> read_failures(files.size());
  std::vector<int> read_status(files.size(), exit_success);
  if (needs_contents) {
    base::for_each_side_by_side(
        files.size(),
        [&](size_t i) {
          // Messages are gathered per file and shown later in the order of the files, whichever
          // thread ends first.
          std::ostringstream message;
          read_status[i] =
              work.attempt(files[i], message, [&] { contents[i] = read_contents(files[i]); });
          read_failures[i] = message.str();
        },
        base::core_threads());
  }

  // Every output, named; two of the same name are refused before anything is written.
  std::vector<Planned> planned;
  for (size_t i = 0; i < files.size(); ++i) {
    // A file that could not be read gets no jobs; its failure is reported once the outputs are
    // checked.
    if (needs_contents && !contents[i]) continue;
    const std::string stem = base::utf8_path(base::native_path(files[i]).stem());
    const auto add = [&](std::vector<std::string> words, PatternValues values, std::string what,
                         bool writes = true) {
      values.name = stem;
      BatchJob job{files[i], {}, std::nullopt};
      // The words are put in the order of the one-file form: input, indexes, output.
      job.positional.push_back(files[i]);
      for (std::string& word : words) job.positional.push_back(std::move(word));
      job.positional.push_back(expand_pattern(pattern, values, command));
      if (json_pattern) job.json_file = expand_pattern(*json_pattern, values, command);
      planned.push_back({std::move(job), i, printable(files[i]) + " " + what, writes});
    };
    if (!anim) {
      if (is_all(indexes[0])) {
        for (int64_t c = 0; c < contents[i]->collections; ++c) {
          add({std::to_string(c)}, of_collection(c), "collection " + std::to_string(c));
        }
      } else {
        // The collection's number as given; the one-file form reads it.
        const int64_t c = std::stoll(indexes[0].substr(0, 15));
        add({indexes[0]}, of_collection(c), "collection " + indexes[0]);
      }
      continue;
    }
    std::vector<int64_t> sequences;
    if (is_all(indexes[0])) {
      for (size_t s = 0; s < contents[i]->sequences.size(); ++s) sequences.push_back(s);
    } else {
      sequences.push_back(std::stoll(indexes[0].substr(0, 15)));
    }
    for (const int64_t s : sequences) {
      // Null when the contents were not read or the file has no such sequence. With "all", s comes
      // from the contents themselves, so it is never null there.
      const Contents::Sequence* sequence =
          contents[i] && s < static_cast<int64_t>(contents[i]->sequences.size())
              ? &contents[i]->sequences[static_cast<size_t>(s)]
              : nullptr;
      // With all sequences, those with nothing to show in the direction are passed over.
      if (is_all(indexes[0]) && (sequence->frames <= 0 || sequence->directions <= 0)) continue;
      std::vector<std::string> directions;
      if (!is_all(indexes[1])) {
        // Directions count from 0: with direction 5 asked of all sequences, one with 4 directions
        // is passed over and one with 8 is kept.
        if (is_all(indexes[0]) && std::stoll(indexes[1].substr(0, 15)) >= sequence->directions) {
          continue;
        }
        directions.push_back(indexes[1]);
      } else {
        // A sequence asked for by number gets at least direction 0, so that a job exists to report
        // what is wrong with it.
        const int64_t count = sequence != nullptr ? std::max<int64_t>(sequence->directions, 1) : 1;
        for (int64_t d = 0; d < count; ++d) directions.push_back(std::to_string(d));
      }
      const std::string s_text = is_all(indexes[0]) ? std::to_string(s) : indexes[0];
      for (const std::string& d : directions) {
        PatternValues values;
        values.s = s;
        values.d = std::stoll(d.substr(0, 15));
        if (sequence != nullptr) values.c = sequence->collection;
        // A sequence the file lacks writes nothing; any name will do for its refusal.
        const bool lacking = sequence == nullptr && contents[i];
        // Without a value here, a "{c}" in the pattern would raise a UsageError and end the whole
        // batch instead of failing this one job.
        if (lacking) values.c = 0;
        add({s_text, d}, values, "sequence " + s_text + " direction " + d, !lacking);
      }
    }
  }
  // Inputs are known both by identity, which sees through links, and by spelling, which also
  // covers a file whose identity cannot be had.
  std::set<FileIdentity> inputs;
  std::set<std::string> input_keys;
  for (const std::string& file : files) {
    if (const auto identity = identity_of(file)) inputs.insert(*identity);
    input_keys.insert(output_key(file));
  }
  // The map points into the list of jobs, which must not grow from here on.
  std::map<std::string, const Planned*> named;
  // Refuses an output that is an input or is already taken. For export-images the output is a
  // folder: collections 3 and 4 may share "out", as "out/c3" and "out/c4", but collection 3 of two
  // files may not.
  const auto claim = [&](const std::string& output, const Planned& by) {
    // export-images writes its files as c<C>_..., so its folders may be shared by collections.
    const std::string key =
        command == "export-images"
            ? output_key(output + "/c" +
                         std::to_string(std::stoll(by.job.positional[1].substr(0, 15))))
            : output_key(output);
    const auto identity = identity_of(output);
    if (command != "export-images" &&
        (input_keys.contains(key) || (identity && inputs.contains(*identity)))) {
      throw UsageError("the output pattern names " + printable(output) +
                       ", a sprite being read; an export does not write over it");
    }
    // emplace leaves an earlier entry in place, so the message can name both claimants. A job
    // whose JSON file equals its own output is caught here as well.
    const auto [at, added] = named.emplace(key, &by);
    if (!added) {
      throw UsageError("the output pattern gives " + at->second->what + " and " + by.what +
                       " the same output " + printable(output) +
                       "; add {name}, {c}, {s} or {d} to tell them apart");
    }
  };
  for (const Planned& one : planned) {
    if (!one.writes) continue;
    claim(one.job.positional.back(), one);
    if (one.job.json_file) claim(*one.job.json_file, one);
  }

  // The outputs, across the machine's cores. The first runs alone: a fault in the options
  // shows there once, and nothing else is tried.
  const bool by_file = files.size() > 1;
  ProgressLine line(progress, by_file ? files.size() : planned.size(),
                    by_file ? "files" : form.parts);
  std::atomic<bool> failed = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (read_status[i] == exit_success) continue;
    failed = true;
    line.interrupt(err, read_failures[i]);
    if (by_file) line.step();
  }
  // The jobs still to run for each file, atomic because one file's jobs may end on different
  // threads. Jobs that write nothing count too, as they are run for their refusal.
  std::vector<std::atomic<size_t>> left(files.size());
  for (const Planned& one : planned) ++left[one.file];
  for (size_t i = 0; i < files.size(); ++i) {
    // A file read well but with nothing to export is done already; without this step the line
    // would fall short of its total.
    if (by_file && read_status[i] == exit_success && left[i] == 0) line.step();
  }
  const auto run_one = [&](size_t k) {
    const Planned& one = planned[k];
    std::ostringstream message;
    // The folders are made inside the attempt, so a failure there belongs to this job like any
    // other.
    const int status = work.attempt(one.job.input, message, [&] {
      make_folder_of(one.job.positional.back());
      if (one.job.json_file) make_folder_of(*one.job.json_file);
      work.run(one.job, message);
    });
    if (status != exit_success) failed = true;
    if (!message.str().empty()) line.interrupt(err, message.str());
    // The decrement gives the new count to one thread alone, so a file is counted once, by
    // whichever job ends last.
    if (!by_file || --left[one.file] == 0) line.step();
    return status;
  };
  // Only a usage error ends the batch here; any other failure of the first job is recorded and the
  // rest go on.
  if (!planned.empty() && run_one(0) == exit_usage) return exit_usage;
  // Job 0 has run, so the indexes shift by one. The test for an empty list keeps the unsigned size
  // from wrapping round.
  base::for_each_side_by_side(
      planned.empty() ? 0 : planned.size() - 1, [&](size_t k) { run_one(k + 1); },
      base::core_threads());
  line.finish();
  return failed ? exit_failure : exit_success;
}

}  // namespace fenwo::cli
