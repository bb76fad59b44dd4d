// The integer conversion on arbitrary text, against a plain second version written here
// digit by digit: optional leading blanks; an optional "+" or "-" and decimal digits within
// the signed 32-bit range, or "$" and hexadecimal digits that fit in 32 bits, taken as they
// are; nothing after the digits; the empty text is invalid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/convert.h"
#include "base/errors.h"
#include "scratch.h"

namespace {

using namespace fenwo;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

std::optional<int32_t> expected_value(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool hex = false;
  bool negative = false;
  if (at < text.size() && text[at] == '$') {
    hex = true;
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::string_view digits = text.substr(at);
  if (digits.empty()) return std::nullopt;
  const int base = hex ? 16 : 10;
  for (char c : digits) {
    if (digit_value(c) >= base) return std::nullopt;
  }
  // Leading zeros add nothing; more significant digits than the range allows fail.
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) value = value * base + digit_value(c);
  if (hex) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = expected_value(text);
  const std::optional<int32_t> got = base::try_parse_integer(text);
  fuzz::check(got == expected, "the conversion disagrees with the plain version",
              got ? std::to_string(*got) : "invalid");

  std::optional<int32_t> parsed;
  std::string error;
  try {
    parsed = base::parse_integer(text);
  } catch (const base::ConversionError& e) {
    error = e.what();
  }
  fuzz::check(parsed == expected, "parse_integer disagrees with try_parse_integer");
  if (!expected) {
    fuzz::check(error == fuzz::shown("'" + text + "' is not a valid integer value"),
                "the conversion error does not name the text as typed", error);
  }
  if (expected) {
    fuzz::check(base::low8(*expected) == (static_cast<uint32_t>(*expected) & 0xFF) &&
                    base::low16(*expected) == (static_cast<uint32_t>(*expected) & 0xFFFF),
                "the narrow cuts do not keep the low bits");
  }
  return 0;
}
