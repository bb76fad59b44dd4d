// Checking the large benchmark sprite with fenwo-cli, against reading the same file with cat,
// each as a whole process from start to exit, its standard output going to /dev/null.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/sprite_builder.h"

extern char** environ;

namespace {

namespace ft = fenwo::testing;

// The large sprite, written once for the whole run.
const std::string& large_sprite() {
  static const std::unique_ptr<ft::TempDir> dir = [] {
    auto made = std::make_unique<ft::TempDir>();
    ft::write_benchmark_sprite(made->path("large.spr"), ft::BenchSprite::large);
    return made;
  }();
  static const std::string path = dir->path("large.spr");
  return path;
}

// Runs the program (searched in PATH) to completion and gives its exit status, or -1.
int run_process(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void time_process(benchmark::State& state, const std::vector<std::string>& args) {
  if (run_process(args) != 0) {  // also warms the page cache
    state.SkipWithError("the process failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_process(args));
  }
}

void BM_CatToDevNull(benchmark::State& state) {
  time_process(state, {"cat", large_sprite()});
}

void BM_CliCheck(benchmark::State& state) {
  time_process(state, {FENWO_CLI_PATH, "check", large_sprite()});
}

BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CliCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Shows the runs as usual and keeps each one's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.iterations > 0) {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time_of(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  large_sprite();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cat = reporter.time_of("BM_CatToDevNull");
  const double check = reporter.time_of("BM_CliCheck");
  if (cat > 0 && check > 0) {
    std::printf("fenwo-cli check / cat: %.2f (goal at most 1.5)\n", check / cat);
  }
  benchmark::Shutdown();
  return 0;
}
