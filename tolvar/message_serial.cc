#include "tolvar/message_serial.h"

#include <cstdio>

std::int32_t messageSerial(const platform::DateTime& at, std::size_t placeInList) {
  const std::int64_t year = at.year % 100;
  std::int64_t serial = (year - 70) * 12 + at.day;
  serial = serial * 31 + at.month;
  serial = serial * 24 + at.hour;
  serial = serial * 60 + at.minute;
  serial = serial * 60 + at.second + static_cast<std::int64_t>(placeInList);
  // The value lives in 32 bits; the first years of a century run below its
  // range and wrap, as the 32-bit arithmetic does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(serial & 0xFFFFFFFF));
}

std::string serialText(std::int32_t serial) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(serial)));
  return hex;
}
