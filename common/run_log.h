#pragma once
// Tolvar.log, the activity log of Tolvar and Purnox. Every line is a
// two-character mark, the date, a space, the time and the line's own text.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/file_error.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/files.h"

constexpr const char* kRunLogName = "Tolvar.log";

namespace logmark {
constexpr std::string_view kRun = "+ ";
constexpr std::string_view kTransfer = ": ";
constexpr std::string_view kAlert = "! ";
constexpr std::string_view kError = "# ";
}  // namespace logmark

// mark + "mm-dd-yyyy" + " " + "hh:mm:ss" + text (no line end).
std::string logLineText(std::string_view mark, const platform::DateTime& at,
                        std::string_view text);

// The text of a screen's error or warning line as the log gives it: two
// spaces and the line without its leading blanks and "+++ ".
std::string logTextOf(std::string_view screenLine);

class RunLog {
 public:
  // `screen`, when given, shows the error line of a log that cannot be
  // written (once per run).
  explicit RunLog(const platform::Clock& clock, console::Screen* screen = nullptr)
      : clock_(clock), screen_(screen) {}
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  // Opens Tolvar.log in the current directory for appending; on failure the
  // error line is shown and the run goes on without a log.
  bool open(std::string_view dosPath = kRunLogName);
  bool isOpen() const { return file_.ok(); }
  // Writes one line with CR LF; `text` usually begins with two spaces. Each
  // line reaches the file at once, so a run that stops still leaves its
  // trail.
  void line(std::string_view mark, std::string_view text);
  // From now until close(), a run stopped by SIGINT, SIGTERM or SIGHUP
  // leaves "+ ", the time and "  <program> stopped by SIGTERM." in the log.
  void noteStops(std::string_view program);
  // What `screen` showed before the log was open, called once right after
  // the run's start line: the warnings as "! " lines, then each error line
  // and its detail line as "# " lines (a conference whose state file could
  // not be created, say).
  void catchUp(const console::Screen& screen);
  // The warning lines `screen` showed that the log does not hold yet, as
  // "! " lines.
  void logWarnings(const console::Screen& screen);
  // Closes the log; a failure is shown like a failed write.
  void close();
  const platform::Clock& clock() const { return clock_; }

 private:
  void failed();

  const platform::Clock& clock_;
  console::Screen* screen_;
  std::string path_ = kRunLogName;
  platform::File file_;
  bool failureShown_ = false;
  bool notesStops_ = false;
  std::size_t warningsLogged_ = 0;
};

// A run that stopped before its status table leaves its warnings and its
// error lines in Tolvar.log too, when the log can be written (as
// RunLog::catchUp writes them): "! " lines for the warnings, then "# " lines
// for each error (its text without "+++ ") and the detail line under it.
void logEarlyStop(const platform::Clock& clock, const console::Screen& screen);

// An error of one conference, after which the run goes on: " +++ " and the
// text as an error line on the screen, the text after two spaces as a "# "
// line of Tolvar.log.
void reportConferenceError(console::Screen& screen, RunLog& log, std::string_view errorText);

// The same for a file that could not be read or written: the error line,
// then the line with the host path and the system's reason, on the screen
// and in Tolvar.log.
void reportFileError(console::Screen& screen, RunLog& log, std::string_view errorText,
                     const platform::IoFailure& failure);

// A warning found during the run: shown (console::showWarning), in the log
// as a "! " line, and off a terminal on standard error.
void reportWarning(console::Screen& screen, RunLog& log, std::string_view warningText);
