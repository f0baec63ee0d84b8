#pragma once
// The host's user numbers of a message's sender and recipient, looked up by
// name in quellin.usr.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Up to this size the user list is matched by the rules of a list held in
// memory; a larger list by the rules of reading it from disk line by line.
// Either way the file is read once per import pass.
constexpr std::int64_t kUserListMemoryLimit = 32000;

struct UserListEntry {
  std::string_view line;           // as read, for the exact-case test of the disk rules
  std::string_view lowerNamePart;  // name part, A-Z lowered
  long number = 0;
  bool usable = false;             // name part and number could be taken
};

// The bytes that the entries look into, and the table of the disk rules.
struct UserListStore;

struct UserList {
  bool diskRules = false;
  std::vector<UserListEntry> entries;  // every line of the file, in order
  // Shared by copies of the list; it does not change once the list is made.
  std::shared_ptr<const UserListStore> store;
};

// The lines of quellin.usr (CR LF, CR or LF end a line); `diskRules` when the
// file holds more than kUserListMemoryLimit bytes. A missing file is an empty
// list.
UserList loadUserList(std::string_view dosPath);
// The same list of lines already split (none holding a CR or an LF).
UserList makeUserList(const std::vector<std::string>& lines, bool diskRules);

struct UserNumbers {
  long recipient = 0;
  long sender = 0;
};

// Both names of one message together. A name matches a line when it occurs,
// ignoring case, anywhere in the line's name part.
//  - memory rules: lines in order, each match takes the line's number; the
//    search stops after the first line where the sender number is above 0
//    and the recipient number is not 0;
//  - disk rules: every line is looked at and only lines that hold the name
//    in its exact case can match; the last match counts.
// Afterwards a name that is "all" (any case) gives 0, "sysop" (any case) 1.
// A name that matches nothing gives 0.
UserNumbers lookupUserNumber(const UserList& users, std::string_view recipientName,
                             std::string_view senderName);
// The same by looking at every line, without the table.
UserNumbers lookupUserNumberByScan(const UserList& users, std::string_view recipientName,
                                   std::string_view senderName);
