// wendrick: the message-entered check run after each caller's session.

#include <string>

#include "console/exit_status.h"
#include "console/program_arguments.h"
#include "console/screen.h"
#include "console/screen_output.h"
#include "wendrick/message_check.h"

// Answers the help and version arguments first; otherwise runs the message check in the current
// directory and returns its result as the exit status. The check writes through a screen that sits
// on a line output for stdout. That screen is finished before the status and the screen go to the
// batch job report.
int main(int argc, char** argv) {
  // The test is whether a status exists, not its value, so an exit status of 0 also ends the run
  // here.
  if (const auto status = console::answerInfoArguments(
          argc, argv, "wendrick", "Wendrick " + std::string(kWendrickVersion) + "\n",
          "Usage: wendrick [--help | --version]\n"
          "Appends quellin.log of the current directory to BBS.log. quellin.log is left\n"
          "behind, empty, when the session entered a message (or there was none), and\n"
          "deleted otherwise, so a batch file can test for it. A run takes no arguments.\n"
          "\n"
          "  --help     show this text and end\n"
          "  --version  show the version and end\n"
          "\n"
          "Exit status: 0 done; 1 BBS.log could not be written, quellin.log kept; 64 usage\n"
          "error.\n"
          "Manual: wendrick(1).\n")) {
    return *status;
  }
  // Wendrick clears nothing: its one line goes below what the terminal shows.
  auto output = console::lineOutputFor(stdout);
  // The screen gets a raw pointer, so output must be declared first to be destroyed after it.
  console::Screen screen(output.get());
  const int status = runMessageCheck(screen);
  screen.finish();
  console::tellBatchJob("wendrick", status, screen, "");
  return status;
}
