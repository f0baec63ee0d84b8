#include "tolvar/conference_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/text.h"
#include "tests/support/crashmail_high_water.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::TempTree;

using testing_support::indexLine;

std::string indexOf(std::initializer_list<long> numbers) {
  std::string bytes;
  for (long n : numbers) bytes += indexLine(n, n * 10);
  return bytes;
}

TEST(PairNewNumbers, PairsOffAndSorts) {
  struct Case {
    NumberList bbs, stored, exports, imports, pairs;
  } cases[] = {
      {{7, 5, 9}, {}, {5, 7, 9}, {}, {}},
      {{}, {12, 3, 7}, {}, {3, 7, 12}, {}},
      {{120}, {120}, {}, {}, {120}},
      {{101, 104, 103}, {103, 102, 104}, {101}, {102}, {103, 104}},
      {{120, 120}, {120}, {120}, {}, {120}},  // each BBS number pairs with one stored number only
  };
  for (const Case& c : cases) {
    NumberList exports, imports, pairs;
    pairNewNumbers(c.bbs, c.stored, exports, imports, pairs);
    EXPECT_EQ(exports, c.exports);
    EXPECT_EQ(imports, c.imports);
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(HandledHighest, StopsBelowTheFirstNumberToTryAgain) {
  using O = Outcome;
  struct Case {
    long highest;
    std::vector<NumberOutcome> outcomes;
    long expected;
  } cases[] = {
      {100, {}, 100},
      {100, {{101, O::Moved}, {104, O::Moved}, {102, O::Present}}, 104},
      {100, {{103, O::Moved}, {101, O::Refused}, {102, O::Retry}}, 101},
      {100, {{101, O::Retry}, {102, O::Moved}}, 100},
      {100, {{99, O::Retry}, {101, O::Moved}}, 101},  // at or below highest counts for nothing
      {8, {{9, O::Moved}, {10, O::Moved}, {11, O::Retry}, {12, O::Moved}, {13, O::Moved}}, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(handledHighest(c.highest, c.outcomes), c.expected);
}

TEST(CountIndexLines, LastLineCountsWithoutLineEnd) {
  EXPECT_EQ(countIndexLinesInBytes(""), 0);
  EXPECT_EQ(countIndexLinesInBytes("a\r\nb\r\n"), 2);
  EXPECT_EQ(countIndexLinesInBytes("a\r\nb"), 2);
  EXPECT_EQ(countIndexLinesInBytes("a\rb\r"), 2);
  EXPECT_EQ(countIndexLinesInBytes("a\nb\n"), 1);
}


class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = (tree.root() / "conf").string() + "\\";
    tree.write("conf/message.ndx", "");
    context.directory = directory;
  }
  ConferenceScan scan(long highest) { return scanConference(context, highest); }
  TempTree tree;
  std::string directory;
  ConferenceContext context;
};

// A tosser numbers new stored messages from its own highest file, so gaps
// and a missing next number are normal: the marks show it, and everything
// above highest is imported all the same. The scan itself writes nothing.
TEST_F(ScanTest, NextStoredMessageMissingStillImportsWhatIsAboveHighest) {
  tree.write("conf/102.msg", "x");
  tree.write("conf/99.MSG", "x");
  const ConferenceScan result = scan(100);
  EXPECT_EQ(result.importList, (NumberList{102}));
  EXPECT_EQ(result.storedFileCount, 2);
  EXPECT_TRUE(result.nextStoredMissing);
  EXPECT_FALSE(tree.exists("conf/tolvar.dat"));
}

TEST_F(ScanTest, FindsAndSortsNewStoredMessages) {
  for (const char* name : {"104.msg", "101.MSG", "99.msg", "103.msg"}) tree.write(std::string("conf/") + name, "x");
  const ConferenceScan result = scan(100);
  EXPECT_EQ(result.importList, (NumberList{101, 103, 104}));
  EXPECT_EQ(result.storedFileCount, 4);
  EXPECT_FALSE(result.nextStoredMissing);
  EXPECT_EQ(result.highest, 100);
}

TEST_F(ScanTest, TwoNamesOfOneNumberAreImportedOnce) {
  for (const char* name : {"101.msg", "0101.msg", "102.msg", "102.MSG"}) {
    tree.write(std::string("conf/") + name, "x");
  }
  const ConferenceScan result = scan(100);
  EXPECT_EQ(result.importList, (NumberList{101, 102}));
  EXPECT_EQ(result.storedFileCount, 4);
  // BBS message 101 pairs with the one stored message 101.
  tree.write("conf/message.ndx", indexOf({100, 101}));
  EXPECT_EQ(scan(100).importList, (NumberList{102}));
}

TEST_F(ScanTest, AnIndexThatEndsAtHighestHoldsNothingNew) {
  tree.write("conf/message.ndx", indexOf({1, 2, 3, 4}));
  const ConferenceScan result = scan(4);
  EXPECT_TRUE(result.exportList.empty());
  EXPECT_EQ(result.bbsLineCount, 4);
}

// An import that stopped before the export appended its lines after the
// host's newer ones: the last line holds highest, and what stands before it
// is still new.
TEST_F(ScanTest, NumbersAboveHighestBeforeALastLineOfHighestAreNew) {
  tree.write("conf/message.ndx", indexOf({1, 2, 11, 12, 9, 10}));
  const ConferenceScan read = scan(10);
  EXPECT_EQ(read.exportList, (NumberList{11, 12}));
  EXPECT_EQ(read.bbsLineCount, 6);
  // What that scan learnt of the index does not let the next one skip it.
  EXPECT_EQ(scanConference(context, 10, read.knownIndex).exportList, (NumberList{11, 12}));
  // Once highest is past them, the learnt index is not read again.
  const ConferenceScan later = scanConference(context, 12, read.knownIndex);
  EXPECT_TRUE(later.exportList.empty());
  EXPECT_EQ(later.bbsLineCount, 6);
}

TEST_F(ScanTest, ReadsNewBbsNumbersInIndexOrder) {
  tree.write("conf/message.ndx", indexOf({1, 2, 7, 5, 9}));
  const ConferenceScan result = scan(2);
  EXPECT_EQ(result.exportList, (NumberList{5, 7, 9}));
  EXPECT_EQ(result.bbsLineCount, 5);
}

TEST_F(ScanTest, ShortIndexIsReadLineByLine) {
  tree.write("conf/message.ndx", indexLine(3));
  const ConferenceScan result = scan(3);
  EXPECT_TRUE(result.exportList.empty());
  EXPECT_EQ(result.bbsLineCount, 1);
  tree.write("conf/message.ndx", indexLine(4));
  EXPECT_EQ(scan(3).exportList, (NumberList{4}));
}

TEST_F(ScanTest, NumbersNewOnBothSidesArePairedAndMoveNeitherWay) {
  tree.write("conf/message.ndx", indexOf({100, 101}));
  tree.write("conf/101.msg", "x");
  const ConferenceScan result = scan(100);
  EXPECT_TRUE(result.exportList.empty());
  EXPECT_TRUE(result.importList.empty());
  EXPECT_EQ(result.pairedList, (NumberList{101}));
}

// crashmail's high-water mark in a fresh conference's 1.msg is no mail: the
// tossed messages after it are new, the mark is not, and a caller's BBS
// message 1 does not pair with it. A real 1.msg is new like any other.
TEST_F(ScanTest, TossersHighWaterMarkIsNotNew) {
  tree.write("conf/1.msg", testing_support::crashmailHighWaterMark());
  tree.write("conf/2.msg", "x");
  tree.write("conf/3.msg", "x");
  ConferenceScan result = scan(0);
  EXPECT_EQ(result.importList, (NumberList{2, 3}));
  EXPECT_EQ(result.storedFileCount, 3);
  EXPECT_FALSE(result.nextStoredMissing);

  tree.write("conf/message.ndx", indexOf({1}));
  result = scan(0);
  EXPECT_EQ(result.exportList, (NumberList{1}));
  EXPECT_EQ(result.importList, (NumberList{2, 3}));
  EXPECT_TRUE(result.pairedList.empty());

  tree.write("conf/message.ndx", "");
  std::string real = testing_support::crashmailHighWaterMark();
  real[172] = 1;  // from net 1
  real += "Hello\r";
  tree.write("conf/1.msg", real);
  EXPECT_EQ(scan(0).importList, (NumberList{1, 2, 3}));
}

TEST_F(ScanTest, StoredNumbersBeyondTheStateFieldLeaveHighestAlone) {
  // tolvar.dat holds `highest` in 32 bits: a name with a larger number must
  // not wrap it below what was handled, which would make every BBS message
  // new again at the next run.
  tree.write("conf/message.ndx", indexOf({99, 100}));
  tree.write("conf/101.msg", "x");
  tree.write("conf/3000000000.msg", "x");
  tree.write("conf/2147483648.msg", "x");
  const ConferenceScan result = scan(100);
  EXPECT_EQ(result.importList, (NumberList{101}));
  EXPECT_EQ(result.storedFileCount, 3);

  tree.write("conf/2147483647.msg", "x");
  tree.write("conf/103.msg", "x");
  EXPECT_EQ(scan(102).importList, (NumberList{103, 2147483647}));
}

TEST_F(ScanTest, GarbageIndexNeverCrashes) {
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 131) & 0xFF);
  tree.write("conf/message.ndx", junk);
  const ConferenceScan result = scan(0);
  EXPECT_GT(result.bbsLineCount, 0);
}

