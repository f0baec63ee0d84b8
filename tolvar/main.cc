// tolvar: the mail bridge between the BBS message bases and the network.

#include <string>

#include "console/exit_status.h"
#include "console/program_arguments.h"
#include "console/screen.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "tolvar/conference_context.h"
#include "tolvar/mail_bridge.h"

// The arguments decide first whether there is a run at all. Only then are the output, the screen
// and the clock made and handed to runMailBridge, whose result becomes the exit status of the
// process.
int main(int argc, char** argv) {
  const console::ProgramArguments arguments = console::readProgramArguments(
      argc, argv, "tolvar", "Tolvar " + std::string(kTolvarVersion) + "\n",
          "Usage: tolvar [--help | --version | --check]\n"
          "Imports new stored messages (N.msg) into the BBS conferences and exports new\n"
          "BBS messages as stored messages, for every area of Tolvar.cfg in the current\n"
          "directory. Logs to Tolvar.log and writes the echo log. A run takes no arguments.\n"
          "\n"
          "  --check    read everything a run reads and show what it would do, changing\n"
          "             nothing (no file written, no lock, no log); run it first after\n"
          "             editing Tolvar.cfg. Its exit status is the one a run would give.\n"
          "  --help     show this text and end\n"
          "  --version  show the version and end\n"
          "\n"
          "Exit status: 0 all done; 1 finished, but with errors (see Tolvar.log); 2 stopped\n"
          "early on a configuration or host-file error; 64 usage error.\n"
          "Manual: tolvar(1); the configuration: tolvar.cfg(5).\n",
      true);
  // When endWith is set it holds the exit status, and the process ends here before a screen exists
  // or the bridge is called.
  if (arguments.endWith) return *arguments.endWith;
  auto output = console::outputForStdout();
  // The screen gets a plain pointer to the output, so output must be declared first: locals are
  // destroyed in reverse order, and it has to outlive the screen.
  console::Screen screen(output.get());
  console::sendWarningsToBatchJob(screen, "tolvar");
  platform::SystemClock clock;
  const int status = runMailBridge(screen, clock, arguments.check);
  screen.finish();
  // A --check run writes no log, so an empty name is passed in place of Tolvar.log.
  console::tellBatchJob("tolvar", status, screen, arguments.check ? "" : "Tolvar.log");
  return status;
}
