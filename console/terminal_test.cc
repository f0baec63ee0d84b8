// How the screen goes to a terminal: the choice of form from the terminal's
// facts, what each form writes, and the restore at every end of the program,
// signals included (on a real pseudo-terminal).

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/screen_output.h"
#include "console/terminal_choice.h"
#include "console/terminal_restore.h"
#include "tests/support/captured_file.h"
#include "tests/support/pty_child.h"

namespace {

using console::OutputChoice;
using console::Screen;
using console::ScreenForm;
using console::TerminalFacts;

using testing_support::CapturedFile;

bool holdsCursorMove(const std::string& text) {
  for (std::size_t at = text.find("\x1b["); at != std::string::npos;
       at = text.find("\x1b[", at + 1)) {
    std::size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && (text[end] == 'H' || text[end] == 'J' || text[end] == 'r'))
      return true;
  }
  return false;
}

bool holdsColour(const std::string& text) { return text.find("\x1b[0;") != std::string::npos; }

TEST(ChooseOutput, FromTerminalTermNoColourAndSize) {
  struct Case {
    const char* title;
    TerminalFacts facts;
    OutputChoice choice;
  };
  const OutputChoice drawn{ScreenForm::Drawn, true, true};
  const OutputChoice drawnPlain{ScreenForm::Drawn, false, true};
  const OutputChoice rowsInColour{ScreenForm::Rows, true, true};
  const OutputChoice rowsOnTerminal{ScreenForm::Rows, false, true};
  const OutputChoice pipe{ScreenForm::Rows, false, false};
  const Case cases[] = {
      {"80x25 xterm", {true, "xterm", false, 80, 25}, drawn},
      {"larger", {true, "xterm-256color", false, 200, 60}, drawn},
      {"NO_COLOR", {true, "xterm", true, 80, 25}, drawnPlain},
      {"79 columns", {true, "xterm", false, 79, 25}, rowsInColour},
      {"60x15", {true, "screen", false, 60, 15}, rowsInColour},
      {"24 rows", {true, "xterm", false, 132, 24}, rowsInColour},
      {"small, NO_COLOR", {true, "xterm", true, 60, 15}, rowsOnTerminal},
      {"size not told", {true, "xterm", false, 0, 0}, rowsInColour},
      {"TERM=dumb", {true, "dumb", false, 80, 25}, rowsOnTerminal},
      {"TERM unset", {true, std::nullopt, false, 80, 25}, rowsOnTerminal},
      {"TERM empty", {true, "", false, 80, 25}, rowsOnTerminal},
      {"pipe", {false, "xterm", false, 0, 0}, pipe},
      {"pipe, whatever its facts say", {false, "xterm", false, 80, 25}, pipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const OutputChoice got = console::chooseOutput(c.facts);
    EXPECT_EQ(got.form, c.choice.form);
    EXPECT_EQ(got.colour, c.choice.colour);
    EXPECT_EQ(got.bell, c.choice.bell);
  }
}

TEST(RestoreSequence, ResetsColourScrollRegionCursorAndPlacesAFreshLine) {
  EXPECT_EQ(console::restoreSequence(console::kRowsRestoreRow), "\x18\x1b[0m");
  EXPECT_EQ(console::restoreSequence(1), "\x18\x1b[0m\x1b[r\x1b[1;1H\x1b[?25h");
  EXPECT_EQ(console::restoreSequence(12), "\x18\x1b[0m\x1b[r\x1b[12;1H\x1b[?25h");
  EXPECT_EQ(console::restoreSequence(25), "\x18\x1b[0m\x1b[r\x1b[25;1H\x1b[?25h");
  // Below a screen whose last row is in use: a line end on row 25.
  EXPECT_EQ(console::restoreSequence(console::kBelowScreenRow),
            "\x18\x1b[0m\x1b[r\x1b[25;1H\r\n\x1b[?25h");
}

// The cursor ends on the row below the last one in use, wherever the
// program left it, so the shell's prompt overwrites nothing.
TEST(TerminalOutput, EndsWithTheRestoreBelowTheLastRowInUse) {
  struct Case {
    const char* title;
    int rowsWritten;
    int cursorRow;
    std::string ending;
  };
  const Case cases[] = {
      {"after a line end", 3, 4, "\x1b[4;1H"},
      {"cursor moved up", 5, 2, "\x1b[6;1H"},
      {"empty screen", 0, 1, "\x1b[1;1H"},
      {"all 25 rows", 25, 25, "\x1b[25;1H\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CapturedFile file;
    console::TerminalOutput output(file.get());
    Screen screen(&output);
    screen.clear();
    for (int r = 1; r <= c.rowsWritten; ++r) {
      screen.setCursor(r, 1);
      screen.write("row " + std::to_string(r));
    }
    screen.setCursor(c.cursorRow, 1);
    screen.hideCursor();
    screen.finish();
    const std::string text = file.text();
    const std::string restore = "\x18\x1b[0m\x1b[r" + c.ending + "\x1b[?25h";
    ASSERT_GE(text.size(), restore.size());
    EXPECT_EQ(text.substr(text.size() - restore.size()), restore);
  }
}

TEST(TerminalOutput, WithoutColourSelectsNoColourButStillDraws) {
  CapturedFile file;
  console::TerminalOutput output(file.get(), {.colour = false, .bell = true});
  Screen screen(&output);
  screen.clear();
  screen.setColour(14, 2);
  screen.writeLine("banner");
  screen.setColour(12, 0);
  screen.write("error");
  screen.finish();
  const std::string text = file.text();
  EXPECT_FALSE(holdsColour(text)) << text;
  EXPECT_NE(text.find("banner"), std::string::npos);
  const std::size_t secondRow = text.find("\x1b[2;1H");
  ASSERT_NE(secondRow, std::string::npos) << text;
  EXPECT_NE(text.find("error", secondRow), std::string::npos) << text;
}

TEST(TerminalOutput, AnEndWithoutFinishStillRestores) {
  CapturedFile file;
  {
    console::TerminalOutput output(file.get());
    Screen screen(&output);
    screen.writeLine("half a run");
    screen.hideCursor();
  }
  const std::string text = file.text();
  const std::string restore = "\x18\x1b[0m\x1b[r\x1b[2;1H\x1b[?25h";
  ASSERT_GE(text.size(), restore.size());
  EXPECT_EQ(text.substr(text.size() - restore.size()), restore);
}

// The rows forms of the choice: no cursor movement in any of them, colour
// only where allowed, the tone only on a terminal.
TEST(OutputFor, RowsFormsWriteRowsAndOnlyTheColourTheyMay) {
  struct Case {
    const char* title;
    TerminalFacts facts;
    bool colour;
    bool bell;
  };
  const Case cases[] = {
      {"pipe", {false, "xterm", false, 0, 0}, false, false},
      {"TERM=dumb", {true, "dumb", false, 80, 25}, false, true},
      {"TERM unset", {true, std::nullopt, false, 80, 25}, false, true},
      {"60x15", {true, "xterm", false, 60, 15}, true, true},
      {"60x15, NO_COLOR", {true, "xterm", true, 60, 15}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CapturedFile file;
    // Not guarded: the file is not a terminal.
    auto output = console::outputFor(file.get(), console::chooseOutput(c.facts), false);
    Screen screen(output.get());
    screen.clear();
    screen.setColour(14, 2);
    screen.writeLine("---Tolvar banner");
    screen.setColour(7, 0);
    for (int i = 1; i <= 30; ++i) screen.writeLine("row " + std::to_string(i));
    screen.beep();
    screen.finish();
    const std::string text = file.text();
    EXPECT_FALSE(holdsCursorMove(text)) << text;
    EXPECT_EQ(holdsColour(text), c.colour) << text;
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.colour) << text;
    EXPECT_EQ(text.find('\a') != std::string::npos, c.bell);
    std::string plain = text;
    for (std::size_t at; (at = plain.find('\x1b')) != std::string::npos;)
      plain.erase(at, plain.find('m', at) - at + 1);
    plain.erase(std::remove(plain.begin(), plain.end(), '\a'), plain.end());
    std::string expected = "---Tolvar banner\n";
    for (int i = 1; i <= 30; ++i) expected += "row " + std::to_string(i) + "\n";
    EXPECT_EQ(plain, expected);
  }
}

// What a child on a pseudo-terminal does before it waits: the run's screen
// from the real choice of output (TERM set, the terminal 80 x 25), an error
// row, the cursor hidden, a banner colour left on, and a mark that the parent
// waits for. The signals are those of a program started in the foreground.
void drawAndWait(bool endByExit) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, SIG_DFL);
  ::setenv("TERM", "xterm", 1);
  ::unsetenv("NO_COLOR");
  auto output = console::outputForStdout();
  Screen screen(output.get());
  screen.clear();
  screen.setColour(12, 0);
  screen.writeLine("+++ ERROR row one");
  screen.hideCursor();
  screen.setColour(14, 2);
  screen.write("READY");
  if (endByExit) std::exit(3);
  for (;;) ::pause();
}

