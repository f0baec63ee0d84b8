// Wendrick's check of a session log quellin.log: the log is added to BBS.log
// and quellin.log is left behind, empty, exactly when it says that a message
// was entered.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "wendrick/message_check.h"

using fuzz_support::check;

// Holds Wendrick's message check against a plain search for the phrase in the same bytes. The two
// text helpers are tested first; then both log files are written to the scratch folder,
// runMessageCheck works on them there, and what it leaves is compared. Both files are written anew
// for each input, so no result depends on the one before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sessionLog(reinterpret_cast<const char*>(data), size);
  const bool entered = sessionLog.find("User entered message.") != std::string_view::npos;
  check(sessionEnteredMessage(sessionLog) == entered, "entered-message test", sessionLog);
  check(cumulativeLogEntry(sessionLog) == " \r\n" + std::string(sessionLog) + "\r\n",
        "BBS.log entry", sessionLog);

  const std::string before = "old\r\n";
  fuzz_support::writeFile(kCumulativeLogName, before);
  fuzz_support::writeFile(kSessionLogName, sessionLog);
  console::Screen screen;
  runMessageCheck(screen);

  const std::string after = fuzz_support::readFile(kCumulativeLogName);
  // The empty log needs its own branch: it holds no entered message and yet its file stays, which
  // the existence check further down would report as a failure.
  if (sessionLog.empty()) {
    check(after == before, "an empty session log adds nothing");
    check(fuzz_support::exists(kSessionLogName), "an empty session log stays");
    return 0;
  }
  check(after == before + cumulativeLogEntry(sessionLog), "session log added to BBS.log",
        sessionLog);
  check(fuzz_support::exists(kSessionLogName) == entered, "quellin.log left only for a message",
        sessionLog);
  if (entered) check(fuzz_support::readFile(kSessionLogName).empty(), "quellin.log left empty");
  return 0;
}
