#pragma once
// The host's message base files: message.txt (records opened by header
// lines), message.ndx (one index line per record), message.dat, dunletr.dat
// and the user list quellin.usr.

#include <string>
#include <string_view>

// A header line has ";;" at columns 2-3, ";" at column 8 and ";" at column 13:
//   ;;;0005;0001;123   public message 123 from user 1 to user 5
//   P;;0005;0001;123   the same, private
// Readers add their own bound on the line's length.
bool isHeaderLine(std::string_view line);

// The last four digits of the user number, zero padded (5 gives 0005).
std::string userField(long userNumber);
// The last six digits of the message number, zero padded (123 gives 000123).
std::string numberField(long messageNumber);
