/*
 * Runs a function in a forked child while this process holds the other side of its terminal and
 * gathers what the child writes. The read methods poll in short steps and append to `output_`;
 * once the terminal is closed, `ended_` makes further reads return at once. Read to the end before
 * calling wait(), which has no timeout: a child blocked on a full terminal would never finish.
 */
#include "tests/support/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace testing_support {

PtyChild::PtyChild(int columns, int rows, const std::function<void()>& body) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  struct termios mode {};
  cfmakeraw(&mode);
  // Output still buffered in this process would be written twice.
  std::fflush(nullptr);
  pid_ = ::forkpty(&master_, nullptr, &mode, &size);
  if (pid_ == 0) {
    body();
    // _exit does not flush stdio, so text that `body` left buffered would be lost without this.
    std::fflush(nullptr);
    ::_exit(0);
  }
}

PtyChild::~PtyChild() {
  if (pid_ > 0 && !collected_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::readSome(int milliseconds) {
  if (ended_ || master_ < 0) return false;
  struct pollfd ready {master_, POLLIN, 0};
  const int got = ::poll(&ready, 1, milliseconds);
  if (got < 0 && errno == EINTR) return true;
  // True means that the end is not reached, not that bytes came, so callers keep their own
  // deadline.
  if (got <= 0) return true;  // nothing yet
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  ended_ = true;  // EIO: every copy of the terminal's other side is closed
  return false;
}

bool PtyChild::readUntil(std::string_view marker, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (output_.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!readSome(100)) return output_.find(marker) != std::string::npos;
  }
  return true;
}

bool PtyChild::readToEnd(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (readSome(100)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

int PtyChild::wait() {
  if (pid_ > 0 && !collected_) {
    ::waitpid(pid_, &status_, 0);
    // Keeps the destructor from signalling an id that the system may have reused.
    collected_ = true;
  }
  return status_;
}

}  // namespace testing_support
