// fenwo-cli commands as whole processes, from start to exit, against the plain programs that
// do the least the same work needs: cat of the same file, and ImageMagick's convert of the
// same RGBA pixels to PNG; info --json also against the floor of its work, a tight read and
// CRC-32 of the whole file; and a whole collection written in one pass against single images
// written one process each; a batch of small sprites in one run against one process per file;
// one sequence as an animation against img2webp (Debian's webp package) of the same frames, on
// the one canvas that holds them. Run by hand:
//
//   bench_cli [ROUNDS [PART]]
//
// With PART, only the cases whose names hold it run, with those they are compared with.
//
// Every round runs each case once, in turn, so that a busy machine slows all of them alike,
// with the disk brought up to date after each process;
// the ratios are the medians of the per-round ratios, the times the medians of the rounds,
// the memory the largest peak resident size of any round. Standard output and error go to
// /dev/null. convert is taken from /usr/bin, where the Debian package puts it.
//
// Inputs of a few kilobytes that declare huge images (a sprite whose image claims 32767 x
// 32767 pixels with no pixel data, PNGs whose header or text chunk claims more than the file
// holds) are run through every command that reads them: those that do not write the declared
// pixels have a goal of 0.2 s and 64 MiB, those that write them (of a 8192 x 8192 image) 64 MiB
// and a time in proportion to the pixels.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "document/sprite_reader.h"
#include "formats/png.h"
#include "imaging/pixel_runs.h"
#include "imaging/sheet.h"
#include "support/png_maker.h"
#include "support/sprite_builder.h"

extern char** environ;

