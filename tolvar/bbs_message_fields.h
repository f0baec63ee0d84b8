#pragma once
// What the export takes from lines 2 to 5 of a BBS message record: the
// recipient ("To:"), the sender ("From:"), the subject and the date and
// time, each value from column 19; and the network address that a netmail
// recipient may carry in the "To:" line, as in "John Smith (1:234/56.7)".

#include <cstdint>
#include <string>
#include <string_view>

// Values of lines 2 to 5 start in this column.
constexpr std::size_t kValueColumn = 19;
constexpr std::size_t kNameWidth = 36;
constexpr std::size_t kSubjectWidth = 72;

// A name of line 2 or 3: 36 characters from column 19, cut before "(SysOp)",
// trailing spaces removed.
std::string bbsNameField(std::string_view line);

// The subject of line 4: 72 characters from column 19, trailing spaces
// removed.
std::string bbsSubjectField(std::string_view line);

// The 20-byte date and time field of the stored message header from the
// "Date:" line: "06 Jan 92  21:05:00" and a NUL. The date is read from
// columns 19-26 (day first when `dayFirst`), the time from column 37 or 36
// with "p" after the minutes for the afternoon. A month of 0, above 12 or
// below 0 is "Dec". A short line gives a shorter text, padded with spaces.
std::string ftsDateTimeField(std::string_view dateLine, bool dayFirst);

// The address in a netmail "To:" line, read around its first "/".
struct ToLineAddress {
  std::string toName;  // the text before the address, trailing spaces removed
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
  bool zoneGiven = false;  // the address named a zone
};

// Only for a line that holds a "/".
ToLineAddress parseToLineAddress(std::string_view toLine);
