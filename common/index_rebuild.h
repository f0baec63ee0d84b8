#pragma once
// A conference whose message.ndx is gone while its message.txt holds
// messages (the index deleted on purpose after a repair of the text, or
// lost) gets its index back from the text: one line per header line, with
// the record's offset, in the text's order.

#include <string>

// Writes message.ndx of `conferenceDir` from its message.txt under a
// temporary name, synced, then renamed into place; the conference's note
// (tolvar.jnl) is reset, since it spoke of another text. False on a failure
// (platform::lastFailure says why).
bool rebuildMessageIndex(const std::string& conferenceDir);
