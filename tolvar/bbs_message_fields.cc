#include "tolvar/bbs_message_fields.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace {

constexpr std::string_view kSysOpMark = "(SysOp)";
constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// On the "Date:" line the date stands in columns 19-26 and the time after
// "Time:  ", from column 37 ("09:05p") or, for a one-digit hour, from
// column 36 (" 9:05p").
constexpr std::size_t kDateWidth = 8;
constexpr std::size_t kTimeColumn = 37;
constexpr std::size_t kTimeColonColumn = 39;
constexpr std::size_t kTimeWidth = 6;
constexpr std::size_t kDateTimeFieldWidth = 20;

// The address is read from the five characters before the "/" for the net
// and the seven before it for the zone.
constexpr std::size_t kNetWindow = 5;
constexpr std::size_t kZoneWindow = 7;

// The `width` characters before 1-based position `s`, fewer near the start.
std::string_view windowBefore(std::string_view line, std::size_t s, std::size_t width) {
  const std::size_t start = s > width ? s - width : 1;
  return text::mid(line, start, s - start);
}

// 1-based position of the last `c` in `s`, 0 when none.
std::size_t lastOf(std::string_view s, char c) {
  const std::size_t at = s.rfind(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

std::string bbsNameField(std::string_view line) {
  std::string_view value = text::mid(line, kValueColumn, kNameWidth);
  const std::size_t sysop = value.find(kSysOpMark);
  if (sysop != std::string_view::npos) value = value.substr(0, sysop);
  return text::trimRight(value);
}

std::string bbsSubjectField(std::string_view line) {
  return text::trimRight(text::mid(line, kValueColumn, kSubjectWidth));
}

std::string ftsDateTimeField(std::string_view dateLine, bool dayFirst) {
  const std::string_view date = text::mid(dateLine, kValueColumn, kDateWidth);
  const std::string_view time = text::mid(dateLine, kTimeColonColumn, 1) == ":"
                                    ? text::mid(dateLine, kTimeColumn, kTimeWidth)
                                    : text::mid(dateLine, kTimeColumn - 1, kTimeWidth);
  const std::string_view dayText = dayFirst ? text::mid(date, 1, 2) : text::mid(date, 4, 2);
  const std::string_view monthText = dayFirst ? text::mid(date, 4, 2) : text::mid(date, 1, 2);
  const std::string_view yearText = text::mid(date, 7, 2);
  const std::string_view minutesText = text::mid(time, 4, 2);

  std::int64_t hour = text::readWhole(text::mid(time, 1, 2));
  if (text::mid(time, 6, 1) == "p" && hour < 12) hour += 12;
  std::string hourText = hour < 10 ? "0" : "";
  hourText += text::digits(hour);

  std::int64_t month = text::readWhole(monthText);
  if (month < 1 || month > 12) month = 12;

  std::string field = std::string(dayText) + " " + std::string(kMonthNames[month - 1]) + " " +
                      std::string(yearText) + "  " + hourText + ":" + std::string(minutesText) +
                      ":00" + '\0';
  field.resize(kDateTimeFieldWidth, ' ');
  return field;
}

ToLineAddress parseToLineAddress(std::string_view line) {
  ToLineAddress address;
  const std::size_t s = text::find(line, "/");
  if (s == 0) return address;

  // The name ends at the last space before the address.
  for (std::size_t p = s; p-- > kValueColumn;) {
    if (line[p - 1] == ' ') {
      address.toName = text::trimRight(text::mid(line, kValueColumn, p - kValueColumn));
      break;
    }
  }

  address.node = text::readInt16(text::leadingDigits(text::mid(line, s + 1)));
  const std::size_t dot = text::find(line, ".", s + 1);
  if (dot != 0) address.point = text::readInt16(text::mid(line, dot + 1));

  // The net begins after the "(", ":" or space nearest to the "/", so that
  // "(2:20/100)" gives the net 20, not the 2 after the "(".
  const std::string_view netWindow = windowBefore(line, s, kNetWindow);
  const std::size_t netSeparator =
      std::max({lastOf(netWindow, '('), lastOf(netWindow, ':'), lastOf(netWindow, ' ')});
  address.net = text::readInt16(text::mid(netWindow, netSeparator + 1));

  const std::string_view zoneWindow = windowBefore(line, s, kZoneWindow);
  const std::size_t colon = lastOf(zoneWindow, ':');
  if (colon != 0) {
    std::size_t separator = lastOf(zoneWindow, '(');
    if (separator == 0) separator = lastOf(zoneWindow, ' ');
    if (separator < colon) {
      address.zone = text::readInt16(text::mid(zoneWindow, separator + 1, colon - separator - 1));
      address.zoneGiven = true;
    }
  }
  return address;
}
