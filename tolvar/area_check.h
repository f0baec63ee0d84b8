#pragma once
// One configured area of `tolvar --check`: everything a run would read, and
// what it would do, with nothing changed: the repairs of what a stopped run
// left, the numbers it would import and export, the pair alerts, and the
// row a run would show before it moves anything.

#include "common/conference.h"
#include "common/config.h"
#include "tolvar/conference_context.h"

// `conference` says whether a run would first create the state file, and
// with what highest number. The totals are what a run would show.
void checkArea(ConferenceContext& context, const AreaEntry& area,
               const ConferenceEntry& conference, RunTotals& totals);
