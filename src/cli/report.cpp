/*
 * Renders a sprite as a short text summary or as a complete JSON document, and gathers the size
 * and checksum of pixel runs for the latter. Digests are built up piece by piece while the runs go
 * by and are then passed to the JSON function, which looks them up by collection and image. Names
 * are converted from Windows-1252 to UTF-8 on both paths; the summary also escapes them for a
 * terminal, while the JSON writer does its own escaping. Counts stored in the sprite may be
 * negative or larger than its tables, so the loops over them stop at the table limits.
 */
#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>

#include <libdeflate.h>

#include "base/text.h"

namespace fenwo::cli {

namespace {

using document::TImageCollection;
using document::TSequence;
using document::TSprite;

// A character, not the number 1: the JSON member image_marker shows it as 49.
constexpr char marker_read = '1';

// The number of images of a collection, within the table.
int64_t image_count(const TImageCollection& collection) {
  // A count of zero or below means no images. The product is taken in 64 bits, since 70,000 x
  // 70,000 does not fit in 32, and is then capped so that it can serve as a loop bound over bounds
  // and images.
  if (collection.frame_count <= 0 || collection.direction_count <= 0) return 0;
  const int64_t count = static_cast<int64_t>(collection.frame_count) * collection.direction_count;
  return count < document::max_images ? count : document::max_images;
}

// A name in double quotes, a quote inside it escaped.
std::string quoted(std::string_view cp1252_name) {
  std::string text = "\"";
  // Quotes are escaped after printable has run; done before, the added backslash would itself be
  // doubled.
  for (char c : printable(base::cp1252_to_utf8(cp1252_name))) {
    if (c == '"') text += '\\';
    text += c;
  }
  return text + "\"";
}

// The length of the UTF-8 sequence at the start of text, or 0 where it is not one.
size_t utf8_length(std::string_view text) {
  // Reads the first byte unconditionally, so text must not be empty.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  // The high bits of the lead byte give the length: 0xE2, as in E2 82 AC, matches 0xE0 under the
  // mask 0xF0 and gives 3. A continuation byte such as 0x82 matches none and gives 0.
  size_t n = lead < 0x80             ? 1
             : (lead & 0xE0) == 0xC0 ? 2
             : (lead & 0xF0) == 0xE0 ? 3
             : (lead & 0xF8) == 0xF0 ? 4
                                     : 0;
  // Also refuses a sequence cut off by the end of the text, and the leads C0 and C1, which could
  // only encode ASCII in two bytes.
  if (n == 0 || n > text.size() || (n == 2 && lead < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // After E0 a second byte below A0 is an overlong form of a code point under U+0800; after ED one
  // from A0 up is a surrogate, U+D800 to U+DFFF.
  if (n == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))) return 0;
  // After F0 a second byte below 90 is overlong; F4 90 and above lies past U+10FFFF, the last code
  // point.
  if (n == 4 &&
      ((lead == 0xF0 && byte(1) < 0x90) || lead > 0xF4 || (lead == 0xF4 && byte(1) >= 0x90))) {
    return 0;
  }
  return n;
}

// JSON laid out one member or element a line, indented by two spaces a level, "key": value,
// empty arrays and objects as [] and {}; text is UTF-8 and only what must be is escaped.
class JsonWriter {
 public:
  // Keeps a reference and appends to it, so the string must outlive the writer. Begin and end
  // calls must pair up; nothing here checks that.
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    next();
    string(name);
    out_ += ": ";
    after_key_ = true;
  }
  void value(int64_t number) {
    next();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, end);
  }
  // A string literal passed to value would choose this overload, as a pointer converts to bool
  // before it converts to string_view. Pass a std::string or string_view instead.
  void value(bool truth) {
    next();
    out_ += truth ? "true" : "false";
  }
  void value(std::string_view text) {
    next();
    string(text);
  }
  // The cast sends each numeric type to the int64_t overload. Without it an int32_t would be
  // ambiguous between int64_t and bool, and an unsigned 32-bit value keeps its sign-free form.
  template <class Number>
  void member(std::string_view name, Number number) {
    key(name);
    value(static_cast<int64_t>(number));
  }

