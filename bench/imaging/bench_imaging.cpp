// Pixel-run operations against plain copies of the same bytes, measured in one run, with the
// ratios printed at the end. Each benchmark walks over 800 distinct images, too many for the
// branch predictor to learn, of two data sets: the mixed one (short runs of every kind, about
// 2 to 3 pixels a run) and a sprite-like one (long opaque spans, about 20 pixels a run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/pixel_runs.h"
#include "imaging/preview.h"
#include "support/sprite_builder.h"

namespace {

using fenwo::document::TFrameImage;
using fenwo::document::TPalette;
namespace imaging = fenwo::imaging;
namespace testing = fenwo::testing;

// The window's preview control.
constexpr int preview_width = 225;
constexpr int preview_height = 153;

constexpr int image_count = 800;

using Maker = std::vector<uint8_t> (*)(int width, int height, uint32_t seed);

struct Images {
  int width, height;
  std::vector<std::vector<uint8_t>> runs;
  std::vector<TFrameImage> images;
  std::vector<std::vector<uint8_t>> pairs;  // each image decoded
  size_t run_count = 0;

  Images(int w, int h, Maker make) : width(w), height(h), images(image_count) {
    for (int i = 0; i < image_count; ++i) {
      runs.push_back(make(w, h, static_cast<uint32_t>(i + 1)));
      testing::set_runs(images[i], w, h, runs.back());
      pairs.emplace_back(2 * static_cast<size_t>(w) * h);
      imaging::decode_pixel_runs(images[i], pairs.back(), true);
      const std::vector<uint8_t>& r = runs.back();
      for (size_t at = 0; at < r.size(); ++run_count) {
        const uint8_t kind = r[at] & 3;
        at += 1 + (r[at] >> 2) * (kind == 2 ? 2 : kind != 0);
      }
    }
  }
  size_t pair_bytes() const { return pairs[0].size(); }
  double pixels_per_run() const {
    return static_cast<double>(image_count) * width * height / static_cast<double>(run_count);
  }
};

const Images& mixed() {
  static const Images images(96, 96, testing::realistic_runs);
  return images;
}
const Images& sprite_like() {
  static const Images images(96, 96, testing::sprite_like_runs);
  return images;
}
const Images& preview_sized() {
  static const Images images(preview_width, preview_height, testing::realistic_runs);
  return images;
}

void decode(benchmark::State& state, const Images& set) {
  std::vector<uint8_t> out(set.pair_bytes());
  int i = 0;
  for (auto _ : state) {
    imaging::decode_pixel_runs(set.images[i], out, true);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}

// The floor: a stand-alone loop that trusts its data (every run whole, the output large
// enough for all of them) and so checks nothing.
void decode_trusting(const uint8_t* d, const uint8_t* end, uint8_t* out) {
  while (d < end) {
    const uint8_t control = *d++;
    const size_t n = control >> 2;
    switch (control & 3) {
      case 0:
        std::memset(out, 0, 2 * n);
        break;
      case 1:
        for (size_t i = 0; i < n; ++i) {
          out[2 * i] = d[i];
          out[2 * i + 1] = 255;
        }
        d += n;
        break;
      case 2:
        std::memcpy(out, d, 2 * n);
        d += 2 * n;
        break;
      default:
        for (size_t i = 0; i < n; ++i) {
          out[2 * i] = 0;
          out[2 * i + 1] = d[i];
        }
        d += n;
        break;
    }
    out += 2 * n;
  }
}

void decode_floor(benchmark::State& state, const Images& set) {
  std::vector<uint8_t> out(set.pair_bytes() + 256);
  int i = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& runs = set.runs[i];
    decode_trusting(runs.data(), runs.data() + runs.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}

void copy_decoded(benchmark::State& state, const Images& set) {
  std::vector<uint8_t> out(set.pair_bytes());
  int i = 0;
  for (auto _ : state) {
    std::memcpy(out.data(), set.pairs[i].data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}

void BM_Decode(benchmark::State& state) {
  decode(state, mixed());
}
void BM_DecodeMemcpy(benchmark::State& state) {
  copy_decoded(state, mixed());
}
void BM_DecodeFloor(benchmark::State& state) {
  decode_floor(state, mixed());
}
void BM_DecodeSpriteLikeFloor(benchmark::State& state) {
  decode_floor(state, sprite_like());
}
void BM_DecodeSpriteLike(benchmark::State& state) {
  decode(state, sprite_like());
}
void BM_DecodeSpriteLikeMemcpy(benchmark::State& state) {
  copy_decoded(state, sprite_like());
}

void BM_Encode(benchmark::State& state) {
  const Images& set = mixed();
  int i = 0;
  for (auto _ : state) {
    imaging::RunData runs = imaging::encode_pixel_pairs(set.pairs[i]);
    benchmark::DoNotOptimize(runs.bytes.get());
    i = (i + 1) % image_count;
  }
}
// The input copied into a fresh buffer, as the encoder fills one.
void BM_EncodeMemcpy(benchmark::State& state) {
  const Images& set = mixed();
  int i = 0;
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<uint8_t[]>(set.pair_bytes());
    std::memcpy(out.get(), set.pairs[i].data(), set.pair_bytes());
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}

// The floor of encoding: a stand-alone loop that writes each pixel as a single-pixel run (a
// control byte, then index and alpha where alpha is not 0) into a fresh buffer, checking
// nothing.
void BM_EncodeFloor(benchmark::State& state) {
  const Images& set = mixed();
  const size_t count = set.pair_bytes() / 2;
  int i = 0;
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<uint8_t[]>(3 * count);
    const uint8_t* in = set.pairs[i].data();
    uint8_t* p = out.get();
    for (size_t k = 0; k < count; ++k) {
      const uint8_t alpha = in[2 * k + 1];
      if (alpha != 0) {
        p[0] = 0x06;
        p[1] = in[2 * k];
        p[2] = alpha;
        p += 3;
      } else {
        *p++ = 0x04;
      }
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}

// Each round puts a copy of the source in first (an allocation and a copy of the run data,
// counted against halving), as an edit's image would hold it.
void BM_Halve(benchmark::State& state) {
  const Images& set = mixed();
  TFrameImage image;
  int i = 0;
  for (auto _ : state) {
    testing::set_runs(image, set.width, set.height, set.runs[i]);
    imaging::HalvedImage half = imaging::halved(image);
    benchmark::DoNotOptimize(half.runs.bytes.get());
    i = (i + 1) % image_count;
  }
}

void BM_DrawPreview(benchmark::State& state) {
  const Images& set = preview_sized();
  TPalette palette{};
  for (uint32_t k = 0; k < palette.size(); ++k) palette[k] = k * 0x010307u;
  std::vector<uint32_t> pixels(preview_width * preview_height);
  const imaging::Canvas canvas{pixels.data(), preview_width, preview_height};
  int i = 0;
  for (auto _ : state) {
    imaging::draw_image(set.images[i], palette, canvas);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    i = (i + 1) % image_count;
  }
}
void BM_DecodePreviewSized(benchmark::State& state) {
  decode(state, preview_sized());
}

// The machine may be shared: each benchmark runs several times and the ratios use the
// fastest repetition of each, in processor time.
double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}
#define IMAGING_BENCHMARK(name) \
  BENCHMARK(name)->Repetitions(7)->DisplayAggregatesOnly(true)->ComputeStatistics("min", fastest)

IMAGING_BENCHMARK(BM_Decode);
IMAGING_BENCHMARK(BM_DecodeMemcpy);
IMAGING_BENCHMARK(BM_DecodeFloor);
IMAGING_BENCHMARK(BM_DecodeSpriteLike);
IMAGING_BENCHMARK(BM_DecodeSpriteLikeFloor);
IMAGING_BENCHMARK(BM_DecodeSpriteLikeMemcpy);
IMAGING_BENCHMARK(BM_Encode);
IMAGING_BENCHMARK(BM_EncodeMemcpy);
IMAGING_BENCHMARK(BM_EncodeFloor);
IMAGING_BENCHMARK(BM_Halve);
IMAGING_BENCHMARK(BM_DrawPreview);
IMAGING_BENCHMARK(BM_DecodePreviewSized);

// Shows the runs as usual and keeps the fastest time per iteration of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred) {
        times[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("%d images a set; pixels a run: mixed %.1f, sprite-like %.1f, preview-sized %.1f\n",
              image_count, mixed().pixels_per_run(), sprite_like().pixels_per_run(),
              preview_sized().pixels_per_run());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Ratio {
    const char* what;
    const char* measured;
    const char* against;
    double goal;
  };
  const Ratio ratios[] = {
      {"decode mixed / memcpy of the decoded bytes", "BM_Decode", "BM_DecodeMemcpy", 6},
      {"decode sprite-like / memcpy of the decoded", "BM_DecodeSpriteLike",
       "BM_DecodeSpriteLikeMemcpy", 3},
      {"decode mixed / trusting stand-alone loop", "BM_Decode", "BM_DecodeFloor", 0},
      {"decode sprite-like / trusting loop", "BM_DecodeSpriteLike", "BM_DecodeSpriteLikeFloor", 0},
      {"trusting loop mixed / memcpy", "BM_DecodeFloor", "BM_DecodeMemcpy", 0},
      {"trusting loop sprite-like / memcpy", "BM_DecodeSpriteLikeFloor",
       "BM_DecodeSpriteLikeMemcpy", 0},
      {"encode / memcpy of the input", "BM_Encode", "BM_EncodeMemcpy", 10},
      {"encode / stand-alone loop", "BM_Encode", "BM_EncodeFloor", 0},
      {"stand-alone encode loop / memcpy", "BM_EncodeFloor", "BM_EncodeMemcpy", 0},
      {"halve / decode of the same image", "BM_Halve", "BM_Decode", 2},
      {"draw 225 x 153 preview / decode of it", "BM_DrawPreview", "BM_DecodePreviewSized", 3},
  };
  std::printf("\nRatios (goal in brackets):\n");
  bool all_met = true;
  for (const Ratio& r : ratios) {
    const auto a = reporter.times.find(r.measured);
    const auto b = reporter.times.find(r.against);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
      std::printf("  %-44s not measured (filtered out)\n", r.what);
      continue;
    }
    const double ratio = a->second / b->second;
    if (r.goal == 0) {  // a comparison with the floor, without a goal of its own
      std::printf("  %-44s %6.2fx\n", r.what, ratio);
      continue;
    }
    all_met = all_met && ratio <= r.goal;
    std::printf("  %-44s %6.2fx  (<= %.0fx)%s\n", r.what, ratio, r.goal,
                ratio <= r.goal ? "" : "  above goal");
  }
  std::printf(all_met ? "All ratios within their goals.\n" : "Some ratios above their goals.\n");
  return 0;
}
