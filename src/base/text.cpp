/*
 * Converts between Windows-1252 and UTF-8 by way of Unicode code points, one character at a time.
 * One table serves both directions for the bytes 0x80 to 0x9F, and the other bytes equal their
 * code points. Any byte string therefore survives the trip to UTF-8 and back, while the opposite
 * trip loses what the code page lacks.
 */
#include "base/text.h"

#include <array>
#include <optional>
#include <string>

namespace fenwo::base {

namespace {

// Code points of the bytes 0x80 to 0x9F; the five unassigned bytes keep their own value.
constexpr std::array<char32_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
// The code point is not checked here.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at i, advancing i; an invalid sequence gives nothing and
// advances past its lead byte only.
std::optional<char32_t> decode_utf8(std::string_view s, size_t& i) {
  const auto lead = static_cast<uint8_t>(s[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    // The minimum is the smallest code point that needs this length; it exposes overlong forms,
    // such as C0 80 for 0.
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A second index reads ahead, so a failure leaves i just past the lead byte and the bytes after
  // it are decoded afresh.
  size_t j = i;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size()) return std::nullopt;
    const auto c = static_cast<uint8_t>(s[j]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Surrogates belong to UTF-16 and are invalid in UTF-8, even when the bits are well formed.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i = j;
  return cp;
}

}  // namespace

char32_t cp1252_to_unicode(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return high_controls[byte - 0x80];
  return byte;
}

uint8_t unicode_to_cp1252(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<uint8_t>(code_point);
  }
  // Code points 0x80 to 0x9F come here too: 0x81 is found as itself, but 0x80 is not in the table
  // and gives '?'.
  for (size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

std::string cp1252_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_utf8(out, cp1252_to_unicode(static_cast<uint8_t>(c)));
  return out;
}

std::string utf8_to_cp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto cp = decode_utf8(utf8, i);
    out += static_cast<char>(cp ? unicode_to_cp1252(*cp) : '?');
  }
  return out;
}

}  // namespace fenwo::base
