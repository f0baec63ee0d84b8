/*
 * Forks a child whose standard output feeds a pipe and gathers what arrives in one growing string.
 * The public reading methods all go through readSome, which polls once and appends at most one
 * buffer; waiting for the child reads nothing, so its output stays in the pipe. waitStopped and
 * wait share the collected flag with the destructor, so that a child's end is taken once.
 */
#include "tests/support/pipe_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace testing_support {

PipeChild::PipeChild(const std::function<void()>& body, const std::string& errorsTo) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  // Output still buffered in this process would be written twice.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    const int errors = ::open(errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors >= 0) ::dup2(errors, STDERR_FILENO);
    body();
    // _exit does not flush stdio buffers, so text that `body` left in them would be lost.
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(ends[1]);
  read_ = ends[0];
  if (pid_ < 0) {
    ::close(read_);
    read_ = -1;
  }
}

PipeChild::~PipeChild() {
  if (pid_ > 0 && !collected_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  if (read_ >= 0) ::close(read_);
}

// True means only that the end has not been seen: a timeout or an interrupted call gives true as
// well, so callers keep a deadline or compare sizes.
bool PipeChild::readSome(int milliseconds) {
  if (ended_ || read_ < 0) return false;
  struct pollfd ready {read_, POLLIN, 0};
  const int got = ::poll(&ready, 1, milliseconds);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return true;  // nothing yet
  char buffer[4096];
  const ssize_t n = ::read(read_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  ended_ = true;
  return false;
}

bool PipeChild::readUntil(std::string_view marker, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (output_.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!readSome(100)) return output_.find(marker) != std::string::npos;
  }
  return true;
}

void PipeChild::readWaiting() {
  // Starting one above the size lets the first pass run; a pass that adds nothing ends the loop.
  for (std::size_t before = output_.size() + 1; before != output_.size();) {
    before = output_.size();
    if (!readSome(0)) return;
  }
}

bool PipeChild::readToEnd(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (readSome(100)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

bool PipeChild::waitStopped() {
  if (pid_ <= 0 || collected_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  // waitpid gives a child's end only once, so its status is kept here for wait().
  status_ = status;
  collected_ = true;
  return false;
}

int PipeChild::wait() {
  if (pid_ > 0 && !collected_) {
    ::waitpid(pid_, &status_, 0);
    collected_ = true;
  }
  return status_;
}

}  // namespace testing_support
