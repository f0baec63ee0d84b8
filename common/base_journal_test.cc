#include "common/base_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

BaseJournal inFlight() {
  BaseJournal note;
  note.textLength = 140153;
  note.indexLength = 1024;
  note.recordLength = 900;
  note.indexLineLength = 46;
  note.textPrefix = 2;
  note.entryCount = 2;
  note.indexedTo = 120000;
  note.indexingDue = true;
  note.knownIndex.length = 1024;
  note.knownIndex.lineEnds = 40;
  note.knownIndex.highestNumber = 57;
  note.knownIndex.changedNs = 1767225600123456789;
  note.knownIndex.headHash = 1;
  note.knownIndex.tailHash = 2;
  note.knownIndex.wordSumKnown = true;
  note.knownIndex.wordSum = 0xfedcba9876543210ULL;
  return note;
}

// The note file as the import leaves it: the first line, then its entries.
std::string noteFile(BaseJournal note, const std::vector<JournalEntry>& entries) {
  note.layoutHash = 0;
  for (const JournalEntry& entry : entries) note.layoutHash = addToLayoutHash(note.layoutHash, entry);
  std::string bytes = encodeBaseJournal(note);
  bytes.resize(static_cast<std::size_t>(kJournalEntriesAt), ' ');
  for (const JournalEntry& entry : entries) bytes += encodeJournalEntry(entry);
  return bytes;
}

TEST(BaseJournal, ANoteAndItsEntriesReadBackAsWritten) {
  const BaseJournal note = inFlight();
  EXPECT_LT(encodeBaseJournal(note).size(), static_cast<std::size_t>(kJournalEntriesAt));
  const std::vector<JournalEntry> entries = {{57, ';', "0000", "0003", 450, 0x0123456789abcdefULL},
                                             {58, 'P', "0012", "0001", 450, 42}};
  const JournalFile file = decodeJournalFile(noteFile(note, entries));
  ASSERT_EQ(file.state, JournalFile::State::Read) << file.damage;
  BaseJournal expected = note;
  expected.layoutHash = file.journal.layoutHash;
  EXPECT_EQ(file.journal, expected);
  EXPECT_EQ(file.entries, entries);
  // Pieces give the hash of the whole.
  ContentHasher pieces;
  for (std::string_view piece : {"ab", "cdefghij", "", "klmnopqrstu"}) pieces.add(piece);
  EXPECT_EQ(pieces.value(), contentHash("abcdefghijklmnopqrstu"));
}

// A note without the index's word sum (of an earlier version, or of an index
// known only by its ends) still knows the index by its ends.
TEST(BaseJournal, ANoteWithoutAWordSumKnowsTheIndexByItsEnds) {
  BaseJournal note = inFlight();
  note.knownIndex.wordSumKnown = false;
  note.knownIndex.wordSum = 0;
  std::string bytes = encodeBaseJournal(note);
  EXPECT_NE(bytes.find(" sum ---------------- "), std::string::npos);
  BaseJournal read;
  ASSERT_TRUE(decodeBaseJournal(bytes, read));
  EXPECT_EQ(read.knownIndex, note.knownIndex);
  // As an earlier version wrote it: no sum at all, the check over the rest.
  bytes = encodeBaseJournal(inFlight());
  const std::size_t sum = bytes.find(" sum ");
  const std::size_t check = bytes.find(" check ");
  std::string earlier = bytes.substr(0, sum);
  char checkText[40];
  std::snprintf(checkText, sizeof checkText, " check %016llx\r\n",
                static_cast<unsigned long long>(contentHash(earlier)));
  earlier += checkText;
  ASSERT_LT(sum, check);
  ASSERT_TRUE(decodeBaseJournal(earlier, read));
  EXPECT_EQ(read.knownIndex.length, note.knownIndex.length);
  EXPECT_FALSE(read.knownIndex.wordSumKnown);
}

