/*
 * Leaves a last line in the run's log when a stop signal arrives. Arming fills the mark, text and
 * clock offset, opens the log, registers writeStopLine as a stop step and only then publishes the
 * descriptor in gFd. In the handler, writeStopLine takes that descriptor, turns system time plus
 * offset into a date and writes the line from a stack buffer. Everything on that path avoids
 * allocation and locale-dependent formatting, because it runs inside a signal handler.
 */
#include "platform/stop_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/stop_signals.h"

namespace platform {

namespace {

constexpr std::size_t kTextRoom = 96;
// Fits the longest line: mark 8, date and time 19, text 96, "a signal" 8 and the ending 3 make 134
// bytes.
constexpr std::size_t kLineRoom = 160;

// Set while the note is disarmed, read by the handler once armed.
char gMark[8];
std::size_t gMarkLength = 0;
char gText[kTextRoom];
std::size_t gTextLength = 0;
// -1 means disarmed. Whoever exchanges the descriptor out owns it and closes it, so the handler
// and disarmStopNote() cannot both do so.
std::atomic<int> gFd{-1};
// The run's clock minus the system's time, in seconds.
std::atomic<std::int64_t> gClockOffset{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Copies what fits and returns the new length; the rest is cut and no terminating zero is added.
std::size_t put(char* out, std::size_t at, std::size_t room, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length && at < room; ++i) out[at++] = text[i];
  return at;
}

// Fills from the right, padding with zeros: 7 at width 2 gives "07". The width must not exceed the
// 12 bytes of `digits`.
std::size_t putDigits(char* out, std::size_t at, std::size_t room, long value, int width) {
  char digits[12];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return put(out, at, room, digits, static_cast<std::size_t>(width));
}

void writeStopLine(int signalNumber) {
  const int fd = gFd.exchange(-1);
  if (fd < 0) return;
  char line[kLineRoom];
  const std::int64_t at = static_cast<std::int64_t>(std::time(nullptr)) + gClockOffset.load();
  const std::size_t length = formatStopLine(line, sizeof line, at, signalNumber);
  // One write: an appending descriptor puts the whole line at the end.
  while (::write(fd, line, length) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

// The days since 1970-01-01 of the date (proleptic Gregorian calendar), then
// its seconds.
std::int64_t secondsOfDateTime(const DateTime& at) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era
  // 4, year of era 369, day of year 306: 4 * 146097 + 135080 - 719468 = 0.
  const std::int64_t y = at.year - (at.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t m = at.month;
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + at.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + at.hour * 3600 + at.minute * 60 + at.second;
}

DateTime dateTimeOfSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 need a borrowed day: -1 becomes day -1 with
  // 86399 seconds, 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the era's last day, 146096, this gives
  // 145999 / 365 = 399, not 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The month counted from March as 0: day of year 306 gives 10, which is January, and day 1.
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  DateTime at;
  at.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  at.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  at.year = static_cast<int>(yearOfEra + era * 400 + (at.month <= 2 ? 1 : 0));
  at.hour = static_cast<int>(rest / 3600);
  at.minute = static_cast<int>(rest / 60 % 60);
  at.second = static_cast<int>(rest % 60);
  return at;
}

std::size_t formatStopLine(char* out, std::size_t room, std::int64_t at, int signalNumber) {
  const DateTime when = dateTimeOfSeconds(at);
  std::size_t n = put(out, 0, room, gMark, gMarkLength);
  n = putDigits(out, n, room, when.month, 2);
  n = put(out, n, room, "-", 1);
  n = putDigits(out, n, room, when.day, 2);
  n = put(out, n, room, "-", 1);
  n = putDigits(out, n, room, when.year, 4);
  n = put(out, n, room, " ", 1);
  n = putDigits(out, n, room, when.hour, 2);
  n = put(out, n, room, ":", 1);
  n = putDigits(out, n, room, when.minute, 2);
  n = put(out, n, room, ":", 1);
  n = putDigits(out, n, room, when.second, 2);
  n = put(out, n, room, gText, gTextLength);
  const char* name = stopSignalName(signalNumber);
  n = put(out, n, room, name, std::strlen(name));
  return put(out, n, room, ".\r\n", 3);
}

bool armStopNote(const std::string& hostPath, std::string_view mark, std::string_view text,
                 const DateTime& now) {
  // With gFd at -1 the handler returns before it reads the mark and text, so they can be changed
  // here.
  disarmStopNote();
  gMarkLength = std::min(mark.size(), sizeof gMark);
  std::memcpy(gMark, mark.data(), gMarkLength);
  gTextLength = std::min(text.size(), kTextRoom);
  std::memcpy(gText, text.data(), gTextLength);
  setStopNoteClock(now);
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  addStopStep(writeStopLine);
  // Stored last, so a signal that finds the descriptor also finds the mark, text and clock ready.
  gFd.store(fd);
  return true;
}

void setStopNoteClock(const DateTime& now) {
  gClockOffset.store(secondsOfDateTime(now) - static_cast<std::int64_t>(std::time(nullptr)));
}

void disarmStopNote() {
  const int fd = gFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
