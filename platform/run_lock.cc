/*
 * Guards a run with an exclusive flock on one open descriptor. acquire() opens the lock file, then
 * polls with non-blocking attempts until it wins the lock, meets an error or passes the deadline.
 * fd_ is set only once the lock is won, so -1 means nothing is held and release() may be called
 * again without effect.
 */
#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dos_path.h"
#include "platform/files.h"

namespace platform {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

RunLock::RunLock(RunLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far goes first; overwriting fd_ would leave its descriptor open and its
    // file locked.
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RunLock::~RunLock() { release(); }

void RunLock::release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the descriptor releases the lock
    fd_ = -1;
  }
}

RunLock::Result RunLock::acquire(std::string_view dosPath, double waitSeconds,
                                 const std::function<void()>& waiting) {
  release();
  const std::string host = hostPath(dosPath);
  int fd = openWithoutForeignLink(host, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) noteNameAdded(host);
  // Kept now because the read-only attempt below can replace the last failure.
  const IoFailure createFailure = lastFailure();
  // A lock file that exists can be locked even where the folder cannot be
  // written.
  if (fd < 0 && createFailure.reason.empty())
    fd = openWithoutForeignLink(host, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    const IoFailure failure = lastFailure();
    // ENOENT from the second open only says that no file is there, so the reason it could not be
    // created is reported instead.
    if (failure.code == ENOENT) noteFailure(createFailure.hostPath, createFailure.code, createFailure.reason);
    return Result::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(waitSeconds));
  bool told = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Result::Held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      noteFailure(host, errno);
      ::close(fd);
      return Result::Failed;
    }
    if (!told) {
      told = true;
      if (waiting) waiting();
    }
    // Tested after an attempt, so a wait of 0 still tries once.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return Result::TimedOut;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace platform
