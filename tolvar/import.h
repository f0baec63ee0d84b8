#pragma once
// FTS > BBS: new stored messages into the conference's message base.

#include "tolvar/conference_context.h"
#include "tolvar/pass_result.h"

// Appends one record to message.txt and one line to message.ndx for every
// number of `importList` (ascending, at least one), each record whole and on
// its way to the disk before its index line; both files are synced at the
// end. A failed write is undone, shown with the file and the reason, and
// ends the pass. The cursor ends where the progress number stands.
PassResult importConference(const ConferenceContext& context, const NumberList& importList);
