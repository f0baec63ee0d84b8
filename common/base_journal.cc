#include "common/base_journal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "common/hash_mix.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kJournalTag = "tolvar journal 4";
constexpr std::string_view kStripeHashTag = "tolvar journal 3";
constexpr std::string_view kContentHashTag = "tolvar journal 2";
constexpr std::string_view kEarlierTag = "tolvar journal 1";
constexpr std::string_view kCheckKey = " check ";

// Where the value after the first " <name> " begins; npos when there is none.
// The name is looked for by its letters, which are rarer in the line than
// its spaces, and then its spaces are checked.
std::size_t valueAfter(std::string_view bytes, std::string_view name) {
  for (std::size_t at = bytes.find(name, 1); at != std::string_view::npos; at = bytes.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if (bytes[at - 1] == ' ' && end < bytes.size() && bytes[end] == ' ') return end + 1;
  }
  return std::string_view::npos;
}

// The number at `at`: an optional "-" and at most 19 digits, within the
// range of a signed 64-bit number; `ok` is cleared when there is none or it
// does not fit (a damaged note).
std::int64_t numberAt(std::string_view bytes, std::size_t at, bool& ok) {
  if (at == std::string_view::npos) {
    ok = false;
    return 0;
  }
  const bool negative = at < bytes.size() && bytes[at] == '-';
  if (negative) ++at;
  // Nineteen digits fit in 64 bits without a sign, so the range is checked
  // once, at the end.
  constexpr std::size_t kMostDigits = 19;
  const std::size_t limit = std::min(bytes.size(), at + kMostDigits);
  const std::size_t first = at;
  std::uint64_t value = 0;
  while (at < limit && static_cast<unsigned char>(bytes[at] - '0') < 10)
    value = value * 10 + static_cast<std::uint64_t>(bytes[at++] - '0');
  const bool digitAfter = at < bytes.size() && static_cast<unsigned char>(bytes[at] - '0') < 10;
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (at == first || digitAfter || value > kMost) {
    ok = false;
    return 0;
  }
  const auto signedValue = static_cast<std::int64_t>(value);
  return negative ? -signedValue : signedValue;
}

// Sixteen hexadecimal digits at `at`.
std::uint64_t hexAt(std::string_view bytes, std::size_t at, bool& ok) {
  if (at == std::string_view::npos || at + 16 > bytes.size()) {
    ok = false;
    return 0;
  }
  std::uint64_t value = 0;
  for (std::size_t i = at; i < at + 16; ++i) {
    const char c = bytes[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) {
      ok = false;
      return 0;
    }
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::uint64_t littleEndianWord(const unsigned char* p, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return word;
}

// The header line as far as its check, which covers exactly these bytes.
std::string_view checkedPart(std::string_view line) {
  const std::size_t at = line.find(kCheckKey);
  return at == std::string_view::npos ? std::string_view() : line.substr(0, at);
}

}  // namespace

std::int64_t knownIndexHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return static_cast<std::int64_t>(hash >> 2);
}

namespace {

std::uint64_t addWord(std::uint64_t state, std::uint64_t word) {
  state ^= word * 0x87c37b91114253d5ULL;
  return (state << 31 | state >> 33) * 0x4cf5ad432745937fULL;
}

}  // namespace

void ContentHasher::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  while (partialSize_ > 0 && partialSize_ < 8 && n > 0) {
    partial_[partialSize_++] = *p++;
    --n;
  }
  if (partialSize_ == 8) {
    state_ = addWord(state_, littleEndianWord(partial_, 8));
    partialSize_ = 0;
  }
  for (; n >= 8; p += 8, n -= 8) state_ = addWord(state_, littleEndianWord(p, 8));
  for (; n > 0; --n) partial_[partialSize_++] = *p++;
}

std::uint64_t ContentHasher::value() const {
  std::uint64_t state = addWord(state_, littleEndianWord(partial_, partialSize_));
  return mixedHash(state ^ (length_ * 0x100000001b3ULL));
}

std::uint64_t contentHash(std::string_view bytes) {
  ContentHasher hasher;
  hasher.add(bytes);
  return hasher.value();
}

