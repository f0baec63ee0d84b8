#include "tolvar/user_lookup.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"

struct UserListStore {
  std::string lines;                // as read, or the lines made from one after another
  std::unique_ptr<char[]> lowered;  // the same bytes, A-Z lowered
  // For the disk rules, a table of the three-letter pieces of the lowered
  // name parts: bucket b (a hash of a piece) lists, ascending, the places of
  // the entries whose name part holds a piece of that bucket, as often as it
  // holds such pieces. A name of three or more letters can only match an
  // entry listed under each of its pieces, so it is tried against the
  // entries of its rarest piece alone.
  unsigned bucketBits = 0;                // 2^bucketBits buckets; 0: no table
  std::vector<std::uint32_t> pieceStart;  // one per bucket and one more: places into pieceLines
  // An entry's place, and the marks of all its pieces (one of 32 bits each):
  // an entry lacking a mark of the name lacks one of its pieces, and is
  // passed over without reading its line.
  struct PieceLine {
    std::uint32_t place;
    std::uint32_t marks;
  };
  std::unique_ptr<PieceLine[]> pieceLines;
  // Each bucket's number of places, up to 255: what choosing the rarest
  // piece reads, a quarter the size of pieceStart, so that it stays in the
  // cache between the messages of a pass.
  std::unique_ptr<std::uint8_t[]> pieceCounts;
};

namespace {

bool nameMatches(const UserListEntry& entry, const std::string& lowerName) {
  return entry.usable && entry.lowerNamePart.find(lowerName) != std::string_view::npos;
}

// The fixed numbers of the names "all" and "sysop", whatever the list holds.
void applyFixedNames(std::string_view name, long& number) {
  std::string lower = text::lowerAZ(name);
  if (lower == "all") number = 0;
  if (lower == "sysop") number = 1;
}

bool hasFixedNumber(const std::string& lowerName) { return lowerName == "all" || lowerName == "sysop"; }

constexpr std::size_t kPieceLength = 3;

std::size_t pieceCount(std::string_view part) { return part.size() < kPieceLength ? 0 : part.size() - 2; }

// The bucket of a piece, given as its three bytes in one number: the top
// `bits` bits of a multiplicative hash.
std::uint32_t pieceBucket(std::uint32_t piece, unsigned bits) { return (piece * 2654435761u) >> (32 - bits); }

// A piece's mark among 32, by another hash than its bucket's.
std::uint32_t pieceMark(std::uint32_t piece) { return std::uint32_t{1} << ((piece * 0x85EBCA6Bu) >> 27); }

// Calls `take(piece)` for every three-letter piece of `part`, in order.
template <typename Take>
void forEachPiece(std::string_view part, Take take) {
  if (part.size() < kPieceLength) return;
  std::uint32_t piece = static_cast<std::uint32_t>(static_cast<unsigned char>(part[0])) << 8 |
                        static_cast<unsigned char>(part[1]);
  for (std::size_t at = kPieceLength - 1; at < part.size(); ++at) {
    piece = (piece << 8 | static_cast<unsigned char>(part[at])) & 0xFFFFFF;
    take(piece);
  }
}

// Names share most of their pieces (a list of a few thousand names holds a
// few hundred different ones): a bucket for about every four pieces leaves
// nearly every different piece a bucket of its own.
unsigned bucketBitsFor(std::size_t pieces) {
  unsigned bits = 4;
  while (bits < 16 && (std::size_t{4} << bits) < pieces) ++bits;
  return bits;
}

void buildPieceTable(const std::vector<UserListEntry>& entries, UserListStore& store) {
  std::size_t pieces = 0;
  for (const UserListEntry& entry : entries)
    if (entry.usable) pieces += pieceCount(entry.lowerNamePart);
  store.bucketBits = bucketBitsFor(pieces);
  const std::size_t buckets = std::size_t{1} << store.bucketBits;

  // Each piece's bucket, in the order of the entries, and how many pieces
  // each bucket has. An entry that holds a piece twice is listed twice.
  const auto bucketOfPiece = std::make_unique_for_overwrite<std::uint32_t[]>(pieces);
  std::vector<std::uint32_t> marks(entries.size(), 0);
  std::vector<std::uint32_t>& start = store.pieceStart;
  start.assign(buckets + 1, 0);
  std::size_t n = 0;
  for (std::size_t place = 0; place < entries.size(); ++place) {
    if (!entries[place].usable) continue;
    forEachPiece(entries[place].lowerNamePart, [&](std::uint32_t piece) {
      const std::uint32_t bucket = pieceBucket(piece, store.bucketBits);
      bucketOfPiece[n++] = bucket;
      ++start[bucket];
      marks[place] |= pieceMark(piece);
    });
  }

  // Each bucket's count, and its end; filling from the last piece back
  // moves the end to the bucket's start and lists the places ascending.
  store.pieceCounts = std::make_unique_for_overwrite<std::uint8_t[]>(buckets);
  std::uint32_t end = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    store.pieceCounts[b] = static_cast<std::uint8_t>(std::min<std::uint32_t>(start[b], 255));
    start[b] = end += start[b];
  }
  start[buckets] = end;
  store.pieceLines = std::make_unique_for_overwrite<UserListStore::PieceLine[]>(pieces);
  for (std::uint32_t place = static_cast<std::uint32_t>(entries.size()); place-- > 0;) {
    if (!entries[place].usable) continue;
    for (std::size_t k = pieceCount(entries[place].lowerNamePart); k > 0; --k)
      store.pieceLines[--start[bucketOfPiece[--n]]] = {place, marks[place]};
  }
}

