#pragma once
// The integer conversion used by every numeric text: optional leading blanks, then either
// an optional sign and decimal digits within the signed 32-bit range, or "$" and hexadecimal
// digits that fit in 32 bits (taken as they are: "$FFFFFFFF" is -1). Nothing may follow.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fenwo::base {

// The value, or nothing when the text is not a valid integer.
std::optional<int32_t> try_parse_integer(std::string_view text);

// The value; raises ConversionError naming the text as typed.
int32_t parse_integer(std::string_view text);

// Narrower fields keep the low bits.
inline uint8_t low8(int32_t v) {
  return static_cast<uint8_t>(static_cast<uint32_t>(v));
}
inline uint16_t low16(int32_t v) {
  return static_cast<uint16_t>(static_cast<uint32_t>(v));
}

}  // namespace fenwo::base
