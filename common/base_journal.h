#pragma once
// tolvar.jnl: a conference's note of the bridge's own unfinished work on its
// message base, kept beside message.txt where only Tolvar and Purnox look.
//
// Before the import appends anything to message.txt and message.ndx it
// notes both files' lengths, how much it is about to append to each, and
// for every message its number, the fields of its header line, the length
// of its record and a hash of the record's bytes; the note reaches the disk
// before the first appended byte does. A run that stops (a kill, a power
// loss, a full disk) before the appends are on the disk leaves the note in
// flight, and the next run takes exactly those bytes off again, or, when the
// host has written after them meanwhile, marks them dropped in place (see
// common/tail_repair.h). The note also says how far message.dat and
// dunletr.dat account for message.txt, and whether that bookkeeping is due.
//
// The file: one header line of fixed length at its start, written in one
// write over the last one, with a check of its own bytes; from byte 512 on,
// one line of 64 bytes per message in flight.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

constexpr const char* kBaseJournalName = "tolvar.jnl";

// What the last run learnt of message.ndx, so that a run that finds it
// unchanged need not read it again: its `length` bytes (ending in CR LF) hold
// `lineEnds` lines and no number above `highestNumber`. The index counts as
// unchanged only with the same length, the same time of its last change
// (`changedNs`) and the same bytes at its start and at its end (`headHash`,
// `tailHash`). An index that has grown since holds those bytes still, line
// for line, when its first `length` bytes give the same `wordSum` (and the
// same ends): only what follows them is then read line by line.
struct KnownIndex {
  std::int64_t length = -1;  // -1: nothing known
  std::int64_t lineEnds = 0;
  std::int64_t highestNumber = 0;
  std::int64_t changedNs = 0;
  std::int64_t headHash = 0;
  std::int64_t tailHash = 0;
  bool wordSumKnown = false;
  std::uint64_t wordSum = 0;  // IndexWordSum of the `length` bytes

  bool known() const { return length > 0; }
  bool operator==(const KnownIndex&) const = default;
};

// The hash of the bytes that identify a known part's ends: 62 bits of
// FNV-1a, so that it is written as a plain decimal number.
std::int64_t knownIndexHash(std::string_view bytes);

// A check of a file's bytes that a later run can carry on from where this
// one stopped without reading them again: the sum, modulo 2^64, of a mix of
// every whole word of 16 bytes with its place, over the words that end at or
// before the length so far. The bytes of a last, partial word are not in it
// (the known index's tail hash covers them); carrying on from a length needs
// them again (resume).
class IndexWordSum {
 public:
  static constexpr std::size_t kWordBytes = 16;

  IndexWordSum() = default;
  // Carries on from `sum` over the bytes before `wholeWords` words.
  static IndexWordSum resume(std::uint64_t sum, std::int64_t wholeWords);
  void add(std::string_view bytes);
  std::uint64_t value() const { return sum_; }
  // Bytes taken so far, from the file's start, the partial word's too.
  std::int64_t length() const { return length_; }

 private:
  std::uint64_t sum_ = 0;
  std::int64_t length_ = 0;
  unsigned char partial_[kWordBytes] = {};
  std::size_t partialSize_ = 0;
};
std::uint64_t indexWordSum(std::string_view bytes);

// A 64-bit hash of bytes of our own (a record, a packed file), to tell them
// from any other bytes that may stand in their place. Bytes hashed in pieces
// give the hash of the whole.
class ContentHasher {
 public:
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
  std::uint64_t length_ = 0;
  unsigned char partial_[8] = {};
  std::size_t partialSize_ = 0;
};
std::uint64_t contentHash(std::string_view bytes);

// The same job at the speed of the multiplier rather than of one chain's
// latency: the bytes go in stripes of 64, each of its eight words into a lane
// of its own, so that the lanes' multiplications overlap; the lanes and the
// length are mixed at the end. Bytes hashed in pieces give the hash of the
// whole.
class LaneHasher {
 public:
  LaneHasher();
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kStripe = 8 * kLanes;
  void addStripes(const unsigned char* bytes, std::size_t stripes);

  std::uint64_t lanes_[kLanes];
  std::uint64_t length_ = 0;
  unsigned char partial_[kStripe] = {};
  std::size_t partialSize_ = 0;
};
std::uint64_t laneHash(std::string_view bytes);

// The hash of a record in the note's entries (laneHash). Notes of version 2
// hold contentHash of each record instead, and notes of version 3 the
// eight-lane hash of an earlier version of the programs.
std::uint64_t recordHash(std::string_view bytes);
// The hash a note of `version` holds for a record of these bytes.
std::uint64_t recordHashOfVersion(int version, std::string_view bytes);

