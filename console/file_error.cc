#include "console/file_error.h"

namespace console {

std::string failureDetailLine(const platform::IoFailure& failure) {
  return "     " + platform::failureText(failure);
}

void showFileError(Screen& screen, std::string_view errorLine, const platform::IoFailure& failure) {
  writeErrorLine(screen, errorLine);
  screen.setColour(12, 0);
  screen.writeLine(failureDetailLine(failure));
  screen.setColour(7, 0);
}

}  // namespace console
