#pragma once
// The two ways the screen model is shown on standard output.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/terminal_choice.h"

namespace console {

// UTF-8 text of one code page 437 character.
std::string cp437ToUtf8(unsigned char ch);
std::string cp437ToUtf8(std::string_view text);

// What an output may write besides the text.
struct OutputOptions {
  bool colour = false;  // ANSI colours
  bool bell = false;    // BEL for the tone
  bool guard = false;   // restore the terminal on every end (terminal_restore.h)
};

class TranscriptOutput;

// For a terminal of at least 80 x 25: the screen drawn in place with ANSI
// escape sequences, UTF-8 characters, BEL for the tone; scrolling stays in
// the top 25 rows. At the end the terminal is restored: colours reset,
// scroll region reset, the cursor shown on the row below the last one in
// use. Without colour no colour is ever selected. With `guard` the same
// restore is made on SIGINT, SIGTERM, SIGHUP and at exit(), and a terminal
// made smaller than 80 x 25 during the run is cleared and gets the rest as
// rows of text, so that no row is drawn over another.
class TerminalOutput : public ScreenOutput {
 public:
  explicit TerminalOutput(std::FILE* out, OutputOptions options = {.colour = true, .bell = true});
  ~TerminalOutput() override;
  void changed(const Screen& screen) override;
  void rowScrolledOff(const Row& row) override;
  // Drawn rows are redrawn as they change; rows of text keep what was seen.
  void rowCleared(const Row& row) override;
  void rowsSettled(const Screen& screen, int lastRow) override;
  void screenCleared() override;
  void beep() override;
  void finish(const Screen& screen) override;

 private:
  void moveTo(int row, int column);  // 1-based terminal position
  void selectColour(int fg, int bg);
  // False once the screen goes as rows; checks a size change first.
  bool drawing();
  void switchToRows();
  void useRows();

  std::FILE* out_;
  OutputOptions options_;
  std::unique_ptr<TranscriptOutput> rows_;  // after the terminal became too small
  std::array<Row, kScreenRows> shown_{};
  bool first_ = true;
  bool finished_ = false;
  int freshRow_ = 1;        // where the cursor goes when the terminal is restored
  int terminalRow_ = 0;     // where the terminal's cursor is; 0 = not known
  int terminalColumn_ = 0;
  int terminalFg_ = -1;     // the colour the terminal writes in; -1 = not known
  int terminalBg_ = -1;
  bool terminalCursorHidden_ = false;
};

// For a pipe, a file or a terminal that cannot show the drawn screen: no
// cursor movement; each row as plain UTF-8 text, trailing blanks removed,
// written once: as soon as the program settles it (Screen::settle), else
// when it scrolls off the top, and at the end the rows still on the screen
// (up to the last row that is not blank). With colour, cells in a colour
// other than the normal 7 on 0 are shown in their ANSI colour and the colour
// is reset at the row's end; nothing else (no clearing, no cursor movement)
// is written. With `guard` the colour is reset on every end.
class TranscriptOutput : public ScreenOutput {
 public:
  explicit TranscriptOutput(std::FILE* out, OutputOptions options = {});
  void rowScrolledOff(const Row& row) override;
  void rowsSettled(const Screen& screen, int lastRow) override;
  void screenCleared() override;
  void beep() override;
  void finish(const Screen& screen) override;

 private:
  void writeRow(const Row& row);

  std::FILE* out_;
  OutputOptions options_;
  // Rows counted from the first one this output met: how many have left the
  // screen, and how many are written. Written rows still on the screen are
  // the top ones, up to written_ - gone_.
  std::size_t gone_ = 0;
  std::size_t written_ = 0;
};

// The output for standard output, as chooseOutput decides from its facts.
std::unique_ptr<ScreenOutput> outputForStdout();
// The output for `out` given the decision; on a terminal (`isTerminal`) the
// output guards it.
std::unique_ptr<ScreenOutput> outputFor(std::FILE* out, const OutputChoice& choice,
                                        bool isTerminal);

// For a program that clears nothing and only adds its lines below what the
// terminal already shows (Wendrick): the rows as a transcript, written where
// the terminal's cursor stands; in colour where the decision allows it.
std::unique_ptr<ScreenOutput> lineOutputFor(std::FILE* out);

}  // namespace console