// The index's word sum: bytes summed in pieces, or carried on from a length
// with the bytes of its last partial word, give the sum of the whole; one
// changed byte, two words that change places or a word more changes it.
TEST(IndexWordSum, CarriesOnAndTellsChanges) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) bytes += static_cast<char>('0' + n * 7 % 43);
  const std::uint64_t whole = indexWordSum(bytes);
  IndexWordSum pieces;
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 17 + 1)
    pieces.add(std::string_view(bytes).substr(at, step));
  EXPECT_EQ(pieces.value(), whole);
  EXPECT_EQ(pieces.length(), 300);
  constexpr std::size_t kWord = IndexWordSum::kWordBytes;
  for (std::size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 299}) {
    const std::int64_t words = static_cast<std::int64_t>(length / kWord);
    IndexWordSum carried = IndexWordSum::resume(indexWordSum(bytes.substr(0, length)), words);
    carried.add(std::string_view(bytes).substr(static_cast<std::size_t>(words) * kWord));
    EXPECT_EQ(carried.value(), whole) << length;
  }
  for (std::size_t at : {0, 7, 8, 15, 16, 100, 287}) {
    std::string changed = bytes;
    changed[at] ^= 1;
    EXPECT_NE(indexWordSum(changed), whole) << at;
  }
  std::string swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + 16, swapped.begin() + 16);
  ASSERT_NE(swapped, bytes);
  EXPECT_NE(indexWordSum(swapped), whole);
  EXPECT_NE(indexWordSum(bytes.substr(0, 288) + std::string(16, '\0')), indexWordSum(bytes.substr(0, 288)));
}

// The first line's fields are found by their whole names, in any order:
// a name within another word is not the field, and of a name given twice
// the first counts.
TEST(BaseJournal, TheFieldsAreFoundByTheirWholeNames) {
  const auto checked = [](std::string line) {
    char check[40];
    std::snprintf(check, sizeof check, " check %016llx\r\n",
                  static_cast<unsigned long long>(contentHash(line)));
    return line + check;
  };
  const std::string rest =
      " record 5 line 6 pretext 0 preindex 1 entries 0 layout 0000000000000000 indexed 7 due 0";
  BaseJournal read;
  ASSERT_TRUE(decodeBaseJournal(
      checked("tolvar journal 3 pretextual 9 index 4 subtext 8 text 3 text 1" + rest + " more 2"), read));
  EXPECT_EQ(read.textLength, 3);
  EXPECT_EQ(read.indexLength, 4);
  EXPECT_EQ(read.indexPrefix, 1);
  EXPECT_EQ(read.indexedTo, 7);
  // A name without its value, or with its value missing, is damage.
  EXPECT_FALSE(decodeBaseJournal(checked("tolvar journal 3 index 4 text x" + rest), read));
  EXPECT_FALSE(decodeBaseJournal(checked("tolvar journal 3 index 4" + rest + " text"), read));
}

// A note of an earlier version (records known by contentHash, or by the
// earlier eight-lane hash) reads as that version and is written back as it
// was; every other note is of this one.
TEST(BaseJournal, ANoteOfAnEarlierVersionKeepsItsVersion) {
  const std::vector<JournalEntry> entries = {{57, ';', "0000", "0003", 450, 7}};
  for (const auto& [version, tag] : {std::pair<int, std::string>{2, "tolvar journal 2 "}, {3, "tolvar journal 3 "}}) {
    SCOPED_TRACE(version);
    BaseJournal before = inFlight();
    before.version = version;
    before.entryCount = 1;
    const std::string bytes = noteFile(before, entries);
    EXPECT_TRUE(bytes.starts_with(tag));
    const JournalFile file = decodeJournalFile(bytes);
    ASSERT_EQ(file.state, JournalFile::State::Read) << file.damage;
    EXPECT_EQ(file.journal.version, version);
    EXPECT_EQ(encodeBaseJournal(file.journal), bytes.substr(0, encodeBaseJournal(file.journal).size()));
  }
  EXPECT_TRUE(encodeBaseJournal(inFlight()).starts_with("tolvar journal 4 "));
  EXPECT_EQ(recordHashOfVersion(2, "record"), contentHash("record"));
  EXPECT_EQ(recordHashOfVersion(4, "record"), recordHash("record"));
  // The record hash tells apart bytes that differ anywhere, in any lane,
  // and a record from the same record with zero bytes after it.
  const std::string record(100, 'r');
  for (std::size_t at : {0, 7, 8, 31, 32, 63, 99}) {
    std::string changed = record;
    changed[at] = 's';
    EXPECT_NE(recordHash(changed), recordHash(record)) << at;
  }
  for (std::size_t length : {1, 8, 31, 32, 33, 99}) {
    const std::string shorter(length, 'r');
    EXPECT_NE(recordHash(shorter), recordHash(shorter + '\0')) << length;
  }
}

