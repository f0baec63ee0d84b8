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

void runMessageCheck(console::Screen& screen) {
  platform::createIfMissing(kSessionLogName);
  if (platform::fileLength(kSessionLogName) <= 0) {
    screen.writeLine("Created new quellin.log file");
    return;
  }
  // The session log is read whole, whatever its size.
  std::string sessionLog;
  if (!platform::readFile(kSessionLogName, sessionLog) ||
      !platform::appendFile(kCumulativeLogName, cumulativeLogEntry(sessionLog))) {
    // Without its copy in BBS.log the session log is kept as it is; a kept
    // quellin.log only makes the batch file run Tolvar, which is harmless.
    console::writeErrorLine(screen, "+++ ERROR can't add quellin.log to BBS.log - quellin.log kept !");
    return;
  }
  if (sessionEnteredMessage(sessionLog)) {
    platform::writeFile(kSessionLogName, "");
  } else {
    platform::deleteFile(kSessionLogName);
  }
}
