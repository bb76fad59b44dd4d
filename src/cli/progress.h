#pragma once
// A line on standard error that tells how far work on many images or files has come.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace fenwo::cli {

// "12/800 images, 950/s, 1 s left", drawn over itself at most ten times a second from
// whichever thread finished an item, and once more, ended, when all are done; a line left
// unfinished by a failure is cleared, so that the error after it starts a line of its own.
// Nothing without a stream.
class ProgressLine {
 public:
  ProgressLine(std::ostream* to, size_t total, std::string_view counted = "images")
      : to_(to), total_(total), counted_(counted), start_(std::chrono::steady_clock::now()) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() {
    if (to_ != nullptr && drawn_ != std::chrono::steady_clock::time_point{} && !finished_) {
      *to_ << "\r\x1b[K" << std::flush;
    }
  }

  void step() {
    if (to_ == nullptr) return;
    const size_t done = ++done_;
    const auto now = std::chrono::steady_clock::now();
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    draw(done, now, false);
  }
  void finish() {
    if (to_ == nullptr) return;
    const std::lock_guard lock(mutex_);
    draw(done_, std::chrono::steady_clock::now(), true);
    finished_ = true;
  }
  // Writes text to err on lines of its own: the line drawn so far is cleared first, and drawn
  // again at the next step.
  void interrupt(std::ostream& err, std::string_view text) {
    const std::lock_guard lock(mutex_);
    if (to_ != nullptr && drawn_ != std::chrono::steady_clock::time_point{}) {
      *to_ << "\r\x1b[K" << std::flush;
      drawn_ = {};
    }
    err << text << std::flush;
  }

 private:
  void draw(size_t done, std::chrono::steady_clock::time_point now, bool last) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line =
        "\r" + std::to_string(done) + "/" + std::to_string(total_) + " " + std::string(counted_);
    if (rate > 0) line += ", " + std::to_string(static_cast<int64_t>(rate + 0.5)) + "/s";
    if (!last && rate > 0) {
      const auto left = static_cast<int64_t>(static_cast<double>(total_ - done) / rate + 0.5);
      line += ", " + std::to_string(left) + " s left";
    }
    // The escape clears what a longer line before left.
    *to_ << line << "\x1b[K" << (last ? "\n" : "") << std::flush;
  }

  std::ostream* to_;
  size_t total_;
  std::string_view counted_;
  std::atomic<size_t> done_ = 0;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_{};  // when the line was last drawn
  bool finished_ = false;
};

}  // namespace fenwo::cli
