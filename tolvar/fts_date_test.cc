#include "tolvar/fts_date.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The 20-byte field: the text, then NULs.
std::string field(std::string_view value) {
  std::string f(value.substr(0, 20));
  f.resize(20, '\0');
  return f;
}

}  // namespace

TEST(ImportDateTexts, DateAndTwelveHourTime) {
  struct Case {
    std::string raw;
    bool dayFirst;
    std::string date;
    const char* time;
    bool faulty;
  } cases[] = {
      {field("06 Jan 92  21:05:00"), false, "01-06-92", "9:05pm", false},
      {field("06 Jan 92  21:05:00"), true, "06-01-92", "9:05pm", false},
      {field("01 Jan 92  00:05:00"), false, "01-01-92", "12:05am", false},
      {field("01 Jan 92  00:05:00"), true, "01-01-92", "12:05am", false},
      {field("01 Jan 92  12:00:00"), false, "01-01-92", "12:00pm", false},
      {field("15 Dec 91  11:59:00"), false, "12-15-91", "11:59am", false},
      {field("28 Feb 93  14:05:00"), true, "28-02-93", "2:05pm", false},
      {field("28 Oct 93  13:00:00"), true, "28-10-93", "1:00pm", false},
      // Leading spaces go before the ten date characters are taken; the
      // time is still searched from the tenth character of the field.
      {field(" 6 Jan 92  09:30:00"), false, "n0-6 -2 ", "9:30am", false},
      {field("  6 Jan 92 09:30"), false, "n0-6 -2 ", "9:30am", false},
      // A month name not in the table reads "n0".
      {field("06 Xyz 92  21:05:00"), false, "n0-06-92", "9:05pm", false},
      // Three leading spaces: the date is faulty.
      {field("   Jan 92  21:05:00"), false, "????", "????", true},
      {std::string(20, ' '), true, "????", "????", true},
      // No ":" at or after the tenth character: the time is unknown.
      {field("06 Jan 92"), false, "01-06-92", "????", true},
      {field("06:Jan:92"), false, "01-06-92", "????", true},
      {std::string(20, '\0'), false, std::string("n0-\0\0-\0\0", 8), "????", true},
  };
  for (const Case& c : cases) {
    ImportDateTexts texts = importDateTexts(c.raw, c.dayFirst);
    EXPECT_EQ(texts.time, c.time) << c.raw;
    EXPECT_EQ(texts.faulty, c.faulty) << c.raw;
    EXPECT_EQ(texts.date, c.date) << c.raw;
  }
}
