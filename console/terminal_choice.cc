/*
 * Gathers facts about a descriptor and the environment, then starts from plain rows and grants
 * bell, colour and drawing in turn; an early return keeps what was granted so far.
 */
#include "console/terminal_choice.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "console/screen.h"

namespace console {

bool screenFits(int columns, int rows) { return columns >= kScreenColumns && rows >= kScreenRows; }

OutputChoice chooseOutput(const TerminalFacts& facts) {
  OutputChoice choice;
  if (!facts.isTerminal) return choice;
  choice.bell = true;
  if (!facts.term || facts.term->empty() || *facts.term == "dumb") return choice;
  // Decided before the size, so xterm at 79 x 25 still gets coloured rows.
  choice.colour = !facts.noColour;
  if (screenFits(facts.columns, facts.rows)) choice.form = ScreenForm::Drawn;
  return choice;
}

bool terminalSize(int fd, int& columns, int& rows) {
  struct winsize size {};
  // The call can succeed yet report 0 columns or rows; that counts as unknown, and the outputs
  // stay untouched.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

TerminalFacts terminalFactsOf(int fd) {
  TerminalFacts facts;
  facts.isTerminal = ::isatty(fd) != 0;
  if (const char* term = std::getenv("TERM")) facts.term = term;
  facts.noColour = std::getenv("NO_COLOR") != nullptr;
  if (facts.isTerminal && !terminalSize(fd, facts.columns, facts.rows)) {
    // Zeros fail screenFits, so an unknown size ends in rows.
    facts.columns = 0;
    facts.rows = 0;
  }
  return facts;
}

}  // namespace console
