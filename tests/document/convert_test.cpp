// The integer conversion of every numeric text, the narrowing into byte fields, and the
// Windows-1252 names.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/convert.h"
#include "base/errors.h"
#include "base/text.h"

namespace fenwo::document {

using base::ConversionError;
using base::cp1252_to_unicode;
using base::cp1252_to_utf8;
using base::low16;
using base::low8;
using base::parse_integer;
using base::try_parse_integer;
using base::unicode_to_cp1252;
using base::utf8_to_cp1252;
namespace {

// Each case pairs a text with the number it should give, or with nullopt when it must be refused.
// The parameterized test below runs once per case, so a new rule needs only a new row in the list.
struct ConversionCase {
  std::string text;
  std::optional<int32_t> value;
};

class IntegerConversion : public ::testing::TestWithParam<ConversionCase> {};

// Checks both parsers against one expectation: the optional one must answer nullopt exactly where
// the throwing one raises ConversionError. The message must quote the text untrimmed, so "12 "
// keeps its trailing space.
TEST_P(IntegerConversion, GivesTheValueOrTheErrorWithTheTextAsTyped) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(try_parse_integer(c.text), c.value);
  if (c.value) {
    EXPECT_EQ(parse_integer(c.text), *c.value);
  } else {
    try {
      parse_integer(c.text);
      FAIL() << "no error for '" << c.text << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
    }
  }
}

// The rows mark out the grammar: leading spaces pass but a tab or a trailing space doesn't, and a
// sign can't be combined with $. Decimal must fit the signed range, while hex fills 32 bits as a
// pattern, so $FFFFFFFF is -1 and $100000000, one bit too long, is refused. Leading zeros don't
// count towards the length.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerConversion,
    ::testing::Values(
        ConversionCase{"0", 0}, ConversionCase{"42", 42}, ConversionCase{"+5", 5},
        ConversionCase{"-17", -17}, ConversionCase{"007", 7}, ConversionCase{" 12", 12},
        ConversionCase{"   -3", -3}, ConversionCase{"2147483647", 2147483647},
        ConversionCase{"-2147483648", INT32_MIN}, ConversionCase{"00000000000000000000012", 12},
        ConversionCase{"$1f", 31}, ConversionCase{"$AbC", 0xABC}, ConversionCase{" $10", 16},
        ConversionCase{"$7FFFFFFF", INT32_MAX}, ConversionCase{"$80000000", INT32_MIN},
        ConversionCase{"$FFFFFFFF", -1}, ConversionCase{"$000000000FF", 255},
        // Refused.
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"99999999999999999999", std::nullopt},
        ConversionCase{"$100000000", std::nullopt}, ConversionCase{"12 ", std::nullopt},
        ConversionCase{"", std::nullopt}, ConversionCase{"   ", std::nullopt},
        ConversionCase{"-", std::nullopt}, ConversionCase{"+", std::nullopt},
        ConversionCase{"$", std::nullopt}, ConversionCase{"0x10", std::nullopt},
        ConversionCase{"1.5", std::nullopt}, ConversionCase{"+-1", std::nullopt},
        ConversionCase{"- 1", std::nullopt}, ConversionCase{"-$10", std::nullopt},
        ConversionCase{"$-10", std::nullopt}, ConversionCase{"$G", std::nullopt},
        ConversionCase{"\t1", std::nullopt}, ConversionCase{"1e3", std::nullopt},
        ConversionCase{"\xD9\xA1", std::nullopt}));

TEST(Narrowing, KeepsTheLowBits) {
  EXPECT_EQ(low8(-1), 255);
  // 300 - 256 = 44: the value wraps and is not clamped to 255.
  EXPECT_EQ(low8(300), 44);
  EXPECT_EQ(low8(256), 0);
  EXPECT_EQ(low16(65536), 0);
  EXPECT_EQ(low16(-2), 65534);
  EXPECT_EQ(low16(70000), 4464);
}

TEST(CodePage, EveryByteSurvivesUtf8AndBack) {
  std::string all;
  // Starts at 1, so the zero byte is not covered; the unassigned bytes are, and must come back
  // unchanged too.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = cp1252_to_utf8(all);
  EXPECT_EQ(utf8_to_cp1252(utf8), all);
}

TEST(CodePage, MapsTheHighPunctuationAndRefusesWhatHasNoByte) {
  EXPECT_EQ(cp1252_to_unicode(0x80), U'\u20AC');
  EXPECT_EQ(cp1252_to_unicode(0x9F), U'\u0178');
  EXPECT_EQ(cp1252_to_unicode(0x81), U'\u0081');  // unassigned: the C1 control
  EXPECT_EQ(cp1252_to_unicode(0xE9), U'\u00E9');
  EXPECT_EQ(cp1252_to_utf8("\x80"), "\u20AC");
  EXPECT_EQ(cp1252_to_utf8("caf\xE9"), "caf\u00E9");
  EXPECT_EQ(utf8_to_cp1252("\u2122 \u0160"), "\x99 \x8A");
  EXPECT_EQ(unicode_to_cp1252(U'\u0080'), '?');  // its byte shows the euro sign
  // A valid character with no byte gives one question mark, however many UTF-8 bytes it takes:
  // three for the first here, four for the second.
  EXPECT_EQ(utf8_to_cp1252("\u4E2D\U0001F600x"), "??x");
}

TEST(CodePage, InvalidUtf8BecomesQuestionMarks) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  EXPECT_EQ(utf8_to_cp1252("a\xFF"
                           "b"),
            "a?b");
  EXPECT_EQ(utf8_to_cp1252("\xC3"), "?");            // cut short
  EXPECT_EQ(utf8_to_cp1252("\xC0\xAF"), "??");       // overlong
  // Malformed input gives one mark per byte, hence three here.
  EXPECT_EQ(utf8_to_cp1252("\xED\xA0\x80"), "???");  // a surrogate
  EXPECT_EQ(utf8_to_cp1252("\xC3\xA9\xC3"), "\xE9?");
}

}  // namespace
}  // namespace fenwo::document
