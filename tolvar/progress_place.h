#pragma once
// The place where a pass shows the number of the message it works on, and
// the lines it shows below that place: each line goes below the ones already
// shown, so that none hides another and the next number overwrites none of
// them; the place follows the screen when it scrolls.

#include <string_view>

#include "console/screen.h"
#include "platform/files.h"

class RunLog;

class ProgressPlace {
 public:
  // The place is where the cursor stands now; `rowsBelow` rows below it are
  // taken already (by the lines of an earlier place on the same row).
  explicit ProgressPlace(console::Screen& screen, int rowsBelow = 0);

  // " #" and the number (number-print convention) at the place.
  void showNumber(long number);
  // A line in colour 12 below the place and the lines before it; counted as
  // an error line.
  void showError(std::string_view text);
  // The host path and the system's reason, under the error line.
  void showDetail(const platform::IoFailure& failure);
  void showDetail(const console::ErrorDetail& detail);
  // Another line of the error above it, in colour 12 (not counted again).
  void showDetailLine(std::string_view text);
  // A line in the current colour below the place (not an error).
  void showLine(std::string_view text);
  // Puts the cursor back at the place.
  void back();
  // Rows below the place that hold the lines shown.
  int rowsBelow() const { return rowsBelow_; }

 private:
  void lineBelow(std::string_view text);

  console::Screen& screen_;
  int row_;
  int column_;
  int rowsBelow_ = 0;
};

// A file that a pass could not read or write: " +++ " and `errorText` below
// the place, the host path and the system's reason under it; Tolvar.log,
// when there is one, gets both as "# " lines.
void reportFileError(ProgressPlace& place, RunLog* log, std::string_view errorText,
                     const platform::IoFailure& failure);
// The same for a file whose content is at fault: the detail says what is
// wrong with it ("bbs/GENERAL/57.msg: the file holds 190 bytes, less than 191").
void reportFileError(ProgressPlace& place, RunLog* log, std::string_view errorText,
                     const console::ErrorDetail& detail);