namespace {

namespace ft = fenwo::testing;

constexpr const char* convert_path = "/usr/bin/convert";
constexpr const char* img2webp_path = "/usr/bin/img2webp";

struct Measured {
  double seconds = 0;
  long peak_kb = 0;  // the process's peak resident size
  bool ok = false;
  int status = -1;
};

// Runs the program (searched in PATH) to completion.
Measured run_process(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // refusals expected
  Measured measured;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return measured;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return measured;
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.peak_kb = usage.ru_maxrss;
  measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  measured.ok = measured.status == 0;
  // What it left unwritten goes to the disk now, outside the time: otherwise the next
  // program that syncs a file would wait for it (a journal commit takes every dirty block).
  ::sync();
  return measured;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  // Further processes run one after another; the case takes the sum of their times.
  std::vector<std::vector<std::string>> more;
  int against = -1;  // the case it is compared with
  double goal = 0;
  long memory_goal_kb = 0;
  double seconds_goal = 0;  // the most the median may take, when above 0
  int status = 0;           // the exit status the command ends with
  std::vector<double> seconds;
  std::vector<double> ratios;
  long peak_kb = 0;
  bool failed = false;
};

Measured run_case(const Case& c) {
  Measured all = run_process(c.args);
  all.ok = all.status == c.status;
  for (const std::vector<std::string>& args : c.more) {
    const Measured m = run_process(args);
    all.seconds += m.seconds;
    all.peak_kb = std::max(all.peak_kb, m.peak_kb);
    all.ok = all.ok && m.ok;
  }
  return all;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The RGBA pixels that export-png writes for image (0, 0, 0) of the sprite: its decoded
// indexes in palette 0 with their alphas.
std::vector<uint8_t> rgba_of_first_image(const std::string& sprite, int* width, int* height) {
  auto ws = ft::make_workspace();
  fenwo::document::read_sprite(sprite, *ws);
  const auto& collection = ws->sprite.collections[0];
  const auto& image = collection.images[0];
  *width = image.width;
  *height = image.height;
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  std::vector<uint8_t> pairs(2 * count);
  fenwo::imaging::decode_pixel_runs(image, pairs, true);
  std::vector<uint8_t> rgba(4 * count);
  for (size_t k = 0; k < count; ++k) {
    const uint32_t entry = collection.palettes[0][pairs[2 * k]];
    rgba[4 * k] = static_cast<uint8_t>(entry >> 16);
    rgba[4 * k + 1] = static_cast<uint8_t>(entry >> 8);
    rgba[4 * k + 2] = static_cast<uint8_t>(entry);
    rgba[4 * k + 3] = pairs[2 * k + 1];
  }
  return rgba;
}

// Writes the first `frames` frames of sequence 0 in direction 0 as PNGs PREFIX<j>.png, each
// on the canvas that holds them all, as export-anim places them (img2webp takes frames of one
// size only). In a child process, so that this one stays small.
bool write_sequence_frames(const std::string& sprite, const std::string& prefix, int frames) {
  const pid_t writer = ::fork();
  if (writer == 0) {
    auto ws = ft::make_workspace();
    fenwo::document::read_sprite(sprite, *ws);
    const std::vector<fenwo::imaging::RgbaPicture> pictures =
        fenwo::imaging::sequence_pictures(ws->sprite, ws->sprite.sequences[0], 0, 0);
    for (int j = 0; j < frames && j < static_cast<int>(pictures.size()); ++j) {
      const auto& picture = pictures[static_cast<size_t>(j)];
      ft::write_bytes(prefix + std::to_string(j) + ".png",
                      fenwo::formats::encode_png(picture.rgba, picture.width, picture.height,
                                                 fenwo::formats::PngKind::rgba));
    }
    ::_exit(static_cast<int>(pictures.size()) >= frames ? 0 : 1);
  }
  int status = 0;
  return writer > 0 && ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  ft::TempDir dir;
  const std::string large = dir.path("large.spr");
  const std::string small = dir.path("small.spr");
  const std::string raw = dir.path("small.rgba");
  const std::string huge = dir.path("huge.spr");
  const std::string wide = dir.path("wide.spr");
  const std::string claimed_png = dir.path("claimed.png");
  const std::string text_png = dir.path("text.png");
  const std::string description = dir.path("claimed.json");
  const std::string clear_png = dir.path("clear.png");
  const std::string clear_description = dir.path("clear.json");
  // The files are made in a child process: a spawned process's peak resident size counts
  // this one's from before its exec, so this one stays small.
  const pid_t maker = ::fork();
  if (maker == 0) {
    ft::write_benchmark_sprite(large, ft::BenchSprite::large);
    ft::write_benchmark_sprite(small, ft::BenchSprite::small);
    int w = 0;
    int h = 0;
    ft::write_bytes(raw, rgba_of_first_image(small, &w, &h));
    ft::write_claiming_sprite(huge, 32767, 32767);
    ft::write_claiming_sprite(wide, 8192, 8192);
    ft::write_bytes(claimed_png, ft::png_claiming(32767, 32767));
    ft::write_bytes(text_png, ft::png_with_long_chunk("tEXt"));
    const auto describing = [](int w, int h) {
      return "{\"frame_count\": 1, \"direction_count\": 1, \"images\": [{\"frame\": 0, "
             "\"direction\": 0, \"x\": 0, \"y\": 0, \"width\": " +
             std::to_string(w) + ", \"height\": " + std::to_string(h) +
             ", \"left\": 0, \"top\": 0, \"right\": 0, \"bottom\": 0}]}";
    };
    ft::write_bytes(description, describing(32767, 32767));
    // 16 million transparent pixels in a few kilobytes: read and matched row by row.
    ft::PngRecipe clear = ft::png_recipe(4096, 4096, ft::PngColour::indexed, 1, false,
                                         std::vector<uint16_t>(4096 * 4096));
    clear.palette = {{0, 0, 0}};
    clear.palette_alpha = {0};
    ft::write_bytes(clear_png, ft::make_png(clear));
    ft::write_bytes(clear_description, describing(4096, 4096));
    ::_exit(0);
  }
  int made = 0;
  if (maker < 0 || ::waitpid(maker, &made, 0) != maker || made != 0) {
    std::fprintf(stderr, "could not make the benchmark files\n");
    return 1;
  }
  int width = 48;  // the small sprite's images
  int height = 64;
  const std::string cli = FENWO_CLI_PATH;
  const std::string out = dir.path("out");
  // One collection of the large sprite: its eighth of the file.
  struct stat made_stat {};
  ::stat(large.c_str(), &made_stat);
  const long collection_kb = static_cast<long>(made_stat.st_size / 8 / 1024);
  const bool have_convert = ::access(convert_path, X_OK) == 0;
  const bool have_img2webp = ::access(img2webp_path, X_OK) == 0;

  std::vector<Case> cases;
  const auto add = [&](std::string name, std::vector<std::string> args, int against = -1,
                       double goal = 0, long memory_goal_kb = 0) {
    Case c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.against = against;
    c.goal = goal;
    c.memory_goal_kb = memory_goal_kb;
    cases.push_back(std::move(c));
    return static_cast<int>(cases.size()) - 1;
  };
  const int cat_large = add("cat large", {"cat", large});
  add("check large", {cli, "check", large}, cat_large, 1.2);
  add("info large", {cli, "info", large}, cat_large, 3);
  const int json_large = add("info --json large", {cli, "info", "--json", large}, cat_large, 4);
  // The least that work can take: a read and CRC-32 of every byte, in a tight loop.
  const int floor_large = add("read + CRC-32 floor large", {FENWO_FLOOR_PATH, large}, cat_large);
  add("info --json large / floor", cases[json_large].args, floor_large);
  add("export-png large (one image)", {cli, "export-png", large, "3", "50", "4", out}, cat_large,
      1.5, 32 * 1024);
  add("render large (one image)", {cli, "render", large, "3", "50", "4", out}, cat_large, 1.5,
      32 * 1024);
  add("thumbnail large", {cli, "thumbnail", "-s", "128", large, out + ".png"}, cat_large, 1.5,
      32 * 1024);
  add("export-image large (one image)", {cli, "export-image", large, "3", "50", "4", out},
      cat_large);
  // Collection 3 of the large sprite has 100 frames x 8 directions: every image of it in one
  // pass, against 30 of them one export-png each.
  const int thirty_pngs =
      add("export-png large x 30 processes", {cli, "export-png", large, "3", "0", "4", out});
  for (int f = 1; f < 30; ++f) {
    cases[thirty_pngs].more.push_back({cli, "export-png", large, "3", std::to_string(f), "4", out});
  }
  const int images_out = add("export-images large (800 images)",
                             {cli, "export-images", large, "3", dir.path("images")}, thirty_pngs,
                             1.0, collection_kb + 32 * 1024);
  // The same 800 images back into the collection, the whole sprite read and written again.
  add("import-images large (800 images)",
      {cli, "import-images", large, "3", dir.path("images"), out + ".spr"}, images_out, 1.5);
  // Commands of one collection hold that collection, not the file.
  add("export-sheet large (collection)", {cli, "export-sheet", large, "3", out + ".png"}, -1, 0,
      collection_kb + 32 * 1024);
  add("export-palette large", {cli, "export-palette", large, "3", out + ".act"}, cat_large, 1.2,
      32 * 1024);
  // Sequence 0 in direction 0 as an animation, against img2webp of the same frames as PNGs
  // (made once, before the rounds, on the canvas export-anim uses), each with its step as its
  // duration.
  if (have_img2webp) {
    for (const auto& [name, sprite, frames] : {std::tuple{std::string("large"), large, 100},
                                               std::tuple{std::string("small"), small, 5}}) {
      std::vector<std::string> img2webp = {img2webp_path, "-loop", "0"};
      const std::string prefix = dir.path(name + "_frame");
      if (!write_sequence_frames(sprite, prefix, frames)) {
        std::fprintf(stderr, "could not write the frames of the %s sequence\n", name.c_str());
        return 1;
      }
      for (int f = 0; f < frames; ++f) {
        const std::string png = prefix + std::to_string(f) + ".png";
        // The sequences' steps: 1000 + f in the large sprite, 100 in the small one.
        const int step = name == "large" ? 1000 + f : 100;
        img2webp.insert(img2webp.end(), {"-lossless", "-d", std::to_string(step), png});
      }
      img2webp.insert(img2webp.end(), {"-o", out + ".webp"});
      const int anchor = add("img2webp " + name + " sequence", img2webp);
      add("export-anim " + name + " (sequence)",
          {cli, "export-anim", sprite, "0", "0", out + ".webp"}, anchor,
          name == "large" ? 1.5 : 1.0, 48 * 1024);
    }
  }
  // A folder of small sprites to sheets, and their palettes: one run over all of them, spread
  // over the cores, against one process per file.
  {
    constexpr int files = 24;
    const std::vector<uint8_t> small_bytes = ft::read_bytes(small);
    const std::string each = dir.path("each");
    std::filesystem::create_directories(each);
    std::vector<std::string> copies;
    for (int i = 0; i < files; ++i) {
      copies.push_back(dir.path("small" + std::to_string(i) + ".spr"));
      ft::write_bytes(copies.back(), small_bytes);
    }
    for (const auto& [command, extension] :
         {std::pair<std::string, std::string>{"export-sheet", ".png"},
          {"export-palette", ".gpl"}}) {
      std::vector<std::string> batch = {cli, command};
      batch.insert(batch.end(), copies.begin(), copies.end());
      batch.insert(batch.end(), {"0", dir.path("batch/{name}" + extension)});
      const int one_each = add(command + " 24 files, 24 runs",
                               {cli, command, copies[0], "0", each + "/small0" + extension});
      for (int i = 1; i < files; ++i) {
        cases[one_each].more.push_back({cli, command, copies[static_cast<size_t>(i)], "0",
                                        each + "/small" + std::to_string(i) + extension});
      }
      add(command + " 24 files, one run", batch, one_each, 1.0);
    }
  }
  const int cat_small = add("cat small", {"cat", small});
  add("info small", {cli, "info", small}, cat_small, 3);
  add("resave small", {cli, "resave", small, out}, cat_small, 3);
  const int png_small =
      add("export-png small 48x64", {cli, "export-png", small, "0", "0", "0", out}, cat_small, 3);
  if (have_convert) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const int convert = add("convert RGBA 48x64 to PNG", {convert_path, "-size", size, "-depth",
                                                          "8", "rgba:" + raw, "png:" + out});
    add("export-png small / convert", cases[png_small].args, convert, 0.75);
  }

  // Declared sizes with nothing behind them.
  constexpr long bounded_memory_kb = 64 * 1024;
  const auto bounded = [&](std::string name, std::vector<std::string> args, int status,
                           double seconds_goal) {
    const int i = add(std::move(name), std::move(args), cat_small, 0, bounded_memory_kb);
    cases[i].status = status;
    cases[i].seconds_goal = seconds_goal;
  };
  bounded("check huge", {cli, "check", huge}, 0, 0.2);
  bounded("info --json huge", {cli, "info", "--json", huge}, 0, 0.2);
  bounded("thumbnail huge", {cli, "thumbnail", huge, out + ".png"}, 0, 0.2);
  bounded("halve huge", {cli, "halve", huge, "0", "0", "0", out}, 0, 0.2);
  bounded("export-anim huge (refused)", {cli, "export-anim", huge, "0", "0", out}, 1, 0.2);
  bounded("import-png claimed (refused)",
          {cli, "import-png", huge, "0", "0", "0", claimed_png, out}, 1, 0.2);
  bounded("import-png long chunk (refused)",
          {cli, "import-png", huge, "0", "0", "0", text_png, out}, 1, 0.2);
  bounded("import-sheet claimed (refused)",
          {cli, "import-sheet", huge, "0", claimed_png, description, out}, 1, 0.2);
  bounded("import-png clear 4096x4096", {cli, "import-png", huge, "0", "0", "0", clear_png, out}, 0,
          0);
  bounded("import-sheet clear 4096x4096",
          {cli, "import-sheet", huge, "0", clear_png, clear_description, out}, 0, 0);
  bounded("export-png wide 8192x8192", {cli, "export-png", wide, "0", "0", "0", out}, 0, 0);
  bounded("render wide 8192x8192", {cli, "render", wide, "0", "0", "0", out}, 0, 0);
  bounded("export-sheet wide 8192x8192", {cli, "export-sheet", wide, "0", out}, 0, 0);

  std::vector<bool> chosen(cases.size(), argc <= 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    if (argc > 2 && cases[i].name.find(argv[2]) != std::string::npos) {
      chosen[i] = true;
      if (cases[i].against >= 0) chosen[static_cast<size_t>(cases[i].against)] = true;
    }
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    if (chosen[i]) cases[i].failed = !run_case(cases[i]).ok;  // also warms the page cache
  }
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> times(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!chosen[i]) continue;
      const Measured m = run_case(cases[i]);
      times[i] = m.seconds;
      cases[i].seconds.push_back(m.seconds);
      cases[i].peak_kb = std::max(cases[i].peak_kb, m.peak_kb);
      cases[i].failed = cases[i].failed || !m.ok;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
      if (chosen[i] && cases[i].against >= 0)
        cases[i].ratios.push_back(times[i] / times[cases[i].against]);
    }
  }

  struct stat large_stat {};
  struct stat small_stat {};
  ::stat(large.c_str(), &large_stat);
  ::stat(small.c_str(), &small_stat);
  std::printf("%d rounds; large sprite %.1f MB, small sprite %.1f KB%s%s\n", rounds,
              static_cast<double>(large_stat.st_size) / 1048576.0,
              static_cast<double>(small_stat.st_size) / 1024.0,
              have_convert ? "" : "; no /usr/bin/convert: its cases left out",
              have_img2webp ? "" : "; no /usr/bin/img2webp: its cases left out");
  std::printf("%-32s %10s %9s %8s %10s\n", "case", "median ms", "peak MiB", "ratio", "goal");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (!chosen[i]) continue;
    std::string goal;
    if (c.goal > 0) {
      goal = "<= " + std::to_string(c.goal).substr(0, 4);
      if (median(c.ratios) > c.goal) goal += " above";
    }
    if (c.seconds_goal > 0) {
      goal +=
          (goal.empty() ? "" : ", ") + ("<= " + std::to_string(c.seconds_goal).substr(0, 3) + " s");
      if (median(c.seconds) > c.seconds_goal) goal += " above";
    }
    if (c.memory_goal_kb > 0 && c.peak_kb > c.memory_goal_kb) goal += " memory above";
    std::printf("%-32s %10.2f %9.1f %8s %10s%s\n", c.name.c_str(), median(c.seconds) * 1e3,
                static_cast<double>(c.peak_kb) / 1024.0,
                c.against >= 0 ? (std::to_string(median(c.ratios)).substr(0, 5) + "x").c_str() : "",
                goal.c_str(), c.failed ? "  FAILED" : "");
  }
  return 0;
}
