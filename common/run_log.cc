#include "common/run_log.h"

std::string logLineText(std::string_view mark, const platform::DateTime& at,
                        std::string_view text) {
  std::string line(mark);
  line += platform::dateText(at);
  line += ' ';
  line += platform::timeText(at);
  line += text;
  return line;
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
  if (!file_.write(logLineText(mark, clock_.now(), text) + "\r\n") || !file_.flush()) {
    failed();
    file_.close();
  }
}

void RunLog::close() {
  if (file_.ok() && !file_.close()) failed();
}

void logEarlyStop(const platform::Clock& clock, const console::Screen& screen) {
  if (screen.errorCount() == 0) return;
  std::string text = screen.firstError();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.erase(0, 1);
  if (text.starts_with("+++ ")) text.erase(0, 4);
  RunLog log(clock);
  if (log.open()) log.line(logmark::kError, "  " + text);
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
