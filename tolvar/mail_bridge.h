#pragma once
// Tolvar's whole run, from the start screen to the closing lines.

#include "console/screen.h"
#include "platform/clock.h"

// Works in the current directory (Tolvar.cfg, Tolvar.log, the echo log) and
// in the directories the configuration names, holding the BBS's run lock.
// Every path ends the run in order. Returns the exit status
// (console/exit_status.h): done, finished with errors, or stopped early.
// With `check`, reads what a run reads and shows what it would do, changing
// nothing (no lock, no log); the exit status is the one a run would give
// for what was found.
int runMailBridge(console::Screen& screen, const platform::Clock& clock, bool check = false);
