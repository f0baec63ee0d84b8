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
  file_ = platform::File::open(dosPath, platform::File::Mode::Append);
  return file_.ok();
}

void RunLog::line(std::string_view mark, std::string_view text) {
  if (!file_.ok()) return;
  file_.write(logLineText(mark, clock_.now(), text) + "\r\n");
  // Each line reaches the file at once, so a run that stops still leaves its trail.
  file_.flush();
}

void reportConferenceError(console::Screen& screen, RunLog& log, std::string_view errorText) {
  console::writeErrorLine(screen, " +++ " + std::string(errorText));
  log.line(logmark::kError, "  " + std::string(errorText));
}
