#pragma once
// FTS > BBS: new stored messages into the conference's message base.

#include "tolvar/conference_context.h"

// Appends one record to message.txt and one line to message.ndx for every
// number of `importList` (ascending, at least one). The cursor ends where
// the progress number stands; returns how many rows below it hold error
// lines, for the caller to go on beneath them.
int importConference(const ConferenceContext& context, const NumberList& importList);
