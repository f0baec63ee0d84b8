/*
 * Turns a failed file operation into an error line and a detail line, taking the reason from
 * strerror when the failure carries none.
 */
#include "console/file_error.h"

#include <cstring>

namespace console {

ErrorDetail detailOf(const platform::IoFailure& failure) {
  return {failure.hostPath,
          failure.reason.empty() ? std::string(std::strerror(failure.code)) : failure.reason};
}

std::string failureDetailLine(const platform::IoFailure& failure) {
  return errorDetailLine(detailOf(failure));
}

void showFileError(Screen& screen, std::string_view errorLine, const platform::IoFailure& failure) {
  writeErrorLine(screen, errorLine);
  // writeErrorLine has put the colour back to 7, so the detail line needs 12 again.
  screen.setColour(12, 0);
  writeErrorDetail(screen, detailOf(failure));
  screen.setColour(7, 0);
}

}  // namespace console
