#include "wendrick/message_check.h"

#include <string>

#include "console/exit_status.h"
#include "console/file_error.h"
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

int failed(console::Screen& screen, std::string_view errorLine) {
  console::showFileError(screen, errorLine, platform::lastFailure());
  return console::kExitWithErrors;
}

}  // namespace

int runMessageCheck(console::Screen& screen) {
  if (!platform::createIfMissing(kSessionLogName))
    return failed(screen, "+++ ERROR quellin.log cannot be written !");
  if (platform::fileLength(kSessionLogName) <= 0) {
    screen.writeLine("Created new quellin.log file");
    return console::kExitDone;
  }
  // The session log is read whole, whatever its size.
  std::string sessionLog;
  if (!platform::readFile(kSessionLogName, sessionLog) ||
      !platform::appendFile(kCumulativeLogName, cumulativeLogEntry(sessionLog))) {
    // Without its copy in BBS.log the session log is kept as it is; a kept
    // quellin.log only makes the batch file run Tolvar, which is harmless.
    return failed(screen, "+++ ERROR can't add quellin.log to BBS.log - quellin.log kept !");
  }
  const bool done = sessionEnteredMessage(sessionLog) ? platform::writeFile(kSessionLogName, "")
                                                      : platform::deleteFile(kSessionLogName);
  if (!done) return failed(screen, "+++ ERROR quellin.log cannot be written !");
  return console::kExitDone;
}
