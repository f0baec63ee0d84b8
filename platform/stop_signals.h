#pragma once
// What a program does when SIGINT, SIGTERM or SIGHUP ends it: each part of
// the program that must leave something in order (the terminal, the run log)
// adds a step; the handler runs the steps in the order they were added and
// then ends the program with the signal's default action, so that the shell
// sees the conventional status.

namespace platform {

// Runs inside the signal handler: only async-signal-safe calls (write(2),
// time(2), plain arithmetic, lock-free atomics).
using StopStep = void (*)(int signalNumber);

// Adds `step` once (a step added again keeps its place). The handlers are
// installed with the first step; a signal that this process ignores (nohup,
// a background job) stays ignored. At most kMaxStopSteps steps.
constexpr int kMaxStopSteps = 4;
void addStopStep(StopStep step);

// The signal's name as the log writes it: "SIGINT", "SIGTERM", "SIGHUP", or
// "a signal" for another one.
const char* stopSignalName(int signalNumber);

}  // namespace platform
