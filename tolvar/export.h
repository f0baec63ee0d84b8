#pragma once
// BBS > FTS: new BBS messages into stored messages.

#include "tolvar/conference_context.h"
#include "tolvar/pass_result.h"

// Writes N.msg in the conference directory for every number of `exportList`
// (ascending, at least one). Each file is whole and on the disk before it
// gets its name, and no existing file is ever replaced. A file that cannot
// be written is shown with the reason and ends the pass.
PassResult exportConference(const ConferenceContext& context, const NumberList& exportList);
