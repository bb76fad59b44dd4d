#pragma once
// Names are bytes of the Windows-1252 code page. These convert them to and from UTF-8 for
// the window and for JSON.

#include <cstdint>
#include <string>
#include <string_view>

namespace fenwo::base {

// The Unicode code point of a Windows-1252 byte (the five unassigned bytes map to the C1
// controls of the same value).
char32_t cp1252_to_unicode(uint8_t byte);
// The Windows-1252 byte of a code point, or '?' when it has no single-byte form.
uint8_t unicode_to_cp1252(char32_t code_point);

std::string cp1252_to_utf8(std::string_view bytes);
// Invalid UTF-8 and characters with no single-byte form become '?'.
std::string utf8_to_cp1252(std::string_view utf8);

}  // namespace fenwo::base
