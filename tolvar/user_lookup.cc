#include "tolvar/user_lookup.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"

struct UserListStore {
  std::string lines;                // as read, or the lines made, each ended by an LF
  std::unique_ptr<char[]> lowered;  // the same bytes, A-Z lowered
  // For the disk rules, a table of the three-letter pieces of the lowered
  // name parts: bucket b (a hash of a piece) lists, from the last entry
  // back, the entries whose name part holds a piece of that bucket, each
  // once. A name of three or more letters can only match an entry listed
  // under each of its pieces, so it is tried against the entries of its
  // rarest piece alone.
  unsigned bucketBits = 0;  // 2^bucketBits buckets; 0: no table
  struct PieceEntry {
    std::uint32_t place;  // the entry
    // The marks of all the entry's pieces (one of 32 bits each): an entry
    // lacking a mark of the name lacks one of its pieces, and is passed over
    // without reading its line.
    std::uint32_t marks;
  };
  // Bucket b's entries are pieceEntries[pieceStart[b]] up to
  // pieceEntries[pieceStart[b + 1]], side by side, so that a bucket is read
  // in one sweep.
  std::unique_ptr<std::uint32_t[]> pieceStart;
  std::unique_ptr<PieceEntry[]> pieceEntries;
  // Each bucket's number of entries, up to 255: what choosing the rarest
  // piece reads, a quarter the size of pieceStart, so that it stays in the
  // cache between the messages of a pass.
  std::unique_ptr<std::uint8_t[]> pieceCounts;
};

namespace {

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name lowered, in room of its own when it is short (as a message's names
// are), so that a lookup allocates nothing.
struct LoweredName {
  char small[64];
  std::string large;
  std::string_view text;
};

void lowerName(std::string_view name, LoweredName& out) {
  char* to = out.small;
  if (name.size() > sizeof out.small) {
    out.large.resize(name.size());
    to = out.large.data();
  }
  for (std::size_t i = 0; i < name.size(); ++i) to[i] = lowerLetter(name[i]);
  out.text = std::string_view(to, name.size());
}

bool nameMatches(const UserListEntry& entry, std::string_view lowerName) {
  return entry.usable && entry.lowerNamePart.find(lowerName) != std::string_view::npos;
}

// The fixed numbers of the names "all" and "sysop", whatever the list holds.
bool hasFixedNumber(std::string_view lowerName) { return lowerName == "all" || lowerName == "sysop"; }

void applyFixedNames(std::string_view lowerName, long& number) {
  if (lowerName == "all") number = 0;
  if (lowerName == "sysop") number = 1;
}

// The user number field: digits alone, as nearly every field is, are read at
// once (up to 15 of them the number-reading convention gives just their
// value); anything else by that convention.
long userNumberOf(std::string_view field) {
  constexpr std::size_t kExactDigits = 15;
  if (field.empty() || field.size() > kExactDigits) return static_cast<long>(text::readWhole(field));
  std::int64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return static_cast<long>(text::readWhole(field));
    value = value * 10 + (c - '0');
  }
  return static_cast<long>(value);
}

constexpr std::size_t kPieceLength = 3;

std::size_t pieceCount(std::string_view part) { return part.size() < kPieceLength ? 0 : part.size() - 2; }

// The bucket of a piece, given as its three bytes in one number: the top
// `bits` bits of a multiplicative hash.
constexpr std::uint32_t kBucketHash = 2654435761u;
std::uint32_t pieceBucket(std::uint32_t piece, unsigned bits) { return (piece * kBucketHash) >> (32 - bits); }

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

// Two passes over the pieces: the first counts each bucket's entries (an
// entry once per bucket, however many of its pieces fall in it) and gives
// every entry its marks, the second lists each entry in its buckets, from
// the far end of each bucket's room, so that a bucket runs from its last
// entry back.
void buildPieceTable(const std::vector<UserListEntry>& entries, UserListStore& store) {
  std::size_t pieces = 0;
  for (const UserListEntry& entry : entries)
    if (entry.usable) pieces += pieceCount(entry.lowerNamePart);
  store.bucketBits = bucketBitsFor(pieces);
  const std::size_t buckets = std::size_t{1} << store.bucketBits;
  const unsigned shift = 32 - store.bucketBits;
  std::vector<std::uint32_t> lastPlace(buckets, UINT32_MAX);
  std::vector<std::uint32_t> fill(buckets, 0);  // the counts, then where each bucket is filled down from
  std::vector<std::uint32_t> marksOf(entries.size(), 0);
  // forEachPiece by hand: these loops are most of the making of the list.
  const auto eachBucket = [&](std::uint32_t place, auto take) {
    const std::string_view part = entries[place].lowerNamePart;
    if (!entries[place].usable || part.size() < kPieceLength) return;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(part.data());
    std::uint32_t piece = std::uint32_t{bytes[0]} << 8 | bytes[1];
    for (std::size_t at = kPieceLength - 1; at < part.size(); ++at) {
      piece = (piece << 8 | bytes[at]) & 0xFFFFFF;
      const std::uint32_t bucket = (piece * kBucketHash) >> shift;
      take(piece, bucket);
    }
  };
  std::size_t listed = 0;
  for (std::uint32_t place = 0; place < entries.size(); ++place) {
    std::uint32_t marks = 0;
    eachBucket(place, [&](std::uint32_t piece, std::uint32_t bucket) {
      marks |= pieceMark(piece);
      if (lastPlace[bucket] == place) return;
      lastPlace[bucket] = place;
      ++fill[bucket];
      ++listed;
    });
    marksOf[place] = marks;
  }
  store.pieceStart = std::make_unique_for_overwrite<std::uint32_t[]>(buckets + 1);
  store.pieceCounts = std::make_unique_for_overwrite<std::uint8_t[]>(buckets);
  store.pieceEntries = std::make_unique_for_overwrite<UserListStore::PieceEntry[]>(listed);
  std::uint32_t start = 0;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    store.pieceStart[bucket] = start;
    store.pieceCounts[bucket] = static_cast<std::uint8_t>(std::min<std::uint32_t>(fill[bucket], 255));
    start += fill[bucket];
    fill[bucket] = start;
  }
  store.pieceStart[buckets] = start;
  std::fill(lastPlace.begin(), lastPlace.end(), UINT32_MAX);
  UserListStore::PieceEntry* const listing = store.pieceEntries.get();
  for (std::uint32_t place = 0; place < entries.size(); ++place) {
    eachBucket(place, [&](std::uint32_t, std::uint32_t bucket) {
      if (lastPlace[bucket] == place) return;
      lastPlace[bucket] = place;
      listing[--fill[bucket]] = {place, marksOf[place]};
    });
  }
}