// One message of an import in flight: enough to rebuild its header line and
// its index line, and to know its record.
struct JournalEntry {
  long number = 0;
  char status = ';';
  std::string recipientField = "0000";
  std::string senderField = "0000";
  std::int64_t recordLength = 0;  // the first record's includes the text's line-end prefix
  std::uint64_t recordHash = 0;
  bool operator==(const JournalEntry&) const = default;
};

constexpr int kBaseJournalVersion = 4;

struct BaseJournal {
  // message.txt and message.ndx before the import in flight.
  std::int64_t textLength = 0;
  std::int64_t indexLength = 0;
  // What is being appended to each; both 0 when nothing is in flight.
  std::int64_t recordLength = 0;
  std::int64_t indexLineLength = 0;
  // The line end that the first appended record (and index line) begins
  // with, completing a last line the host left without one: 0, 1 (LF) or 2
  // bytes (CR LF).
  int textPrefix = 0;
  int indexPrefix = 0;
  // The messages in flight, whose entries follow the header; and the hash
  // of those entries.
  std::int64_t entryCount = 0;
  std::uint64_t layoutHash = 0;
  // message.dat and dunletr.dat account for the header lines of message.txt
  // before this offset; -1 when that is not known.
  std::int64_t indexedTo = -1;
  // Records were imported that the bookkeeping has not yet seen.
  bool indexingDue = false;
  KnownIndex knownIndex;
  // 1: a note of an earlier version, without entries; 2: entries with
  // contentHash of each record; 3: with the earlier eight-lane hash; 4: with
  // recordHash. New notes are of version 4; a note that is read keeps its
  // version when it is written back.
  int version = kBaseJournalVersion;

  bool inFlight() const { return recordLength > 0 || indexLineLength > 0; }
  bool operator==(const BaseJournal&) const = default;
};

// Where the entries begin in the note, and the size of each.
constexpr std::int64_t kJournalEntriesAt = 512;
constexpr std::size_t kJournalEntrySize = 64;

// The header line, of fixed length, so that each note is written over the
// last one in a single write.
std::string encodeBaseJournal(const BaseJournal& journal);
// False (and `journal` as new) when `bytes` does not begin with a note of
// this form or of the earlier one, or its check does not match.
bool decodeBaseJournal(std::string_view bytes, BaseJournal& journal);

std::string encodeJournalEntry(const JournalEntry& entry);
bool decodeJournalEntry(std::string_view bytes, JournalEntry& entry);
// The hash of a run of entries, built up entry by entry.
std::uint64_t addToLayoutHash(std::uint64_t hash, const JournalEntry& entry);
// The same, of an entry as encodeJournalEntry wrote it.
std::uint64_t addEncodedToLayoutHash(std::uint64_t hash, std::string_view encodedEntry);

// The note of a conference as recovery needs it: whether there is one, and
// whether its header and its entries are whole.
struct JournalFile {
  enum class State { Missing, Read, Damaged, Unreadable } state = State::Missing;
  BaseJournal journal;
  std::vector<JournalEntry> entries;
  std::string damage;             // what is wrong with a damaged note
  platform::IoFailure failure;    // why an unreadable one could not be read
};
// `bytes` is the whole file; an empty one reads as missing.
JournalFile decodeJournalFile(std::string_view bytes);
JournalFile readJournalFile(const std::string& conferenceDir);

// The note of `conferenceDir` (file names are appended to it); a missing,
// unreadable or damaged note reads as a new one. Recovery has refused a
// damaged one before any other step reads it.
BaseJournal readBaseJournal(const std::string& conferenceDir);
// Writes the header over the old one in one write; false on failure
// (platform::lastFailure says why).
bool writeBaseJournal(const std::string& conferenceDir, const BaseJournal& journal);
// The same through the note's file, opened by the caller (ReadWrite) and
// kept open for many notes.
bool writeBaseJournal(platform::File& noteFile, const BaseJournal& journal);

// The earlier version's decision on what a stopped import left, judged by
// the files' lengths only; recovery follows it for an old note only when
// the bytes agree.
enum class TailRepair {
  Nothing,        // nothing was appended, or the record and its line are whole
  CutRecord,      // the record is there (whole or in part) without its line
  CutBoth,        // the record and part of its line
  Unknown,        // the lengths are not ours: someone else wrote the files
};
struct TailDecision {
  TailRepair repair = TailRepair::Nothing;
  std::int64_t textLength = 0;   // the lengths to cut the files back to
  std::int64_t indexLength = 0;
};
TailDecision decideTailRepair(const BaseJournal& journal, std::int64_t textLength,
                              std::int64_t indexLength);
