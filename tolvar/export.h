#pragma once
// BBS > FTS: new BBS messages into stored messages.

#include "tolvar/conference_context.h"

// Writes N.msg in the conference directory for every number of `exportList`
// (ascending, at least one).
void exportConference(const ConferenceContext& context, const NumberList& exportList);
