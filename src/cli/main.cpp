// fenwo-cli: the document and imaging operations for scripts, one command per run.

#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "base/file.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A command that writes many files holds each open until all are written.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  fenwo::base::remove_temporaries_on_signals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = fenwo::cli::run(args, std::cout, std::cerr,
                               ::isatty(STDERR_FILENO) == 1 ? &std::cerr : nullptr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "fenwo-cli: standard output could not be written\n";
    if (status == fenwo::cli::exit_success) status = fenwo::cli::exit_failure;
  }
  return status;
}
