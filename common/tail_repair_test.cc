#include "common/tail_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_base.h"
#include "platform/files.h"

namespace {

// A base of two host records, then an import of three records in flight:
// the bytes each file was meant to hold, and the note that says so.
struct Import {
  std::string baseText;
  std::string baseIndex;
  std::string text;   // baseText + the three records
  std::string index;  // baseIndex + their lines
  BaseJournal note;
  std::vector<JournalEntry> entries;
  std::vector<std::int64_t> recordAt;  // where each record begins
  std::vector<std::int64_t> lineAt;
};

std::string record(long number, const std::string& body) {
  return ";;;0000;0003;" + std::to_string(number) + "\r\n             To:  All\r\n" + body +
         "\r\n   \xFE Via Tolvar v1.0c\r\n";
}

std::string indexLineOf(long number, std::int64_t offset) {
  MessageIndexLine line;
  line.number = number;
  line.senderField = "0003";
  line.offset = offset;
  return formatIndexLine(line) + "\r\n";
}

Import makeImport() {
  Import im;
  const std::string host1 = ";;;0000;0001;1\r\n  first\r\n";
  const std::string host2 = ";;;0000;0001;2\r\n  second\r\n";
  im.baseText = host1 + host2;
  im.baseIndex = indexLineOf(1, 0).replace(12, 4, "0001") +
                 indexLineOf(2, static_cast<std::int64_t>(host1.size())).replace(12, 4, "0001");
  im.text = im.baseText;
  im.index = im.baseIndex;
  im.note.textLength = static_cast<std::int64_t>(im.baseText.size());
  im.note.indexLength = static_cast<std::int64_t>(im.baseIndex.size());
  for (long number : {3, 4, 5}) {
    const std::string bytes = record(number, "  Body of network message " +
                                                 std::string(static_cast<std::size_t>(number) * 40, 'x'));
    JournalEntry entry;
    entry.number = number;
    entry.senderField = "0003";
    entry.recordLength = static_cast<std::int64_t>(bytes.size());
    entry.recordHash = recordHash(bytes);
    im.recordAt.push_back(static_cast<std::int64_t>(im.text.size()));
    im.lineAt.push_back(static_cast<std::int64_t>(im.index.size()));
    im.index += indexLineOf(number, static_cast<std::int64_t>(im.text.size()));
    im.text += bytes;
    im.entries.push_back(entry);
    im.note.layoutHash = addToLayoutHash(im.note.layoutHash, entry);
  }
  im.note.recordLength = static_cast<std::int64_t>(im.text.size() - im.baseText.size());
  im.note.indexLineLength = static_cast<std::int64_t>(im.index.size() - im.baseIndex.size());
  im.note.entryCount = 3;
  return im;
}

TailRepairPlan plan(const Import& im, const std::string& text, const std::string& index) {
  return planTailRepair(im.note, im.entries, text, 0, index, 0);
}

using Action = TailRepairPlan::Action;

// Without the host writing after it, whatever part of the import reached
// the disk (the text cut anywhere, lines kept without their records) goes,
// and nothing before it.
TEST(TailRepair, WhatOnlyTheImportWroteIsCutBack) {
  const Import im = makeImport();
  EXPECT_EQ(plan(im, im.text, im.index).action, Action::Nothing);
  const std::size_t baseText = im.baseText.size();
  const std::size_t baseIndex = im.baseIndex.size();
  struct Case {
    std::size_t textKept;
    std::size_t indexKept;
  } cases[] = {
      {0, 0},
      {5, 0},                               // cut inside the first header line
      {im.text.size() - baseText - 1, 0},   // all but the last byte
      {im.text.size() - baseText, 0},       // records whole, no line
      {im.text.size() - baseText, 30},      // and part of the lines
      {300, im.index.size() - baseIndex},   // lines whole, records cut (a power loss)
      {0, im.index.size() - baseIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textKept) + " " + std::to_string(c.indexKept));
    const TailRepairPlan p = plan(im, im.text.substr(0, baseText + c.textKept),
                                  im.index.substr(0, baseIndex + c.indexKept));
    EXPECT_EQ(p.action, Action::CutBack);
    EXPECT_EQ(p.textLength, static_cast<std::int64_t>(baseText));
    EXPECT_EQ(p.indexLength, static_cast<std::int64_t>(baseIndex));
  }
}

