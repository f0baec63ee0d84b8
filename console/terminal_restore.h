#pragma once
// Puts the terminal back the way the shell expects it when the program ends:
// at its normal end, at exit(), and on SIGINT, SIGTERM and SIGHUP. The
// sequences are made in advance, so that the signal handler only picks one
// and writes it with write(2); it is the first step of the stop
// (platform/stop_signals.h), which then ends the program with the signal's
// default action, so the shell sees the conventional status.

#include <string>

namespace console {

// Row 0: the screen is written as rows of text; only the colour is reset.
// Rows 1-25: the drawn screen; the cursor goes to column 1 of that row.
// Row 26: below a drawn screen whose last row is in use.
constexpr int kRowsRestoreRow = 0;
constexpr int kBelowScreenRow = 26;

// The bytes that restore the terminal with the cursor on `freshRow`: a CAN
// that ends any escape sequence cut short, the colours reset, and for the
// drawn screen the scroll region reset, the cursor at column 1 of `freshRow`
// (a line end below row 25) and shown again.
std::string restoreSequence(int freshRow);

// The terminal on `fd` is about to be changed: from now on an end restores
// it. The handlers are installed on the first call; a signal that this
// process ignores stays ignored.
void guardTerminal(int fd, int freshRow);

// The row where the cursor is to stand after the restore (see above).
void setRestoreRow(int freshRow);

// The terminal has been restored: an end from now on writes nothing more.
void releaseTerminal();

// True once after the terminal's size changed (SIGWINCH) since the last call.
bool terminalResized();

}  // namespace console
