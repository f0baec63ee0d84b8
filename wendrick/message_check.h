#pragma once
// Wendrick: after a caller's session, adds the host's session log
// quellin.log to BBS.log and leaves quellin.log behind, empty, only when the
// caller entered a message (or when there was no session log), so that the
// batch file can tell whether a Tolvar run is due.

#include <string_view>

#include "console/screen.h"

constexpr const char* kWendrickVersion = "v1.0";
constexpr const char* kSessionLogName = "quellin.log";
constexpr const char* kCumulativeLogName = "BBS.log";
constexpr std::string_view kMessageEnteredPhrase = "User entered message.";

// True when the session log says that a message was entered (exact bytes).
bool sessionEnteredMessage(std::string_view sessionLog);

// What BBS.log gets for one session: a line holding one blank, the session
// log with its own line ends, and CR LF.
std::string cumulativeLogEntry(std::string_view sessionLog);

// The whole run, in the current directory. Returns the exit status: 0, or
// 1 when a file could not be written (the error line says which).
int runMessageCheck(console::Screen& screen);