// A note of an earlier version holds that version's hash of each record
// (contentHash for version 2, the earlier eight-lane hash for version 3):
// its records are known by that hash, and by no other, in every version.
TEST(TailRepair, ANoteOfAnEarlierVersionKnowsItsRecordsByItsOwnHash) {
  const Import im = makeImport();
  struct Case {
    int version;
    int hashVersion;  // whose hash the entries hold
    bool recognised;
  } cases[] = {{4, 4, true},  {3, 3, true},  {2, 2, true}, {2, 4, false},
               {4, 2, false}, {3, 4, false}, {4, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " holding the hash of " + std::to_string(c.hashVersion));
    Import v = im;
    v.note.version = c.version;
    v.note.layoutHash = 0;
    for (std::size_t r = 0; r < v.entries.size(); ++r) {
      const std::string_view bytes = std::string_view(v.text).substr(
          static_cast<std::size_t>(v.recordAt[r]), static_cast<std::size_t>(v.entries[r].recordLength));
      v.entries[r].recordHash = recordHashOfVersion(c.hashVersion, bytes);
      v.note.layoutHash = addToLayoutHash(v.note.layoutHash, v.entries[r]);
    }
    // Every record whole with its line: nothing to mend when the records
    // are known; otherwise they are not the import's, and nothing is cut.
    const TailRepairPlan p = plan(v, v.text, v.index);
    EXPECT_EQ(p.action, c.recognised ? Action::Nothing : Action::Refuse);
  }
}