namespace {

std::uint64_t rotatedLeft(std::uint64_t word, int bits) { return word << bits | word >> (64 - bits); }

// One word into a lane: one multiplication, which spreads the word's bits
// upward, and the rotation, which brings the high ones down for the next.
// For a given lane every word gives another result, and for a given word
// every lane does.
std::uint64_t laneStep(std::uint64_t lane, std::uint64_t word) {
  return rotatedLeft(lane ^ word, 29) * 0x4cf5ad432745937fULL;
}

// Eight bytes as a little-endian word, on any host.
std::uint64_t wordAt(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Moves bytes from the front of `p` (`n` of them) into a partial block of
// `capacity` bytes that holds `partialSize`; true when the block is then
// full.
bool fillPartial(unsigned char* partial, std::size_t& partialSize, std::size_t capacity,
                 const unsigned char*& p, std::size_t& n) {
  const std::size_t take = std::min(n, capacity - partialSize);
  std::memcpy(partial + partialSize, p, take);
  partialSize += take;
  p += take;
  n -= take;
  return partialSize == capacity;
}

}  // namespace

LaneHasher::LaneHasher() {
  for (std::size_t i = 0; i < kLanes; ++i) lanes_[i] = 0x9e3779b97f4a7c15ULL * (2 * i + 1);
}

void LaneHasher::addStripes(const unsigned char* bytes, std::size_t stripes) {
  // The lanes stay in registers for the whole run of stripes.
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  std::uint64_t e = lanes_[4], f = lanes_[5], g = lanes_[6], h = lanes_[7];
  for (; stripes > 0; --stripes, bytes += kStripe) {
    a = laneStep(a, wordAt(bytes));
    b = laneStep(b, wordAt(bytes + 8));
    c = laneStep(c, wordAt(bytes + 16));
    d = laneStep(d, wordAt(bytes + 24));
    e = laneStep(e, wordAt(bytes + 32));
    f = laneStep(f, wordAt(bytes + 40));
    g = laneStep(g, wordAt(bytes + 48));
    h = laneStep(h, wordAt(bytes + 56));
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
  lanes_[4] = e;
  lanes_[5] = f;
  lanes_[6] = g;
  lanes_[7] = h;
}

void LaneHasher::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  if (partialSize_ > 0) {
    if (!fillPartial(partial_, partialSize_, kStripe, p, n)) return;
    addStripes(partial_, 1);
    partialSize_ = 0;
  }
  addStripes(p, n / kStripe);
  p += n / kStripe * kStripe;
  n %= kStripe;
  if (n > 0) std::memcpy(partial_, p, n);
  partialSize_ = n;
}

std::uint64_t LaneHasher::value() const {
  // The bytes of an unfinished stripe go word by word into the lanes from
  // the first on, the last word filled up with zeros; the length tells
  // those zeros from bytes.
  std::uint64_t lanes[kLanes];
  std::memcpy(lanes, lanes_, sizeof lanes);
  unsigned char rest[kStripe] = {};
  std::memcpy(rest, partial_, partialSize_);
  for (std::size_t i = 0; i * 8 < partialSize_; ++i) lanes[i] = laneStep(lanes[i], wordAt(rest + 8 * i));
  std::uint64_t h = mixedHash(length_ * 0x100000001b3ULL);
  for (std::uint64_t lane : lanes) h = laneStep(h, mixedHash(lane));
  return mixedHash(h);
}

namespace {

// A word's two halves, each first set apart by a key of the word's place
// (so that words that change places change the sum), multiplied into 128
// bits, whose halves are folded together: one multiplication for 16 bytes.
// A half equal to its key would make the product nothing whatever the other
// half holds; the keys move with the place, so that this is as unlikely as
// any other match of 64 bits.
constexpr std::uint64_t kLowKey = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kHighKey = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kLowStep = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t kHighStep = 0x8ebc6af09c88c6e3ULL;

inline std::uint64_t placedWord(const unsigned char* word, std::uint64_t lowKey, std::uint64_t highKey) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(wordAt(word) ^ lowKey) * (wordAt(word + 8) ^ highKey);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

IndexWordSum IndexWordSum::resume(std::uint64_t sum, std::int64_t wholeWords) {
  IndexWordSum carried;
  carried.sum_ = sum;
  carried.length_ = wholeWords * static_cast<std::int64_t>(kWordBytes);
  return carried;
}

void IndexWordSum::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // The keys of the word being filled.
  const std::uint64_t place = static_cast<std::uint64_t>(length_) / kWordBytes;
  std::uint64_t lowKey = kLowKey + place * kLowStep;
  std::uint64_t highKey = kHighKey + place * kHighStep;
  length_ += static_cast<std::int64_t>(n);
  std::uint64_t sum = sum_;
  if (partialSize_ > 0) {
    if (!fillPartial(partial_, partialSize_, kWordBytes, p, n)) return;
    sum += placedWord(partial_, lowKey, highKey);
    lowKey += kLowStep;
    highKey += kHighStep;
    partialSize_ = 0;
  }
  for (; n >= kWordBytes; p += kWordBytes, n -= kWordBytes) {
    sum += placedWord(p, lowKey, highKey);
    lowKey += kLowStep;
    highKey += kHighStep;
  }
  sum_ = sum;
  std::memcpy(partial_, p, n);
  partialSize_ = n;
}

std::uint64_t indexWordSum(std::string_view bytes) {
  IndexWordSum sum;
  sum.add(bytes);
  return sum.value();
}

std::uint64_t laneHash(std::string_view bytes) {
  LaneHasher hasher;
  hasher.add(bytes);
  return hasher.value();
}

std::uint64_t recordHash(std::string_view bytes) { return laneHash(bytes); }

namespace {

// The record hash of version 3 notes: 64 bytes a step into eight lanes, lane
// j adding the product of the low and high halves of word j mixed with a
// key, and word j ^ 1 as it is; every 1024 bytes each lane is scrambled. The
// last bytes go a word to each lane in turn, a short word counting as one.
constexpr std::uint64_t kStripeKeys[8] = {0xbe4ba423396cfeb8ULL, 0x1cad21f72c81017cULL, 0xdb979083e96dd4deULL,
                                          0x1f67b3b7a4a44072ULL, 0x78e5c0cc4ee679cbULL, 0x2172ffcc7dd05a82ULL,
                                          0x8e2443f7744608b8ULL, 0x4c263a81e69035e0ULL};
constexpr std::uint64_t kScrambleKeys[8] = {0xcb00c391bb52283cULL, 0xa32e531b8b65d088ULL, 0x4ef90da297486471ULL,
                                            0xd8acdea946ef1938ULL, 0x3f349ce33f76faa8ULL, 0x1d4f0bc7c7bbdcf9ULL,
                                            0x3159b4cd4be0518aULL, 0x647378d9c97e9fc8ULL};
constexpr std::uint64_t kStripeLaneStarts[8] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL,
                                                0x2545f4914f6cdd1dULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL,
                                                0x85ebca77c2b2ae63ULL, 0x27d4eb2f165667c5ULL};
constexpr std::size_t kStripesPerScramble = 16;

std::uint64_t stripeRecordHash(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint64_t lanes[8];
  std::copy(std::begin(kStripeLaneStarts), std::end(kStripeLaneStarts), lanes);
  for (std::size_t stripes = 0; n >= 64; p += 64, n -= 64) {
    std::uint64_t words[8];
    for (int j = 0; j < 8; ++j) words[j] = littleEndianWord(p + 8 * j, 8);
    for (int j = 0; j < 8; ++j) {
      const std::uint64_t keyed = words[j] ^ kStripeKeys[j];
      lanes[j] += (keyed & 0xffffffffULL) * (keyed >> 32) + words[j ^ 1];
    }
    if (++stripes == kStripesPerScramble) {
      for (int j = 0; j < 8; ++j) lanes[j] = (lanes[j] ^ (lanes[j] >> 47) ^ kScrambleKeys[j]) * 0x9e3779b1ULL;
      stripes = 0;
    }
  }
  for (int lane = 0; n > 0; ++lane) {
    const std::size_t take = std::min<std::size_t>(n, 8);
    lanes[lane] = addWord(lanes[lane], littleEndianWord(p, take));
    p += take;
    n -= take;
  }
  std::uint64_t h = static_cast<std::uint64_t>(bytes.size()) * 0x100000001b3ULL;
  for (std::uint64_t lane : lanes) h = addWord(h, mixedHash(lane));
  return mixedHash(h);
}

std::string_view tagOfVersion(int version) {
  if (version == 2) return kContentHashTag;
  if (version == 3) return kStripeHashTag;
  return kJournalTag;
}

}  // namespace

