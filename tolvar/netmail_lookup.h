#pragma once
// Netmail addressing: a recipient without a network address is looked up by
// name in the user list Fidouser.lst (the "fidolist," setting), a text file
// whose lines hold "Last, First" and, in the last 15 of the 60 characters
// from the name on, the network address.

#include <cstdint>
#include <string>
#include <string_view>

#include "tolvar/conference_context.h"

// The destination of the message being exported. It starts as the area's
// own address; the "To:" line or the user list may change it.
struct NetmailDestination {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
  bool intlFlag = false;  // a zone-crossing line is due
};

// The to name split at its spaces: "John Q Public" gives first "John Q" and
// last "Public", "John Smith" gives "John" and "Smith".
struct ToNameParts {
  std::string first;
  std::string last;
};

// False when the name has no space or nothing after the split: no lookup.
bool splitToName(std::string_view toName, ToNameParts& parts);

// "Public, John Q": the text searched for in the user list.
std::string userListKey(const ToNameParts& parts);

// The address text of a user-list hit: the last 15 of the characters found,
// spaces around it removed.
std::string userListAddressText(std::string_view foundText);

// Applies an address text of the user list to `destination`: a zone of any
// length sets zone and net, no zone sets the net only; the node is read from
// the digits after the "/", the point from the number after a "." behind it
// (0 without one). `intlFlag` is set when the text holds a ":" and cleared
// otherwise. False, with nothing changed, when the text holds no "/": such an
// entry counts as not found.
bool applyUserListAddress(std::string_view addressText, NetmailDestination& destination);

// Looks the to name up in the user list of `context.config` and writes the
// outcome after the message number on the screen and into Tolvar.log: the
// found address, the not-found alert or the not-configured error.
void lookupNetmailAddress(const ConferenceContext& context, std::string_view toName,
                          long messageNumber, NetmailDestination& destination);