// The host appended a caller's message after an import that stopped:
// record 3 has its line and stays; record 4 has none and is marked dropped;
// record 5 was cut and gets a line end in place; the host's header line
// begins a line, its index line is untouched, and applying the plan again
// changes nothing.
TEST(TailRepair, AfterTheHostWroteOursIsMarkedInPlaceAndTheHostsStays) {
  const Import im = makeImport();
  struct Case {
    const char* what;
    std::int64_t textCut;  // where our bytes end in the text
    std::int64_t linesKept;
    long kept;
    long dropped;
  } cases[] = {
      {"record 5 cut in its body", im.recordAt[2] + 60, 1, 1, 2},
      {"record 5 cut in its header line", im.recordAt[2] + 7, 1, 1, 2},
      {"records whole, lines cut in line 2", static_cast<std::int64_t>(im.text.size()), -10, 1, 2},
      {"records whole, no line", static_cast<std::int64_t>(im.text.size()), 0, 0, 3},
      {"records cut, lines whole (a power loss)", im.recordAt[1] + 100, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = im.text.substr(0, static_cast<std::size_t>(c.textCut));
    std::size_t indexKept = c.linesKept >= 0 ? static_cast<std::size_t>(im.lineAt[0])
                                             : static_cast<std::size_t>(im.lineAt[1]);
    if (c.linesKept > 0) {
      indexKept = c.linesKept == 3 ? im.index.size() : static_cast<std::size_t>(im.lineAt[c.linesKept]);
    } else if (c.linesKept < 0) {
      indexKept += static_cast<std::size_t>(-c.linesKept);
    }
    std::string index = im.index.substr(0, indexKept);
    const std::int64_t hostAt = static_cast<std::int64_t>(text.size());
    const std::string hostRecord = ";;;0005;0001;241\r\n  A caller's message.\r\n";
    text += hostRecord;
    std::string hostLine = indexLineOf(241, hostAt);
    hostLine.replace(7, 4, "0005").replace(12, 4, "0001");
    index += hostLine;

    const TailRepairPlan p = plan(im, text, index);
    ASSERT_EQ(p.action, Action::Mend) << p.reason;
    EXPECT_EQ(p.keptRecords, c.kept);
    EXPECT_EQ(p.droppedRecords, c.dropped);
    const std::string newText = withOverwrites(text, 0, false, p);
    const std::string newIndex = withOverwrites(index, 0, true, p);
    ASSERT_EQ(newText.size(), text.size());
    ASSERT_EQ(newIndex.size(), index.size());
    // Nothing before the import, nothing of the host's, is changed.
    EXPECT_EQ(newText.substr(0, im.baseText.size()), im.baseText);
    EXPECT_EQ(newText.substr(static_cast<std::size_t>(hostAt)), hostRecord);
    EXPECT_EQ(newIndex.substr(0, im.baseIndex.size()), im.baseIndex);
    EXPECT_TRUE(newIndex.ends_with(hostLine));
    const char before = newText[static_cast<std::size_t>(hostAt) - 1];
    EXPECT_TRUE(before == '\n' || before == '\r');  // the host's header line begins a line
    // Every line now stands on its own record or is blank.
    std::vector<std::string> lines;
    platform::splitLines(newIndex, platform::LineReader::LineEnds::Dos, lines);
    for (const std::string& line : lines) {
      if (line.find_first_not_of(' ') == std::string::npos) continue;
      const std::size_t offset = std::stoul(line.substr(17));
      const std::string header = newText.substr(offset, newText.find('\r', offset) - offset);
      ASSERT_TRUE(isHeaderLine(header)) << line;
      EXPECT_NE(header[0], kDroppedStatus) << line;
      EXPECT_EQ(parseHeaderLine(header).number, indexLineNumber(line));
    }
    const TailRepairPlan again = plan(im, newText, newIndex);
    EXPECT_EQ(again.action, Action::Mend);
    EXPECT_TRUE(again.overwrites.empty());
  }
}

// A note that does not fit the files is never followed.
TEST(TailRepair, ANoteThatDoesNotFitChangesNothing) {
  const Import im = makeImport();
  const std::string text = im.text.substr(0, im.text.size() - 20);
  const std::string index = im.baseIndex;
  struct Case {
    const char* what;
    void (*damage)(BaseJournal&, std::vector<JournalEntry>&);
  } cases[] = {
      {"text length 0", [](BaseJournal& n, std::vector<JournalEntry>&) { n.textLength = 0; }},
      {"text length 5000 short",
       [](BaseJournal& n, std::vector<JournalEntry>&) { n.textLength -= 40; }},
      {"index length 0", [](BaseJournal& n, std::vector<JournalEntry>&) { n.indexLength = 0; }},
      {"a record's length", [](BaseJournal&, std::vector<JournalEntry>& e) { e[1].recordLength += 1; }},
      {"an entry too few", [](BaseJournal&, std::vector<JournalEntry>& e) { e.pop_back(); }},
      {"text longer than the file",
       [](BaseJournal& n, std::vector<JournalEntry>&) { n.textLength = 1 << 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseJournal note = im.note;
    std::vector<JournalEntry> entries = im.entries;
    c.damage(note, entries);
    const TailRepairPlan p = planTailRepair(note, entries, text, 0, index, 0);
    EXPECT_EQ(p.action, Action::Refuse);
    EXPECT_FALSE(p.reason.empty());
  }
}

// A note of the earlier version knew only lengths: its cut is made only
// over what begins as a record.
TEST(TailRepair, AnEarlierNoteCutsOnlyARecordOfOurs) {
  const Import im = makeImport();
  BaseJournal note = im.note;
  note.version = 1;
  const std::string cut = im.text.substr(0, im.text.size() - 10);
  const TailRepairPlan ours = planTailRepair(note, {}, cut, 0, im.baseIndex, 0);
  EXPECT_EQ(ours.action, Action::CutBack);
  EXPECT_EQ(ours.textLength, static_cast<std::int64_t>(im.baseText.size()));
  std::string other = cut;
  other[im.baseText.size()] = 'x';
  EXPECT_EQ(planTailRepair(note, {}, other, 0, im.baseIndex, 0).action, Action::Refuse);
  EXPECT_EQ(planTailRepair(note, {}, im.text + "more", 0, im.baseIndex, 0).action, Action::Refuse);
}

}  // namespace
