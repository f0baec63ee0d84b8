#pragma once
// Tossers number the stored messages they write from the highest N.msg in a
// conference's folder + 1 (never below 2). When no N.msg is numbered at
// least the conference's highest number (a conference coupled while its BBS
// side already held messages, or whose stored messages were deleted), a
// tossed message would get a number at or below highest and never be
// imported. Tolvar then keeps a high-water stored message numbered highest:
// a stored message marked as already sent, which no tosser exports, and
// which stands at or below highest, so Tolvar never imports it either.

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "tolvar/conference_context.h"

// The bytes of the high-water stored message written at `at`.
std::string highWaterMessage(const platform::DateTime& at);

// Writes `highest`.msg when `highestStored` (the highest N.msg in the folder)
// is below `highest`; never over an existing file. False, with nothing
// left behind, when it could not be written (platform::lastFailure says why).
bool keepHighWater(const ConferenceContext& context, long highest, long highestStored);

// Tossers keep a high-water mark of their own in 1.msg of a *.msg folder
// (crashmail with MSG_HIGHWATER, and others after the same habit): the number
// of the highest message they scanned, in a stored message that is no mail.
// crashmail's holds a header from "CrashMail II" to "All", subject "HighWater
// mark", the mark's number in its reply-to field, marked private and sent,
// every address field 0, and one NUL as text. It is never imported.
//
// True for the bytes of a 1.msg that is such a mark: a whole header whose
// address fields (zones, nets, nodes, points) are all 0, and behind it no
// text, at most a few NUL bytes. Mail, tossed or written by an editor, names
// the address it came from and holds at least its control lines or its
// text, whatever its names and subject say.
bool isTosserHighWaterMark(std::string_view storedMessage);

// True when the 1.msg of the conference folder `directory` is a tosser's
// high-water mark; false when there is none or it cannot be read.
bool holdsTosserHighWaterMark(const std::string& directory);
