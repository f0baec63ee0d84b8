#pragma once
// After an import: the host's bookkeeping files message.dat and dunletr.dat.

#include <string>
#include <string_view>
#include <vector>

#include "tolvar/conference_context.h"

// What the header lines of message.txt say: counted are the lines that
// isHeaderLine accepts and that hold at most 19 characters without their
// trailing spaces.
struct MessageTextHighs {
  long highestPublic = 0;             // status ";"
  long highestPrivate = 0;            // status "P"
  std::vector<std::string> addressed; // header lines with a recipient above 0, in order
};

void addHeaderLine(std::string_view line, MessageTextHighs& highs);

// message.dat: raises the conference's record or inserts a new one before
// the first record of a higher conference number (after the end when there
// is none). Returns the new content.
std::string updatedConfHighs(std::string content, long confNumber, long highestPublic,
                             long highestPrivate);

// dunletr.dat: raises each addressed user's record or adds one at the end,
// the end-of-file byte 26 kept last.
std::string updatedMailWaiting(std::string content, const std::vector<std::string>& addressed);

// Raises the conference's numbers in message.dat and dunletr.dat from its
// message.txt; adds records where they are missing. Only the part of
// message.txt that the conference's note (tolvar.jnl) does not yet account
// for is read. Both files are synced; the note is written after them. False
// when a file could not be read or written (shown and logged).
bool indexConference(const ConferenceContext& context);
