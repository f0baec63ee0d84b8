/*
 * Drives AreaRow on a console::Screen held in memory and compares what the screen then holds. Most
 * behaviour is covered by a table of cases: each one plays the calls of an area's run in order and
 * lists the complete rows expected afterwards. The helpers build the inputs and stand in for the
 * passes, which in a run would move the cursor and write error lines between those calls. Separate
 * tests look at what plain row text cannot show, namely colours, and lines that have scrolled
 * since they were marked.
 */
#include "tolvar/area_row.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace {

using Rows = std::vector<std::string>;

// A screen row with each text at its column (counted from 1), trailing
// blanks removed.
std::string rowWith(const std::vector<std::pair<int, std::string>>& items) {
  std::string row(console::kScreenColumns, ' ');
  // Columns count from 1 and string positions from 0. Replacing as many characters as the text has
  // keeps later columns in place, and where two items overlap the later one wins.
  for (const auto& [column, text] : items) row.replace(column - 1, text.size(), text);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The flag stands in column 38, so the three blanks and "-" that kMarks adds put the dash in
// column 42, where showScanMarks writes it.
const std::string kPrefix = " *  1   General          2:254/108   E";
const std::string kMarks = kPrefix + "   -";

AreaEntry generalArea() {
  AreaEntry area;
  area.confNumberText = "1";
  area.originAddress = "2:254/108";
  area.flags = "E";
  return area;
}

// rowsBelow must equal the number of error lines the case has written under the transfer line,
// since the row moves its cursor down by that count.
PassResult moved(long count, int rowsBelow = 0) {
  PassResult result;
  result.moved = count;
  result.rowsBelow = rowsBelow;
  return result;
}

// What a pass does at its progress place: a number, and an error line below.
void passShowsAnError(console::Screen& screen, long number, const std::string& error) {
  // The place is taken where the cursor stands, right after the transfer line's text. back()
  // returns there, as importEnded and exportEnded expect; without it they would go on writing
  // below the error line.
  ProgressPlace place(screen);
  place.showNumber(number);
  place.showError(error);
  place.back();
}

struct RowCase {
  const char* what;
  // The steps' news after the row's first columns; "next" is written where
  // the cursor stands at the end.
  std::function<void(AreaRow&, console::Screen&)> news;
  Rows rows;
};

// GoogleTest finds this by argument type and prints the case's text in place of the raw bytes of
// the struct.
void PrintTo(const RowCase& rowCase, std::ostream* out) { *out << rowCase.what; }

class AreaRowTest : public ::testing::TestWithParam<RowCase> {};

// Comparing the whole transcript also catches stray rows and leftover characters, and the position
// of "next" shows whether the cursor ended up below all lines of the area.
TEST_P(AreaRowTest, ShowsWhatTheStepsTellIt) {
  console::Screen screen;
  platform::FixedClock clock{{1992, 6, 1, 21, 5, 9}};
  RunLog log(clock, &screen);
  AreaRow row(screen, log);
  row.begin(generalArea(), "General");
  GetParam().news(row, screen);
  screen.write("next");
  EXPECT_EQ(screen.transcript(), GetParam().rows);
}

ConferenceScan scanWith(bool nextStoredMissing) {
  ConferenceScan scan;
  scan.nextStoredMissing = nextStoredMissing;
  return scan;
}

INSTANTIATE_TEST_SUITE_P(
    News, AreaRowTest,
    ::testing::Values(
        RowCase{"left alone before the scan",
                [](AreaRow& row, console::Screen&) { row.end(); },
                {kPrefix, "next"}},
        RowCase{"nothing to move",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  row.showCounts(3, 5);
                  // The item is " 7 ", but the expected text has no blank at the end because a
                  // row's trailing blanks are not part of the transcript.
                  row.showHighest(7);
                },
                {rowWith({{1, kMarks}, {45, " 3 "}, {57, " 5 "}, {72, " 7"}}), "next"}},
        RowCase{"the stored message after highest is missing",
                [](AreaRow& row, console::Screen&) {
                  // The two extra marks fill columns 43 and 44, so the count's item in column 45
                  // follows them without a gap.
                  row.showScanMarks(scanWith(true));
                  row.showCounts(0, 12);
                  row.showHighest(100);
                },
                {rowWith({{1, kMarks + "\xAF>"}, {45, " 0 "}, {57, " 12 "}, {72, " 100"}}),
                 "next"}},
        RowCase{"an import that moved all it was handed",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  row.importStarted(2);
                  // The moved count equals the listed one, so the count on the line is left as it
                  // was written.
                  row.importEnded(moved(2));
                  row.indexingEnded();
                  row.showHighest(9);
                },
                {rowWith({{1, kMarks}, {45, " 2 FTS > BBS + indexing"}, {72, " 9"}}), "next"}},
        RowCase{"an import that moved 1 of 12",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  row.importStarted(12);
                  // " 12 " is four characters wide, so the 1 must arrive as "  1 "; unpadded, it
                  // would leave part of the old item behind.
                  row.importEnded(moved(1));
                  row.indexingEnded();
                  row.showHighest(9);
                },
                {rowWith({{1, kMarks}, {45, "  1 FTS > BBS + indexing"}, {72, " 9"}}), "next"}},
        RowCase{"an import and an export: Highest on both lines",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  row.importStarted(1);
                  row.importEnded(moved(1));
                  row.indexingEnded();
                  row.exportStarted(3);
                  row.exportEnded(moved(3));
                  // Both transfer lines have left a mark by now, so one call puts 12 on each of
                  // them.
                  row.showHighest(12);
                },
                {rowWith({{1, kMarks}, {45, " 1 FTS > BBS + indexing"}, {72, " 12"}}),
                 rowWith({{45, " 3 BBS > FTS"}, {72, " 12"}}), "next"}},
        RowCase{"the indexing's error line below the import's",
                [](AreaRow& row, console::Screen& screen) {
                  row.showScanMarks(scanWith(false));
                  row.importStarted(2);
                  passShowsAnError(screen, 102, " +++ ERROR 102.msg is faulty !");
                  // One of two messages moved and one error line stands below. That 1 is what
                  // sends the indexing's error to the second row below the transfer line, and
                  // indexingEnded then passes two rows, so "next" comes in the fourth.
                  ProgressPlace& indexing = row.importEnded(moved(1, 1));
                  indexing.showError(" +++ ERROR dunletr.dat cannot be written !");
                  row.indexingEnded();
                  row.showHighest(101);
                },
                {rowWith({{1, kMarks}, {45, " 1 FTS > BBS + indexing"}, {72, " 101"}}),
                 " +++ ERROR 102.msg is faulty !", " +++ ERROR dunletr.dat cannot be written !",
                 "next"}},
        RowCase{"an export that moved nothing, with its error line",
                [](AreaRow& row, console::Screen& screen) {
                  row.showScanMarks(scanWith(false));
                  row.exportStarted(1);
                  passShowsAnError(screen, 5, " +++ ERROR 5.msg cannot be written !");
                  // Nothing moved, yet the line stays and its count changes from 1 to 0. The
                  // pass's number 5 must not be left on it.
                  row.exportEnded(moved(0, 1));
                  row.showHighest(4);
                },
                {rowWith({{1, kMarks}, {45, " 0 BBS > FTS"}, {72, " 4"}}),
                 " +++ ERROR 5.msg cannot be written !", "next"}},
        RowCase{"an error while the row is open ends it first",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  // The cursor is still behind the marks here, so the row has to end before the
                  // error line starts.
                  row.showError("ERROR message.bak exists !");
                },
                {kMarks, " +++ ERROR message.bak exists !", "next"}},
        RowCase{"an error after the row, then the alerts",
                [](AreaRow& row, console::Screen&) {
                  row.showScanMarks(scanWith(false));
                  row.showCounts(1, 1);
                  row.showHighest(1);
                  // showHighest has put the cursor back at the start of a line, so no empty row
                  // appears before the error.
                  row.showError("ERROR tolvar.dat cannot be written !");
                  row.showAlerts({"msg#7 News / Other news"});
                },
                {rowWith({{1, kMarks}, {45, " 1 "}, {57, " 1 "}, {72, " 1"}}),
                 " +++ ERROR tolvar.dat cannot be written !", " +++ ALERT msg#7 News / Other news",
                 "next"}}));

