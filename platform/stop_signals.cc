#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Filled before the handlers can see it: a slot is written, then the count
// that makes it visible.
StopStep gSteps[kMaxStopSteps];
std::atomic<int> gStepCount{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void runStopSteps(int signalNumber) {
  const int count = gStepCount.load();
  for (int i = 0; i < count; ++i) gSteps[i](signalNumber);
  // The signal is blocked while its handler runs: raised again with its
  // default action it ends the program as soon as the handler returns.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = runStopSteps;
  sigemptyset(&action.sa_mask);
  // One stop at a time: a second signal waits until the first has run its steps.
  for (int signalNumber : kEndSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : kEndSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void addStopStep(StopStep step) {
  const int count = gStepCount.load();
  for (int i = 0; i < count; ++i)
    if (gSteps[i] == step) return;
  if (count >= kMaxStopSteps) return;
  gSteps[count] = step;
  gStepCount.store(count + 1);
  if (count == 0) installHandlers();
}

const char* stopSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

}  // namespace platform