TEST(TerminalRestore, EverySignalAndExitLeaveTheRestoreAtTheEnd) {
  struct Case {
    const char* title;
    int signalNumber;  // 0: the program calls exit(3) itself
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"exit", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testing_support::PtyChild child(80, 25, [&] { drawAndWait(c.signalNumber == 0); });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.readUntil("READY")) << child.output();
    if (c.signalNumber != 0) ::kill(child.pid(), c.signalNumber);
    EXPECT_TRUE(child.readToEnd());
    const int status = child.wait();
    if (c.signalNumber != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    const std::string& out = child.output();
    // The screen was drawn, the scroll region set and the cursor hidden ...
    EXPECT_NE(out.find("\x1b[1;25r"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;93;42mREADY"), std::string::npos) << out;
    // ... and the last bytes put it all back, the cursor below row 2.
    const std::string restore = "\x18\x1b[0m\x1b[r\x1b[3;1H\x1b[?25h";
    ASSERT_GE(out.size(), restore.size());
    EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
    EXPECT_EQ(out.find(restore), out.size() - restore.size());  // once
  }
}

// A terminal made smaller than 80 x 25 during the run gets no more drawing:
// it is reset and cleared, and the rest of the run comes as rows of text.
TEST(TerminalRestore, ATerminalMadeTooSmallGetsTheRestAsRows) {
  testing_support::PtyChild child(80, 25, [] {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    auto output = console::outputForStdout();
    Screen screen(output.get());
    screen.clear();
    screen.writeLine("drawn row");
    screen.write("READY");
    char go;
    if (::read(STDIN_FILENO, &go, 1) != 1) std::exit(5);
    screen.lineEnd();
    screen.setColour(12, 0);
    for (int i = 1; i <= 30; ++i) screen.writeLine("row " + std::to_string(i));
    screen.setColour(7, 0);
    screen.finish();
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("READY")) << child.output();
  struct winsize small {};
  small.ws_col = 60;
  small.ws_row = 15;
  ASSERT_EQ(::ioctl(child.masterFd(), TIOCSWINSZ, &small), 0);
  ASSERT_EQ(::write(child.masterFd(), "g", 1), 1);
  EXPECT_TRUE(child.readToEnd());
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string& out = child.output();
  const std::string reset = "\x18\x1b[0m\x1b[r\x1b[?25h\x1b[H\x1b[2J";
  const std::size_t switched = out.find(reset);
  ASSERT_NE(switched, std::string::npos) << out;
  const std::string rest = out.substr(switched + reset.size());
  EXPECT_FALSE(holdsCursorMove(rest)) << rest;
  std::string expected = "drawn row\nREADY\n";
  for (int i = 1; i <= 30; ++i) expected += "\x1b[0;91;40mrow " + std::to_string(i) + "\x1b[0m\n";
  EXPECT_EQ(rest, expected);
}

}  // namespace
