#pragma once
// Sequences given by a script: the "sequences" of a document as `info --json` writes it, each
// with its name, collection index and frames (image and step). Nothing else in the document
// is read.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fenwo::formats {

struct SequenceEntry {
  std::string name;
  int64_t collection_index = 0;
  std::vector<std::pair<int64_t, int64_t>> frames;  // image, step
};

// Raises base::Refusal, naming the file and the entry, for a file that is not JSON, has no
// "sequences" list or holds an entry without a name, a collection index or frames of whole
// numbers. The values' ranges are the document's to check.
std::vector<SequenceEntry> read_sequence_script(std::span<const uint8_t> bytes,
                                                const std::string& name);
std::vector<SequenceEntry> read_sequence_script_file(const std::string& path);

}  // namespace fenwo::formats
