#pragma once
// The host's message base files: message.txt (records opened by header
// lines), message.ndx (one index line per record), message.dat, dunletr.dat
// and the user list quellin.usr.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kMessageTextName = "message.txt";
constexpr const char* kMessageIndexName = "message.ndx";
constexpr const char* kMailWaitingName = "dunletr.dat";
// Beside the Dunmere directory, joined with "\".
constexpr const char* kConfHighName = "message.dat";
constexpr const char* kUserListName = "quellin.usr";
// The old message.txt while the packer rewrites the base.
constexpr const char* kMessageBackupName = "message.bak";

// True when a message.bak lies in the conference directory: left from a pack
// that stopped midway, it is the only complete copy of the conference's text,
// and message.txt may hold only part of it.
bool backupExists(const std::string& conferenceDir);

// A header line has ";;" at columns 2-3, ";" at column 8 and ";" at column 13:
//   ;;;0005;0001;123   public message 123 from user 1 to user 5
//   P;;0005;0001;123   the same, private
// Readers add their own bound on the line's length. Inline: the pack asks it
// of every record.
inline bool isHeaderLine(std::string_view line) {
  return line.size() >= 13 && line[1] == ';' && line[2] == ';' && line[7] == ';' &&
         line[12] == ';';
}

// The last four digits of the user number, zero padded (5 gives 0005).
std::string userField(long userNumber);
// The last six digits of the message number, zero padded (123 gives 000123).
std::string numberField(long messageNumber);

// The first line of a record in message.txt.
constexpr char kPublicStatus = ';';
constexpr char kPrivateStatus = 'P';
constexpr char kDroppedStatus = 'K';  // dropped by the packer; never written here

struct BbsHeaderLine {
  char status = kPublicStatus;
  std::string recipientField = "0000";  // columns 4-7
  std::string senderField = "0000";     // columns 9-12
  long number = 0;                      // column 14 on, digits without padding
};

// The line without its line end.
std::string formatHeaderLine(const BbsHeaderLine& header);
// The same line appended to `out`.
void appendHeaderLine(std::string& out, const BbsHeaderLine& header);
// The fields of a line that isHeaderLine accepts; the number is the numeric
// value of the text from column 14 on.
BbsHeaderLine parseHeaderLine(std::string_view line);

// Padding to column n of a line being built: spaces up to n - 1 characters
// when the line so far holds at most n - 1; otherwise CR LF and n - 1 spaces,
// so that the next text begins in column n of a new line.
std::string padToColumn(std::string_view lineSoFar, std::size_t column);
// The same padding appended to `text`, whose line being built begins at
// `lineStart`; returns where that line begins afterwards.
std::size_t appendPaddingToColumn(std::string& text, std::size_t lineStart, std::size_t column);

// One line of message.ndx:
//   "   123;0005;0001;48213"   number right-aligned in six columns, recipient,
//   sender, byte offset of the record's header line in message.txt.
struct MessageIndexLine {
  long number = 0;
  std::string recipientField = "0000";
  std::string senderField = "0000";
  long long offset = 0;
};

// The line without its line end. A number of more than six digits is written
// whole (it then no longer fits its columns).
std::string formatIndexLine(const MessageIndexLine& line);
// The same line appended to `out`.
void appendIndexLine(std::string& out, const MessageIndexLine& line);
// Readers take the number from the first six characters.
long indexLineNumber(std::string_view line);

// The header lines that the pack and an index rebuild read are at most this
// long once trailing blanks are removed, so a nine-digit message number is
// the widest they read.
constexpr std::size_t kPackHeaderBound = 22;

// A header line of message.txt as the pack sees it.
inline bool isPackHeaderLine(std::string_view line) {
  if (!isHeaderLine(line)) return false;
  std::size_t length = line.size();
  while (length > kPackHeaderBound && line[length - 1] == ' ') --length;
  return length <= kPackHeaderBound;
}
// Columns 14 to the end: the message number text, blanks included.
inline std::string_view headerNumberText(std::string_view headerLine) {
  return headerLine.size() < 14 ? std::string_view() : headerLine.substr(13);
}
// The index line (no line end) for a header line whose record begins at
// `offset` in message.txt. A number text of more than six characters
// is written whole, so the line's later columns move right by the excess.
std::string packIndexLine(std::string_view headerLine, std::int64_t offset);
// The same line added to the end of `out`.
void appendPackIndexLine(std::string& out, std::string_view headerLine, std::int64_t offset);

// Records of 20 bytes, ending in CR LF, in message.dat and dunletr.dat.
constexpr std::size_t kBaseRecordSize = 20;
// The byte that ends dunletr.dat.
constexpr char kEndOfFile = 26;

// message.dat: "MAIN/" or "C005/", the highest public number, "/", the
// highest private number, CR LF.
struct ConfHighRecord {
  long confNumber = 0;
  long highestPublic = 0;
  long highestPrivate = 0;
};
constexpr std::size_t kConfHighPublicAt = 5;    // byte offsets in the record
constexpr std::size_t kConfHighPrivateAt = 12;

// "MAIN/" for conference 0, otherwise "C", the last three digits, "/".
std::string confHighKey(long confNumber);
std::string formatConfHighRecord(const ConfHighRecord& record);

// dunletr.dat: the user field, ";000000;", the highest message number
// addressed to the user, CR LF.
struct MailWaitingRecord {
  std::string userField = "0000";
  long highest = 0;
};
constexpr std::size_t kMailWaitingHighestAt = 12;

std::string formatMailWaitingRecord(const MailWaitingRecord& record);

