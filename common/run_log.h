#pragma once
// Tolvar.log, the activity log of Tolvar and Purnox. Every line is a
// two-character mark, the date, a space, the time and the line's own text.

#include <string>
#include <string_view>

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

class RunLog {
 public:
  explicit RunLog(const platform::Clock& clock) : clock_(clock) {}
  // Opens Tolvar.log in the current directory for appending.
  bool open(std::string_view dosPath = kRunLogName);
  bool isOpen() const { return file_.ok(); }
  // Writes one line with CR LF; `text` usually begins with two spaces.
  void line(std::string_view mark, std::string_view text);
  void close() { file_.close(); }
  const platform::Clock& clock() const { return clock_; }

 private:
  const platform::Clock& clock_;
  platform::File file_;
};

// An error of one conference, after which the run goes on: " +++ " and the
// text as an error line on the screen, the text after two spaces as a "# "
// line of Tolvar.log.
void reportConferenceError(console::Screen& screen, RunLog& log, std::string_view errorText);
