// Placeholder until the export pass lands; replace this file.
#include "tolvar/export.h"
void exportConference(const ConferenceContext&, const NumberList&) {}
