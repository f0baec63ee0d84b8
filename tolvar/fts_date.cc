#include "tolvar/fts_date.h"

#include "common/text.h"

namespace {

constexpr std::string_view kUnknown = "????";

// The hour on the 12-hour clock with "am" or "pm"; hour 0 is 12am.
void appendTwelveHourTime(std::string& time, long hour, std::string_view minutes) {
  const char* half = hour > 11 ? "pm" : "am";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  time += text::digits(hour);
  time += ':';
  time += minutes;
  time += half;
}

}  // namespace

ImportDateTexts importDateTexts(std::string_view rawField, bool dayFirst) {
  ImportDateTexts texts;
  if (text::left(rawField, 3) == "   ") {
    texts.date = kUnknown;
    texts.time = kUnknown;
    texts.faulty = true;
    return texts;
  }

  const std::string_view date = text::left(text::trimLeftView(rawField), 10);
  std::string_view day = text::mid(date, 1, 2);
  std::string_view monthName = text::mid(date, 4, 3);
  std::string_view year = text::mid(date, 8, 2);
  // A name that is not in the table reads the table from its start ("n0").
  std::size_t inTable = text::find(kMonthTable, monthName);
  std::string_view month = text::mid(kMonthTable, inTable + 3, 2);
  texts.date.append(dayFirst ? day : month).append("-").append(dayFirst ? month : day).append("-").append(year);

  // The first ":" at or after the tenth character.
  const std::size_t colon = rawField.find(':', 9);
  if (colon == std::string_view::npos) {
    texts.time = kUnknown;
    texts.faulty = true;
    return texts;
  }
  long hour = static_cast<long>(text::readWhole(rawField.substr(colon - 2, 2)));
  appendTwelveHourTime(texts.time, hour, rawField.substr(colon + 1, 2));
  return texts;
}
