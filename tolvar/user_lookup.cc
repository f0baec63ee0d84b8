#include "tolvar/user_lookup.h"

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"

namespace {

bool nameMatches(const UserListEntry& entry, const std::string& lowerName) {
  return entry.usable && entry.lowerNamePart.find(lowerName) != std::string::npos;
}

// The fixed numbers of the names "all" and "sysop", whatever the list holds.
void applyFixedNames(std::string_view name, long& number) {
  std::string lower = text::lowerAZ(name);
  if (lower == "all") number = 0;
  if (lower == "sysop") number = 1;
}

}  // namespace

UserList makeUserList(const std::vector<std::string>& lines, bool diskRules) {
  UserList users;
  users.diskRules = diskRules;
  users.entries.reserve(lines.size());
  for (const std::string& line : lines) {
    UserListEntry entry;
    entry.line = line;
    UserListLine user;
    if (readUserListLine(line, user)) {
      entry.usable = true;
      entry.lowerNamePart = text::lowerAZ(user.namePart);
      entry.number = user.number;
    }
    users.entries.push_back(std::move(entry));
  }
  return users;
}

UserList loadUserList(std::string_view dosPath) {
  std::vector<std::string> lines;
  std::int64_t size = platform::fileLength(dosPath);
  if (size > 0) {
    platform::LineReader reader(dosPath, platform::LineReader::LineEnds::Any);
    std::string line;
    while (reader.next(line)) lines.push_back(line);
  }
  return makeUserList(lines, size > kUserListMemoryLimit);
}

UserNumbers lookupUserNumber(const UserList& users, std::string_view recipientName,
                             std::string_view senderName) {
  UserNumbers numbers;
  const std::string lowerRecipient = text::lowerAZ(recipientName);
  const std::string lowerSender = text::lowerAZ(senderName);
  for (const UserListEntry& entry : users.entries) {
    if (users.diskRules) {
      if (text::contains(entry.line, recipientName) && nameMatches(entry, lowerRecipient))
        numbers.recipient = entry.number;
      if (text::contains(entry.line, senderName) && nameMatches(entry, lowerSender))
        numbers.sender = entry.number;
    } else {
      if (nameMatches(entry, lowerRecipient)) numbers.recipient = entry.number;
      if (nameMatches(entry, lowerSender)) numbers.sender = entry.number;
      if (numbers.sender > 0 && numbers.recipient != 0) break;
    }
  }
  applyFixedNames(recipientName, numbers.recipient);
  applyFixedNames(senderName, numbers.sender);
  return numbers;
}
