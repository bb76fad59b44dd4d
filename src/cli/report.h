#pragma once
// What `info` shows of a document: a readable summary, or the whole document as JSON.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/sprite.h"

namespace fenwo::cli {

// A UTF-8 text as a terminal may show it on one line: control characters (C0, DEL, C1) and
// bytes that are not UTF-8 written as escapes (\n, \t, \r, \xNN, \u0085), a backslash
// doubled.
std::string printable(std::string_view text);

// Header, each sequence (name, collection, frame count) and each collection (name, frames,
// directions, whether its images were read), one line each.
void write_summary(std::ostream& out, const document::TSprite& sprite);

// The size and CRC-32 of one image's pixel runs, per collection and image.
struct RunsDigest {
  int32_t size = 0;
  uint32_t crc32 = 0;
};
using RunsDigests = std::vector<std::vector<RunsDigest>>;
// Adds the next piece of the runs of image k of collection c.
void add_to_digest(RunsDigests& digests, int c, int k, std::span<const uint8_t> piece);
// The version of the JSON layout below, its first key. It grows when a key changes its type
// or meaning or goes away; keys added later do not change it.
constexpr int32_t json_format_version = 1;

// The whole document as JSON text, a newline at its end, with its keys in a fixed order:
// header, sequences with their frames, collections with bounds, palettes and image fields.
// Names are read as Windows-1252. The images' runs are described by digests (a read that
// passes the runs over leaves the images without them); images without a digest have none.
std::string document_json(const document::TSprite& sprite, const RunsDigests& digests);

}  // namespace fenwo::cli
