#pragma once
// A link with a painting program: the PNG handed to it, what that file stands for (an image, or
// a collection as a sheet with its description beside it), and how the file stood when last
// looked at, so that only a new save there is taken back.

#include <cstdint>
#include <optional>
#include <string>

namespace fenwo::ui {

class LiveLink {
 public:
  enum class Kind { image, sheet };
  struct Target {
    Kind kind = Kind::image;
    int collection = -1;
    int frame = -1;      // for an image
    int direction = -1;  // for an image
  };
  // The file's size and time of last change, as the file system tells them.
  struct Stamp {
    int64_t size = -1;
    int64_t changed_ns = -1;
    bool operator==(const Stamp&) const = default;
  };
  // Nothing for a file that is not there (a painter between removing and writing it).
  static std::optional<Stamp> stamp_of(const std::string& path);

  void start(std::string path, std::string description, const Target& target);
  void stop();
  bool active() const { return active_; }
  const std::string& path() const { return path_; }
  const std::string& description() const { return description_; }
  const Target& target() const { return target_; }
  // True once for each new state of the file, taking it as seen.
  bool take_change();

 private:
  bool active_ = false;
  std::string path_;
  std::string description_;
  Target target_;
  std::optional<Stamp> seen_;
};

}  // namespace fenwo::ui