std::uint64_t recordHashOfVersion(int version, std::string_view bytes) {
  if (version == 2) return contentHash(bytes);
  if (version == 3) return stripeRecordHash(bytes);
  return recordHash(bytes);
}

std::string encodeBaseJournal(const BaseJournal& journal) {
  const KnownIndex& known = journal.knownIndex;
  char line[512];
  std::snprintf(line, sizeof line,
                "%s text %019" PRId64 " index %019" PRId64 " record %019" PRId64
                " line %019" PRId64 " pretext %d preindex %d entries %019" PRId64 " layout %016" PRIx64
                " indexed %019" PRId64 " due %d known %019" PRId64 " ends %019" PRId64
                " max %019" PRId64 " changed %019" PRId64 " head %019" PRId64 " tail %019" PRId64,
                std::string(tagOfVersion(journal.version)).c_str(),
                journal.textLength, journal.indexLength,
                journal.recordLength, journal.indexLineLength, journal.textPrefix,
                journal.indexPrefix, journal.entryCount, journal.layoutHash,
                journal.indexedTo < 0 ? std::int64_t{-1} : journal.indexedTo,
                journal.indexingDue ? 1 : 0, known.known() ? known.length : std::int64_t{-1},
                known.lineEnds, known.highestNumber, known.changedNs, known.headHash,
                known.tailHash);
  std::string text = line;
  // The word sum, or dashes when it is not known (an index known only by its
  // ends, from a note of an earlier version).
  char sum[24];
  if (known.known() && known.wordSumKnown)
    std::snprintf(sum, sizeof sum, " sum %016" PRIx64, known.wordSum);
  else
    std::snprintf(sum, sizeof sum, " sum ----------------");
  text += sum;
  char check[40];
  std::snprintf(check, sizeof check, "%s%016" PRIx64 "\r\n", std::string(kCheckKey).c_str(),
                contentHash(text));
  return text + check;
}

