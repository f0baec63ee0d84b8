/*
 * Tells a batch job on stderr how a run ended, from the errors the Screen has collected, and turns
 * on the forwarding of warnings. Both functions do nothing while standard output is a terminal.
 */
#include "console/exit_status.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/read_check.h"

namespace console {

void tellBatchJob(std::string_view program, int status, const Screen& screen,
                  std::string_view logName) {
  if (status == kExitDone || ::isatty(STDOUT_FILENO)) return;
  std::string lines(program);
  // A run that stopped early without any error shown falls through to the count below.
  if (status == kExitStoppedEarly && screen.errorCount() > 0) {
    // The error that stopped the run is the last one shown.
    const ShownError& stop = screen.errorsShown().back();
    std::string text = stop.text;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.erase(0, 1);
    lines += ": stopped: " + text + "\n";
    if (!stop.detail.empty()) {
      lines += std::string(program) + ": " + platform::absoluteHostPath(stop.detail.hostPath) +
               ": " + stop.detail.reason + "\n";
    }
  } else {
    const int errors = screen.errorCount();
    lines += ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (!logName.empty()) lines += ", see " + std::string(logName);
    lines += "\n";
  }
  // The text is built in full first, so that it goes out in one write.
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
}

void sendWarningsToBatchJob(Screen& screen, std::string_view program) {
  // Warnings noted before this call are not sent afterwards, so it has to come before the first
  // one.
  if (!::isatty(STDOUT_FILENO)) screen.sendBatchLinesTo(program, stderr);
}

}  // namespace console
