/*
 * Keeps a fixed spot on the screen for the running message number and stacks other lines under it.
 * The error, detail and plain lines all go through lineBelow, which moves the stored row and the
 * count of rows below whenever the screen scrolls; showNumber then returns to that row.
 */
#include "tolvar/progress_place.h"

#include <string>

#include "common/run_log.h"
#include "console/number_print.h"

ProgressPlace::ProgressPlace(console::Screen& screen, int rowsBelow)
    : screen_(screen), row_(screen.row()), column_(screen.column()), rowsBelow_(rowsBelow) {}

void ProgressPlace::showNumber(long number) {
  back();
  screen_.write(" #" + console::numberItem(number));
}

// On a 25-row screen with the place on row 24, the first short line fills row 25. The second
// scrolls the screen by one, so the place becomes row 23 with two rows below.
void ProgressPlace::lineBelow(std::string_view text) {
  const std::size_t goneBefore = screen_.rowsGone();
  // The last row in use; a line end there opens the next one.
  screen_.setCursor(row_ + rowsBelow_, 1);
  screen_.lineEnd();
  screen_.write(text);
  // A text that exactly fills a row counts as one row, hence the size less 1; an empty text is
  // taken apart because that subtraction would wrap.
  const int rows =
      text.empty() ? 1 : 1 + static_cast<int>((text.size() - 1) / console::kScreenColumns);
  row_ -= static_cast<int>(screen_.rowsGone() - goneBefore);
  rowsBelow_ += rows;
  if (row_ < 1) {  // the place itself scrolled away
    // Takes off as many rows as the place is moved down, so that row_ + rowsBelow_ still names the
    // last row in use.
    rowsBelow_ -= 1 - row_;
    row_ = 1;
  }
}

void ProgressPlace::showError(std::string_view text) {
  screen_.countError(text);
  const int fg = screen_.foreground();
  const int bg = screen_.background();
  screen_.setColour(12, 0);
  lineBelow(text);
  screen_.setColour(fg, bg);
}

void ProgressPlace::showDetail(const platform::IoFailure& failure) {
  showDetail(console::detailOf(failure));
}

void ProgressPlace::showDetail(const console::ErrorDetail& detail) {
  screen_.noteErrorDetail(detail);
  showDetailLine(console::errorDetailLine(detail));
}

void ProgressPlace::showDetailLine(std::string_view text) {
  const int fg = screen_.foreground();
  const int bg = screen_.background();
  screen_.setColour(12, 0);
  lineBelow(text);
  screen_.setColour(fg, bg);
}

void ProgressPlace::showLine(std::string_view text) { lineBelow(text); }

void ProgressPlace::back() { screen_.setCursor(row_, column_); }

void reportFileError(ProgressPlace& place, RunLog* log, std::string_view errorText,
                     const platform::IoFailure& failure) {
  reportFileError(place, log, errorText, console::detailOf(failure));
}

void reportFileError(ProgressPlace& place, RunLog* log, std::string_view errorText,
                     const console::ErrorDetail& detail) {
  place.showError(" +++ " + std::string(errorText));
  place.showDetail(detail);
  if (log == nullptr) return;
  log->line(logmark::kError, "  " + std::string(errorText));
  log->line(logmark::kError, console::errorDetailLine(detail));
}
