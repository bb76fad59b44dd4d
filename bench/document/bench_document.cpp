// read_sprite and write_sprite on a large (about 150 MB) and a typical (about 5 MB) sprite,
// each against the plain file work on the same bytes: reading them into one reused buffer,
// and writing them to a new file and flushing it to the disk. Both sides run warm: the
// reader opens repeatedly into the same workspace, the plain read reuses its buffer.
// Afterwards a fresh process opens the large file into an empty workspace and reports its
// peak memory against the file's size plus the document.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/file.h"
#include "document/sprite_io.h"
#include "support/sprite_builder.h"

namespace {

using fenwo::document::Workspace;
using fenwo::testing::BenchSprite;

struct Sprites {
  fenwo::testing::TempDir dir;
  std::string large = dir.path("large.spr");
  std::string typical = dir.path("typical.spr");
};
Sprites* sprites = nullptr;

const std::string& path_of(BenchSprite which) {
  return which == BenchSprite::large ? sprites->large : sprites->typical;
}

int64_t file_size(const std::string& path) {
  return fenwo::document::File::open_read(path).size();
}

void read_whole(const std::string& path, std::vector<uint8_t>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != buffer.size()) throw std::runtime_error("short read of " + path);
}

void BM_read_sprite(benchmark::State& state, BenchSprite which) {
  const std::string& path = path_of(which);
  auto ws = fenwo::testing::make_workspace();
  for (auto _ : state) {
    fenwo::document::read_sprite(path, *ws);
    benchmark::DoNotOptimize(ws->sprite.collection_count);
  }
  state.SetBytesProcessed(state.iterations() * file_size(path));
}

void BM_plain_read(benchmark::State& state, BenchSprite which) {
  const std::string& path = path_of(which);
  std::vector<uint8_t> buffer(static_cast<size_t>(file_size(path)));
  for (auto _ : state) {
    read_whole(path, buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

void BM_write_sprite(benchmark::State& state, BenchSprite which) {
  const std::string& path = path_of(which);
  auto ws = fenwo::testing::make_workspace();
  fenwo::document::read_sprite(path, *ws);
  const auto texts = fenwo::document::header_texts(ws->sprite);
  const std::string out = sprites->dir.path("written.spr");
  for (auto _ : state) fenwo::document::write_sprite(out, ws->sprite, texts);
  state.SetBytesProcessed(state.iterations() * file_size(out));
  ::unlink(out.c_str());
}

void BM_plain_write(benchmark::State& state, BenchSprite which) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file_size(path_of(which))));
  read_whole(path_of(which), bytes);
  const std::string out = sprites->dir.path("plain.spr");
  constexpr size_t chunk = size_t{1} << 20;
  for (auto _ : state) {
    ::unlink(out.c_str());
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + out);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const size_t n = std::min(chunk, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
        throw std::runtime_error("short write");
      }
    }
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  ::unlink(out.c_str());
}

// Keeps each run's real time per iteration, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds[name] = run.GetAdjustedRealTime();
        from_median.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !from_median.count(name)) {
        seconds[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::set<std::string> from_median;
};

long current_rss_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Run in a fresh process: opens the file into an empty workspace and prints the memory the
// process grew by at its peak, in kB.
int measure_open_memory(const char* path) {
  const long before = current_rss_kb();
  auto ws = std::make_unique<Workspace>();
  fenwo::document::read_sprite(path, *ws);
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss - before);
  return 0;
}

void report_memory() {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' --measure-open-memory '" + sprites->large + "'";
  FILE* child = ::popen(command.c_str(), "r");
  long grown_kb = -1;
  if (child == nullptr || std::fscanf(child, "%ld", &grown_kb) != 1) grown_kb = -1;
  if (child) ::pclose(child);
  const double mb = 1024.0 * 1024.0;
  const double file = static_cast<double>(file_size(sprites->large));
  const double document = sizeof(Workspace);
  const double peak = static_cast<double>(grown_kb) * 1024.0;
  std::printf(
      "peak memory opening the large file into an empty workspace: %.1f MB; file %.1f MB + "
      "document %.1f MB = %.1f MB; peak / (file + document): %.3f\n",
      peak / mb, file / mb, document / mb, (file + document) / mb, peak / (file + document));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--measure-open-memory") == 0) {
    return measure_open_memory(argv[2]);
  }
  // glibc hands the top of its heap back to the system as soon as a large part of it is
  // free. Opening again into the same workspace frees the previous file's images after the
  // new ones are in, so every other open would find its memory handed back and touch it
  // afresh. Keep freed memory in the process, as the reused buffer of the plain read is;
  // --release-freed-memory measures with the default instead.
  bool keep_freed_memory = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--release-freed-memory") == 0) {
      keep_freed_memory = false;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  if (keep_freed_memory) ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  Sprites files;
  sprites = &files;
  fenwo::testing::write_benchmark_sprite(files.large, BenchSprite::large);
  fenwo::testing::write_benchmark_sprite(files.typical, BenchSprite::typical);
  std::printf("large sprite: %.1f MB, typical sprite: %.1f MB\n",
              static_cast<double>(file_size(files.large)) / 1048576.0,
              static_cast<double>(file_size(files.typical)) / 1048576.0);

  for (const auto& [name, which] :
       {std::pair{"large", BenchSprite::large}, std::pair{"typical", BenchSprite::typical}}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("read_sprite/" + n).c_str(), BM_read_sprite, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plain_read/" + n).c_str(), BM_plain_read, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("write_sprite/" + n).c_str(), BM_write_sprite, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plain_write/" + n).c_str(), BM_plain_write, which)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const char* n : {"large", "typical"}) {
    const std::string s = n;
    auto& t = reporter.seconds;
    if (t.count("read_sprite/" + s) && t.count("plain_read/" + s)) {
      std::printf("read_sprite / plain read (%s): %.2f\n", n,
                  t["read_sprite/" + s] / t["plain_read/" + s]);
    }
    if (t.count("write_sprite/" + s) && t.count("plain_write/" + s)) {
      std::printf("write_sprite / plain write and flush (%s): %.2f\n", n,
                  t["write_sprite/" + s] / t["plain_write/" + s]);
    }
  }
  report_memory();
  return 0;
}
