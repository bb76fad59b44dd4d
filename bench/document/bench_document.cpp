// read_sprite and write_sprite on a large (about 150 MB), a typical (about 5 MB) and a small
// (about 80 KB) sprite, each against the plain file work on the same bytes: reading them
// into a fresh buffer of the file's size, and writing them to a new file and flushing it to
// the disk. Each open is fresh, as a process pays it: a new empty workspace, the file read
// into it and everything released again, against a new buffer, taken as the reader takes its
// block, that the plain read fills (paying the same page faults) and releases. Afterwards a fresh
// process opens the large file into an empty workspace and reports its peak memory against the
// file's size plus the document.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"
#include "document/sprite_reader.h"
#include "document/sprite_writer.h"
#include "support/sprite_builder.h"

namespace {

using fenwo::document::Workspace;
using fenwo::testing::BenchSprite;

struct Sprites {
  fenwo::testing::TempDir dir;
  std::string large = dir.path("large.spr");
  std::string typical = dir.path("typical.spr");
  std::string small = dir.path("small.spr");
};
Sprites* sprites = nullptr;

const std::string& path_of(BenchSprite which) {
  return which == BenchSprite::large     ? sprites->large
         : which == BenchSprite::typical ? sprites->typical
                                         : sprites->small;
}

int64_t file_size(const std::string& path) {
  return fenwo::base::File::open_read(path).size();
}

void read_whole(const std::string& path, uint8_t* buffer, size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != size) throw std::runtime_error("short read of " + path);
}

void BM_read_sprite(benchmark::State& state, BenchSprite which) {
  const std::string& path = path_of(which);
  for (auto _ : state) {
    auto ws = std::make_unique<Workspace>();
    fenwo::document::read_sprite(path, *ws);
    benchmark::DoNotOptimize(ws->sprite.collection_count);
  }
  state.SetBytesProcessed(state.iterations() * file_size(path));
}

void BM_plain_read(benchmark::State& state, BenchSprite which) {
  const std::string& path = path_of(which);
  const auto size = static_cast<size_t>(file_size(path));
  for (auto _ : state) {
    // A fresh buffer taken as the reader takes its block, so both pay the same page faults.
    fenwo::base::SharedBlock* buffer = fenwo::base::SharedBlock::create(size);
    buffer->add_user();
    read_whole(path, buffer->bytes(), size);
    benchmark::DoNotOptimize(buffer->bytes());
    buffer->remove_user();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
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
  read_whole(path_of(which), bytes.data(), bytes.size());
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
  const double document = fenwo::document::fixed_document_size;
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
  benchmark::Initialize(&argc, argv);
  Sprites files;
  sprites = &files;
  fenwo::testing::write_benchmark_sprite(files.large, BenchSprite::large);
  fenwo::testing::write_benchmark_sprite(files.typical, BenchSprite::typical);
  fenwo::testing::write_benchmark_sprite(files.small, BenchSprite::small);
  std::printf("large sprite: %.1f MB, typical sprite: %.1f MB, small sprite: %.1f KB\n",
              static_cast<double>(file_size(files.large)) / 1048576.0,
              static_cast<double>(file_size(files.typical)) / 1048576.0,
              static_cast<double>(file_size(files.small)) / 1024.0);

  for (const auto& [name, which] :
       {std::pair{"large", BenchSprite::large}, std::pair{"typical", BenchSprite::typical},
        std::pair{"small", BenchSprite::small}}) {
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

  for (const char* n : {"large", "typical", "small"}) {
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
