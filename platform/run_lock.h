#pragma once
// One run at a time: Tolvar and Purnox hold an exclusive lock on a lock file
// beside Tolvar.cfg while they work on the BBS. The system releases the lock
// when the process ends, however it ends, so a killed run never blocks the
// next one.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr const char* kRunLockName = "tolvar.lck";

class RunLock {
 public:
  enum class Result { Held, TimedOut, Failed };

  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;
  ~RunLock();  // releases the lock

  // Takes the lock on `dosPath` (created when missing). When another run
  // holds it, calls `waiting` once and waits up to `waitSeconds` for it.
  // Failed: the lock file could not be opened or locked (lastFailure says
  // why).
  Result acquire(std::string_view dosPath, double waitSeconds,
                 const std::function<void()>& waiting);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace platform
