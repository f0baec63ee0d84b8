// Placeholder until the import pass lands; replace this file.
#include "tolvar/import.h"
void importConference(const ConferenceContext&, const NumberList&) {}