// The disk rules for one name: the number of the last line that holds the
// name in its exact case and, both lowered, in its name part; 0 when none.
long lastDiskMatch(const UserList& users, std::string_view name, std::string_view lowerName) {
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
  // any of them gives the same last match: the one with the fewest entries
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
  // The bucket runs from the last entry back: its first match is the last.
  const UserListStore::PieceEntry* const listing = store->pieceEntries.get();
  for (std::uint32_t j = store->pieceStart[rarest], end = store->pieceStart[rarest + 1]; j < end; ++j) {
    if ((listing[j].marks & nameMarks) != nameMarks) continue;
    const UserListEntry& entry = users.entries[listing[j].place];
    if (matches(entry)) return entry.number;
  }
  return 0;
}

// The bytes at which the reading of a user list's lines stops: the line
// ends and the marks of the fields.
bool isLineStop(char c) { return c == '\r' || c == '\n' || c == ';' || c == '<'; }

// The 16 bytes from `in`, A-Z lowered, into `out`; the bits of the stops
// among them.
unsigned lowerBlock(const char* in, char* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                      _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A'))));
  const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')),
                                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(marks, ends)));
#else
  unsigned stops = 0;
  for (unsigned i = 0; i < 16; ++i) {
    out[i] = lowerLetter(in[i]);
    if (isLineStop(in[i])) stops |= 1u << i;
  }
  return stops;
#endif
}

