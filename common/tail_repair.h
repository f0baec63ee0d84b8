#pragma once
// What an import that stopped (a kill, a power loss, a full disk) left at the
// end of message.txt and message.ndx, judged byte by byte against its note
// (common/base_journal.h), and how the next run puts it right. Recovery
// changes only what it has checked:
//  - Nothing: the import's records and index lines are all there, whole.
//  - CutBack: the files hold only what the import wrote, or part of it: both
//    are cut back to their lengths before it (its messages are imported
//    again; their numbers were never stored as handled).
//  - Mend: the host has written after what the import left (a caller's
//    message, say). Nothing of the host's moves: each record of ours that
//    has its index line whole stays imported; every other record of ours is
//    marked dropped in place with the status character "K" (which the host
//    and the pack honour), a record cut short gets a line end in place so
//    that the host's header line begins a line, and each index line of ours
//    without its record, or cut short, becomes blanks in place.
//  - Refuse: the bytes are not what the note says (a damaged note, files
//    rewritten by someone else): nothing is changed, and the conference
//    waits for the sysop.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base_journal.h"

struct TailRepairPlan {
  enum class Action { Nothing, CutBack, Mend, Refuse };
  Action action = Action::Nothing;
  // CutBack: the lengths the files are cut back to.
  std::int64_t textLength = 0;
  std::int64_t indexLength = 0;
  // Mend: the bytes written over the files in place.
  struct Overwrite {
    bool inIndex = false;
    std::int64_t offset = 0;
    std::string bytes;
    bool operator==(const Overwrite&) const = default;
  };
  std::vector<Overwrite> overwrites;
  long keptRecords = 0;     // records of ours left as imported
  long droppedRecords = 0;  // records of ours marked dropped (or blanked, when cut in their first line)
  std::string reason;       // Refuse: what does not fit
};

// `text` holds message.txt from byte `textFrom` to its end, where `textFrom`
// is at most the note's text length and at least 2 bytes before it (or 0);
// `index` holds all of message.ndx (`indexFrom` is 0): no index line before
// the note's place may point at or after its place in the text. `entries`
// are the note's entries.
TailRepairPlan planTailRepair(const BaseJournal& note, const std::vector<JournalEntry>& entries,
                              std::string_view text, std::int64_t textFrom,
                              std::string_view index, std::int64_t indexFrom);

// The bytes of `text` (from `from` on) with the plan's overwrites for that
// file applied, for tests and fuzzing.
std::string withOverwrites(std::string text, std::int64_t from, bool inIndex,
                           const TailRepairPlan& plan);