bool decodeBaseJournal(std::string_view bytes, BaseJournal& journal) {
  journal = BaseJournal{};
  const bool earlier = bytes.starts_with(kEarlierTag);
  const bool contentHashed = bytes.starts_with(kContentHashTag);
  const bool stripeHashed = bytes.starts_with(kStripeHashTag);
  if (!earlier && !contentHashed && !stripeHashed && !bytes.starts_with(kJournalTag)) return false;
  const std::size_t end = bytes.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view line = bytes.substr(0, end);
  bool ok = true;
  BaseJournal read;
  read.version = earlier ? 1 : contentHashed ? 2 : stripeHashed ? 3 : 4;
  const auto number = [&](std::string_view name, bool& fieldOk) { return numberAt(line, valueAfter(line, name), fieldOk); };
  const auto hex = [&](std::string_view name, bool& fieldOk) { return hexAt(line, valueAfter(line, name), fieldOk); };
  if (!earlier) {
    const std::string_view checked = checkedPart(line);
    if (checked.empty() || hex("check", ok) != contentHash(checked) || !ok) return false;
    read.textPrefix = static_cast<int>(number("pretext", ok));
    read.indexPrefix = static_cast<int>(number("preindex", ok));
    read.entryCount = number("entries", ok);
    read.layoutHash = hex("layout", ok);
  }
  read.textLength = number("text", ok);
  read.indexLength = number("index", ok);
  read.recordLength = number("record", ok);
  read.indexLineLength = number("line", ok);
  read.indexedTo = number("indexed", ok);
  const std::int64_t due = number("due", ok);
  read.indexingDue = due != 0;
  if (!ok || read.textLength < 0 || read.indexLength < 0 || read.recordLength < 0 ||
      read.indexLineLength < 0 || read.entryCount < 0 || read.textPrefix < 0 ||
      read.textPrefix > 2 || read.indexPrefix < 0 || read.indexPrefix > 2 || due < 0 || due > 1) {
    return false;
  }
  if (read.indexedTo < 0) read.indexedTo = -1;
  // A note without them (or, of the earlier form, with them garbled) knows
  // nothing of the index.
  bool knownOk = true;
  KnownIndex known;
  known.length = number("known", knownOk);
  known.lineEnds = number("ends", knownOk);
  known.highestNumber = number("max", knownOk);
  known.changedNs = number("changed", knownOk);
  known.headHash = number("head", knownOk);
  known.tailHash = number("tail", knownOk);
  bool sumOk = true;
  known.wordSum = hex("sum", sumOk);
  known.wordSumKnown = sumOk;
  if (!sumOk) known.wordSum = 0;
  if (knownOk && known.length > 0 && known.lineEnds >= 0) read.knownIndex = known;
  journal = read;
  return true;
}

