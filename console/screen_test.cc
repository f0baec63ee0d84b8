/*
 * Checks the 80 x 25 screen model through what it holds after a series of writes: cells, cursor
 * position, transcript and the recorded errors and warnings. Each test builds its own Screen with
 * no output attached, so nothing is drawn. Rows and columns count from 1, and rowText gives a row
 * without its trailing blanks, while the transcript joins the rows that have left the screen to
 * those still on it. The last test also passes a file for the batch lines and reads it back.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/captured_file.h"

namespace {

using console::Screen;
using Lines = std::vector<std::string>;

TEST(Screen, WritesInTheCurrentColourAndKeepsTheRestOfTheRow) {
  Screen screen;
  screen.setColour(14, 2);
  screen.write("Reading Tolvar configuration file...");
  screen.setCursor(1, 1);
  screen.setColour(7, 0);
  screen.write("Done");
  // The four letters of "Done" replace "Read" in columns 1 to 4, so "ing" and the rest stay in
  // their old colour.
  EXPECT_EQ(screen.rowText(1), "Doneing Tolvar configuration file...");
  EXPECT_EQ(screen.cell(1, 1), (console::Cell{'D', 7, 0}));
  EXPECT_EQ(screen.cell(1, 5), (console::Cell{'i', 14, 2}));
  EXPECT_EQ(screen.column(), 5);
}

TEST(Screen, CarriageReturnAndLineFeedInText) {
  Screen screen;
  screen.write(" #12 \r #9");
  // The second text covers columns 1 to 3, the 2 in column 4 survives, and the blank in column 5
  // is trimmed.
  EXPECT_EQ(screen.rowText(1), " #92");  // the rest of the row stays
  screen.write("\nnext");
  EXPECT_EQ(screen.rowText(2), "next");
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 5);
}

TEST(Screen, FullRowThenLineEndTakesOneRow) {
  Screen screen;
  screen.write(std::string(80, '-'));
  EXPECT_EQ(screen.row(), 1);
  // Column 81 means the row is full but the wrap is still pending. Wrapping at once would make the
  // following lineEnd leave a blank row.
  EXPECT_EQ(screen.column(), 81);
  screen.lineEnd();
  screen.write("row 2");
  EXPECT_EQ(screen.transcript(), (Lines{std::string(80, '-'), "row 2"}));
}

TEST(Screen, WritingPastColumn80ContinuesOnTheNextRow) {
  Screen screen;
  screen.write(std::string(79, 'a') + "bcd");
  // The b fills column 80; the c is the first character that needs a new row.
  EXPECT_EQ(screen.rowText(1), std::string(79, 'a') + "b");
  EXPECT_EQ(screen.rowText(2), "cd");
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 3);
}

TEST(Screen, TabToBothWays) {
  Screen screen;
  screen.write("abc");
  screen.tabTo(10);
  screen.write("x");
  // Blanks fill columns 4 to 9, so the x lands in column 10 and the cursor in 11.
  EXPECT_EQ(screen.rowText(1), "abc      x");
  screen.tabTo(11);  // already there: nothing written
  EXPECT_EQ(screen.column(), 11);
  screen.tabTo(5);  // past it: next line, then up to column 5
  screen.write("y");
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.rowText(2), "    y");
  // From the end of a full row, the tab goes to the next row too, once.
  screen.lineEnd();
  screen.write(std::string(80, '='));
  screen.tabTo(45);
  screen.write("7");
  // The full row is row 3 with the cursor at column 81, past 45. One line end leads to row 4;
  // adding the pending wrap to it would give row 5.
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.rowText(4), std::string(44, ' ') + "7");
}

TEST(Screen, TabWritesSpacesInTheCurrentColour) {
  Screen screen;
  screen.setColour(2, 0);
  screen.tabTo(3);
  EXPECT_EQ(screen.cell(1, 2), (console::Cell{' ', 2, 0}));
}

TEST(Screen, LineEndOnTheLastRowScrollsIntoTheTranscript) {
  Screen screen;
  for (int i = 1; i <= 30; ++i) screen.writeLine("line " + std::to_string(i));
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.rowText(1), "line 7");
  EXPECT_EQ(screen.rowText(24), "line 30");
  EXPECT_EQ(screen.rowText(25), "");
  Lines expected;
  for (int i = 1; i <= 30; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(screen.transcript(), expected);
}

TEST(Screen, WrapOnTheLastRowScrolls) {
  Screen screen;
  screen.setCursor(25, 79);
  screen.write("xyz");
  EXPECT_EQ(screen.row(), 25);
  // x and y fill columns 79 and 80 of row 25; z wraps, and the scroll lifts them to row 24.
  EXPECT_EQ(screen.rowText(24), std::string(78, ' ') + "xy");
  EXPECT_EQ(screen.rowText(25), "z");
  // The blank row that scrolled off the top still counts as the first transcript row.
  EXPECT_EQ(screen.transcript().front(), "");
}

TEST(Screen, TranscriptKeepsInnerBlankRowsAndDropsTrailingOnes) {
  Screen screen;
  screen.writeLine("top   ");
  screen.lineEnd();
  screen.write("third");
  screen.lineEnd();
  screen.lineEnd();
  EXPECT_EQ(screen.transcript(), (Lines{"top", "", "third"}));
}

TEST(Screen, ClearBlanksInTheCurrentColourAndKeepsWhatWasSeen) {
  Screen screen;
  screen.writeLine("before");
  screen.setColour(14, 2);
  screen.clear();
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.cell(25, 80), (console::Cell{' ', 14, 2}));
  screen.write("after");
  // The blank rows below "before" at the clear add nothing between the two texts.
  EXPECT_EQ(screen.transcript(), (Lines{"before", "after"}));
}

TEST(Screen, CursorPositionCanBeSavedAndRestored) {
  Screen screen;
  screen.write(std::string(80, 'x'));
  int row = screen.row();
  int column = screen.column();
  // Column 81 must be accepted here, or restoring a saved position would lose the pending wrap.
  screen.setCursor(row, column);
  EXPECT_EQ(screen.column(), 81);
  screen.setCursor(99, -3);  // out of range: held to the screen
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_FALSE(screen.cursorHidden());
  screen.hideCursor();
  EXPECT_TRUE(screen.cursorHidden());
}

TEST(Screen, ClearToRowEndLeavesNothingOfAnEarlierText) {
  Screen screen;
  screen.setColour(14, 0);
  screen.writeLine("Reading Tolvar configuration file...");
  screen.setCursor(1, 1);
  screen.setColour(7, 0);
  screen.clearToRowEnd();
  screen.write("Default Origin:  My BBS");
  EXPECT_EQ(screen.rowText(1), "Default Origin:  My BBS");
  EXPECT_EQ(screen.cell(1, 30), (console::Cell{' ', 7, 0}));
  // Clearing leaves the cursor at column 1, so the 23 characters end with it at 24.
  EXPECT_EQ(screen.column(), 24);
  // From the middle of a row, and at column 81 (nothing left to clear).
  screen.setCursor(1, 10);
  screen.clearToRowEnd();
  EXPECT_EQ(screen.rowText(1), "Default O");
  screen.setCursor(2, 1);
  screen.write(std::string(80, 'x'));
  screen.clearToRowEnd();
  EXPECT_EQ(screen.rowText(2), std::string(80, 'x'));
}

// What the batch job is told comes from what the screen showed: every error
// with the detail line under it, every warning.
TEST(Screen, KeepsErrorsWithTheirDetailAndWarnings) {
  testing_support::CapturedFile batch;
  Screen screen;
  // Set before the warning is shown, because the warning line goes out at that moment. The name
  // becomes the prefix of the line.
  screen.sendBatchLinesTo("tolvar", batch.get());
  console::writeErrorLine(screen, "+++ ERROR first !");
  screen.setColour(12, 0);
  console::writeErrorDetail(screen, {"bbs/conf.dat", "the file is empty"});
  screen.setColour(7, 0);
  console::writeErrorLine(screen, "+++ ERROR second !");
  console::showWarning(screen, "+++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"aera,1\"");

  EXPECT_EQ(screen.errorCount(), 2);
  EXPECT_EQ(screen.firstError(), "+++ ERROR first !");
  ASSERT_EQ(screen.errorsShown().size(), 2u);
  EXPECT_EQ(screen.errorsShown()[0].detail,
            (console::ErrorDetail{"bbs/conf.dat", "the file is empty"}));
  // The detail belongs to the error shown just before it, so the second error has none.
  EXPECT_TRUE(screen.errorsShown()[1].detail.empty());
  EXPECT_EQ(screen.rowText(2), "     bbs/conf.dat: the file is empty");
  // Column 6 is the first one after the five blanks of indent.
  EXPECT_EQ(screen.cell(2, 6).fg, 12);
  EXPECT_EQ(screen.rowText(4), "+++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"aera,1\"");
  EXPECT_EQ(screen.cell(4, 1).fg, 14);
  // The warning is shown in colour 14, yet the colour selected before it is current again
  // afterwards.
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.warningsShown(),
            (Lines{"+++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"aera,1\""}));
  // Only the warning goes to the batch job as it is shown; errors are its
  // summary's matter at the end.
  EXPECT_EQ(batch.text(),
            "tolvar: +++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"aera,1\"\n");
}

}  // namespace