// Notes of version 3, which an earlier version of the programs wrote, know
// their records by that version's hash: these are the values it gave.
TEST(BaseJournal, RecordsOfAVersion3NoteAreKnownByThatVersionsHash) {
  const auto bytesOf = [](std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>((i * 131 + 7) % 251);
    return bytes;
  };
  const struct {
    std::size_t length;
    std::uint64_t hash;
  } cases[] = {
      {0, 0xda1a103fb3434565ULL},    {1, 0xf4ef62f1ad1ab261ULL},    {7, 0xda237a6a0bd2d345ULL},
      {8, 0x728bb8489f83829dULL},    {63, 0xe8095108253491bfULL},   {64, 0xcbced978a159a848ULL},
      {65, 0x5577893dcff62d65ULL},   {1023, 0xa2bae83948f1e4b0ULL}, {1024, 0x693587013f5f0c1cULL},
      {1025, 0x5f460687cb69cf51ULL}, {2650, 0x14472b406b7a9a0cULL}, {5000, 0xb010b141c55d1c6aULL},
  };
  for (const auto& c : cases) EXPECT_EQ(recordHashOfVersion(3, bytesOf(c.length)), c.hash) << c.length;
  EXPECT_EQ(recordHashOfVersion(3, ";;;0000;0000;1001\r\n  text\r\n"), 0x6c7d8cec84fdffedULL);
}

// A note damaged on the disk, or by another program, reads as damaged,
// never as a note to follow; numbers that do not fit are damage too.
TEST(BaseJournal, ADamagedNoteReadsAsDamaged) {
  const std::vector<JournalEntry> entries = {{57, ';', "0000", "0003", 450, 7},
                                             {58, ';', "0000", "0003", 450, 8}};
  const std::string good = noteFile(inFlight(), entries);
  std::string oneDigit = good;
  oneDigit[30] = oneDigit[30] == '1' ? '2' : '1';
  std::string entryByte = good;
  entryByte[static_cast<std::size_t>(kJournalEntriesAt) + 3] = '9';
  const std::string cases[] = {
      good.substr(0, 100),                       // cut inside its first line
      good.substr(0, good.size() - 10),          // cut inside an entry
      oneDigit,                                  // a digit changed
      entryByte,                                 // an entry changed
      std::string(400, '\0'),                    // zeros
      "tolvar journal 1 text 9999999999999999999 index 0 record 5 line 5 indexed -1 due 1\r\n",
      "tolvar journal 1 text 00000000000000000001 index 0 record 5 line 5 indexed 0 due 1\r\n",
  };
  for (const std::string& bytes : cases) {
    const JournalFile file = decodeJournalFile(bytes);
    EXPECT_EQ(file.state, JournalFile::State::Damaged) << bytes.substr(0, 80);
    EXPECT_FALSE(file.damage.empty());
  }
  EXPECT_EQ(decodeJournalFile("").state, JournalFile::State::Missing);
  // The earlier version's notes still read.
  const JournalFile earlier = decodeJournalFile(
      "tolvar journal 1 text 0000000000000000100 index 0000000000000000020 record "
      "0000000000000000000 line 0000000000000000000 indexed 0000000000000000100 due 0\r\n");
  ASSERT_EQ(earlier.state, JournalFile::State::Read);
  EXPECT_EQ(earlier.journal.version, 1);
  EXPECT_EQ(earlier.journal.indexedTo, 100);
}

}  // namespace

