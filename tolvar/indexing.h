#pragma once
// After an import: the host's bookkeeping files message.dat and dunletr.dat.

#include "tolvar/conference_context.h"

// Raises the conference's numbers in message.dat and dunletr.dat from its
// message.txt; adds records where they are missing.
void indexConference(const ConferenceContext& context);
