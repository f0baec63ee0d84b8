#pragma once
// Tolvar's whole run, from the start screen to the closing lines.

#include "console/screen.h"
#include "platform/clock.h"

// Works in the current directory (Tolvar.cfg, Tolvar.log, the echo log) and
// in the directories the configuration names. Every path ends the run in
// order; the program's exit status is 0 after it.
void runMailBridge(console::Screen& screen, const platform::Clock& clock);
