/*
 * Runs the readers of BBS message lines over hand-built lines and compares what they return with
 * literal text and numbers. One helper places a date and a time in the columns the reader looks
 * at, the other turns expected text into the 20-byte field. Where a test walks a table, a failure
 * is labelled with its input.
 */
#include "tolvar/bbs_message_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The host's "Date:" line: the date from column 19, "Time:" at column 30
// and the time text from column 37.
std::string dateLine(std::string_view date, std::string_view time) {
  // The label and its spaces fill 18 columns, which puts the date in column 19.
  std::string line = "           Date:  " + std::string(date);
  // Keeps the time in column 37 for a short or empty date; a date over 11 characters would be cut.
  line.resize(29, ' ');
  return line + "Time:  " + std::string(time) + "        Conf: Fido";
}

// The NUL goes in before the padding: a 19-character text has it as byte 20, a shorter one has
// spaces after it.
std::string field(std::string_view text) {
  std::string f(text);
  f += '\0';
  f.resize(20, ' ');
  return f;
}

TEST(BbsNameField, ThirtySixCharactersBeforeSysOpTrimmed) {
  struct Case {
    std::string line, name;
  };
  // With 35 letters the mark lies beyond the 36 characters read, and just the space before it is
  // trimmed.
  const std::vector<Case> cases = {
      {"             To:  John Smith", "John Smith"},
      {"           From:  Anna Berg (SysOp)   ", "Anna Berg"},
      {"           From:  Anna Berg(SysOp)", "Anna Berg"},
      {"             To:  " + std::string(40, 'n'), std::string(36, 'n')},
      {"             To:  " + std::string(35, 'n') + " (SysOp)", std::string(35, 'n')},
      {"             To:", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(bbsNameField(c.line), c.name);
  }
}

TEST(BbsSubjectField, SeventyTwoCharactersTrimmed) {
  EXPECT_EQ(bbsSubjectField("        Subject:  Hello there   "), "Hello there");
  EXPECT_EQ(bbsSubjectField("        Subject:  " + std::string(80, 's')), std::string(72, 's'));
  EXPECT_EQ(bbsSubjectField("        Subject:  (SysOp) stays"), "(SysOp) stays");
  EXPECT_EQ(bbsSubjectField("short"), "");
}

TEST(FtsDateTimeField, DateOrderHoursAndMonths) {
  struct Case {
    std::string line;
    bool dayFirst;
    std::string expected;
  };
  // In "9:05pm" the colon stands in column 38, not 39, so the time is read from column 36 as "
  // 9:05p". An hour of 12 or more is left as it is, with "p" or without.
  const std::vector<Case> cases = {
      {dateLine("01-06-92", "09:05p"), false, "06 Jan 92  21:05:00"},
      {dateLine("01-06-92", "09:05p"), true, "01 Jun 92  21:05:00"},
      {dateLine("01-06-92", "9:05pm"), false, "06 Jan 92  21:05:00"},  // one-digit hour
      {dateLine("01-06-92", "12:30am"), false, "06 Jan 92  12:30:00"},
      {dateLine("01-06-92", "12:30pm"), false, "06 Jan 92  12:30:00"},
      {dateLine("01-06-92", "9:05am"), false, "06 Jan 92  09:05:00"},
      {dateLine("01-06-92", "21:05"), false, "06 Jan 92  21:05:00"},
      {dateLine("01-06-92", "09:05P"), false, "06 Jan 92  09:05:00"},  // only "p" counts
      {dateLine("13-06-92", "10:00a"), false, "06 Dec 92  10:00:00"},
      {dateLine("00-06-92", "10:00a"), false, "06 Dec 92  10:00:00"},
      {dateLine("-1-06-92", "10:00a"), false, "06 Dec 92  10:00:00"},
      {dateLine("12-31-99", "23:59p"), false, "31 Dec 99  23:59:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ftsDateTimeField(c.line, c.dayFirst), field(c.expected));
  }
}

TEST(FtsDateTimeField, ShortAndGarbageLinesStillGiveTwentyBytes) {
  EXPECT_EQ(ftsDateTimeField("", false), field(" Dec   00::00"));
  EXPECT_EQ(ftsDateTimeField("           Date:  ", true), field(" Dec   00::00"));
  // Day and year are copied unchecked as "ba" and "e!"; the month "ga" becomes Dec and the hour
  // "xx" 00.
  EXPECT_EQ(ftsDateTimeField(dateLine("garbage!", "xx:yyzz"), false), field("ba Dec e!  00:yy:00"));
  // Column 39 holds no colon, so " -9999" is read from column 36; only the width is checked.
  const std::string wide = dateLine("01-06-92", "-99999p");
  EXPECT_EQ(ftsDateTimeField(wide, false).size(), 20u);
}

TEST(ToLineAddress, AddressForms) {
  struct Case {
    std::string value;  // from column 19
    std::string name;
    int zone, net, node, point;
    bool zoneGiven;
  };
  // For "(10:2345/6)" the seven characters before the slash are "10:2345", with no bracket or
  // space, so the zone starts at the first of them.
  const std::vector<Case> cases = {
      {"John Smith (1:234/56.7)", "John Smith", 1, 234, 56, 7, true},
      {"John Smith 1:234/56", "John Smith", 1, 234, 56, 0, true},
      {"John Smith 234/56", "John Smith", 0, 234, 56, 0, false},
      {"John Smith (234/56)", "John Smith", 0, 234, 56, 0, false},
      {"John Smith  (10:2345/6)", "John Smith", 10, 2345, 6, 0, true},
      {"John Smith 2:254/108.3 ", "John Smith", 2, 254, 108, 3, true},
      {"Eva Zorn (3:33/44)", "Eva Zorn", 3, 33, 44, 0, true},  // a two-digit net
      {"Eva Zorn (2:5/44)", "Eva Zorn", 2, 5, 44, 0, true},
      {"Eva (33/44)", "Eva", 0, 33, 44, 0, false},
      {"1:234/56", "", 1, 234, 56, 0, true},  // no space before the address
      {"Bob / Alice", "Bob", 0, 0, 0, 0, false},
      {"Bob (x/y)", "Bob", 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const ToLineAddress a = parseToLineAddress("             To:  " + c.value);
    EXPECT_EQ(a.toName, c.name);
    EXPECT_EQ(a.zone, c.zone);
    EXPECT_EQ(a.net, c.net);
    EXPECT_EQ(a.node, c.node);
    EXPECT_EQ(a.point, c.point);
    EXPECT_EQ(a.zoneGiven, c.zoneGiven);
  }
}

}  // namespace
