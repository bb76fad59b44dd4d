#pragma once
// The batch tool: one command per run, from an empty document, with the editor's operations
// and messages. Exit status 0 on success, 1 for a file or content error (nothing written),
// 2 for a usage error.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace fenwo::cli {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// A command line that asks for something the tool cannot do: an unknown command or option,
// a wrong argument count, a number that is not plain decimal digits, an image or collection
// index outside the document.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the command line given without the program's name; writes results to out and errors
// to err, and returns the exit status. Commands that work through many images draw a progress
// line on progress when it is given (standard error when that is a terminal), unless quiet.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::ostream* progress = nullptr);

}  // namespace fenwo::cli
