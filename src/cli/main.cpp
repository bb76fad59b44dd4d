// fenwo-cli: the document and imaging operations for scripts, one command per run.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/file.h"
#include "cli/cli.h"

namespace {

// Readies the process for a command: standard streams that pass bytes unchanged, and as
// many open files as the system allows. Returns whether standard error is a terminal.
bool prepare_process() {
#ifdef _WIN32
  // The C runtime would turn "\n" into "\r\n" and stop reading at Ctrl+Z.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return _isatty(_fileno(stderr)) != 0;
#else
  // A command that writes many files holds each open until all are written.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const bool terminal = prepare_process();
  fenwo::base::remove_temporaries_on_signals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = fenwo::cli::run(args, std::cout, std::cerr, terminal ? &std::cerr : nullptr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "fenwo-cli: standard output could not be written\n";
    if (status == fenwo::cli::exit_success) status = fenwo::cli::exit_failure;
  }
  return status;
}
