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

#include "platform/clock.h"
#include "tolvar/conference_context.h"

// The bytes of the high-water stored message written at `at`.
std::string highWaterMessage(const platform::DateTime& at);

// Writes `highest`.msg when `highestStored` (the highest N.msg in the folder)
// is below `highest`; never over an existing file. False, with nothing
// left behind, when it could not be written (platform::lastFailure says why).
bool keepHighWater(const ConferenceContext& context, long highest, long highestStored);
