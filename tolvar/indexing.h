#pragma once
// After an import: the host's bookkeeping files message.dat and dunletr.dat.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolvar/conference_context.h"

// A user with messages addressed to them: the user field of the header
// lines (columns 4-7) and the highest message number among them.
struct AddressedUser {
  std::string userField;
  long highest = 0;
  bool operator==(const AddressedUser&) const = default;
};

// What the header lines of message.txt say: counted are the lines that
// isHeaderLine accepts and that hold at most 19 characters without their
// trailing spaces.
struct MessageTextHighs {
  long highestPublic = 0;  // status ";"
  long highestPrivate = 0; // status "P"
  // Users of the header lines with a recipient above 0, in the order of each
  // one's first line: as many as there are users, however long the text.
  std::vector<AddressedUser> addressed;
  // Into `addressed`, by userFieldKey of the user field: a map of small nodes,
  // for it holds as many users as the text names.
  std::unordered_map<std::uint64_t, std::size_t> placeOfUser;
};

// A user field (at most four bytes) as one number: its length above its bytes.
std::uint64_t userFieldKey(std::string_view field);

void addHeaderLine(std::string_view line, MessageTextHighs& highs);
// Adds what `more` found in text that follows the text `highs` found it in.
void addHighs(const MessageTextHighs& more, MessageTextHighs& highs);

// What an import appended to message.txt, as the indexing needs it: its
// records stand from `from` (the first one's header line) to `to`, and
// `highs` is what their header lines say. Every other line of those records
// went through the header-line guard, which lets none of them read as a
// header line, so the indexing need not read them back.
struct AppendedRecords {
  std::int64_t from = -1;  // -1: nothing appended
  std::int64_t to = -1;
  MessageTextHighs highs;
};

// message.dat: raises the conference's record or inserts a new one before
// the first record of a higher conference number (after the end when there
// is none). Returns the new content.
std::string updatedConfHighs(std::string content, long confNumber, long highestPublic,
                             long highestPrivate);

// dunletr.dat: raises each addressed user's record or adds one at the end,
// the end-of-file byte 26 kept last.
std::string updatedMailWaiting(std::string content, const std::vector<AddressedUser>& addressed);
// The same for header lines (each with a recipient above 0), in file order.
std::string updatedMailWaiting(std::string content, const std::vector<std::string>& addressedLines);

// Raises the conference's numbers in message.dat and dunletr.dat from its
// message.txt; adds records where they are missing. Only the part of
// message.txt that the conference's note (tolvar.jnl) does not yet account
// for is read, less the records of context.appended. Both files are synced; the note is written after them. False
// when a file could not be read or written (shown and logged).
bool indexConference(const ConferenceContext& context);
