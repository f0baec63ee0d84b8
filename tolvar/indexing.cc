// Placeholder until the indexing step lands; replace this file.
#include "tolvar/indexing.h"
void indexConference(const ConferenceContext&) {}
