// purnox: the message base packer.

#include <string>

#include "console/exit_status.h"
#include "console/program_arguments.h"
#include "console/screen.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "purnox/purnox_run.h"

// Arguments are settled first, then a screen over standard output is set up and the pack run;
// runPurnox's status becomes the process's exit status.
int main(int argc, char** argv) {
  const console::ProgramArguments arguments = console::readProgramArguments(
      argc, argv, "purnox", "Purnox " + std::string(kPurnoxVersion) + "\n",
          "Usage: purnox [--help | --version | --check]\n"
          "BBS message base packer. Run it in the directory that holds Tolvar.cfg;\n"
          "for every area whose area line names a number of messages to keep it\n"
          "deletes the old stored messages and packs message.txt and message.ndx.\n"
          "It logs to Tolvar.log. A run takes no arguments.\n"
          "\n"
          "  --check    read everything a run reads and show what it would do, changing\n"
          "             nothing (no file written, no lock, no log); run it first after\n"
          "             editing Tolvar.cfg. Its exit status is the one a run would give.\n"
          "  --help     show this text and end\n"
          "  --version  show the version and end\n"
          "\n"
          "Exit status: 0 all done; 1 finished, but with errors (see Tolvar.log); 2 stopped\n"
          "early on a configuration or host-file error; 64 usage error.\n"
          "Manual: purnox(1); the configuration: tolvar.cfg(5).\n",
      true);
  // A set endWith is the exit status itself, so the program ends here before a screen or clock
  // exists.
  if (arguments.endWith) return *arguments.endWith;
  // The screen gets a bare pointer to this output. Locals are destroyed in reverse order, so
  // declaring the output first lets it outlive the screen.
  auto output = console::outputForStdout();
  console::Screen screen(output.get());
  console::sendWarningsToBatchJob(screen, "purnox");
  platform::SystemClock clock;
  const int status = runPurnox(screen, clock, arguments.check);
  screen.finish();
  // A check writes no log, so the batch job gets an empty log name rather than a file that this
  // run did not touch.
  console::tellBatchJob("purnox", status, screen, arguments.check ? "" : "Tolvar.log");
  return status;
}
