#include "cli/report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include <libdeflate.h>

#include "document/text.h"

namespace fenwo::cli {

namespace {

using document::TImageCollection;
using document::TSequence;
using document::TSprite;

constexpr char marker_read = '1';

// The number of images of a collection, within the table.
int64_t image_count(const TImageCollection& collection) {
  if (collection.frame_count <= 0 || collection.direction_count <= 0) return 0;
  const int64_t count = static_cast<int64_t>(collection.frame_count) * collection.direction_count;
  return count < document::max_images ? count : document::max_images;
}

// A name in double quotes, a quote inside it escaped.
std::string quoted(std::string_view cp1252_name) {
  std::string text = "\"";
  for (char c : printable(document::cp1252_to_utf8(cp1252_name))) {
    if (c == '"') text += '\\';
    text += c;
  }
  return text + "\"";
}

// The length of the UTF-8 sequence at the start of text, or 0 where it is not one.
size_t utf8_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t n = lead < 0x80             ? 1
             : (lead & 0xE0) == 0xC0 ? 2
             : (lead & 0xF0) == 0xE0 ? 3
             : (lead & 0xF8) == 0xF0 ? 4
                                     : 0;
  if (n == 0 || n > text.size() || (n == 2 && lead < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (n == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))) return 0;
  if (n == 4 &&
      ((lead == 0xF0 && byte(1) < 0x90) || lead > 0xF4 || (lead == 0xF4 && byte(1) >= 0x90))) {
    return 0;
  }
  return n;
}

// The image's own size, also where it holds no runs, and the checksum of the runs it holds.
RunsDigest digest_of(const document::TFrameImage& image) {
  RunsDigest digest{image.data_size, 0};
  if (image.data_size > 0 && image.data) {
    digest.crc32 = libdeflate_crc32(0, image.begin_data(), static_cast<size_t>(image.data_size));
  }
  return digest;
}

nlohmann::ordered_json sequence_json(const TSequence& sequence) {
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (int32_t i = 0; i < sequence.frame_count && i < document::max_sequence_frames; ++i) {
    frames.push_back({{"image", sequence.frame_image[i]}, {"step", sequence.frame_step[i]}});
  }
  return {{"name", document::cp1252_to_utf8(sequence.name_text())},
          {"collection_index", sequence.collection_index},
          {"frames", std::move(frames)}};
}

nlohmann::ordered_json collection_json(const TImageCollection& collection,
                                       const std::vector<RunsDigest>& digests) {
  nlohmann::ordered_json palettes = nlohmann::ordered_json::array();
  for (const document::TPalette& palette : collection.palettes) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (uint32_t entry : palette) entries.push_back(entry);
    palettes.push_back(std::move(entries));
  }
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  const int64_t count = image_count(collection);
  for (int64_t k = 0; k < count; ++k) {
    const document::TFrameBounds& bounds = collection.bounds[k];
    const document::TFrameImage& image = collection.images[k];
    const RunsDigest digest =
        static_cast<size_t>(k) < digests.size() ? digests[static_cast<size_t>(k)] : RunsDigest{};
    images.push_back({{"left", bounds.left},
                      {"top", bounds.top},
                      {"right", bounds.right},
                      {"bottom", bounds.bottom},
                      {"width", image.width},
                      {"height", image.height},
                      {"opaque_1", image.opaque_1},
                      {"opaque_2", image.opaque_2},
                      {"data_size", digest.size},
                      {"data_crc32", digest.crc32}});
  }
  return {{"name", document::cp1252_to_utf8(collection.name_text())},
          {"image_block_offset", collection.image_block_offset},
          {"frame_count", collection.frame_count},
          {"direction_count", collection.direction_count},
          {"image_marker", static_cast<uint8_t>(collection.image_marker)},
          {"images_read", collection.image_marker == marker_read},
          {"palettes", std::move(palettes)},
          {"images", std::move(images)}};
}

}  // namespace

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
  if (digests.size() <= static_cast<size_t>(c)) digests.resize(static_cast<size_t>(c) + 1);
  std::vector<RunsDigest>& images = digests[static_cast<size_t>(c)];
  if (images.size() <= static_cast<size_t>(k)) images.resize(static_cast<size_t>(k) + 1);
  RunsDigest& digest = images[static_cast<size_t>(k)];
  digest.crc32 = libdeflate_crc32(digest.crc32, piece.data(), piece.size());
  digest.size += static_cast<int32_t>(piece.size());
}

nlohmann::ordered_json document_json(const TSprite& sprite) {
  RunsDigests digests(static_cast<size_t>(
      std::clamp<int32_t>(sprite.collection_count, 0, document::max_collections)));
  for (size_t c = 0; c < digests.size(); ++c) {
    const TImageCollection& collection = sprite.collections[c];
    digests[c].resize(static_cast<size_t>(image_count(collection)));
    for (size_t k = 0; k < digests[c].size(); ++k) digests[c][k] = digest_of(collection.images[k]);
  }
  return document_json(sprite, digests);
}

nlohmann::ordered_json document_json(const TSprite& sprite, const RunsDigests& digests) {
  static const std::vector<RunsDigest> none;
  nlohmann::ordered_json sequences = nlohmann::ordered_json::array();
  for (int32_t s = 0; s < sprite.sequence_count && s < document::max_sequences; ++s) {
    sequences.push_back(sequence_json(sprite.sequences[s]));
  }
  nlohmann::ordered_json collections = nlohmann::ordered_json::array();
  for (int32_t c = 0; c < sprite.collection_count && c < document::max_collections; ++c) {
    collections.push_back(collection_json(
        sprite.collections[c], static_cast<size_t>(c) < digests.size() ? digests[c] : none));
  }
  return {{"header",
           {{"depth", sprite.depth},
            {"height", sprite.height},
            {"width", sprite.width},
            {"center_x", sprite.center_x},
            {"center_y", sprite.center_y},
            {"material", sprite.material},
            {"cover", sprite.cover}}},
          {"sequences", std::move(sequences)},
          {"collections", std::move(collections)}};
}

}  // namespace fenwo::cli
