/*
 * Checks number reading and the string helpers against fixed examples. The number tests cover both
 * ways through the code, up to 15 digits summed as an integer and longer or fractional texts
 * summed in doubles, and require the two to agree. The helper tests pin down the 1-based positions
 * and which characters trimming and case conversion leave alone.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

// Only spaces are skipped, so a tab before the digit gives 0, and a space after the sign ends the
// reading at once. " - 4" yields a negative zero, which EXPECT_DOUBLE_EQ takes as equal to 0.
TEST(ReadNumber, FollowsTheNumberReadingConvention) {
  struct Case {
    const char* input;
    double value;
  } cases[] = {
      {"123", 123},   {"  42;0001", 42}, {"-7x", -7},  {"+5", 5},     {"3.5", 3.5},
      {"abc", 0},     {"", 0},           {" - 4", 0},  {"000123", 123}, {"12.msg", 12},
      {"1 2", 1},     {"\t5", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(text::readNumber(c.input), c.value) << c.input;
}

// Long digit strings read to the very double the digit-by-digit sum gives.
TEST(ReadNumber, LongNumbersReadAsTheDigitByDigitSum) {
  // The inputs lie on both sides of the 15-digit limit, with leading spaces, a sign, leading zeros
  // and fractions among them.
  const char* inputs[] = {"999999999999999",     "9999999999999999",        "12345678901234567890",
                          "  900719925474099312", "-18446744073709551617.5", "000000000000000000001",
                          "123456789012345.678", "98765432109876543210987654321"};
  for (const char* input : inputs) {
    std::string_view s = input;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    double value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
      ++i;
      double scale = 0.1;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value += (s[i++] - '0') * scale;
        scale /= 10;
      }
    }
    // EXPECT_EQ asks for the identical double, so a change in the order of the floating-point
    // steps in readNumber can fail here.
    EXPECT_EQ(text::readNumber(input), negative ? -value : value) << input;
  }
}

TEST(ReadNumber, WholeAndSixteenBitValuesAreRounded) {
  EXPECT_EQ(text::readWhole("2.5"), 3);
  EXPECT_EQ(text::readWhole("-2.5"), -3);
  // Beyond the limit the result is the cap 9.2e18, not the largest 64-bit value.
  EXPECT_EQ(text::readWhole("99999999999999999999999"), 9200000000000000000LL);
  EXPECT_EQ(text::readInt16("254.4"), 254);
  EXPECT_EQ(text::readInt16("65535"), -1);
}

// Plain digits are read as whole numbers straight away; the rest is
// rounded. Both give the rounded reading.
TEST(ReadNumber, WholeReadingIsTheRoundedReading) {
  // "-999999999999999;" is the longest number still taken without rounding; "5." and the inputs
  // with 16 digits or more go through readNumber.
  const char* inputs[] = {"123", "  42;0001", "-7x", "+5", "-0", "-", "", "abc", "0.6", "12.msg",
                          "5.", "-2.5", "999999999999999", "-999999999999999;", "9999999999999999",
                          "1234567890123456.7", "000000000000000000001"};
  for (const char* input : inputs)
    EXPECT_EQ(text::readWhole(input), static_cast<std::int64_t>(std::round(text::readNumber(input))))
        << input;
}

TEST(TextHelpers, PositionsCountFromOne) {
  EXPECT_EQ(text::find("abcabc", "c"), 3u);
  EXPECT_EQ(text::find("abcabc", "c", 4), 6u);
  EXPECT_EQ(text::find("abc", "x"), 0u);
  EXPECT_EQ(text::find("abc", "a", 9), 0u);
  // The second CR LF starts at the fifth character: a, CR, LF, b, CR.
  EXPECT_EQ(text::findLast("a\r\nb\r\nc", "\r\n"), 5u);
  EXPECT_EQ(text::mid("abcdef", 3, 2), "cd");
  EXPECT_EQ(text::mid("abc", 5), "");
  EXPECT_EQ(text::right("abc", 5), "abc");
  EXPECT_EQ(text::leadingDigits("108.7"), "108");
  EXPECT_EQ(text::leadingDigits("x1"), "");
}

TEST(TextHelpers, TrimmingAndCaseTouchOnlySpacesAndAToZ) {
  // The tab stops the trimming, so the space before it stays as well.
  EXPECT_EQ(text::trim("  a b \t "), "a b \t");
  EXPECT_EQ(text::lowerAZ("SmItH \x8E"), "smith \x8E");
  EXPECT_EQ(text::upperAZ("p;e"), "P;E");
}

}  // namespace
