#pragma once
// What a run that stopped (killed, a power loss, a full disk) may have left
// in a conference's folder, and how the next run of Tolvar or Purnox puts it
// right before it works there:
//  - a pack whose switch began: finished when its new files are the ones
//    its switch note names, given up when one never reached the disk and
//    nothing depends on it, otherwise left for the sysop;
//  - a pack that had not begun its switch: its new files are removed;
//  - a record appended to message.txt without its index line (or with part
//    of it): both files are cut back to what they were before it;
//  - temporary files of an export or of a state file: removed.

#include <string>

#include "common/base_journal.h"
#include "common/pack_switch.h"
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
// False when the conference must be left alone in this run. `note`, when
// given, gets the conference's note (tolvar.jnl) as recovery leaves it, as
// readBaseJournal would read it then.
bool recoverConference(const std::string& conferenceDir, console::Screen& screen, RunLog& log,
                       BaseJournal* note = nullptr);

// What recoverConference would do, with nothing changed: a line for each
// repair it would make, and the same error lines for what would keep the
// conference waiting (false then).
bool previewRecovery(const std::string& conferenceDir, console::Screen& screen, RunLog& log);

// Completes a pack switch whose switch file (holding `note`) is on the disk:
// the new files take the names message.txt and message.ndx (those marked to
// be renamed), the note of the packed base is written, the switch file goes.
// False on a failure (platform::lastFailure says why).
bool switchPackedBase(const std::string& conferenceDir, const PackSwitch& note, bool renameText,
                      bool renameIndex);