// Colours are checked both as the current foreground, which the next pass will write in, and in
// the cells already written.
TEST(AreaRow, TransferLinesInTheirColours) {
  console::Screen screen;
  platform::FixedClock clock{{1992, 6, 1, 21, 5, 9}};
  RunLog log(clock, &screen);
  AreaRow row(screen, log);
  row.begin(generalArea(), "General");
  row.showScanMarks(scanWith(false));
  row.importStarted(1);
  EXPECT_EQ(screen.foreground(), 10);  // the pass's progress
  row.importEnded(moved(1));
  EXPECT_EQ(screen.foreground(), 7);  // the indexing's
  row.indexingEnded();
  row.showHighest(1);
  // The item " 1 " starts in column 45: its digit is in 46, the direction text begins in 48 and,
  // after nine characters and a blank, the plus sign is in 58.
  EXPECT_EQ(screen.cell(1, 46).fg, 2);  // the count
  EXPECT_EQ(screen.cell(1, 48).fg, 2);  // "FTS > BBS"
  EXPECT_EQ(screen.cell(1, 58).fg, 2);  // "+ indexing"
  EXPECT_EQ(screen.cell(1, 73).fg, 7);  // highest
  EXPECT_EQ(screen.foreground(), 7);
}

// Highest is known only after the passes, when the area's lines may have
// moved up the screen or left it.
TEST(AreaRow, HighestFollowsItsLinesUpTheScreen) {
  console::Screen screen;
  platform::FixedClock clock{{1992, 6, 1, 21, 5, 9}};
  RunLog log(clock, &screen);
  AreaRow row(screen, log);
  // Starting in the last row makes each line end scroll the screen by one row.
  screen.setCursor(console::kScreenRows, 1);
  row.begin(generalArea(), "General");
  row.showScanMarks(scanWith(false));
  row.showCounts(3, 5);
  screen.writeLine("a pass's line");
  row.showHighest(7);
  // Two rows have gone since the mark was made: one when showCounts ended the row, one for the
  // pass's line.
  const int rowNow = console::kScreenRows - 2;
  EXPECT_EQ(screen.rowText(rowNow), rowWith({{1, kMarks}, {45, " 3 "}, {57, " 5 "}, {72, " 7"}}));
  // Writing the highest number two rows up must leave the cursor where it was.
  EXPECT_EQ(screen.row(), console::kScreenRows);
  EXPECT_EQ(screen.column(), 1);

  // As many line ends as the screen has rows push everything off. The marked row now works out as
  // -2, so showHighest must skip it instead of writing into a row that holds something else.
  for (int i = 0; i < console::kScreenRows; ++i) screen.lineEnd();
  row.showHighest(8);  // its lines are gone: nothing is written
  for (int r = 1; r <= console::kScreenRows; ++r) EXPECT_EQ(screen.rowText(r), "") << r;
}

TEST(AreaRow, TotalsRowUnderFtsAndBbs) {
  console::Screen screen;
  // The first total, 10, is storedTotal and belongs in column 45; the second, 200, is bbsTotal in
  // column 57.
  showTotalsRow(screen, RunTotals{10, 200});
  EXPECT_EQ(screen.transcript(),
            (Rows{rowWith({{26, "Total messages:"}, {45, " 10 "}, {57, " 200"}})}));
  EXPECT_EQ(screen.cell(1, 26).fg, 14);
}

}  // namespace
