#pragma once
// How the screen is shown on standard output, decided from what is known
// about it: a terminal or not, TERM, NO_COLOR and the terminal's size. The
// decision is a plain function of those facts, so that tests can give them.

#include <optional>
#include <string>

namespace console {

struct TerminalFacts {
  bool isTerminal = false;
  std::optional<std::string> term;  // TERM, when it is set
  bool noColour = false;            // NO_COLOR is set, whatever its value
  int columns = 0;                  // 0 when the terminal does not say
  int rows = 0;
};

enum class ScreenForm {
  Drawn,  // the 80 x 25 screen drawn in place with escape sequences
  Rows,   // the screen's rows as plain text, written as they scroll off
};

struct OutputChoice {
  ScreenForm form = ScreenForm::Rows;
  bool colour = false;  // ANSI colours (in either form)
  bool bell = false;    // the tone as BEL
  bool operator==(const OutputChoice&) const = default;
};

// True when a terminal of this size shows the whole 80 x 25 screen.
bool screenFits(int columns, int rows);

// Not a terminal: plain rows, nothing else. TERM unset, empty or "dumb":
// plain rows without colour, and BEL for the tone. A terminal smaller than
// 80 x 25, or one that does not tell its size: plain rows, so that no row is
// drawn over another. Otherwise the drawn screen. NO_COLOR drops colour in
// every form.
OutputChoice chooseOutput(const TerminalFacts& facts);

// The facts of `fd` and of this process's environment.
TerminalFacts terminalFactsOf(int fd);

// The size of the terminal on `fd`; false when it does not tell.
bool terminalSize(int fd, int& columns, int& rows);

}  // namespace console
