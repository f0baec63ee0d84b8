#include "wendrick/message_check.h"

#include <string>

#include "platform/files.h"

bool sessionEnteredMessage(std::string_view sessionLog) {
  return sessionLog.find(kMessageEnteredPhrase) != std::string_view::npos;
}

std::string cumulativeLogEntry(std::string_view sessionLog) {
  std::string entry = " \r\n";
  entry += sessionLog;
  entry += "\r\n";
  return entry;
}

namespace {

// The error line, then the host path and the system's reason below it.
void showFailure(console::Screen& screen, std::string_view errorLine) {
  const platform::IoFailure failure = platform::lastFailure();
  console::writeErrorLine(screen, errorLine);
  screen.setColour(12, 0);
  screen.writeLine("     " + platform::failureText(failure));
  screen.setColour(7, 0);
}

}  // namespace

int runMessageCheck(console::Screen& screen) {
  if (!platform::createIfMissing(kSessionLogName)) {
    showFailure(screen, "+++ ERROR quellin.log cannot be written !");
    return 1;
  }
  if (platform::fileLength(kSessionLogName) <= 0) {
    screen.writeLine("Created new quellin.log file");
    return 0;
  }
  // The session log is read whole, whatever its size.
  std::string sessionLog;
  if (!platform::readFile(kSessionLogName, sessionLog) ||
      !platform::appendFile(kCumulativeLogName, cumulativeLogEntry(sessionLog))) {
    // Without its copy in BBS.log the session log is kept as it is; a kept
    // quellin.log only makes the batch file run Tolvar, which is harmless.
    showFailure(screen, "+++ ERROR can't add quellin.log to BBS.log - quellin.log kept !");
    return 1;
  }
  const bool done = sessionEnteredMessage(sessionLog) ? platform::writeFile(kSessionLogName, "")
                                                      : platform::deleteFile(kSessionLogName);
  if (!done) {
    showFailure(screen, "+++ ERROR quellin.log cannot be written !");
    return 1;
  }
  return 0;
}
