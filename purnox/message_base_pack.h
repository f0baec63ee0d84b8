#pragma once
// Packing a conference's message base: message.txt is renamed to
// message.bak and copied back with the recent records only, and message.ndx
// is rebuilt in the same pass.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/message_base.h"

// Where the old text lies while a pack runs.

// The pack's header lines are at most this long once trailing blanks are
// removed, so a nine-digit message number is the widest it reads.
constexpr std::size_t kPackHeaderBound = 22;

// A header line of message.txt as the pack sees it.
bool isPackHeaderLine(std::string_view line);
// Columns 14 to the end: the message number text, blanks included.
std::string_view headerNumberText(std::string_view headerLine);
// The index line (no line end) for a kept header line whose record begins at
// `offset` in the new message.txt. A number text of more than six characters
// is written whole, so the line's later columns move right by the excess.
std::string packIndexLine(std::string_view headerLine, std::int64_t offset);

// The moments at which the text of a conference is most exposed while it is
// packed; tests stop the pack there.
enum class PackPoint {
  AfterRename,         // message.bak holds the text, nothing written yet
  AfterFirstRecord,    // the first kept record's header line has been written
  AfterCopy,           // every line written, not yet on disk
  BeforeBackupDelete,  // message.txt and message.ndx are on disk
};
// Returns false to stop the pack at that point, as if the process had died.
using PackHook = std::function<bool(PackPoint)>;

enum class PackStatus {
  Packed,
  BackupExists,       // left from a pack that stopped: the only full copy
  TextMissing,
  RenameFailed,
  CreateFailed,       // the new files could not be made; the old text is back
  ReadFailed,         // message.bak could not be read to its end; it stays
  WriteFailed,        // the new files are incomplete; the old text stays in message.bak
  BackupNotDeleted,   // packed, but message.bak could not be deleted
  Stopped,            // the hook stopped the pack
};

struct PackResult {
  PackStatus status = PackStatus::Packed;
  long dropped = 0;  // records left out; meaningful when Packed or BackupNotDeleted
};

// Keeps the records numbered highest - keep or more whose status is not "K".
// Refuses to touch the conference when a message.bak is already there.
PackResult packMessageBase(const std::string& conferenceDir, std::int64_t highest,
                           double keep, const PackHook& hook = {});

// The error text for a pack that did not finish ("ERROR ..."); empty for
// Packed. The screen shows it after " +++ ", Tolvar.log after "  ".
std::string packErrorText(PackStatus status, std::string_view conferenceDir);

// Lines of the conference's message.ndx, an empty line and an unended last
// line included; 0 when the file is missing.
long countIndexLines(std::string_view conferenceDir);
