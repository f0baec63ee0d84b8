#include "platform/fault_injection.h"

#include <csignal>
#include <cerrno>

namespace platform::faults {

namespace {

Action armedAction = Action::None;
long armedPoint = 0;
int armedError = 0;
long passed = 0;

}  // namespace

void arm(Action action, long point, int errorCode) {
  armedAction = action;
  armedPoint = point;
  armedError = errorCode;
  passed = 0;
}

void disarm() { arm(Action::None, 0); }

long pointsPassed() { return passed; }

bool failHere() {
  ++passed;
  if (armedAction == Action::None || passed != armedPoint) return false;
  if (armedAction == Action::Kill) {
    std::raise(SIGKILL);
  }
  errno = armedError;
  return true;
}

}  // namespace platform::faults
