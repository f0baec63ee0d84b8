#pragma once
// What a run that stopped (killed, a power loss, a full disk) may have left
// in a conference's folder, and how the next run of Tolvar or Purnox puts it
// right before it works there:
//  - a pack whose new files were complete: the switch is finished;
//  - a pack that had not begun its switch: its new files are removed;
//  - a record appended to message.txt without its index line (or with part
//    of it): both files are cut back to what they were before it;
//  - temporary files of an export or of a state file: removed.

#include <string>

#include "common/run_log.h"
#include "console/screen.h"

// The pack writes the new base under these names in the conference folder;
// the switch file, written once both are on disk, holds the note
// (tolvar.jnl) that goes with the packed base and says the switch began.
constexpr const char* kPackTextName = "message.txt.new";
constexpr const char* kPackIndexName = "message.ndx.new";
constexpr const char* kPackSwitchName = "message.swap";
// A stored message being exported is written under this suffix, then linked
// to its own name.
constexpr const char* kStagedSuffix = ".tmp";

// Puts the conference right; shows and logs what it could not repair.
// False when the conference must be left alone in this run.
bool recoverConference(const std::string& conferenceDir, console::Screen& screen, RunLog& log);

// Completes a pack switch whose switch file exists: the new files take the
// names message.txt and message.ndx, the note is written, the switch file
// goes. False on a failure (platform::lastFailure says why).
bool finishPackSwitch(const std::string& conferenceDir);
