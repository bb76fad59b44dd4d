/*
 * Turns a JSON text into a list of sequence entries, stopping with a refusal at the first thing
 * that does not fit. The text is bounded in size, parsed whole and then walked entry by entry; a
 * refusal carries the file's name and, inside the list, the place reached, such as
 * sequences[2].frames[0].step. The entries are returned only once the entire list has passed, so a
 * caller is not handed part of a script.
 */
#include "formats/sequence_script.h"

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/file.h"
#include "formats/png.h"

namespace fenwo::formats {

using json = nlohmann::json;

namespace {

constexpr size_t largest_script = size_t{64} << 20;

int64_t whole_number(const json& value, const std::string& where, const std::string& name) {
  if (!value.is_number_integer()) {
    throw base::Refusal(name + ": " + where + " is not a whole number");
  }
  // The parser keeps a non-negative number as unsigned, so one above INT64_MAX would come out
  // negative from the signed read below. It is cut to the largest value instead:
  // 9223372036854775808 gives 9223372036854775807.
  if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t{INT64_MAX}) {
    return INT64_MAX;
  }
  return value.get<int64_t>();
}

const json& member(const json& object, const char* key, const std::string& where,
                   const std::string& name) {
  const auto found = object.find(key);
  if (found == object.end()) {
    throw base::Refusal(name + ": " + where + " has no \"" + key + "\"");
  }
  return *found;
}

}  // namespace

std::vector<SequenceEntry> read_sequence_script(std::span<const uint8_t> bytes,
                                                const std::string& name) {
  if (bytes.size() > largest_script) {
    throw base::Refusal(name + ": a script of " + std::to_string(bytes.size()) +
                        " bytes, more than the " + std::to_string(largest_script) +
                        " bytes of a sequence script");
  }
  json root;
  try {
    root = json::parse(bytes.begin(), bytes.end());
  } catch (const json::exception& e) {
    std::string what = e.what();
    // The library's message starts with its own tag in brackets; the cut leaves the text that says
    // what is wrong and where.
    if (const size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    throw base::Refusal(name + ": Damaged JSON file (" + what + ")");
  }
  // contains has to come before the indexing: on a JSON object that is not const, [] with a
  // missing key would add that key.
  if (!root.is_object() || !root.contains("sequences") || !root["sequences"].is_array()) {
    throw base::Refusal(name + ": no \"sequences\" list");
  }
  std::vector<SequenceEntry> entries;
  const json& sequences = root["sequences"];
  for (size_t s = 0; s < sequences.size(); ++s) {
    const std::string where = "sequences[" + std::to_string(s) + "]";
    const json& sequence = sequences[s];
    if (!sequence.is_object()) throw base::Refusal(name + ": " + where + " is not an object");
    SequenceEntry entry;
    const json& text = member(sequence, "name", where, name);
    if (!text.is_string()) throw base::Refusal(name + ": " + where + ".name is not a text");
    entry.name = text.get<std::string>();
    entry.collection_index = whole_number(member(sequence, "collection_index", where, name),
                                          where + ".collection_index", name);
    const json& frames = member(sequence, "frames", where, name);
    if (!frames.is_array()) throw base::Refusal(name + ": " + where + ".frames is not a list");
    for (size_t j = 0; j < frames.size(); ++j) {
      const std::string at = where + ".frames[" + std::to_string(j) + "]";
      if (!frames[j].is_object()) throw base::Refusal(name + ": " + at + " is not an object");
      entry.frames.emplace_back(
          whole_number(member(frames[j], "image", at, name), at + ".image", name),
          whole_number(member(frames[j], "step", at, name), at + ".step", name));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<SequenceEntry> read_sequence_script_file(const std::string& path) {
  // The bytes are a temporary that lives until the call returns, which is enough because the
  // entries hold copies of the texts and numbers.
  return read_sequence_script(read_named_file(path), path);
}

}  // namespace fenwo::formats