// The disk rules for one name: the number of the last line that holds the
// name in its exact case and, both lowered, in its name part; 0 when none.
long lastDiskMatch(const UserList& users, std::string_view name, const std::string& lowerName) {
  auto matches = [&](const UserListEntry& entry) {
    return text::contains(entry.line, name) && nameMatches(entry, lowerName);
  };
  const UserListStore* store = users.store.get();
  if (lowerName.size() < kPieceLength || store == nullptr || store->bucketBits == 0) {
    for (std::size_t place = users.entries.size(); place-- > 0;)
      if (matches(users.entries[place])) return users.entries[place].number;
    return 0;
  }
  // Every entry that matches is listed under each of the name's pieces, so
  // any of them gives the same last match: the one with the fewest places
  // (as far as the counts tell) is the cheapest. A piece that no entry holds
  // leaves no match.
  std::uint32_t rarest = 0;
  unsigned fewest = 256;
  std::uint32_t nameMarks = 0;
  forEachPiece(lowerName, [&](std::uint32_t piece) {
    nameMarks |= pieceMark(piece);
    const std::uint32_t bucket = pieceBucket(piece, store->bucketBits);
    if (store->pieceCounts[bucket] < fewest) {
      fewest = store->pieceCounts[bucket];
      rarest = bucket;
    }
  });
  if (fewest == 0) return 0;
  const std::vector<std::uint32_t>& start = store->pieceStart;
  for (std::uint32_t j = start[rarest + 1]; j-- > start[rarest];) {
    const UserListStore::PieceLine& listed = store->pieceLines[j];
    if ((listed.marks & nameMarks) != nameMarks) continue;
    const UserListEntry& entry = users.entries[listed.place];
    if (matches(entry)) return entry.number;
  }
  return 0;
}

// The list of the lines that `eachLine(bytes, take)` gives to `take`, as
// views into `bytes`.
template <typename EachLine>
UserList userListOf(std::string bytes, bool diskRules, EachLine eachLine) {
  auto store = std::make_shared<UserListStore>();
  store->lines = std::move(bytes);
  const std::string_view lines = store->lines;
  // All of it lowered, so that a lowered name part stands where its name
  // part does.
  store->lowered = std::make_unique_for_overwrite<char[]>(lines.size());
  char* const lowered = store->lowered.get();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const char c = lines[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }

  UserList users;
  users.diskRules = diskRules;
  eachLine(lines, [&](std::string_view line) {
    UserListEntry& entry = users.entries.emplace_back();
    entry.line = line;
    UserListLine user;
    if (!readUserListLine(line, user)) return;
    entry.usable = true;
    const std::size_t at = static_cast<std::size_t>(user.namePart.data() - lines.data());
    entry.lowerNamePart = std::string_view(lowered + at, user.namePart.size());
    entry.number = user.number;
  });
  if (diskRules) buildPieceTable(users.entries, *store);
  users.store = std::move(store);
  return users;
}

// The lines of a file people edit: CR LF, CR alone and LF alone end a line,
// and a last line counts without a line end (the rules of LineReader's
// LineEnds::Any).
template <typename Take>
void forEachEditedLine(std::string_view bytes, Take take) {
  std::size_t at = 0;
  // The first LF at or after `at`, or the end: each LF is searched for once.
  std::size_t lf = std::min(bytes.find('\n'), bytes.size());
  while (at < bytes.size()) {
    if (lf < at) lf = std::min(bytes.find('\n', at), bytes.size());
    const std::size_t end = std::min(bytes.substr(0, lf).find('\r', at), lf);
    take(bytes.substr(at, end - at));
    if (end == bytes.size()) break;
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
}

}  // namespace

UserList makeUserList(const std::vector<std::string>& lines, bool diskRules) {
  std::string bytes;
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  bytes.reserve(size);
  for (const std::string& line : lines) bytes += line;
  return userListOf(std::move(bytes), diskRules, [&](std::string_view all, auto take) {
    for (const std::string& line : lines) {
      take(all.substr(0, line.size()));
      all.remove_prefix(line.size());
    }
  });
}

UserList loadUserList(std::string_view dosPath) {
  std::int64_t size = platform::fileLength(dosPath);
  // Read whole, once: the list's lines are kept anyway.
  std::string bytes;
  if (size > 0 && !platform::readFile(dosPath, bytes)) bytes.clear();
  return userListOf(std::move(bytes), size > kUserListMemoryLimit,
                    [](std::string_view all, auto take) { forEachEditedLine(all, take); });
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
