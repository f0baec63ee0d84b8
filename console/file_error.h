#pragma once
// How every program shows a file it could not read or write: the error line,
// and below it the host path that was tried and the system's reason.

#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/files.h"

namespace console {

// The host path and the system's reason of a failed file operation.
ErrorDetail detailOf(const platform::IoFailure& failure);

// The second line of an error about a file: the host path and the system's
// reason, indented under the error line.
std::string failureDetailLine(const platform::IoFailure& failure);

// The error line (colour 12, counted as an error), then the detail line.
void showFileError(Screen& screen, std::string_view errorLine, const platform::IoFailure& failure);

}  // namespace console