// An index that only grew since the last run read it is read line by line
// only after what that run knew (its lines are the note's count, here set too
// high to show that they were not counted again); one that was also written
// over before the old end is read whole.
TEST_F(ScanTest, AGrownIndexIsReadLineByLineOnlyAfterWhatTheLastRunKnew) {
  std::vector<long> numbers;
  for (long n = 1; n <= 40; ++n) numbers.push_back(n);
  const auto writeIndex = [&] {
    std::string bytes;
    for (long n : numbers) bytes += indexLine(n, n * 10);
    tree.write("conf/message.ndx", bytes);
    return bytes;
  };
  writeIndex();
  KnownIndex known = scan(40).knownIndex;
  ASSERT_TRUE(known.wordSumKnown);
  EXPECT_EQ(known.wordSum, indexWordSum(tree.read("conf/message.ndx")));

  numbers.insert(numbers.end(), {41, 42});
  const std::string grown = writeIndex();
  KnownIndex counted = known;
  counted.lineEnds += 1000;
  ConferenceScan result = scanConference(context, 40, counted);
  EXPECT_EQ(result.exportList, (NumberList{41, 42}));
  EXPECT_EQ(result.bbsLineCount, 1042);
  EXPECT_EQ(result.knownIndex.wordSum, indexWordSum(grown));
  EXPECT_EQ(result.newBbsOffsets.find(42), 420);
  // Nor is a note whose index has no sum trusted for more than its ends.
  KnownIndex unsummed = counted;
  unsummed.wordSumKnown = false;
  EXPECT_EQ(scanConference(context, 40, unsummed).bbsLineCount, 42);

  // A line in the middle written over with a new number, the ends kept.
  numbers[20] = 77;
  writeIndex();
  result = scanConference(context, 40, counted);
  EXPECT_EQ(result.exportList, (NumberList{41, 42, 77}));
  EXPECT_EQ(result.bbsLineCount, 42);
  EXPECT_EQ(result.newBbsOffsets.find(77), 770);
}

