#include "tolvar/conference_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "common/conference.h"
#include "common/dir_listing.h"
#include "common/message_base.h"
#include "common/text.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/read_window.h"
#include "tolvar/high_water.h"

namespace {

// tolvar.dat keeps `highest` as a signed 32-bit number. A stored message whose
// name holds a larger number cannot join the conference's sequence: taken as
// new, it would wrap the stored highest below what was handled.
constexpr long kLargestHighest = std::numeric_limits<std::int32_t>::max();

// Counts line ends piece by piece: a CR ends a line (its LF, if any, is part of
// the line end); a last line without a line end counts too.
using IndexLineCounter = platform::DosLineCount;

}  // namespace

namespace {

// The number of an index line's first six characters, read by the
// number-reading convention; the usual field (blanks, then digits) is read
// at once.
// The usual field of a line of at least eight bytes, six columns of blanks
// and then digits, at once from one 64-bit word; -1 for any other field.
inline long usualIndexNumberField(std::string_view line) {
  constexpr std::uint64_t kSix = 0xFFFFFFFFFFFFULL;
  constexpr std::uint64_t kTops = 0x808080808080ULL;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7FULL;
  std::uint64_t word = 0;
  std::memcpy(&word, line.data(), sizeof word);
  const std::uint64_t field = word & kSix;  // its first byte lowest
  if ((field & kTops) != 0) return -1;
  const std::uint64_t notBlank = field ^ 0x202020202020ULL;
  const std::uint64_t blanks = ~(((notBlank & kLows) + kLows) | notBlank) & kTops;
  const std::uint64_t digits = (field + 0x505050505050ULL) & ~(field + 0x464646464646ULL) & kTops;
  if ((blanks | digits) != kTops || (digits >> 47) == 0) return -1;
  // The blanks must all stand before the digits.
  const std::uint64_t blankBytes = (blanks >> 7) * 0xFF;
  if ((blankBytes & (blankBytes + 1)) != 0) return -1;
  // The digits' values, blanks as leading zeros, as eight digits (two more
  // leading zeros), put together two, four and eight at a time.
  std::uint64_t values = ((field & ~blankBytes & kSix) - (0x303030303030ULL & ~blankBytes)) << 16;
  values = values * 10 + (values >> 8);
  values = (((values & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
  return static_cast<long>(values);
}

inline long indexNumberField(std::string_view line) {
  if (line.size() >= 8) {
    const long usual = usualIndexNumberField(line);
    if (usual >= 0) return usual;
  }
  const std::string_view field = line.substr(0, 6);
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  long value = 0;
  std::size_t digits = 0;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, ++digits)
    value = value * 10 + (field[at] - '0');
  if (at == field.size() && digits > 0) return value;
  return static_cast<long>(text::readWhole(field));
}

}  // namespace

std::int64_t indexLineOffset(std::string_view line) {
  constexpr std::size_t kOffsetColumn = 18;
  constexpr std::size_t kMostDigits = 18;
  if (line.size() < kOffsetColumn) return -1;
  std::int64_t offset = 0;
  std::size_t digits = 0;
  for (std::size_t i = kOffsetColumn - 1; i < line.size() && digits < kMostDigits; ++i, ++digits) {
    const char c = line[i];
    if (c < '0' || c > '9') break;
    offset = offset * 10 + (c - '0');
  }
  return digits > 0 ? offset : -1;
}

long countIndexLinesInBytes(std::string_view indexBytes) {
  IndexLineCounter counter;
  counter.add(indexBytes);
  return counter.lines();
}

void pairNewNumbers(const NumberList& newBbs, const NumberList& newStored,
                    NumberList& exportList, NumberList& importList,
                    NumberList& pairedList) {
  // Nothing new on one side: nothing pairs, and no table of places is
  // needed for what is new on the other.
  if (newBbs.empty() || newStored.empty()) {
    exportList.clear();
    importList.clear();
    exportList.reserve(newBbs.size());
    importList.reserve(newStored.size());
    for (long number : newBbs)
      if (number > 0) exportList.push_back(number);
    for (long number : newStored)
      if (number > 0) importList.push_back(number);
    sortAscending(exportList, 1, exportList.size());
    sortAscending(importList, 1, importList.size());
    std::sort(pairedList.begin(), pairedList.end());
    return;
  }
  NumberList bbs = newBbs;
  NumberList stored = newStored;
  std::unordered_map<long, std::vector<std::size_t>> storedPlaces;
  for (std::size_t i = stored.size(); i-- > 0;)
    if (stored[i] > 0) storedPlaces[stored[i]].push_back(i);
  for (long& number : bbs) {
    if (number <= 0) continue;
    auto found = storedPlaces.find(number);
    if (found == storedPlaces.end() || found->second.empty()) continue;
    stored[found->second.back()] = 0;
    found->second.pop_back();
    pairedList.push_back(number);
    number = 0;
  }
  exportList.clear();
  importList.clear();
  for (long number : bbs)
    if (number > 0) exportList.push_back(number);
  for (long number : stored)
    if (number > 0) importList.push_back(number);
  sortAscending(exportList, 1, exportList.size());
  sortAscending(importList, 1, importList.size());
  std::sort(pairedList.begin(), pairedList.end());
}

namespace {

// The bytes that tell an index apart: at most this many at its start and at
// its end.
constexpr std::size_t kIndexEnds = 64;

// The hashes of the first and the last bytes (at most kIndexEnds each) of
// the index's first `length` bytes, and those last bytes; false when they
// cannot be read.
bool hashIndexEnds(platform::File& index, std::int64_t length, std::int64_t& headHash,
                   std::int64_t& tailHash, std::string& tail) {
  const std::size_t ends = static_cast<std::size_t>(std::min<std::int64_t>(length, kIndexEnds));
  const std::string head = index.readAt(0, ends);
  tail = index.readAt(length - static_cast<std::int64_t>(ends), ends);
  if (head.size() != ends || tail.size() != ends) return false;
  headHash = knownIndexHash(head);
  tailHash = knownIndexHash(tail);
  return true;
}

// The index's first `known.length` bytes begin and end as the known ones.
bool endsAsKnown(platform::File& index, const KnownIndex& known, std::string* tailBytes) {
  std::int64_t headHash = 0;
  std::int64_t tailHash = 0;
  std::string tail;
  if (!hashIndexEnds(index, known.length, headHash, tailHash, tail) || headHash != known.headHash ||
      tailHash != known.tailHash) {
    return false;
  }
  if (tailBytes) *tailBytes = std::move(tail);
  return true;
}

}  // namespace

KnownIndex describeIndex(platform::File& index, std::int64_t length, long lines,
                         long highestNumber) {
  KnownIndex known;
  if (length <= 0) return known;
  std::int64_t headHash = 0;
  std::int64_t tailHash = 0;
  std::string tail;
  if (!hashIndexEnds(index, length, headHash, tailHash, tail)) return known;
  const std::int64_t changed = index.changedNs();
  if (changed == 0) return known;
  known.length = length;
  known.lineEnds = lines;
  known.highestNumber = highestNumber;
  known.changedNs = changed;
  known.headHash = headHash;
  known.tailHash = tailHash;
  return known;
}

bool indexUnchanged(platform::File& index, const KnownIndex& known, std::string* tailBytes) {
  return known.known() && index.lengthAtOpen() == known.length &&
         index.changedNsAtOpen() == known.changedNs && endsAsKnown(index, known, tailBytes);
}

bool indexBeginsAsKnown(platform::File& index, const KnownIndex& known) {
  return known.known() && known.wordSumKnown && index.lengthAtOpen() > known.length &&
         endsAsKnown(index, known, nullptr);
}

IndexWordSum indexWordSumAfter(const KnownIndex& known, std::string_view tailBytes) {
  constexpr std::int64_t kWord = IndexWordSum::kWordBytes;
  const std::int64_t wholeWords = known.length / kWord;
  IndexWordSum sum = IndexWordSum::resume(known.wordSum, wholeWords);
  const std::size_t partial = static_cast<std::size_t>(known.length - wholeWords * kWord);
  sum.add(tailBytes.substr(tailBytes.size() - partial));
  return sum;
}

long handledHighest(long highest, std::vector<NumberOutcome> outcomes) {
  std::sort(outcomes.begin(), outcomes.end(),
            [](const NumberOutcome& a, const NumberOutcome& b) { return a.number < b.number; });
  for (const NumberOutcome& entry : outcomes) {
    if (entry.number <= highest) continue;
    if (!isHandled(entry.outcome)) break;
    highest = entry.number;
  }
  return highest;
}

namespace {

void findNewBbsMessages(const ConferenceContext& context, const KnownIndex& known,
                        ConferenceScan& scan, NumberList& newBbs) {
  const std::string indexPath = context.directory + kMessageIndexName;
  platform::File index = platform::File::open(indexPath, platform::File::Mode::Read);
  if (!index.ok()) {
    // A conference folder without an index holds no BBS message yet.
    if (platform::lastFailure().code == ENOENT) return;
    scan.readFailed = true;
    scan.failedPath = indexPath;
    scan.failure = platform::lastFailure();
    return;
  }
  const std::int64_t length = index.lengthAtOpen();
  scan.knownIndex = known;
  // Index lines need not stand in number order (an import appends its lines
  // after the host's newer ones), so the last line holding `highest` says
  // nothing of the lines before it. Only an index the last run read whole,
  // unchanged since and holding no number above highest, is not read again.
  if (known.highestNumber <= scan.highest && indexUnchanged(index, known)) {
    scan.bbsLineCount = static_cast<long>(known.lineEnds);
    return;
  }
  // An index that has grown is read whole too: the same bytes at the old end
  // show an append but not that nothing before it was written over in place
  // (a time of change only says when the last write was), and a line
  // rewritten there could hold a number above highest. When its first bytes
  // give the word sum the last run took of them, they are its lines still,
  // none above highest: they are only summed, and the lines after them read.
  // Should the sum differ, the index is read again line by line from its
  // start.
  const bool grown = known.highestNumber <= scan.highest && indexBeginsAsKnown(index, known);
  constexpr std::int64_t kWord = IndexWordSum::kWordBytes;
  const std::int64_t knownWordBytes = grown ? known.length / kWord * kWord : 0;
  const long highest = scan.highest;
  long highestNumber = 0;
  bool endsInCrLf = false;
  long lineCount = 0;
  IndexWordSum sum;
  std::uint64_t knownPartSum = 0;
  const auto readLines = [&](std::int64_t linesFrom) {
    lineCount = linesFrom > 0 ? static_cast<long>(known.lineEnds) : 0;
    highestNumber = linesFrom > 0 ? static_cast<long>(known.highestNumber) : 0;
    endsInCrLf = linesFrom > 0;
    sum = IndexWordSum();
    newBbs.clear();
    scan.newBbsOffsets = IndexOffsets();
    const auto see = [&](std::string_view bytes) {
      const std::int64_t before = knownWordBytes - sum.length();
      if (before >= 0 && before <= static_cast<std::int64_t>(bytes.size())) {
        sum.add(bytes.substr(0, static_cast<std::size_t>(before)));
        knownPartSum = sum.value();
        bytes.remove_prefix(static_cast<std::size_t>(before));
      }
      sum.add(bytes);
    };
    const auto take = [&](std::string_view line, std::int64_t, std::size_t lineEnd) {
      ++lineCount;
      const long number = indexNumberField(line);
      highestNumber = std::max(highestNumber, number);
      if (number > highest) {
        newBbs.push_back(number);
        scan.newBbsOffsets.add(number, indexLineOffset(line));
      }
      endsInCrLf = lineEnd == 2;
    };
    const bool complete = platform::forEachDosLineSeeing(index, take, see, 0, linesFrom);
    scan.newBbsOffsets.finish();
    return complete;
  };
  bool complete = readLines(grown ? known.length : 0);
  if (complete && grown && knownPartSum != known.wordSum) complete = readLines(0);
  scan.bbsLineCount += lineCount;
  if (!complete) {
    scan.readFailed = true;
    scan.failedPath = indexPath;
    scan.failure = platform::lastFailure();
    return;
  }
  // Known for the next run only as a whole: an index that ends in CR LF, the
  // one whose `length` bytes were read, and not changed while it was.
  scan.knownIndex = KnownIndex{};
  if (!endsInCrLf || sum.length() != length) return;
  KnownIndex learnt = describeIndex(index, length, lineCount, highestNumber);
  if (learnt.changedNs != index.changedNsAtOpen()) return;
  learnt.wordSumKnown = true;
  learnt.wordSum = sum.value();
  scan.knownIndex = learnt;
}

void findNewStoredMessages(const ConferenceContext& context, ConferenceScan& scan,
                           NumberList& newStored) {
  std::string directory = context.directory;
  // A folder that does not exist holds no stored message; one that cannot
  // be listed hides what may be new.
  if (!platform::directoryReadable(directory) && platform::lastFailure().code != ENOENT) {
    scan.readFailed = true;
    scan.failedPath = context.directory;
    scan.failure = platform::lastFailure();
    return;
  }
  // The row's marks say whether the stored message after `highest` is
  // there; a tosser that numbers from its own highest file may leave gaps,
  // so the listing is taken whole either way. Its names are looked at one
  // by one, as listFiles gives them, and not kept: a folder may hold very
  // many.
  const std::string nextName = text::digits(scan.highest + 1) + ".msg";
  scan.nextStoredMissing = true;
  addPathSeparator(directory);
  platform::forEachDirEntry(directory, "*.msg", false, [&](const platform::DirEntryView& entry) {
    const std::string_view name = trimmedAtNul(entry.name);
    ++scan.storedFileCount;
    if (platform::sameNameIgnoringCase(name, nextName)) scan.nextStoredMissing = false;
    long number = messageNumberOfName(name);
    if (number <= kLargestHighest) scan.highestStored = std::max(scan.highestStored, number);
    if (number > scan.highest && number <= kLargestHighest) newStored.push_back(number);
  });
  // Two names of one number (57.msg and 057.msg, or 57.msg and 57.MSG on a
  // host that tells case apart) are one stored message to the import, which
  // reads it by its number: it is imported once.
  std::sort(newStored.begin(), newStored.end());
  newStored.erase(std::unique(newStored.begin(), newStored.end()), newStored.end());
  // A tosser's high-water mark in 1.msg is no message: it is not new mail.
  const auto one = std::lower_bound(newStored.begin(), newStored.end(), 1L);
  if (one != newStored.end() && *one == 1 && holdsTosserHighWaterMark(context.directory))
    newStored.erase(one);
}

}  // namespace

ConferenceScan scanConference(const ConferenceContext& context, long highest,
                              const KnownIndex& known) {
  ConferenceScan scan;
  scan.highest = highest;
  NumberList newBbs;
  NumberList newStored;
  findNewBbsMessages(context, known, scan, newBbs);
  findNewStoredMessages(context, scan, newStored);
  pairNewNumbers(newBbs, newStored, scan.exportList, scan.importList, scan.pairedList);
  return scan;
}
