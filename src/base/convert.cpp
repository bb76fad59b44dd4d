/*
 * Turns a text into a signed 32-bit integer in one pass from left to right, stopping at the first
 * character that does not fit. Bad text gives an empty optional, which the throwing variant turns
 * into an error holding the whole text, blanks included.
 */
#include "base/convert.h"

#include <string>

#include "base/errors.h"

namespace fenwo::base {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> try_parse_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;

  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = hex_digit(text[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<uint64_t>(digit);
      // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // Taken as they are: the 32 bits read as a two's complement number.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  // Refuses a lone sign, which would otherwise read as 0.
  if (i == text.size()) return std::nullopt;
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  // Negated in 64 bits, because 2147483648 does not fit an int32_t.
  const int64_t signed_value =
      negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return static_cast<int32_t>(signed_value);
}

int32_t parse_integer(std::string_view text) {
  if (auto value = try_parse_integer(text)) return *value;
  throw ConversionError(std::string(text));
}

}  // namespace fenwo::base