// What one run learnt of the index spares the next one reading it while it
// is unchanged; whatever became of the index meanwhile, the answer is the
// one a scan without that knowledge gives. (A change is told by the index's
// length, its time of change and the bytes at its ends; here each change
// also moves the time of change on, as time passes between runs.)
TEST_F(ScanTest, WhatAScanLearntOfTheIndexGivesTheAnswerOfAFullReading) {
  std::mt19937 random(1992);
  KnownIndex known;
  long highest = 0;
  std::vector<long> numbers;
  auto changed = std::filesystem::last_write_time(tree.path("conf/message.ndx"));
  const auto writeIndex = [&](bool inPlace) {
    std::string bytes;
    for (long n : numbers) bytes += indexLine(n, n * 10);
    if (inPlace) {
      // The same file, written over: the host rewrote its index.
      std::FILE* file = std::fopen(tree.path("conf/message.ndx").c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      std::filesystem::resize_file(tree.path("conf/message.ndx"), bytes.size());
    } else {
      tree.write("conf/message.ndx", bytes);
    }
    changed += std::chrono::seconds(1);
    std::filesystem::last_write_time(tree.path("conf/message.ndx"), changed);
  };
  int spared = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    switch (random() % 7) {
      case 0:
      case 1:  // messages appended, in order and now and then not
        for (int k = random() % 4; k >= 0; --k)
          numbers.push_back(random() % 5 == 0 ? static_cast<long>(random() % 200)
                                              : (numbers.empty() ? 1 : numbers.back() + 1));
        writeIndex(true);
        break;
      case 2:  // rewritten with the same length, other numbers
        if (!numbers.empty()) numbers[random() % numbers.size()] = static_cast<long>(random() % 900 + 100);
        writeIndex(true);
        break;
      case 3:  // packed: the old ones go, a new file
        if (numbers.size() > 3) numbers.erase(numbers.begin(), numbers.begin() + 3);
        writeIndex(false);
        break;
      case 4:  // a number handled, or one kept back
        highest = numbers.empty() ? highest : numbers[random() % numbers.size()];
        break;
      case 5:  // unchanged
        break;
      case 6:  // a line written over in place, with one appended
        if (numbers.size() > 4) numbers[random() % numbers.size()] = static_cast<long>(random() % 900 + 100);
        numbers.push_back(numbers.empty() ? 1 : numbers.back() + 1);
        writeIndex(true);
        break;
    }
    const ConferenceScan learnt = scanConference(context, highest, known);
    const ConferenceScan full = scanConference(context, highest);
    ASSERT_EQ(learnt.bbsLineCount, full.bbsLineCount);
    ASSERT_EQ(learnt.exportList, full.exportList);
    if (known.known() && learnt.knownIndex == known) ++spared;
    known = learnt.knownIndex;
  }
  EXPECT_GT(spared, 50);  // the knowledge was used, not only kept
}

}  // namespace

