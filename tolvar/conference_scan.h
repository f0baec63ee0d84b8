#pragma once
// Which messages of a conference are new on each side, and which way each
// of them moves. Both sides share one number sequence: BBS message N and the
// stored message N.msg are the same message.

#include <string_view>

#include "common/conference.h"
#include "tolvar/conference_context.h"

struct ConferenceScan {
  long highest = 0;
  long bbsLineCount = 0;     // lines of message.ndx
  long storedFileCount = 0;  // *.msg files in the conference directory
  NumberList importList;     // new stored messages, ascending
  NumberList exportList;     // new BBS messages, ascending
};

// The number the quick check reads from the end of message.ndx (only for an
// index longer than 50 bytes): the 6 characters after the last CR LF within
// the 47 bytes that start 50 bytes before the end.
long quickCheckNumber(std::string_view indexBytes);

// Lines of message.ndx: line ends are CR LF (or a CR alone); the last line
// counts also without a line end.
long countIndexLinesInBytes(std::string_view indexBytes);

// Numbers new on both sides pair off and move neither way; each BBS number
// pairs with at most one stored number. What is left goes into the lists,
// sorted ascending.
void pairNewNumbers(const NumberList& newBbs, const NumberList& newStored,
                    NumberList& exportList, NumberList& importList);

// The largest of `highest` and the last entries of the two sorted lists.
long raisedHighest(long highest, const NumberList& importList, const NumberList& exportList);

// Scans the conference, writes the "-", 175 and ">" marks from column 42,
// and writes the new highest number back into the conference's tolvar.dat
// (the other bytes of `record` unchanged) before it returns.
ConferenceScan scanConference(const ConferenceContext& context, ConfStateRecord& record);
