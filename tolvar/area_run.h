#pragma once
// One configured area of a Tolvar run: the conference's steps, in the order
// that keeps every message once whatever stops the run, and its row of the
// status table (tolvar/area_row.h).

#include "common/config.h"
#include "tolvar/conference_context.h"
#include "tolvar/echo_log.h"

// The area's row and, unless it is flagged "L", its conference's work; what
// the scan found and what moved go into `totals`.
void runArea(ConferenceContext& context, const AreaEntry& area, RunTotals& totals,
             EchoLog& echoLog);
