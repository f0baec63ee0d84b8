#pragma once
// Packing a conference's message base: message.txt is copied with the
// recent records only, and message.ndx is rebuilt in the same pass.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/message_base.h"
#include "platform/files.h"

enum class PackStatus {
  Packed,
  BackupExists,   // a message.bak an older version left from a pack that stopped
  TextMissing,
  ReadFailed,     // message.txt could not be read to its end; nothing changed
  WriteFailed,    // the new files could not be written; nothing changed
  SwitchStopped,  // the new files are on disk but not yet in place; the next run finishes it
};

struct PackResult {
  PackStatus status = PackStatus::Packed;
  long dropped = 0;  // records left out; meaningful when Packed
  platform::IoFailure failure;  // what failed, for the error's detail line
};

// Keeps the records numbered highest - keep or more whose status is not "K".
// The new message.txt and message.ndx are written under temporary names
// beside the old ones and synced; then a switch file is written, and only
// then do the new files take the old names. A pack stopped before the switch
// file leaves the base as it was; one stopped after it is finished by the
// next run of Tolvar or Purnox (base_recovery.h). The note of the
// conference (tolvar.jnl) is carried over to the packed base. A message.bak
// left by an older version is never touched: the conference is not packed.
PackResult packMessageBase(const std::string& conferenceDir, std::int64_t highest, double keep);

// What a pack would do, with nothing written (a check): the records it
// would drop, by the same rule; TextMissing or ReadFailed as a pack would
// meet them.
PackResult countPackDrops(const std::string& conferenceDir, std::int64_t highest, double keep);

// The error text for a pack that did not finish ("ERROR ..."); empty for
// Packed. The screen shows it after " +++ ", Tolvar.log after "  ".
std::string packErrorText(PackStatus status, std::string_view conferenceDir);

// Lines of the conference's message.ndx, an empty line and an unended last
// line included; 0 when the file is missing.
long countIndexLines(std::string_view conferenceDir);
