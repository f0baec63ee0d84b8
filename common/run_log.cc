/*
 * Appends stamped lines to the activity log and copies the screen's warnings and errors into it.
 * Lines written through RunLog pass through line(), which does nothing while no log is open, so
 * callers need not check. The stop note is armed by noteStops() and disarmed by close(), by a
 * failed write or by the destructor.
 */
#include "common/run_log.h"

#include "platform/stop_note.h"

std::string logLineText(std::string_view mark, const platform::DateTime& at,
                        std::string_view text) {
  std::string line(mark);
  line += platform::dateText(at);
  line += ' ';
  line += platform::timeText(at);
  line += text;
  return line;
}

// For example, " +++ ERROR x" becomes "  ERROR x": the blanks go first, since the "+++ " is looked
// for at the very start.
std::string logTextOf(std::string_view screenLine) {
  while (!screenLine.empty() && (screenLine.front() == ' ' || screenLine.front() == '\r'))
    screenLine.remove_prefix(1);
  if (screenLine.starts_with("+++ ")) screenLine.remove_prefix(4);
  return "  " + std::string(screenLine);
}

RunLog::~RunLog() {
  if (notesStops_) platform::disarmStopNote();
}

bool RunLog::open(std::string_view dosPath) {
  path_ = std::string(dosPath);
  file_ = platform::File::open(dosPath, platform::File::Mode::Append);
  if (!file_.ok()) failed();
  return file_.ok();
}

void RunLog::failed() {
  if (failureShown_ || screen_ == nullptr) return;
  failureShown_ = true;
  const platform::IoFailure failure = platform::lastFailure();
  console::showFileError(*screen_, "+++ ERROR " + path_ + " cannot be written !", failure);
}

void RunLog::line(std::string_view mark, std::string_view text) {
  if (!file_.ok()) return;
  const platform::DateTime now = clock_.now();
  // Keeps the stop note's clock in step with the line about to be written.
  if (notesStops_) platform::setStopNoteClock(now);
  if (!file_.write(logLineText(mark, now, text) + "\r\n") || !file_.flush()) {
    // Reported before the file is closed, so that the failure shown is the write's.
    failed();
    file_.close();
    if (notesStops_) platform::disarmStopNote();
    notesStops_ = false;
  }
}

void RunLog::noteStops(std::string_view program) {
  if (!file_.ok()) return;
  notesStops_ = platform::armStopNote(file_.hostPath(), logmark::kRun,
                                      "  " + std::string(program) + " stopped by ", clock_.now());
}

// Errors have no counter as warnings do, so a second call would log them again.
void RunLog::catchUp(const console::Screen& screen) {
  logWarnings(screen);
  for (const console::ShownError& error : screen.errorsShown()) {
    line(logmark::kError, logTextOf(error.text));
    if (!error.detail.empty()) line(logmark::kError, console::errorDetailLine(error.detail));
  }
}

void RunLog::logWarnings(const console::Screen& screen) {
  const std::vector<std::string>& warnings = screen.warningsShown();
  // The counter outlives the call: with two warnings shown and one logged, just the second is
  // written.
  for (; warningsLogged_ < warnings.size(); ++warningsLogged_)
    line(logmark::kAlert, logTextOf(warnings[warningsLogged_]));
}

void RunLog::close() {
  // Disarmed before the file closes, so a signal from here on adds no stop line.
  if (notesStops_) platform::disarmStopNote();
  notesStops_ = false;
  if (file_.ok() && !file_.close()) failed();
}

void logEarlyStop(const platform::Clock& clock, const console::Screen& screen) {
  // Warnings without an error leave no log entry here.
  if (screen.errorCount() == 0) return;
  // The log gets no screen, so a failure to open it is not shown.
  RunLog log(clock);
  if (log.open()) log.catchUp(screen);
  log.close();
}

void reportConferenceError(console::Screen& screen, RunLog& log, std::string_view errorText) {
  console::writeErrorLine(screen, " +++ " + std::string(errorText));
  log.line(logmark::kError, "  " + std::string(errorText));
}

void reportFileError(console::Screen& screen, RunLog& log, std::string_view errorText,
                     const platform::IoFailure& failure) {
  console::showFileError(screen, " +++ " + std::string(errorText), failure);
  log.line(logmark::kError, "  " + std::string(errorText));
  log.line(logmark::kError, console::failureDetailLine(failure));
}

void reportWarning(console::Screen& screen, RunLog& log, std::string_view warningText) {
  // Must come first: logWarnings finds the new text in the screen's list, after any earlier
  // warnings not yet logged.
  console::showWarning(screen, warningText);
  log.logWarnings(screen);
}
