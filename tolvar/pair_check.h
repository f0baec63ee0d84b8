#pragma once
// A number new on both sides of a conference is one message when an earlier
// run moved it and stopped before it could note that, and two messages when
// a caller and the network both used the number. Both are left where they
// are; the second case is shown to the sysop.

#include <string>
#include <string_view>

#include "tolvar/chunked_search.h"
#include "tolvar/conference_context.h"
#include "tolvar/fts_msg_header.h"

// True when the stored message's header and the BBS message's lines name the
// same sender, recipient and subject (a BBS name line may go on after the
// name, with an address or a reply number).
bool sameMessage(const FtsMsgHeader& stored, const MessageLineBuffer& bbs);

// Compares the two messages numbered `number`; when they differ, returns
// the alert that names the number and both subjects ("" when they are one
// message). `searchPosition` carries the header search from one number to
// the next.
std::string checkPairedNumber(const ConferenceContext& context, long number,
                              std::int64_t& searchPosition, std::int64_t indexOffset = -1);