namespace {

// `value` as `width` decimal digits with leading zeros; false when it does
// not fit.
bool putDigits(char* at, std::size_t width, std::int64_t value) {
  if (value < 0) return false;
  // The digits from the right, as long as there are any; zeros before them.
  std::size_t i = width;
  while (value > 0 && i > 0) {
    at[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  while (i > 0) at[--i] = '0';
  return value == 0;
}

// The first four bytes of `field`, right-aligned in four columns (printf's
// "%4.4s", up to a NUL).
void putField(char* at, const std::string& field) {
  std::size_t length = 0;
  while (length < 4 && length < field.size() && field[length] != '\0') ++length;
  for (std::size_t i = 0; i < 4 - length; ++i) at[i] = ' ';
  for (std::size_t i = 0; i < length; ++i) at[4 - length + i] = field[i];
}

}  // namespace

std::string encodeJournalEntry(const JournalEntry& entry) {
  // number(10) status(1) recipient(4) sender(4) length(12) hash(16), one
  // blank apart, then blanks and CR LF: written in place where each fits
  // its columns, as the format below would write it.
  std::string fast(kJournalEntrySize, ' ');
  if (putDigits(fast.data(), 10, entry.number) && putDigits(fast.data() + 23, 12, entry.recordLength) &&
      entry.status != '\0') {
    fast[11] = entry.status;
    putField(fast.data() + 13, entry.recipientField);
    putField(fast.data() + 18, entry.senderField);
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) fast[36 + static_cast<std::size_t>(i)] = kHex[(entry.recordHash >> (60 - 4 * i)) & 15];
    fast[kJournalEntrySize - 2] = '\r';
    fast[kJournalEntrySize - 1] = '\n';
    return fast;
  }
  char line[kJournalEntrySize + 16];
  std::snprintf(line, sizeof line, "%010ld %c %4.4s %4.4s %012" PRId64 " %016" PRIx64,
                entry.number, entry.status, entry.recipientField.c_str(),
                entry.senderField.c_str(), entry.recordLength, entry.recordHash);
  std::string text = line;
  text.resize(kJournalEntrySize - 2, ' ');
  return text + "\r\n";
}

bool decodeJournalEntry(std::string_view bytes, JournalEntry& entry) {
  entry = JournalEntry{};
  if (bytes.size() < kJournalEntrySize || bytes.substr(kJournalEntrySize - 2, 2) != "\r\n")
    return false;
  // number(10) status(1) recipient(4) sender(4) length(12) hash(16), one blank apart
  const auto digits = [&](std::size_t at, std::size_t count, std::int64_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (bytes[i] < '0' || bytes[i] > '9') return false;
      value = value * 10 + (bytes[i] - '0');
    }
    return true;
  };
  std::int64_t number = 0;
  std::int64_t length = 0;
  if (!digits(0, 10, number) || bytes[10] != ' ' || bytes[12] != ' ' || bytes[17] != ' ' ||
      bytes[22] != ' ' || !digits(23, 12, length) || bytes[35] != ' ')
    return false;
  if (number > std::numeric_limits<std::int32_t>::max()) return false;
  bool ok = true;
  entry.recordHash = hexAt(bytes, 36, ok);
  if (!ok) return false;
  entry.number = static_cast<long>(number);
  entry.status = bytes[11];
  entry.recipientField = std::string(bytes.substr(13, 4));
  entry.senderField = std::string(bytes.substr(18, 4));
  entry.recordLength = length;
  return true;
}

std::uint64_t addToLayoutHash(std::uint64_t hash, const JournalEntry& entry) {
  return addEncodedToLayoutHash(hash, encodeJournalEntry(entry));
}

std::uint64_t addEncodedToLayoutHash(std::uint64_t hash, std::string_view encodedEntry) {
  return mixedHash(hash ^ contentHash(encodedEntry));
}

namespace {

// The note file whose first line reads as `first`: its entries, checked
// against that line.
JournalFile journalFileOf(std::string_view bytes, const BaseJournal& first) {
  JournalFile file;
  file.state = JournalFile::State::Damaged;
  file.journal = first;
  const BaseJournal& journal = file.journal;
  if (journal.version >= 2 && journal.inFlight() != (journal.entryCount > 0)) {
    file.damage = "its first line does not fit together";
    return file;
  }
  if (journal.entryCount > 0) {
    const std::int64_t room =
        (static_cast<std::int64_t>(bytes.size()) - kJournalEntriesAt) /
        static_cast<std::int64_t>(kJournalEntrySize);
    if (journal.entryCount > room) {
      file.damage = "it ends before its last entry";
      return file;
    }
    std::uint64_t hash = 0;
    for (std::int64_t i = 0; i < journal.entryCount; ++i) {
      JournalEntry entry;
      const std::size_t at =
          static_cast<std::size_t>(kJournalEntriesAt) + static_cast<std::size_t>(i) * kJournalEntrySize;
      if (!decodeJournalEntry(bytes.substr(at, kJournalEntrySize), entry)) {
        file.damage = "entry " + std::to_string(i + 1) + " is not whole";
        return file;
      }
      hash = addToLayoutHash(hash, entry);
      file.entries.push_back(entry);
    }
    if (hash != journal.layoutHash) {
      file.damage = "its entries do not match its first line";
      file.entries.clear();
      return file;
    }
  }
  file.state = JournalFile::State::Read;
  return file;
}

}  // namespace

