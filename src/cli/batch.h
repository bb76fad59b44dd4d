#pragma once
// The export commands over several sprite files and over `all` collections or sequences in
// one run: every output named from a pattern, the work spread over the machine's cores, and a
// failing file reported by name while the others go on.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenwo::cli {

// One output of a batch: the command's one-file form, as its words would be.
struct BatchJob {
  std::string input;
  std::vector<std::string> positional;
  std::optional<std::string> json_file;  // export-sheet's --json, named by its pattern
};

struct BatchWork {
  // Runs one job's one-file form, its notes to err; throws what that form throws.
  std::function<void(const BatchJob&, std::ostream& err)> run;
  // Runs work, and reports what it throws about input on err as "fenwo-cli: PATH: MESSAGE";
  // returns the exit status of the one-file form.
  std::function<int(const std::string& input, std::ostream& err, const std::function<void()>&)>
      attempt;
};

// Whether the command line is a batch: the command is export-sheet, export-images,
// export-palette or export-anim, with more input files than its one-file form takes, or
// `all` in place of a collection, sequence or direction.
bool is_batch(std::string_view command, const std::vector<std::string>& positional);

// Runs the batch: 0 when every output was written, 1 when any file failed. A pattern that
// names no output of its own, or an index that is neither a number nor `all`, is a UsageError
// raised before anything is written.
int run_batch(std::string_view command, const std::vector<std::string>& positional,
              const std::optional<std::string>& json_pattern, const BatchWork& work,
              std::ostream& err, std::ostream* progress);

// The name a pattern gives: {name}, {c}, {s}, {d} and {f} replaced by the values given, with
// {c:03} padding with zeros to three digits, {{ and }} standing for the braces. A placeholder
// not in the values is a UsageError.
struct PatternValues {
  std::optional<std::string> name;
  std::optional<int64_t> c, s, d, f;
};
std::string expand_pattern(std::string_view pattern, const PatternValues& values,
                           std::string_view command);

}  // namespace fenwo::cli