// The lines of a file people edit, as entries: CR LF, CR alone and LF alone
// end a line, and a last line counts without a line end (the rules of
// LineReader's LineEnds::Any). A line's name part runs up to and with the
// first ";" from column 2 on, its number stands between the third ";" and the
// first "<" after it; a line without them matches nobody. One pass over the
// bytes, which lowers them into `lowered` on the way, 16 at a time, and looks
// only at the line ends, ";" and "<".
void readUserLines(std::string_view bytes, char* lowered, std::vector<UserListEntry>& entries) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t lineStart = 0;
  std::size_t lfOfCr = kNone;  // an LF here belongs to the CR before it
  int semicolons = 0;          // of the line, from its second byte on, up to three
  std::size_t first = 0;       // the first and third of them
  std::size_t third = 0;
  std::size_t bracket = kNone;  // the first "<" after the third
  const auto endLine = [&](std::size_t end) {
    UserListEntry& entry = entries.emplace_back();
    entry.line = bytes.substr(lineStart, end - lineStart);
    if (bracket != kNone) {
      entry.usable = true;
      entry.lowerNamePart = std::string_view(lowered + lineStart, first + 1 - lineStart);
      entry.number = userNumberOf(bytes.substr(third + 1, bracket - third - 1));
    }
    semicolons = 0;
    bracket = kNone;
    lineStart = end + 1;
  };
  const auto stopAt = [&](std::size_t at) {
    switch (bytes[at]) {
      case ';':
        if (at == lineStart || semicolons == 3) break;
        if (++semicolons == 1) first = at;
        if (semicolons == 3) third = at;
        break;
      case '<':
        if (semicolons == 3 && bracket == kNone) bracket = at;
        break;
      case '\r':
        endLine(at);
        lfOfCr = at + 1;
        break;
      default:  // LF
        if (at == lfOfCr)
          lineStart = at + 1;
        else
          endLine(at);
    }
  };
  const char* const data = bytes.data();
  std::size_t at = 0;
  for (; at + 16 <= bytes.size(); at += 16)
    for (unsigned stops = lowerBlock(data + at, lowered + at); stops != 0; stops &= stops - 1)
      stopAt(at + static_cast<std::size_t>(std::countr_zero(stops)));
  for (; at < bytes.size(); ++at) {
    lowered[at] = lowerLetter(data[at]);
    if (isLineStop(data[at])) stopAt(at);
  }
  if (lineStart < bytes.size()) endLine(bytes.size());
}

}  // namespace

namespace {

// The list of the lines in the store's bytes, each with its fields.
UserList userListOf(std::shared_ptr<UserListStore> store, bool diskRules) {
  store->lowered = std::make_unique_for_overwrite<char[]>(store->lines.size());
  UserList users;
  users.diskRules = diskRules;
  readUserLines(store->lines, store->lowered.get(), users.entries);
  if (diskRules) buildPieceTable(users.entries, *store);
  users.store = std::move(store);
  return users;
}

}  // namespace

UserList makeUserList(const std::vector<std::string>& lines, bool diskRules) {
  // The lines one after another, each ended by an LF, read as a file is.
  auto store = std::make_shared<UserListStore>();
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  store->lines.reserve(size);
  for (const std::string& line : lines) {
    store->lines += line;
    store->lines += '\n';
  }
  return userListOf(std::move(store), diskRules);
}

UserList loadUserList(std::string_view dosPath) {
  std::int64_t size = platform::fileLength(dosPath);
  auto store = std::make_shared<UserListStore>();
  // Read whole, once: the list's lines are kept anyway.
  if (size > 0 && !platform::readFile(dosPath, store->lines)) store->lines.clear();
  return userListOf(std::move(store), size > kUserListMemoryLimit);
}

UserNumbers lookupUserNumber(const UserList& users, std::string_view recipientName,
                             std::string_view senderName) {
  if (!users.diskRules) return lookupUserNumberByScan(users, recipientName, senderName);
  UserNumbers numbers;
  // Each name on its own: the last line that matches it. "all" and "sysop"
  // have their numbers whatever the list holds.
  LoweredName recipient;
  LoweredName sender;
  lowerName(recipientName, recipient);
  lowerName(senderName, sender);
  if (!hasFixedNumber(recipient.text)) numbers.recipient = lastDiskMatch(users, recipientName, recipient.text);
  if (!hasFixedNumber(sender.text)) numbers.sender = lastDiskMatch(users, senderName, sender.text);
  applyFixedNames(recipient.text, numbers.recipient);
  applyFixedNames(sender.text, numbers.sender);
  return numbers;
}

UserNumbers lookupUserNumberByScan(const UserList& users, std::string_view recipientName,
                                   std::string_view senderName) {
  UserNumbers numbers;
  LoweredName recipient;
  LoweredName sender;
  lowerName(recipientName, recipient);
  lowerName(senderName, sender);
  for (const UserListEntry& entry : users.entries) {
    if (users.diskRules) {
      if (text::contains(entry.line, recipientName) && nameMatches(entry, recipient.text))
        numbers.recipient = entry.number;
      if (text::contains(entry.line, senderName) && nameMatches(entry, sender.text))
        numbers.sender = entry.number;
    } else {
      if (nameMatches(entry, recipient.text)) numbers.recipient = entry.number;
      if (nameMatches(entry, sender.text)) numbers.sender = entry.number;
      if (numbers.sender > 0 && numbers.recipient != 0) break;
    }
  }
  applyFixedNames(recipient.text, numbers.recipient);
  applyFixedNames(sender.text, numbers.sender);
  return numbers;
}
