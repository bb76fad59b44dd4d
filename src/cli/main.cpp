// fenwo-cli: the document and imaging operations for scripts, one command per run.

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = fenwo::cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "fenwo-cli: standard output could not be written\n";
    if (status == fenwo::cli::exit_success) status = fenwo::cli::exit_failure;
  }
  return status;
}
