/*
 * Reads numbers from the start of a text and finds, cuts, trims and recases strings. readNumber
 * and readWhole both begin with readWholeStart, which sums up to 15 digits as an integer;
 * readNumber carries on from there in doubles, and readWhole falls back to it only when more
 * digits or a decimal point follow. Positions count from 1, and the functions that return a view
 * give a window into the caller's text, which must outlive it.
 */
#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace text {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

namespace {

// Up to 15 digits the digit-by-digit sum is a whole number below 2^53,
// which a double holds exactly at every step: the sum is kept whole until
// then, without a multiplication of doubles waiting on the one before.
constexpr std::size_t kExactDigits = 15;

// The leading spaces, sign and up to kExactDigits digits of a number.
struct WholeStart {
  std::size_t end = 0;  // where reading stopped
  bool negative = false;
  std::int64_t whole = 0;
};

WholeStart readWholeStart(std::string_view s) {
  WholeStart start;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    start.negative = s[i] == '-';
    ++i;
  }
  // Leading zeros count towards the 15 digits, so "000000000000000000001" stops here with whole
  // still 0 and the caller has to read on.
  const std::size_t exactEnd = std::min(s.size(), i + kExactDigits);
  while (i < exactEnd && isDigit(s[i])) start.whole = start.whole * 10 + (s[i++] - '0');
  start.end = i;
  return start;
}

}  // namespace

double readNumber(std::string_view s) {
  const WholeStart start = readWholeStart(s);
  std::size_t i = start.end;
  // From the 16th digit on the sum may round: 9999999999999999 becomes 10000000000000000.
  double value = static_cast<double>(start.whole);
  while (i < s.size() && isDigit(s[i])) value = value * 10 + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < s.size() && isDigit(s[i])) {
      value += (s[i++] - '0') * scale;
      scale /= 10;
    }
  }
  // The sign is applied last, so that the fraction adds to the magnitude: "-2.5" is 2 + 0.5, then
  // negated.
  return start.negative ? -value : value;
}

std::int64_t readWhole(std::string_view s) {
  // Digits that end without more digits or a decimal point, the usual
  // case, are whole already: nothing to round or to limit.
  const WholeStart start = readWholeStart(s);
  // The length test must come first: after a text read to its end, s[start.end] would lie outside
  // it.
  if (start.end == s.size() || (!isDigit(s[start.end]) && s[start.end] != '.'))
    return start.negative ? -start.whole : start.whole;
  double v = std::round(readNumber(s));
  // Just under 2^63 (about 9.223e18), so the casts below stay in range; converting a larger double
  // is undefined.
  constexpr double kMax = 9.2e18;
  if (v > kMax) return static_cast<std::int64_t>(kMax);
  if (v < -kMax) return -static_cast<std::int64_t>(kMax);
  return static_cast<std::int64_t>(v);
}

std::int16_t readInt16(std::string_view s) {
  // The mask keeps the low 16 bits: 65535 comes out as -1 and 65536 as 0.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(readWhole(s) & 0xFFFF));
}

std::size_t find(std::string_view haystack, std::string_view needle, std::size_t start) {
  if (start == 0) start = 1;
  // A start one past the last character is let through, since an empty needle is still found
  // there.
  if (start > haystack.size() + 1) return 0;
  std::size_t at = haystack.find(needle, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t findLast(std::string_view haystack, std::string_view needle) {
  std::size_t at = haystack.rfind(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view mid(std::string_view s, std::size_t start, std::size_t count) {
  if (start == 0) start = 1;
  // substr throws for a position past the end, so such a start has to return here.
  if (start > s.size()) return {};
  return s.substr(start - 1, count);
}

std::string_view left(std::string_view s, std::size_t count) { return s.substr(0, count); }

std::string_view right(std::string_view s, std::size_t count) {
  // Without the comparison, size minus count would wrap around for a count above the size.
  return count >= s.size() ? s : s.substr(s.size() - count);
}

std::string_view trimLeftView(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view trimRightView(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view trimView(std::string_view s) { return trimLeftView(trimRightView(s)); }

std::string trimLeft(std::string_view s) { return std::string(trimLeftView(s)); }

std::string trimRight(std::string_view s) { return std::string(trimRightView(s)); }

std::string trim(std::string_view s) { return std::string(trimView(s)); }

std::string lowerAZ(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upperAZ(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::string_view leadingDigits(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  return s.substr(0, n);
}

std::string digits(std::int64_t value) { return std::to_string(value); }

}  // namespace text
