#pragma once
// The two ways the screen model is shown on standard output.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

// UTF-8 text of one code page 437 character.
std::string cp437ToUtf8(unsigned char ch);
std::string cp437ToUtf8(std::string_view text);

// For a terminal: ANSI escape sequences (16 colours), UTF-8 characters, BEL
// for the tone; the cursor is shown again and colours reset at the end.
class TerminalOutput : public ScreenOutput {
 public:
  explicit TerminalOutput(std::FILE* out);
  void changed(const Screen& screen) override;
  void rowScrolledOff(const Row& row) override;
  void rowCleared(const Row& row) override { (void)row; }  // redrawn as it changes
  void beep() override;
  void finish(const Screen& screen) override;

 private:
  void moveTo(int row, int column);  // 1-based terminal position
  void selectColour(int fg, int bg);

  std::FILE* out_;
  std::array<Row, kScreenRows> shown_{};
  bool first_ = true;
  int terminalRow_ = 0;     // where the terminal's cursor is; 0 = not known
  int terminalColumn_ = 0;
  int terminalFg_ = -1;     // the colour the terminal writes in; -1 = not known
  int terminalBg_ = -1;
  bool terminalCursorHidden_ = false;
};

// For a pipe or a file: no escape sequences; each row as plain UTF-8 text,
// trailing blanks removed, written when it scrolls off the top, and at the end
// the rows still on the screen (up to the last row that is not blank).
// With `colours`, cells in a colour other than the normal 7 on 0 are shown in
// their ANSI colour and the colour is reset at the row's end; nothing else
// (no clearing, no cursor movement) is written.
class TranscriptOutput : public ScreenOutput {
 public:
  explicit TranscriptOutput(std::FILE* out, bool colours = false);
  void rowScrolledOff(const Row& row) override;
  void finish(const Screen& screen) override;

 private:
  void writeRow(const Row& row);

  std::FILE* out_;
  bool colours_;
};

// The output for standard output: terminal or transcript.
std::unique_ptr<ScreenOutput> outputForStdout();

// For a program that clears nothing and only adds its lines below what the
// terminal already shows (Wendrick): the rows as a transcript, written where
// the terminal's cursor stands; on a terminal with their colours.
std::unique_ptr<ScreenOutput> lineOutputFor(std::FILE* out);

}  // namespace console
