#pragma once
// BBS > FTS: new BBS messages into stored messages.

#include "tolvar/chunked_search.h"
#include "tolvar/conference_context.h"
#include "tolvar/pass_result.h"

// Writes N.msg in the conference directory for every number of `exportList`
// (ascending, at least one). Each file is whole and on the disk before it
// gets its name, and no existing file is ever replaced. A file that cannot
// be written is shown with the reason and ends the pass.
// `offsets`, when given, says where message.ndx puts each message in
// message.txt, so that the search need not read the base up to it.
PassResult exportConference(const ConferenceContext& context, const NumberList& exportList,
                            const IndexOffsets* offsets = nullptr);
