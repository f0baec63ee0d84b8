#include "console/exit_status.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace console {

void tellBatchJob(std::string_view program, int status, const Screen& screen,
                  std::string_view logName) {
  if (status == kExitDone || ::isatty(STDOUT_FILENO)) return;
  std::string line(program);
  if (status == kExitStoppedEarly) {
    std::string first = screen.firstError();
    while (!first.empty() && (first.front() == ' ' || first.front() == '\r')) first.erase(0, 1);
    line += ": stopped: " + first;
  } else {
    const int errors = screen.errorCount();
    line += ": " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (!logName.empty()) line += ", see " + std::string(logName);
  }
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace console
