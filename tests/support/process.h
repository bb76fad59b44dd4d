#pragma once
// Runs a program as a child process, as a script would, on Linux and on Windows.

#include <string>
#include <vector>

namespace fenwo::testing {

// Runs args[0] with the arguments after it, its standard input read from stdin_path and its
// standard output and error written to stdout_path and stderr_path (each created or emptied);
// an empty path leaves that stream this process's own. Returns the exit status, or -1 when
// the program could not start or did not exit by itself.
int run_program(const std::vector<std::string>& args, const std::string& stdin_path,
                const std::string& stdout_path, const std::string& stderr_path);

}  // namespace fenwo::testing
