/*
 * Turns a date and time into a second count, picks the next run of serials from that count and the
 * last serial used, and converts a serial to and from its state file text. The functions keep no
 * state: the caller carries the last serial from one nextSerials call to the next.
 */
#include "tolvar/message_serial.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::int64_t kSerialLimit = 0xFFFFFFFFLL;
constexpr std::size_t kMaxDigits = 8;

// Days from 1 January 1970 to the given date of the Gregorian calendar.
std::int64_t daysSince1970(std::int64_t year, std::int64_t month, std::int64_t day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of a year. 29 February 2000 becomes day 365 of 1999, counted from 0 at 1 March.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint32_t clockSerial(const platform::DateTime& at) {
  const std::int64_t seconds = daysSince1970(at.year, at.month, at.day) * 86400 +
                               at.hour * 3600LL + at.minute * 60LL + at.second;
  if (seconds < 0) return 0;
  // After the last second of 32 bits the count starts again from 0.
  return static_cast<std::uint32_t>(seconds & kSerialLimit);
}

SerialBlock nextSerials(std::uint32_t clockValue, std::uint32_t lastWritten,
                        std::uint32_t count) {
  const std::int64_t length = std::max<std::int64_t>(count, 1);
  // The sum is made in 64 bits, so 0xFFFFFFFF + 1 stays above the limit and is caught below
  // instead of wrapping to 0.
  std::int64_t first = std::max<std::int64_t>(clockValue, std::int64_t{lastWritten} + 1);
  if (first + length - 1 > kSerialLimit) first = clockValue;
  // 0 stands for no serial yet, so a block never starts there.
  if (first + length - 1 > kSerialLimit || first == 0) first = 1;
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + length - 1)};
}

std::string serialText(std::uint32_t serial) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(serial));
  return hex;
}

std::string serialStateText(std::uint32_t lastWritten) { return serialText(lastWritten) + "\r\n"; }

bool parseSerialState(std::string_view bytes, std::uint32_t& lastWritten) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  // Eight hexadecimal digits fill 32 bits exactly, so the loop below cannot overflow.
  if (bytes.empty() || bytes.size() > kMaxDigits) return false;
  std::uint32_t value = 0;
  for (char c : bytes) {
    const int digit = hexValue(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  lastWritten = value;
  return true;
}
