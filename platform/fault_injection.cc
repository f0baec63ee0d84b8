/*
 * Counts each change announced through failHere() and, at an armed point, kills the process or
 * makes the change fail with a chosen errno; all state is process-wide.
 */
#include "platform/fault_injection.h"

#include <csignal>
#include <cerrno>

#include "platform/change_guard.h"

namespace platform::faults {

namespace {

Action armedAction = Action::None;
long armedPoint = 0;
int armedError = 0;
long armedCount = 1;
long passed = 0;

}  // namespace

void arm(Action action, long point, int errorCode, long count) {
  armedAction = action;
  armedPoint = point;
  armedError = errorCode;
  armedCount = count;
  passed = 0;
}

void disarm() { arm(Action::None, 0); }

long pointsPassed() { return passed; }

bool failHere() {
  ++passed;
  if (changesRefused()) {
    errno = EROFS;
    return true;
  }
  if (armedAction == Action::None || passed < armedPoint) return false;
  if (armedAction == Action::Kill) {
    if (passed == armedPoint) std::raise(SIGKILL);
    return false;
  }
  // With point 3 and count 2, passes 3 and 4 fail and pass 5 goes through again.
  if (passed >= armedPoint + armedCount) return false;
  errno = armedError;
  return true;
}

}  // namespace platform::faults
