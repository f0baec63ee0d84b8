#pragma once
// tolvar.jnl: a conference's note of the bridge's own unfinished work on its
// message base, kept beside message.txt where only Tolvar and Purnox look.
//
// Before the import appends a record to message.txt and its line to
// message.ndx it notes both files' lengths and the two sizes it is about to
// append. A run that stops in between leaves the note behind, and the next
// run cuts exactly those bytes off again: a record without its index line is
// never read as a message. The note also says how far message.dat and
// dunletr.dat account for message.txt, and whether that bookkeeping is due.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

constexpr const char* kBaseJournalName = "tolvar.jnl";

// What the last run learnt of message.ndx, so that a run that finds it
// unchanged need not read it again: its `length` bytes (ending in CR LF) hold
// `lineEnds` lines and no number above `highestNumber`. The index counts as
// unchanged only with the same length, the same time of its last change
// (`changedNs`) and the same bytes at its start and at its end (`headHash`,
// `tailHash`); anything else reads the whole index.
struct KnownIndex {
  std::int64_t length = -1;  // -1: nothing known
  std::int64_t lineEnds = 0;
  std::int64_t highestNumber = 0;
  std::int64_t changedNs = 0;
  std::int64_t headHash = 0;
  std::int64_t tailHash = 0;

  bool known() const { return length > 0; }
  bool operator==(const KnownIndex&) const = default;
};

// The hash of the bytes that identify a known part's ends: 62 bits of
// FNV-1a, so that it is written as a plain decimal number.
std::int64_t knownIndexHash(std::string_view bytes);

struct BaseJournal {
  // message.txt and message.ndx before the record in flight.
  std::int64_t textLength = 0;
  std::int64_t indexLength = 0;
  // What is being appended to each; both 0 when nothing is in flight.
  std::int64_t recordLength = 0;
  std::int64_t indexLineLength = 0;
  // message.dat and dunletr.dat account for the header lines of message.txt
  // before this offset; -1 when that is not known.
  std::int64_t indexedTo = -1;
  // Records were imported that the bookkeeping has not yet seen.
  bool indexingDue = false;
  KnownIndex knownIndex;

  bool inFlight() const { return recordLength > 0 || indexLineLength > 0; }
  bool operator==(const BaseJournal&) const = default;
};

// One line of fixed length, so that each note is written over the last one
// in a single write.
std::string encodeBaseJournal(const BaseJournal& journal);
// False (and `journal` as new) when `bytes` is not a note of this form.
bool decodeBaseJournal(std::string_view bytes, BaseJournal& journal);

// The note of `conferenceDir` (file names are appended to it); a missing or
// unreadable note reads as a new one.
BaseJournal readBaseJournal(const std::string& conferenceDir);
// Writes the note over the old one in one write; false on failure
// (platform::lastFailure says why).
bool writeBaseJournal(const std::string& conferenceDir, const BaseJournal& journal);
// The same through the note's file, opened by the caller (ReadWrite) and
// kept open for many notes.
bool writeBaseJournal(platform::File& noteFile, const BaseJournal& journal);

// What a stopped import left at the end of message.txt and message.ndx,
// judged by their lengths now against the note.
enum class TailRepair {
  Nothing,        // nothing was appended, or the record and its line are whole
  CutRecord,      // the record is there (whole or in part) without its line
  CutBoth,        // the record and part of its line
  Unknown,        // the lengths are not ours: someone else wrote the files
};
struct TailDecision {
  TailRepair repair = TailRepair::Nothing;
  std::int64_t textLength = 0;   // the lengths to cut the files back to
  std::int64_t indexLength = 0;
};
TailDecision decideTailRepair(const BaseJournal& journal, std::int64_t textLength,
                              std::int64_t indexLength);