JournalFile decodeJournalFile(std::string_view bytes) {
  JournalFile file;
  if (bytes.empty()) return file;
  BaseJournal first;
  if (!decodeBaseJournal(bytes, first)) {
    file.state = JournalFile::State::Damaged;
    file.damage = "its first line is not a whole note of this program";
    return file;
  }
  return journalFileOf(bytes, first);
}

JournalFile readJournalFile(const std::string& conferenceDir) {
  JournalFile file;
  platform::File note =
      platform::File::open(conferenceDir + kBaseJournalName, platform::File::Mode::Read);
  const auto unreadable = [&] {
    file.state = JournalFile::State::Unreadable;
    file.failure = platform::lastFailure();
    return file;
  };
  if (!note.ok()) return platform::lastFailure().code == ENOENT ? file : unreadable();
  // The first line, then only as many entries as it names: what an import
  // once noted after them stays unread. Nothing is asked for past the end
  // the file had when opened: that would cost a call.
  std::string bytes = note.readAt(
      0, static_cast<std::size_t>(std::clamp<std::int64_t>(note.lengthAtOpen(), 0, kJournalEntriesAt)));
  if (note.readFailed()) return unreadable();
  // The first line is read once: a damaged one is told as decodeJournalFile tells it.
  BaseJournal first;
  if (!decodeBaseJournal(bytes, first)) return decodeJournalFile(bytes);
  if (first.entryCount > 0) {
    const std::int64_t most = (note.lengthAtOpen() - kJournalEntriesAt) /
                              static_cast<std::int64_t>(kJournalEntrySize);
    const std::int64_t count = std::min(first.entryCount, std::max<std::int64_t>(most, 0));
    bytes.resize(static_cast<std::size_t>(kJournalEntriesAt), '\0');
    bytes += note.readAt(kJournalEntriesAt, static_cast<std::size_t>(count) * kJournalEntrySize);
    if (note.readFailed()) return unreadable();
  }
  return journalFileOf(bytes, first);
}

BaseJournal readBaseJournal(const std::string& conferenceDir) {
  JournalFile file = readJournalFile(conferenceDir);
  if (file.state != JournalFile::State::Read) return BaseJournal{};
  return file.journal;
}

bool writeBaseJournal(const std::string& conferenceDir, const BaseJournal& journal) {
  platform::File file =
      platform::File::open(conferenceDir + kBaseJournalName, platform::File::Mode::ReadWrite);
  if (!file.ok()) return false;
  const bool written = file.writeAt(0, encodeBaseJournal(journal));
  return file.close() && written;
}

bool writeBaseJournal(platform::File& noteFile, const BaseJournal& journal) {
  return noteFile.writeAt(0, encodeBaseJournal(journal));
}

TailDecision decideTailRepair(const BaseJournal& journal, std::int64_t textLength,
                              std::int64_t indexLength) {
  TailDecision decision;
  decision.textLength = journal.textLength;
  decision.indexLength = journal.indexLength;
  if (!journal.inFlight()) return decision;
  const std::int64_t wholeText = journal.textLength + journal.recordLength;
  const std::int64_t wholeIndex = journal.indexLength + journal.indexLineLength;
  if (textLength == journal.textLength && indexLength == journal.indexLength) return decision;
  if (textLength == wholeText && indexLength == wholeIndex) return decision;
  if (textLength > journal.textLength && textLength <= wholeText &&
      indexLength == journal.indexLength) {
    decision.repair = TailRepair::CutRecord;
  } else if (textLength == wholeText && indexLength > journal.indexLength &&
             indexLength < wholeIndex) {
    decision.repair = TailRepair::CutBoth;
  } else {
    decision.repair = TailRepair::Unknown;
  }
  return decision;
}
