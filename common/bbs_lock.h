#pragma once
// Tolvar and Purnox never work on one BBS at the same time: each run takes
// the lock file beside Tolvar.cfg before it touches a file of the BBS.

#include "console/screen.h"
#include "platform/run_lock.h"

// A second run waits for the first this long before it gives up.
constexpr double kBbsLockWaitSeconds = 600;

// Takes the lock, showing that the run waits when another one holds it.
// False, with the error line shown, when the lock could not be had: the run
// must end.
bool takeBbsLock(console::Screen& screen, platform::RunLock& lock,
                 double waitSeconds = kBbsLockWaitSeconds);
