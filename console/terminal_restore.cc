#include "console/terminal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/screen.h"
#include "platform/stop_signals.h"

namespace console {

namespace {

constexpr std::size_t kLongestSequence = 48;

// Filled before any handler is installed and never changed afterwards.
char gSequences[kBelowScreenRow + 1][kLongestSequence];
std::size_t gLengths[kBelowScreenRow + 1];

// Read by the handlers; plain lock-free atomics are safe in a handler.
std::atomic<int> gFd{-1};
std::atomic<int> gRow{kRowsRestoreRow};
std::atomic<bool> gArmed{false};
std::atomic<bool> gResized{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

bool gInstalled = false;

void writeRestore() {
  if (!gArmed.exchange(false)) return;
  const int fd = gFd.load();
  int row = gRow.load();
  if (row < 0 || row > kBelowScreenRow) row = kRowsRestoreRow;
  const char* bytes = gSequences[row];
  std::size_t left = gLengths[row];
  while (left > 0) {
    const ssize_t written = ::write(fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

// A step of the end on a signal (platform/stop_signals.h): the terminal
// first, before anything else a stop leaves.
void restoreOnStop(int) { writeRestore(); }

extern "C" void noteResize(int) { gResized.store(true); }

extern "C" void restoreAtExit() {
  // What the program drew is still in the stdio buffer; it goes first.
  std::fflush(nullptr);
  writeRestore();
}

void install() {
  for (int row = 0; row <= kBelowScreenRow; ++row) {
    const std::string sequence = restoreSequence(row);
    gLengths[row] = std::min(sequence.size(), kLongestSequence);
    std::memcpy(gSequences[row], sequence.data(), gLengths[row]);
  }
  platform::addStopStep(restoreOnStop);
  struct sigaction resize {};
  resize.sa_handler = noteResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, nullptr);
  std::atexit(restoreAtExit);
}

}  // namespace

std::string restoreSequence(int freshRow) {
  std::string sequence = "\x18\x1b[0m";
  if (freshRow <= kRowsRestoreRow || freshRow > kBelowScreenRow) return sequence;
  // Resetting the scroll region moves the cursor home; it is placed after.
  sequence += "\x1b[r";
  if (freshRow <= kScreenRows) {
    sequence += "\x1b[" + std::to_string(freshRow) + ";1H";
  } else {
    sequence += "\x1b[" + std::to_string(kScreenRows) + ";1H\r\n";
  }
  sequence += "\x1b[?25h";
  return sequence;
}

void guardTerminal(int fd, int freshRow) {
  gFd.store(fd);
  setRestoreRow(freshRow);
  if (!gInstalled) {
    gInstalled = true;
    install();
  }
  gArmed.store(true);
}

void setRestoreRow(int freshRow) { gRow.store(freshRow); }

void releaseTerminal() { gArmed.store(false); }

bool terminalResized() { return gResized.exchange(false); }

}  // namespace console
