#include "tolvar/user_lookup.h"

#include <cstdint>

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

bool hasFixedNumber(const std::string& lowerName) { return lowerName == "all" || lowerName == "sysop"; }

constexpr std::size_t kPieceLength = 3;

std::size_t pieceBucket(const char* piece) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(static_cast<unsigned char>(piece[0])) << 16 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(piece[1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(piece[2]));
  return (bytes * 2654435761u) >> 16 & (kPieceBuckets - 1);
}

// Calls `take(bucket)` for every three-letter piece of the entry's name part.
template <typename Take>
void forEachPiece(const UserListEntry& entry, Take take) {
  const std::string& part = entry.lowerNamePart;
  for (std::size_t at = 0; at + kPieceLength <= part.size(); ++at) take(pieceBucket(part.data() + at));
}

void buildPieceTable(UserList& users) {
  users.pieceStart.assign(kPieceBuckets + 1, 0);
  std::vector<std::uint32_t> lastPlace(kPieceBuckets, UINT32_MAX);
  for (std::uint32_t place = 0; place < users.entries.size(); ++place) {
    if (!users.entries[place].usable) continue;
    forEachPiece(users.entries[place], [&](std::size_t bucket) {
      if (lastPlace[bucket] == place) return;
      lastPlace[bucket] = place;
      ++users.pieceStart[bucket + 1];
    });
  }
  for (std::size_t b = 0; b < kPieceBuckets; ++b) users.pieceStart[b + 1] += users.pieceStart[b];
  users.pieceLines.resize(users.pieceStart[kPieceBuckets]);
  std::vector<std::uint32_t> fill(users.pieceStart.begin(), users.pieceStart.end() - 1);
  lastPlace.assign(kPieceBuckets, UINT32_MAX);
  for (std::uint32_t place = 0; place < users.entries.size(); ++place) {
    if (!users.entries[place].usable) continue;
    forEachPiece(users.entries[place], [&](std::size_t bucket) {
      if (lastPlace[bucket] == place) return;
      lastPlace[bucket] = place;
      users.pieceLines[fill[bucket]++] = place;
    });
  }
}

// The disk rules for one name: the number of the last line that holds the
// name in its exact case and, both lowered, in its name part; 0 when none.
long lastDiskMatch(const UserList& users, std::string_view name, const std::string& lowerName) {
  auto matches = [&](const UserListEntry& entry) {
    return text::contains(entry.line, name) && nameMatches(entry, lowerName);
  };
  if (lowerName.size() < kPieceLength || users.pieceStart.size() != kPieceBuckets + 1) {
    for (std::size_t place = users.entries.size(); place-- > 0;)
      if (matches(users.entries[place])) return users.entries[place].number;
    return 0;
  }
  std::size_t rarest = pieceBucket(lowerName.data());
  for (std::size_t at = 1; at + kPieceLength <= lowerName.size(); ++at) {
    const std::size_t bucket = pieceBucket(lowerName.data() + at);
    if (users.pieceStart[bucket + 1] - users.pieceStart[bucket] <
        users.pieceStart[rarest + 1] - users.pieceStart[rarest])
      rarest = bucket;
  }
  for (std::uint32_t j = users.pieceStart[rarest + 1]; j-- > users.pieceStart[rarest];) {
    const UserListEntry& entry = users.entries[users.pieceLines[j]];
    if (matches(entry)) return entry.number;
  }
  return 0;
}

}  // namespace

namespace {

template <typename Lines>
UserList userListOf(const Lines& lines, bool diskRules) {
  UserList users;
  users.diskRules = diskRules;
  users.entries.reserve(lines.size());
  for (std::string_view line : lines) {
    UserListEntry entry;
    entry.line = std::string(line);
    UserListLine user;
    if (readUserListLine(line, user)) {
      entry.usable = true;
      entry.lowerNamePart = text::lowerAZ(user.namePart);
      entry.number = user.number;
    }
    users.entries.push_back(std::move(entry));
  }
  if (diskRules) buildPieceTable(users);
  return users;
}

// The lines of a file people edit: CR LF, CR alone and LF alone end a line,
// and a last line counts without a line end (the rules of LineReader's
// LineEnds::Any).
std::vector<std::string_view> editedLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

}  // namespace

UserList makeUserList(const std::vector<std::string>& lines, bool diskRules) {
  return userListOf(lines, diskRules);
}

UserList loadUserList(std::string_view dosPath) {
  std::int64_t size = platform::fileLength(dosPath);
  // Read whole, once: the list's lines are kept anyway.
  std::string bytes;
  if (size > 0 && !platform::readFile(dosPath, bytes)) bytes.clear();
  return userListOf(editedLines(bytes), size > kUserListMemoryLimit);
}

UserNumbers lookupUserNumber(const UserList& users, std::string_view recipientName,
                             std::string_view senderName) {
  if (!users.diskRules) return lookupUserNumberByScan(users, recipientName, senderName);
  UserNumbers numbers;
  // Each name on its own: the last line that matches it. "all" and "sysop"
  // have their numbers whatever the list holds.
  const std::string lowerRecipient = text::lowerAZ(recipientName);
  const std::string lowerSender = text::lowerAZ(senderName);
  if (!hasFixedNumber(lowerRecipient)) numbers.recipient = lastDiskMatch(users, recipientName, lowerRecipient);
  if (!hasFixedNumber(lowerSender)) numbers.sender = lastDiskMatch(users, senderName, lowerSender);
  applyFixedNames(recipientName, numbers.recipient);
  applyFixedNames(senderName, numbers.sender);
  return numbers;
}

UserNumbers lookupUserNumberByScan(const UserList& users, std::string_view recipientName,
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
