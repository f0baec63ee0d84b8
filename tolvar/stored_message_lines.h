#pragma once
// The lines that the export writes into a stored message, byte for byte.
// Control lines begin with byte 01h; some lines end in CR alone, others in
// CR LF, as each builder shows.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fts_address.h"
#include "platform/clock.h"

namespace msgline {

constexpr char kControl = '\x01';
// What a caller's body line that begins with byte 01h gets in its place,
// so that it cannot pass for a control line.
constexpr char kNeutralisedControl = '@';
// A body line at least this long runs on into the next one (no line end).
constexpr std::size_t kJoinThreshold = 81;
constexpr std::size_t kShortJoinThreshold = 65;  // areas with flag "F"

// 01h "PID: Tolvar " version CR
std::string productId(std::string_view version);
// 01h "MSGID: " origin form " " serial in hexadecimal CR
std::string messageId(const FtsAddress& origin, std::string_view serialHex);
// 01h "INTL " destination " " origin CR, both in numeric form: the line
// names nodes only, points go in FMPT and TOPT.
std::string zoneCrossing(std::string_view destinationNumeric, const FtsAddress& origin);
// 01h "CHRS: CP437 2" CR: the text's bytes above 127 are code page 437.
std::string characterSet();
// 01h "FMPT " point CR
std::string originPoint(std::int16_t point);
// 01h "TOPT " point CR
std::string destinationPoint(std::int16_t point);

// A BBS body line: its leading spaces removed, then CR LF, or nothing when
// the line (before that removal) is at least `joinThreshold` long. A text
// that begins with byte 01h, also behind linefeeds and soft returns (8Dh),
// gets kNeutralisedControl in its place.
std::string bodyLine(std::string_view bbsLine, std::size_t joinThreshold);
// The same, added at the end of `out`.
void appendBodyLine(std::string& out, std::string_view bbsLine, std::size_t joinThreshold);

// " " CR LF
std::string separator();
// "--- Via Tolvar " version CR LF
std::string tearLine(std::string_view version);
// " * Origin: " text " (" origin form ")" CR
std::string originLine(std::string_view originText, const FtsAddress& origin);
// "SEEN-BY: " net form CR
std::string seenBy(const FtsAddress& origin);
// 01h "PATH: " net form CR LF
std::string path(const FtsAddress& origin);
// 01h "Via Tolvar " version " " full form ",  " mm-dd-yyyy " at " hh:mm:ss CR LF
std::string via(std::string_view version, const FtsAddress& origin,
                const platform::DateTime& at);

}  // namespace msgline
