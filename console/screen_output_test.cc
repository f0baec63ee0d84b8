#include "console/screen_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/captured_file.h"

namespace {

using console::Screen;

using testing_support::CapturedFile;

TEST(Cp437, CharactersTheProgramsWrite) {
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(175)), "\u00bb");  // »
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(191)), "\u2510");  // ┐
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(254)), "\u25a0");  // ■
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>('A')), "A");
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(0)), " ");
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(7)), "\u2022");  // no bell in text
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(0x84)), "\u00e4");
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(0xE1)), "\u00df");
  EXPECT_EQ(console::cp437ToUtf8(static_cast<unsigned char>(0xFF)), "\u00a0");
  EXPECT_EQ(console::cp437ToUtf8("a\xaf" "b"), "a\u00bbb");
  // A text is its characters one by one, whatever runs of printable ones
  // stand between the others.
  std::string all, oneByOne;
  for (int c = 0; c < 256; ++c) {
    for (int run = 0; run < c % 3; ++run) all += 'x';
    all += static_cast<char>(c);
  }
  for (char c : all) oneByOne += console::cp437ToUtf8(static_cast<unsigned char>(c));
  EXPECT_EQ(console::cp437ToUtf8(all), oneByOne);
}

TEST(TranscriptOutput, RowsAsTheyScrollOffThenTheRestAtFinish) {
  CapturedFile file;
  console::TranscriptOutput output(file.get());
  Screen screen(&output);
  screen.setColour(14, 2);
  screen.write(" #1 ");
  screen.setCursor(1, 1);
  screen.write(" #2 \xbf");  // overwritten in place: only the final state shows
  screen.lineEnd();
  for (int i = 0; i < 25; ++i) screen.writeLine("x" + std::to_string(i));
  std::string scrolled = file.text();
  EXPECT_EQ(scrolled, " #2 \u2510\nx0\n");
  screen.finish();
  screen.finish();  // a second call adds nothing
  std::string all = file.text();
  EXPECT_EQ(all.find('\x1b'), std::string::npos);
  std::string expected = scrolled;
  for (int i = 1; i < 25; ++i) expected += "x" + std::to_string(i) + "\n";
  EXPECT_EQ(all, expected);
}

TEST(TranscriptOutput, ClearKeepsTheRowsThatWereSeen) {
  CapturedFile file;
  console::TranscriptOutput output(file.get());
  Screen screen(&output);
  screen.clear();  // an empty screen: nothing to keep
  screen.writeLine("before");
  screen.clear();
  screen.write("after");
  screen.finish();
  EXPECT_EQ(file.text(), "before\nafter\n");
}

TEST(TranscriptOutput, BeepWritesNothing) {
  CapturedFile file;
  console::TranscriptOutput output(file.get());
  Screen screen(&output);
  screen.beep();
  screen.finish();
  EXPECT_EQ(file.text(), "");
}

TEST(TranscriptOutput, WithColoursOnlyMarksTheRowsNotInTheNormalColour) {
  CapturedFile file;
  console::TranscriptOutput output(file.get(), {.colour = true});
  Screen screen(&output);
  screen.writeLine("plain");
  screen.setColour(12, 0);
  screen.writeLine("+++ ERROR");
  screen.setColour(7, 0);
  screen.write("a");
  screen.setColour(14, 2);
  screen.write("b");
  screen.setColour(7, 0);
  screen.write("c");
  screen.finish();
  // Nothing is cleared and the cursor never moved: the rows go where it stands.
  EXPECT_EQ(file.text(),
            "plain\n"
            "\x1b[0;91;40m+++ ERROR\x1b[0m\n"
            "a\x1b[0;93;42mb\x1b[0mc\n");
}

TEST(TerminalOutput, DrawsWithDosColoursInAnsiOrder) {
  CapturedFile file;
  console::TerminalOutput output(file.get());
  Screen screen(&output);
  screen.clear();
  screen.setColour(12, 0);  // light red
  screen.write("E");
  screen.setColour(1, 4);   // blue on red
  screen.write("B");
  screen.setColour(14, 2);  // yellow on green
  screen.write("\xfe");
  screen.hideCursor();
  screen.beep();
  screen.finish();
  std::string text = file.text();
  EXPECT_NE(text.find("\x1b[0;91;40mE"), std::string::npos);
  EXPECT_NE(text.find("\x1b[0;34;41mB"), std::string::npos);
  EXPECT_NE(text.find("\x1b[0;93;42m\u25a0"), std::string::npos);
  EXPECT_NE(text.find('\a'), std::string::npos);
  // At the end the colours are reset and the cursor shown again.
  std::size_t reset = text.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_NE(text.find("\x1b[?25h", reset), std::string::npos);
}

TEST(TerminalOutput, RedrawsOnlyChangedCells) {
  CapturedFile file;
  console::TerminalOutput output(file.get());
  Screen screen(&output);
  screen.write("abc");
  std::size_t before = file.text().size();
  screen.setCursor(1, 2);
  screen.write("B");
  std::string added = file.text().substr(before);
  std::size_t moved = added.find("\x1b[1;2H");
  ASSERT_NE(moved, std::string::npos);
  EXPECT_NE(added.find('B', moved), std::string::npos);
  EXPECT_EQ(added.find('a'), std::string::npos);
  EXPECT_EQ(added.find('c'), std::string::npos);
}

// A row of text goes out as soon as the program settles it, and once: not
// again when it scrolls off or at the end.
TEST(TranscriptOutput, SettledRowsGoOutAtOnceAndOnce) {
  CapturedFile file;
  console::TranscriptOutput output(file.get());
  Screen screen(&output);
  screen.writeLine("Reading Tolvar configuration file...");
  screen.writeLine("row 2");
  screen.setCursor(1, 1);
  screen.clearToRowEnd();
  screen.writeLine("summary");  // row 1 written over: only its final state goes
  screen.setCursor(3, 1);
  EXPECT_EQ(file.text(), "");
  screen.settle();
  EXPECT_EQ(file.text(), "summary\nrow 2\n");
  screen.settle();  // nothing new
  EXPECT_EQ(file.text(), "summary\nrow 2\n");
  // The cursor's own row is not final yet: a progress number there changes.
  screen.write(" # 1");
  screen.settle();
  screen.write("\r # 2");
  screen.lineEnd();
  screen.settle();
  EXPECT_EQ(file.text(), "summary\nrow 2\n # 2\n");
  // Rows that scroll off after they went out are not written again, the
  // others are written as they leave.
  for (int i = 4; i <= 30; ++i) screen.writeLine("x" + std::to_string(i));
  screen.finish();
  std::string expected = "summary\nrow 2\n # 2\n";
  for (int i = 4; i <= 30; ++i) expected += "x" + std::to_string(i) + "\n";
  EXPECT_EQ(file.text(), expected);
}

TEST(TranscriptOutput, SettledBlankRowsAndAClearLoseAndRepeatNothing) {
  CapturedFile file;
  console::TranscriptOutput output(file.get());
  Screen screen(&output);
  screen.writeLine("first");
  screen.lineEnd();
  screen.lineEnd();
  screen.settle();  // "first" and two blank rows
  screen.clear();   // the blank rows go without a trace of their own
  screen.writeLine("after");
  screen.settle();
  screen.write("last");
  screen.finish();
  EXPECT_EQ(file.text(), "first\n\n\nafter\nlast\n");
}

}  // namespace
