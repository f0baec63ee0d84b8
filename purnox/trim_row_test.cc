/*
 * Plays the trim steps' calls against a real screen and compares its transcript, row by row, with
 * the expected text. Each case starts from the same begun row, makes its own calls and then writes
 * a marker, so a row left open or ended twice shows up. The totals row is tested apart, as it
 * needs no TrimRow.
 */
#include "purnox/trim_row.h"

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
  // Columns count from 1, string positions from 0. Replacing exactly as many characters as the
  // text has keeps later columns in place, so kPrefix can go in at 1 with more texts after it.
  for (const auto& [column, text] : items) row.replace(column - 1, text.size(), text);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

struct RowCase {
  const char* what;
  // The steps' news after the row's first columns; "next" is written where
  // the cursor stands at the end.
  std::function<void(TrimRow&)> news;
  Rows rows;
};

// GoogleTest finds this by its name and prints the description instead of the struct's raw bytes.
void PrintTo(const RowCase& rowCase, std::ostream* out) { *out << rowCase.what; }

class TrimRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(TrimRowTest, ShowsWhatTheStepsTellIt) {
  console::Screen screen;
  platform::FixedClock clock{{1992, 6, 1, 10, 20, 30}};
  RunLog log(clock, &screen);
  TrimRow row(screen, log);
  row.begin("12", "General", "300 ");
  GetParam().news(row);
  screen.write("next");
  EXPECT_EQ(screen.transcript(), GetParam().rows);
}

const std::string kPrefix = rowWith({{1, " *  12"}, {9, "General"}, {26, "300"}});

INSTANTIATE_TEST_SUITE_P(
    News, TrimRowTest,
    ::testing::Values(
        RowCase{"nothing trimmed", [](TrimRow& row) { row.end(); }, {kPrefix, "next"}},
        RowCase{"the kills under FTS, BBS and HiMark",
                [](TrimRow& row) { row.showKills(16, 250, 1200); },
                {rowWith({{1, kPrefix}, {45, " 16 "}, {57, " 250 "}, {72, " 1200"}}), "next"}},
        RowCase{"an error while the row is open ends it first",
                [](TrimRow& row) { row.showError("ERROR keep count -5 for conference #12 !"); },
                {kPrefix, " +++ ERROR keep count -5 for conference #12 !", "next"}},
        RowCase{"errors after the row",
                [](TrimRow& row) {
                  row.showKills(0, 0, 7);
                  row.showError("ERROR message.bak exists !");
                  // The expected detail line comes from failureDetailLine, so this case checks
                  // where it stands, not its wording.
                  row.showFileError("ERROR can't delete 3.msg !", platform::IoFailure{});
                },
                {rowWith({{1, kPrefix}, {45, " 0 "}, {57, " 0 "}, {72, " 7"}}),
                 " +++ ERROR message.bak exists !", " +++ ERROR can't delete 3.msg !",
                 console::failureDetailLine(platform::IoFailure{}), "next"}}));

TEST(TrimRow, TotalsRowUnderFtsAndBbs) {
  console::Screen screen;
  showKillTotalsRow(screen, 16, 250);
  EXPECT_EQ(screen.transcript(),
            (Rows{rowWith({{26, "Total kills:"}, {45, " 16 "}, {57, " 250"}})}));
  // The transcript is compared as text only, so the colour is read from the cell where the title
  // starts.
  EXPECT_EQ(screen.cell(1, 26).fg, 14);
}

}  // namespace
