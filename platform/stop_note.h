#pragma once
// The line a run's log gets when SIGINT, SIGTERM or SIGHUP stops the run, so
// that a start line without an end line is explained: the log's mark, the
// date and time of the stop, the run's text and the signal's name, as in
// "+ 12-31-2026 03:30:12  Purnox stopped by SIGTERM.". It is written by the
// signal handler (platform/stop_signals.h) with one write(2), which cannot
// ask the clock: the note keeps how far the run's clock stands from the
// system's time and counts the stop's moment from there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {

// Arms the note on the log at `hostPath`, opened for appending now: a stop
// from now on writes `mark` + date + " " + time + `text` + the signal's name
// + "." + CR LF there. `now` is what the run's clock says at this moment.
// False, with nothing armed, when the log cannot be opened.
bool armStopNote(const std::string& hostPath, std::string_view mark, std::string_view text,
                 const DateTime& now);
// The run's clock says `now` at this moment (it may have been set, or the
// zone changed to summer time): the stop is counted from here.
void setStopNoteClock(const DateTime& now);
// The run ends in order: no stop line from now on, the log's descriptor closed.
void disarmStopNote();

// The seconds of `at` counted from 1970-01-01 00:00:00 as if it were UTC,
// and back; plain arithmetic, safe in a signal handler.
std::int64_t secondsOfDateTime(const DateTime& at);
DateTime dateTimeOfSeconds(std::int64_t seconds);

// The stop line for `at` and `signalNumber` into `out` (room for `room`
// bytes); its length. Safe in a signal handler.
std::size_t formatStopLine(char* out, std::size_t room, std::int64_t at, int signalNumber);

}  // namespace platform
