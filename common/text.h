#pragma once
// Text helpers shared by the programs. Positions count from 1 and a search
// that finds nothing yields 0; trimming removes spaces only; case conversion
// touches the letters A-Z only.

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Reading a number from text: leading spaces skipped, an optional sign,
// digits and an optional decimal point with digits; reading stops at the
// first other character. A text that holds no number reads as 0.
double readNumber(std::string_view s);
// readNumber rounded to the nearest whole number (halves away from zero),
// limited to the range of a 64-bit integer.
std::int64_t readWhole(std::string_view s);
// readNumber rounded and held as a signed 16-bit value (wraps like a 16-bit
// store).
std::int16_t readInt16(std::string_view s);

// 1-based position of `needle` in `haystack` at or after `start`; 0 when not
// found. An empty needle is found at `start` when start <= length + 1.
std::size_t find(std::string_view haystack, std::string_view needle, std::size_t start = 1);
// 1-based position of the last occurrence, 0 when none.
std::size_t findLast(std::string_view haystack, std::string_view needle);

// The characters from 1-based `start`, at most `count` of them (empty when
// start lies beyond the end).
std::string_view mid(std::string_view s, std::size_t start,
                     std::size_t count = std::string_view::npos);
std::string_view left(std::string_view s, std::size_t count);
std::string_view right(std::string_view s, std::size_t count);

std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);
std::string trim(std::string_view s);
// The same, as views of `s`: nothing copied.
std::string_view trimLeftView(std::string_view s);
std::string_view trimRightView(std::string_view s);
std::string_view trimView(std::string_view s);

std::string lowerAZ(std::string_view s);
std::string upperAZ(std::string_view s);

bool contains(std::string_view haystack, std::string_view needle);

// The digits 0-9 at the start of `s` ("108.7" gives "108", "x1" gives "").
std::string_view leadingDigits(std::string_view s);

// Decimal digits with a "-" when negative and nothing else (file names such
// as 101.msg, fields of the host's files).
std::string digits(std::int64_t value);

}  // namespace text
