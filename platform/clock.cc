/*
 * Breaks the machine's time down into a DateTime and formats its fields as zero-padded text.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace platform {

DateTime SystemClock::now() const {
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  DateTime at;
  // tm counts years from 1900 and months from 0: 124 and 11 become 2024 and 12.
  at.year = local.tm_year + 1900;
  at.month = local.tm_mon + 1;
  at.day = local.tm_mday;
  at.hour = local.tm_hour;
  at.minute = local.tm_min;
  at.second = local.tm_sec;
  return at;
}

std::string dateText(const DateTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", at.month, at.day, at.year);
  return text;
}

std::string timeText(const DateTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", at.hour, at.minute, at.second);
  return text;
}

}  // namespace platform
