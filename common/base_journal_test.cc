#include "common/base_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/hash_mix.h"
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

// The record hash, word by word as its lanes take the words: the vector
// code must give exactly this on every machine, for a note is read where it
// was written and perhaps elsewhere.
std::uint64_t wordAt(const std::string& bytes, std::size_t at, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return word;
}
std::uint64_t addWordForTest(std::uint64_t state, std::uint64_t word) {
  state ^= word * 0x87c37b91114253d5ULL;
  return (state << 31 | state >> 33) * 0x4cf5ad432745937fULL;
}
std::uint64_t recordHashByWords(const std::string& bytes) {
  const std::uint64_t stripeKeys[8] = {0xbe4ba423396cfeb8ULL, 0x1cad21f72c81017cULL, 0xdb979083e96dd4deULL,
                                       0x1f67b3b7a4a44072ULL, 0x78e5c0cc4ee679cbULL, 0x2172ffcc7dd05a82ULL,
                                       0x8e2443f7744608b8ULL, 0x4c263a81e69035e0ULL};
  const std::uint64_t scrambleKeys[8] = {0xcb00c391bb52283cULL, 0xa32e531b8b65d088ULL, 0x4ef90da297486471ULL,
                                         0xd8acdea946ef1938ULL, 0x3f349ce33f76faa8ULL, 0x1d4f0bc7c7bbdcf9ULL,
                                         0x3159b4cd4be0518aULL, 0x647378d9c97e9fc8ULL};
  std::uint64_t lanes[8] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL,
                            0x2545f4914f6cdd1dULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL,
                            0x85ebca77c2b2ae63ULL, 0x27d4eb2f165667c5ULL};
  std::size_t at = 0;
  std::size_t stripes = 0;
  for (; bytes.size() - at >= 64; at += 64) {
    for (std::size_t j = 0; j < 8; ++j) {
      const std::uint64_t keyed = wordAt(bytes, at + 8 * j, 8) ^ stripeKeys[j];
      lanes[j] += (keyed & 0xffffffffULL) * (keyed >> 32) + wordAt(bytes, at + 8 * (j ^ 1), 8);
    }
    if (++stripes % 16 == 0)
      for (std::size_t j = 0; j < 8; ++j) lanes[j] = (lanes[j] ^ (lanes[j] >> 47) ^ scrambleKeys[j]) * 0x9e3779b1ULL;
  }
  for (std::size_t lane = 0; at < bytes.size(); ++lane) {
    const std::size_t take = std::min<std::size_t>(bytes.size() - at, 8);
    lanes[lane] = addWordForTest(lanes[lane], wordAt(bytes, at, take));
    at += take;
  }
  std::uint64_t h = bytes.size() * 0x100000001b3ULL;
  for (std::uint64_t lane : lanes) h = addWordForTest(h, mixedHash(lane));
  return mixedHash(h);
}

TEST(BaseJournal, TheRecordHashIsItsWordByWordRule) {
  std::uint32_t state = 1992;
  std::string bytes;
  for (std::size_t length = 0; length < 3200; length += length < 200 ? 1 : 37) {
    while (bytes.size() < length) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes += static_cast<char>(state >> 24);
    }
    ASSERT_EQ(recordHash(bytes.substr(0, length)), recordHashByWords(bytes.substr(0, length))) << length;
  }
}

// A note of the version before (records known by contentHash) reads as that
// version and is written back as it was; every other note is of this one.
TEST(BaseJournal, ANoteOfTheVersionBeforeKeepsItsVersion) {
  BaseJournal before = inFlight();
  before.version = 2;
  before.entryCount = 1;
  const std::vector<JournalEntry> entries = {{57, ';', "0000", "0003", 450, 7}};
  const std::string bytes = noteFile(before, entries);
  EXPECT_TRUE(bytes.starts_with("tolvar journal 2 "));
  const JournalFile file = decodeJournalFile(bytes);
  ASSERT_EQ(file.state, JournalFile::State::Read) << file.damage;
  EXPECT_EQ(file.journal.version, 2);
  EXPECT_EQ(encodeBaseJournal(file.journal), bytes.substr(0, encodeBaseJournal(file.journal).size()));
  EXPECT_TRUE(encodeBaseJournal(inFlight()).starts_with("tolvar journal 3 "));
  EXPECT_EQ(recordHashOfVersion(2, "record"), contentHash("record"));
  EXPECT_EQ(recordHashOfVersion(3, "record"), recordHash("record"));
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