// An entry is written in its columns as the printf format of the note says,
// whatever its fields hold: short, long and empty fields, a NUL status,
// numbers that fill their columns or do not fit them.
TEST(BaseJournal, AnEntryIsWrittenAsItsFormatSays) {
  struct Case {
    long number;
    char status;
    std::string recipient, sender;
    std::int64_t length;
    std::uint64_t hash;
  };
  const Case cases[] = {{57, ';', "0012", "0001", 2650, 0x0123456789abcdefULL},
                        {999999, 'P', "12", "", 1, 0},
                        {0, 'K', "00123", "ab\0c", 0, ~0ULL},
                        {9999999999L, ';', "0000", "0000", 999999999999LL, 42},
                        {12345678901L, ';', "0000", "0000", 7, 7},
                        {-5, ';', "0000", "0000", 7, 7},
                        {5, ';', "0000", "0000", 1234567890123LL, 7},
                        {5, '\0', "0000", "0000", 7, 7}};
  for (const Case& c : cases) {
    JournalEntry entry;
    entry.number = c.number;
    entry.status = c.status;
    entry.recipientField = c.recipient;
    entry.senderField = c.sender;
    entry.recordLength = c.length;
    entry.recordHash = c.hash;
    char line[200];
    std::snprintf(line, sizeof line, "%010ld %c %4.4s %4.4s %012lld %016llx", c.number, c.status,
                  c.recipient.c_str(), c.sender.c_str(), static_cast<long long>(c.length),
                  static_cast<unsigned long long>(c.hash));
    std::string expected = line;
    expected.resize(kJournalEntrySize - 2, ' ');
    expected += "\r\n";
    EXPECT_EQ(encodeJournalEntry(entry), expected) << c.number;
  }
}

// The note read from its file: entries left behind a finished import are
// not read, a note in flight comes with its entries, damage beyond the first
// line of a note that has entries is still found.
TEST(BaseJournal, ANoteFileReadsWithTheEntriesItNeeds) {
  testing_support::TempTree tree;
  const std::string dir = tree.root().string() + "/";
  const std::vector<JournalEntry> entries = {{57, ';', "0000", "0003", 450, 7},
                                             {58, ';', "0000", "0003", 450, 8}};
  BaseJournal done = inFlight();
  done.recordLength = 0;
  done.indexLineLength = 0;
  done.entryCount = 0;
  std::string finished = encodeBaseJournal(done);
  finished.resize(static_cast<std::size_t>(kJournalEntriesAt), ' ');
  for (int i = 0; i < 300; ++i) finished += "stale entry bytes of the last import, not read again........\r\n";
  std::string damagedEntry = noteFile(inFlight(), entries);
  damagedEntry[static_cast<std::size_t>(kJournalEntriesAt) + 70] = 'x';
  struct Case {
    std::string bytes;
    JournalFile::State state;
    std::size_t entries;
  };
  const Case cases[] = {{finished, JournalFile::State::Read, 0},
                        {noteFile(inFlight(), entries), JournalFile::State::Read, 2},
                        {damagedEntry, JournalFile::State::Damaged, 0},
                        {finished.substr(0, 300), JournalFile::State::Damaged, 0},
                        {"", JournalFile::State::Missing, 0}};
  for (const Case& c : cases) {
    tree.write(kBaseJournalName, c.bytes);
    const JournalFile file = readJournalFile(dir);
    EXPECT_EQ(file.state, c.state) << c.bytes.substr(0, 40);
    if (c.state == JournalFile::State::Read) {
      EXPECT_EQ(file.entries.size(), c.entries);
      EXPECT_EQ(file.journal, decodeJournalFile(c.bytes).journal);
      EXPECT_EQ(readBaseJournal(dir), file.journal);
    }
  }
  std::filesystem::remove(tree.root() / kBaseJournalName);
  EXPECT_EQ(readJournalFile(dir).state, JournalFile::State::Missing);
}