 private:
  // Where a value or key starts: after its key on the same line, else after a comma (unless
  // it is the first in its container) on a line of its own.
  void next() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    // The outermost value has no container, so it gets neither a comma nor a line break.
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    out_ += '\n';
    out_.append(2 * depth_, ' ');
    first_ = false;
  }
  void open(char bracket) {
    // Called before the depth grows, so that the bracket is placed as an element of the parent.
    next();
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  // The container closed is an element of its parent, so the parent's next one follows a
  // comma.
  void close(char bracket) {
    --depth_;
    // Still first means nothing was written inside, and the bracket closes on the same line as []
    // or {}.
    if (!first_) {
      out_ += '\n';
      out_.append(2 * depth_, ' ');
    }
    out_ += bracket;
    first_ = false;
  }
  void string(std::string_view text) {
    out_ += '"';
    for (const char c : text) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (static_cast<uint8_t>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out_ += escape;
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }

  std::string& out_;
  size_t depth_ = 0;
  // One flag does for all levels without a stack: a container that has just closed is itself an
  // element of its parent, so the parent cannot be empty.
  bool first_ = true;  // nothing yet in the innermost open container
  bool after_key_ = false;
};

void sequence_json(JsonWriter& json, const TSequence& sequence) {
  json.begin_object();
  json.key("name");
  json.value(base::cp1252_to_utf8(sequence.name_text()));
  json.member("collection_index", sequence.collection_index);
  json.key("frames");
  json.begin_array();
  // A negative frame_count gives an empty array, and one beyond the table is cut to the table's
  // length.
  for (int32_t i = 0; i < sequence.frame_count && i < document::max_sequence_frames; ++i) {
    json.begin_object();
    json.member("image", sequence.frame_image[i]);
    json.member("step", sequence.frame_step[i]);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

// frame_count and direction_count are written as stored, so their product can differ from the
// length of the images array, which follows image_count.
void collection_json(JsonWriter& json, const TImageCollection& collection,
                     const std::vector<RunsDigest>& digests) {
  json.begin_object();
  json.key("name");
  json.value(base::cp1252_to_utf8(collection.name_text()));
  json.member("image_block_offset", collection.image_block_offset);
  json.member("frame_count", collection.frame_count);
  json.member("direction_count", collection.direction_count);
  json.member("image_marker", static_cast<uint8_t>(collection.image_marker));
  json.key("images_read");
  json.value(collection.image_marker == marker_read);
  json.key("palettes");
  json.begin_array();
  for (const document::TPalette& palette : collection.palettes) {
    json.begin_array();
    // Widened explicitly because a uint32_t matches no overload of value exactly; the entry stays
    // unsigned, 0xFFFFFFFF being written as 4294967295.
    for (uint32_t entry : palette) json.value(int64_t{entry});
    json.end_array();
  }
  json.end_array();
  json.key("images");
  json.begin_array();
  const int64_t count = image_count(collection);
  for (int64_t k = 0; k < count; ++k) {
    const document::TFrameBounds& bounds = collection.bounds[k];
    const document::TFrameImage& image = collection.images[k];
    // Digest lists reach only as far as the last image added, so an image beyond the end is
    // written with size 0 and checksum 0.
    const RunsDigest digest =
        static_cast<size_t>(k) < digests.size() ? digests[static_cast<size_t>(k)] : RunsDigest{};
    json.begin_object();
    json.member("left", bounds.left);
    json.member("top", bounds.top);
    json.member("right", bounds.right);
    json.member("bottom", bounds.bottom);
    json.member("width", image.width);
    json.member("height", image.height);
    json.member("opaque_1", image.opaque_1);
    json.member("opaque_2", image.opaque_2);
    json.member("data_size", digest.size);
    json.member("data_crc32", digest.crc32);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

}  // namespace

// Walks the text one UTF-8 sequence at a time. The backslash is doubled so that an escape written
// here cannot be confused with the same characters in the input.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    const size_t n = utf8_length(text.substr(i));
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (n == 0 || c < 0x20 || c == 0x7F) {
      // Covers a byte that starts no valid sequence. Only that byte is consumed, so reading
      // resumes right after it: C3 28 becomes \xC3 followed by an opening parenthesis.
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else if (n == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<uint8_t>(text[i + 1]));
      out += escape;
    } else {
      out.append(text.substr(i, n));
    }
    i += n == 0 ? 1 : n;
  }
  return out;
}

void write_summary(std::ostream& out, const TSprite& sprite) {
  out << "header: depth " << int{sprite.depth} << ", height " << int{sprite.height} << ", width "
      << int{sprite.width} << ", center_x " << sprite.center_x << ", center_y " << sprite.center_y
      << ", material " << sprite.material << ", cover " << int{sprite.cover} << "\n";
  // The count printed is the stored one, raised to 0 if negative; the loop also stops at the
  // table, so fewer lines than announced may follow.
  const int32_t sequences = std::max(sprite.sequence_count, 0);
  out << "sequences: " << sequences << "\n";
  for (int32_t s = 0; s < sequences && s < document::max_sequences; ++s) {
    const TSequence& sequence = sprite.sequences[s];
    out << "  " << s << " " << quoted(sequence.name_text()) << ": collection "
        << sequence.collection_index << ", " << sequence.frame_count << " frames\n";
  }
  const int32_t collections = std::max(sprite.collection_count, 0);
  out << "collections: " << collections << "\n";
  for (int32_t c = 0; c < collections && c < document::max_collections; ++c) {
    const TImageCollection& collection = sprite.collections[c];
    out << "  " << c << " " << quoted(collection.name_text()) << ": " << collection.frame_count
        << " frames x " << collection.direction_count << " directions, images "
        << (collection.image_marker == marker_read ? "read" : "not read") << "\n";
  }
}

void add_to_digest(RunsDigests& digests, int c, int k, std::span<const uint8_t> piece) {
  // Both levels grow on demand, and images skipped over get an empty digest. Negative indexes are
  // not allowed: the cast would turn them into enormous sizes.
  if (digests.size() <= static_cast<size_t>(c)) digests.resize(static_cast<size_t>(c) + 1);
  std::vector<RunsDigest>& images = digests[static_cast<size_t>(c)];
  if (images.size() <= static_cast<size_t>(k)) images.resize(static_cast<size_t>(k) + 1);
  RunsDigest& digest = images[static_cast<size_t>(k)];
  // The checksum continues from the previous one, starting at 0, so pieces must arrive in order;
  // the result then equals that of the whole run in one piece.
  digest.crc32 = libdeflate_crc32(digest.crc32, piece.data(), piece.size());
  digest.size += static_cast<int32_t>(piece.size());
}

std::string document_json(const TSprite& sprite, const RunsDigests& digests) {
  // Static and const so that the conditional further down yields a reference to either list and
  // copies neither.
  static const std::vector<RunsDigest> none;
  // Room for all of it at once, a little more than each part takes.
  size_t room = 4096;
  for (int32_t s = 0; s < sprite.sequence_count && s < document::max_sequences; ++s) {
    // A negative count is raised to 0 first, as the cast would make it huge. Ten frames reserve
    // 256 + 800 = 1056 bytes.
    room += 256 + 80 * static_cast<size_t>(std::max(sprite.sequences[s].frame_count, 0));
  }
  for (int32_t c = 0; c < sprite.collection_count && c < document::max_collections; ++c) {
    // For 100 images this adds 1024 + 24576 + 36000 = 61600 bytes. The sum only sizes the
    // reservation; the string would still grow if it fell short.
    room += 1024 + 24 * 4 * 256 + 360 * static_cast<size_t>(image_count(sprite.collections[c]));
  }
  std::string text;
  text.reserve(room);
  JsonWriter json(text);
  json.begin_object();
  json.member("format_version", json_format_version);
  json.key("header");
  json.begin_object();
  json.member("depth", sprite.depth);
  json.member("height", sprite.height);
  json.member("width", sprite.width);
  json.member("center_x", sprite.center_x);
  json.member("center_y", sprite.center_y);
  json.member("material", sprite.material);
  json.member("cover", sprite.cover);
  json.end_object();
  json.key("sequences");
  json.begin_array();
  for (int32_t s = 0; s < sprite.sequence_count && s < document::max_sequences; ++s) {
    sequence_json(json, sprite.sequences[s]);
  }
  json.end_array();
  json.key("collections");
  json.begin_array();
  for (int32_t c = 0; c < sprite.collection_count && c < document::max_collections; ++c) {
    // A collection for which no digest was gathered gets the empty list, and its images are then
    // written with zeros.
    collection_json(json, sprite.collections[c],
                    static_cast<size_t>(c) < digests.size() ? digests[c] : none);
  }
  json.end_array();
  json.end_object();
  text += '\n';
  return text;
}

}  // namespace fenwo::cli