// A number field reads by the number-reading convention, however it is
// written: blanks then digits (read at once), signs, fractions, blanks
// between digits, bytes above 127, letters, lines shorter than the field.
TEST_F(ScanTest, NumberFieldsReadByTheNumberReadingConvention) {
  const char* fields[] = {"    57;0000;0000;0",  "000058;0000;0000;10", "999999;0000;0000;20",
                          "  5 60;0000;0000;30", "  +61;0000;0000;40",  " 62.6;0000;0000;50",
                          "-00063;0000;0000;60", "  \x80 64;0000;0000;7", "abcdef;0000;0000;80",
                          "65",                  "   66",               "     ;0000;0000;90",
                          "  67  ;0000;0000;99", " 0068 ;0000;0000;1",  "\t   69;0000;0000;2",
                          "    70",              "    71;",             "000072;0"};
  std::string index;
  for (const char* field : fields) index += std::string(field) + "\r\n";
  tree.write("conf/message.ndx", index);
  for (long highest : {1L, 0L, 57L, 58L, 64L, 999998L, 999999L, 1000000L}) {
    std::vector<long> expected;
    for (const char* field : fields) {
      const long number = static_cast<long>(text::readWhole(text::left(field, 6)));
      if (number > highest) expected.push_back(number);
    }
    std::sort(expected.begin(), expected.end());
    const ConferenceScan result = scan(highest);
    EXPECT_EQ(result.exportList, expected) << highest;
    EXPECT_EQ(result.bbsLineCount, static_cast<long>(std::size(fields)));
    // What it learnt holds the largest number of all.
    EXPECT_EQ(result.knownIndex.highestNumber, 999999) << highest;
  }
}
