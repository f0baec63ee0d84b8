#pragma once
// Which messages of a conference are new on each side, and which way each
// of them moves. Both sides share one number sequence: BBS message N and the
// stored message N.msg are the same message.

#include <string>
#include <string_view>

#include "common/base_journal.h"
#include "common/conference.h"
#include "platform/files.h"
#include "tolvar/chunked_search.h"
#include "tolvar/conference_context.h"
#include "tolvar/pass_result.h"

struct ConferenceScan {
  long highest = 0;
  long bbsLineCount = 0;     // lines of message.ndx
  long storedFileCount = 0;  // *.msg files in the conference directory
  long highestStored = 0;    // the highest number among them, new or not
  // The folder was listed and holds no stored message numbered highest + 1
  // (the row shows it with its marks).
  bool nextStoredMissing = false;
  NumberList importList;     // new stored messages, ascending
  NumberList exportList;     // new BBS messages, ascending
  NumberList pairedList;     // new on both sides, ascending: they move neither way
  // Where message.ndx says the new BBS messages begin in message.txt, for
  // the searches of the export and of the pair check.
  IndexOffsets newBbsOffsets;
  // What this scan learnt of message.ndx, for the next one (the conference's
  // note keeps it); unchanged when it learnt nothing new.
  KnownIndex knownIndex;
  // The index or the folder could not be read: nothing of the above is known.
  bool readFailed = false;
  std::string failedPath;
  platform::IoFailure failure;
};

// Lines of message.ndx: line ends are CR LF (or a CR alone); the last line
// counts also without a line end.
long countIndexLinesInBytes(std::string_view indexBytes);

// The byte offset an index line gives (column 18 on, decimal digits); -1
// when the line holds none.
std::int64_t indexLineOffset(std::string_view line);

// What is known of an index of `length` bytes that holds `lines` lines and
// no number above `highestNumber`: its time of change now and the bytes at
// its two ends (nothing known when they cannot be read); its word sum is the
// caller's to add.
KnownIndex describeIndex(platform::File& index, std::int64_t length, long lines,
                         long highestNumber);
// True when the index is the one `known` describes: the same length and time
// of change when it was opened, and the same bytes at its ends, its last ones
// then given in `tailBytes`.
bool indexUnchanged(platform::File& index, const KnownIndex& known,
                    std::string* tailBytes = nullptr);
// True when the index is longer than the one `known` describes and its first
// `known.length` bytes begin and end with the same bytes; whether they are the
// same throughout only their word sum tells.
bool indexBeginsAsKnown(platform::File& index, const KnownIndex& known);
// The word sum of the index `known` describes, to carry on with the bytes
// appended after it; `tailBytes` are the index's last bytes as
// indexUnchanged gives them.
IndexWordSum indexWordSumAfter(const KnownIndex& known, std::string_view tailBytes);

// Numbers new on both sides pair off and move neither way; each BBS number
// pairs with at most one stored number. What is left goes into the lists,
// sorted ascending; the pairs into `pairedList`.
void pairNewNumbers(const NumberList& newBbs, const NumberList& newStored,
                    NumberList& exportList, NumberList& importList,
                    NumberList& pairedList);

// The highest number after the passes: the largest number up to which every
// number with an outcome was handled (moved, present on both sides, or
// refused for good), never below `highest`. A number to try again keeps
// every number from it on above the result.
long handledHighest(long highest, std::vector<NumberOutcome> outcomes);

// Scans the conference above `highest`. Every stored message numbered above
// `highest` is new, whether or not the one numbered `highest` + 1 exists
// (that test only decides the row's marks), but for a tosser's high-water
// mark in 1.msg (holdsTosserHighWaterMark), which is not mail. Every index
// line above `highest` is new, wherever it stands; message.ndx is not read
// again only when it is the one `known` describes and holds no number above
// `highest`. Nothing is written to disk or to the screen.
ConferenceScan scanConference(const ConferenceContext& context, long highest,
                              const KnownIndex& known = {});
