#pragma once
// Purnox, the message base packer: for every area whose area line names a
// number of messages to keep, deletes the conference's old stored messages
// and packs its message base.

#include "console/screen.h"
#include "platform/clock.h"
#include "purnox/message_base_pack.h"

constexpr const char* kPurnoxVersion = "v1.0Beta2";

// The whole run, from the start screen to the closing lines, holding the
// BBS's run lock. Returns the exit status (console/exit_status.h).
// With `check`, reads what a run reads and shows what it would trim,
// changing nothing (no lock, no log).
int runPurnox(console::Screen& screen, const platform::Clock& clock, bool check = false);
