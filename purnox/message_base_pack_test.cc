/*
 * Tests the pack, the index line count and the error texts on real files in a temporary tree,
 * comparing whole file contents byte for byte. Most tests write a base, call packMessageBase with
 * a highest number and a keep count, and expect the records from highest - keep on. The
 * stopped-pack tests first count the fault points of an undisturbed pack, then fail or kill a pack
 * at one point after another and run the repair that the next run would do. Paths are relative, so
 * the current directory has to be the tree's root while a pack runs.
 */
#include "purnox/message_base_pack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base_recovery.h"
#include "common/run_log.h"
#include "common/text.h"
#include "platform/fault_injection.h"
#include "purnox/sample_base.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// The fields before the number take 13 characters, so nine digits reach 22 and ten reach 23, where
// the line counts as message text instead of starting a record.
TEST(PackHeaderLine, NineDigitsFitTheBoundTenDoNot) {
  EXPECT_TRUE(isPackHeaderLine(";;;0005;0001;7"));
  EXPECT_TRUE(isPackHeaderLine("P;;0005;0001;123456789"));        // 22 characters
  EXPECT_TRUE(isPackHeaderLine("K;;0005;0001;123456789      "));  // trailing blanks do not count
  EXPECT_FALSE(isPackHeaderLine(";;;0005;0001;1234567890"));      // 23 characters
  EXPECT_FALSE(isPackHeaderLine("             To:  ALL"));
  EXPECT_FALSE(isPackHeaderLine(""));
}

struct IndexCase {
  const char* header;
  std::int64_t offset;
  const char* line;
};

// The two middle fields are copied as text, which is why abcd;ef01 passes through. Blanks around
// the number are dropped before it is aligned, so " 77 " gives four blanks and 77, and a missing
// number gives six blanks.
TEST(PackIndexLine, NumberRightAlignedInSixColumnsThenFieldsAndOffset) {
  const IndexCase cases[] = {
      {";;;0005;0001;7", 0, "     7;0005;0001;0"},
      {"P;;1234;0042;123456", 48213, "123456;1234;0042;48213"},
      {";;;0005;0001; 77 ", 12, "    77;0005;0001;12"},
      {";;;abcd;ef01;77", 5, "    77;abcd;ef01;5"},
      // Wider than the six columns: written whole, so the first six columns
      // still hold the number's leading digits and nothing is cut off.
      {";;;0005;0001;1234567", 99, "1234567;0005;0001;99"},
      {";;;0005;0001;123456789", 7, "123456789;0005;0001;7"},
      {";;;0005;0001;", 3, "      ;0005;0001;3"},
  };
  for (const IndexCase& c : cases) EXPECT_EQ(packIndexLine(c.header, c.offset), c.line) << c.header;
}

class Pack : public ::testing::Test {
 protected:
  // The pack appends file names directly to this, so the trailing backslash is needed.
  static constexpr const char* kDir = "CONF\\";

  // An empty index is enough for many tests, since the pack builds the new one from the text's
  // header lines.
  void writeBase(const std::string& text, const std::string& index) {
    tree.write("CONF/message.txt", text);
    tree.write("CONF/message.ndx", index);
  }
  std::string text() const { return tree.read("CONF/message.txt"); }
  std::string index() const { return tree.read("CONF/message.ndx"); }

  // Members are initialised in the order they are declared, so the tree must stand before cwd,
  // which is built from its root.
  TempTree tree;
  ScopedCurrentDir cwd{tree.root()};
};

// The limit is 100 - 30 = 70 and record 70 itself stays, so 1 to 69 go and 31 records remain.
TEST_F(Pack, HundredRecordsKeepThirtyKeepsSeventyToHundred) {
  sample::Base old = sample::base(sample::records(1, 100));
  writeBase(old.text, old.index);

  PackResult result = packMessageBase(kDir, 100, 30);

  EXPECT_EQ(result.status, PackStatus::Packed);
  EXPECT_EQ(result.dropped, 69);
  sample::Base kept = sample::base(sample::records(70, 100));
  EXPECT_EQ(text(), kept.text);
  EXPECT_EQ(index(), kept.index);
  EXPECT_FALSE(tree.exists("CONF/message.bak"));
}

// Offsets count bytes of the new text, not the old one. With the limit at 3 - 1 = 2, record 2
// moves to 0 and record 3 starts where it ends. The extra line makes record 2 longer than its
// neighbours, so an offset taken from another record's length would show.
TEST_F(Pack, FirstOffsetIsZeroSecondIsTheFirstRecordsLength) {
  std::vector<sample::Record> recs = {sample::record(1), sample::record(2), sample::record(3)};
  recs[1].lines.push_back("  one more line");
  writeBase(sample::base(recs).text, "");

  EXPECT_EQ(packMessageBase(kDir, 3, 1).dropped, 1);

  const std::size_t secondLength = recs[1].bytes().size();
  EXPECT_EQ(index(), "     2;0005;0001;0\r\n     3;0005;0001;" + std::to_string(secondLength) +
                         "\r\n");
}

// With the limit at 9, record 8 goes by its number, 10 and 12 by their K, and 9 stays because it
// lies exactly on the limit.
TEST_F(Pack, DroppedStatusGoesWhateverItsNumberPublicAndPrivateAlike) {
  std::vector<sample::Record> recs = {sample::record(8, ';'), sample::record(9, 'P'),
                                      sample::record(10, 'K'), sample::record(11, ';'),
                                      sample::record(12, 'K')};
  writeBase(sample::base(recs).text, "");

  PackResult result = packMessageBase(kDir, 12, 3);  // keeps 9 and on

  EXPECT_EQ(result.dropped, 3);
  sample::Base kept = sample::base({recs[1], recs[3]});
  EXPECT_EQ(text(), kept.text);
  EXPECT_EQ(index(), kept.index);
}

// The second line has ;; in the right columns but is no full header line, so it is skipped as
// well. Skipped lines are not counted as dropped, since the count goes up at header lines alone.
TEST_F(Pack, LinesBeforeTheFirstHeaderLineAreNotCopied) {
  sample::Record first = sample::record(5);
  writeBase("garbage in front\r\n;;;0000;0001\r\n" + first.bytes(), "");

  EXPECT_EQ(packMessageBase(kDir, 5, 10).dropped, 0);
  EXPECT_EQ(text(), first.bytes());
  EXPECT_EQ(index(), "     5;0005;0001;0\r\n");
}

// Record 123456789 lies far above the highest number, 60, and still stays: the limit works
// downwards only.
TEST_F(Pack, NineDigitHeaderIsARecordTenDigitHeaderIsText) {
  sample::Record nine = sample::record(123456789);
  sample::Record old = sample::record(3);
  sample::Record recent = sample::record(50);
  old.lines.push_back(";;;0005;0001;1234567890");     // text of record 3, dropped with it
  recent.lines.push_back(";;;0005;0001;9999999999");  // text of record 50, kept with it
  writeBase(sample::base({old, recent, nine}).text, "");

  PackResult result = packMessageBase(kDir, 60, 20);  // keeps 40 and on

  EXPECT_EQ(result.dropped, 1);
  EXPECT_EQ(text(), recent.bytes() + nine.bytes());
  EXPECT_EQ(index(), "    50;0005;0001;0\r\n123456789;0005;0001;" +
                         std::to_string(recent.bytes().size()) + "\r\n");
}

// A header's number is read as readNumber reads any number, whatever
// stands after its digits: the pack and the check drop the same records.
TEST_F(Pack, HeaderNumbersAreReadAsNumbersAreRead) {
  // The limit is 50 - 5.5 = 44.5, between two whole numbers, so a reader that cut 44.9 or 0044.6
  // down to 44 would drop a record that must stay. Plain digits such as 000000045 are summed by
  // the pack itself, while forms such as 4.5e1 or +44.6 go to readNumber; both ways have to agree.
  const char* numbers[] = {"44",    "44.9", "44.4 ",  " 45", "+44.6", "-45",      "45x",
                           "4.5e1", "",     "0044.6", "44.", "x46",   "000000045", "123456789"};
  for (const char* number : numbers) {
    SCOPED_TRACE(number);
    sample::Record first = sample::record(50);
    sample::Record record = sample::record(1);
    record.header = ";;;0005;0001;" + std::string(number);
    // Even an empty number or x46 must pass as a header line, or the record would be taken as text
    // of the one before and the case would prove nothing.
    ASSERT_TRUE(isPackHeaderLine(record.header));
    writeBase(sample::base({first, record}).text, "");
    const long dropped = text::readNumber(number) < 44.5 ? 1 : 0;
    // The check comes before the pack, which rewrites the text and would leave it no old record to
    // count.
    EXPECT_EQ(countPackDrops(kDir, 50, 5.5).dropped, dropped);
    EXPECT_EQ(packMessageBase(kDir, 50, 5.5).dropped, dropped);
    EXPECT_EQ(text(), dropped == 1 ? first.bytes() : first.bytes() + record.bytes());
  }
}

TEST_F(Pack, KeptLinesAreCopiedUnchangedEachEndingInCrLf) {
  const std::string longLine(70000, 'y');
  // The lone CR comes out as CR LF and the unended last line gains one, while the lone LF stays
  // inside its line. The string with the NUL byte needs its length, 12, given, as it would
  // otherwise end at that byte.
  const std::string bytes = ";;;0005;0001;1\r\n"
                            "  lone LF\ninside\r\n"
                            "  lone CR\rends a line\r\n" +
                            longLine + "\r\n" + std::string("  nul \0 byte", 12) +
                            "\r\n"
                            "no line end at the very end";
  writeBase(bytes, "");

  EXPECT_EQ(packMessageBase(kDir, 1, 10).dropped, 0);

  EXPECT_EQ(text(), ";;;0005;0001;1\r\n"
                    "  lone LF\ninside\r\n"
                    "  lone CR\r\nends a line\r\n" +
                        longLine + "\r\n" + std::string("  nul \0 byte", 12) +
                        "\r\n"
                        "no line end at the very end\r\n");
  EXPECT_EQ(index(), "     1;0005;0001;0\r\n");
}

// Without a header line the pack never leaves its dropping state, so nothing is copied. That
// counts as a finished pack, and the stale index lines are replaced by an empty file.
TEST_F(Pack, ATextWithoutHeaderLinesLeavesAnEmptyBase) {
  writeBase("nothing\r\nbut\rgarbage\n", "     1;0005;0001;0\r\n     2;0005;0001;9\r\n");
  PackResult result = packMessageBase(kDir, 2, 1);
  EXPECT_EQ(result.status, PackStatus::Packed);
  EXPECT_EQ(result.dropped, 0);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(index(), "");
}

// The limit becomes 0 - 2 = -2, which no record number lies below, so only the K record goes.
TEST_F(Pack, NewHighestZeroKeepsEveryRecordNotMarkedDropped) {
  std::vector<sample::Record> recs = {sample::record(1), sample::record(2, 'K'),
                                      sample::record(3)};
  writeBase(sample::base(recs).text, "");
  EXPECT_EQ(packMessageBase(kDir, 0, 2).dropped, 1);
  EXPECT_EQ(text(), sample::base({recs[0], recs[2]}).text);
}

// The backup is looked for before any file is opened. It is stored here in upper case to show that
// the lookup finds it whatever its case.
TEST_F(Pack, ALeftoverBackupIsNeverReplacedAndNothingIsTouched) {
  sample::Base old = sample::base(sample::records(1, 10));
  writeBase("partial", "partial index");
  tree.write("CONF/MESSAGE.BAK", old.text);

  PackResult result = packMessageBase(kDir, 10, 2);

  EXPECT_EQ(result.status, PackStatus::BackupExists);
  EXPECT_EQ(tree.read("CONF/MESSAGE.BAK"), old.text);
  EXPECT_EQ(text(), "partial");
  EXPECT_EQ(index(), "partial index");
  EXPECT_EQ(packErrorText(result.status, kDir),
            "ERROR CONF\\message.bak exists - conference not packed !");
}

// The missing text is noticed before the temporary files are created, so the old index stays
// although it now describes no text.
TEST_F(Pack, AMissingTextLeavesTheIndexUntouched) {
  tree.write("CONF/message.ndx", "     1;0005;0001;0\r\n");
  PackResult result = packMessageBase(kDir, 10, 0);
  EXPECT_EQ(result.status, PackStatus::TextMissing);
  EXPECT_EQ(index(), "     1;0005;0001;0\r\n");
  EXPECT_FALSE(tree.exists("CONF/message.txt"));
  EXPECT_FALSE(tree.exists("CONF/message.bak"));
  EXPECT_EQ(packErrorText(result.status, kDir),
            "ERROR CONF\\message.txt not found - conference not packed !");
}

// The limit is 4, so records 1 to 3 go. The last two checks make sure that no second, lower-case
// pair appears beside the host's own files.
TEST_F(Pack, TheHostsUpperCaseNamesAreRewrittenInPlace) {
  sample::Base old = sample::base(sample::records(1, 5));
  tree.write("CONF/MESSAGE.TXT", old.text);
  tree.write("CONF/MESSAGE.NDX", old.index);

  EXPECT_EQ(packMessageBase(kDir, 5, 1).dropped, 3);

  EXPECT_EQ(tree.read("CONF/MESSAGE.TXT"), sample::base(sample::records(4, 5)).text);
  EXPECT_EQ(tree.read("CONF/MESSAGE.NDX"), sample::base(sample::records(4, 5)).index);
  EXPECT_FALSE(tree.exists("CONF/message.txt"));
  EXPECT_FALSE(tree.exists("CONF/message.ndx"));
}

// Whatever write of the pack fails or is the last one before the process is
// killed, the base is afterwards either the old one or the packed one, once
// the next run has put the conference right, and nothing of the pack lies
// around.
class PackStopped : public Pack {
 protected:
  void SetUp() override {
    old = sample::base(sample::records(1, 40));
    // 40 - 10 = 30 is the first record kept.
    packed = sample::base(sample::records(30, 40));
    platform::faults::disarm();
    writeBase(old.text, old.index);
    ASSERT_EQ(packMessageBase(kDir, 40, 10).status, PackStatus::Packed);
    points = platform::faults::pointsPassed();
    // Guards the loops below: with hardly any points counted they would pass without testing much.
    ASSERT_GT(points, 5);
  }
  void TearDown() override { platform::faults::disarm(); }

  // After the next run's repair: true when the base is old or packed.
  ::testing::AssertionResult oldOrPacked(long point) {
    console::Screen screen;
    platform::FixedClock clock({1992, 6, 1, 0, 0, 0});
    RunLog log(clock);
    // The repair has to come before the comparison, since a pack stopped during the switch may
    // have put only one of the two files in place.
    if (!recoverConference(kDir, screen, log)) return ::testing::AssertionFailure() << "repair failed";
    // Text and index are compared as a pair: a packed text beside an old index would have offsets
    // that point to the wrong places.
    const bool isOld = text() == old.text && index() == old.index;
    const bool isPacked = text() == packed.text && index() == packed.index;
    if (!isOld && !isPacked) return ::testing::AssertionFailure() << "a mixed base after point " << point;
    for (const char* left : {"CONF/message.txt.new", "CONF/message.ndx.new", "CONF/message.swap"})
      if (tree.exists(left)) return ::testing::AssertionFailure() << left << " left after point " << point;
    return ::testing::AssertionSuccess();
  }

  sample::Base old;
  sample::Base packed;
  long points = 0;
};

TEST_F(PackStopped, AFailedWriteLeavesTheOldBaseOrAFinishedPack) {
  for (int error : {ENOSPC, EACCES, EIO}) {
    for (long point = 1; point <= points; ++point) {
      // An earlier round may have left the packed base, so each round starts from the old one
      // again.
      writeBase(old.text, old.index);
      platform::faults::arm(platform::faults::Action::Fail, point, error);
      const PackResult result = packMessageBase(kDir, 40, 10);
      // The repair below must run without the fault, as the next run would.
      platform::faults::disarm();
      if (result.status == PackStatus::Packed) {
        // A pack may report success although a fault was armed; then the new text must really be
        // in place.
        EXPECT_EQ(text(), packed.text) << point;
      } else if (result.status != PackStatus::SwitchStopped) {
        // Told as a failure, and nothing of the old base changed.
        EXPECT_EQ(result.status, PackStatus::WriteFailed) << point;
        EXPECT_EQ(result.failure.code, error) << point;
        EXPECT_EQ(text(), old.text) << point;
      }
      EXPECT_TRUE(oldOrPacked(point));
    }
  }
}

TEST_F(PackStopped, AKillAtAnyWriteIsUndoneOrFinishedByTheNextRun) {
  for (long point = 1; point <= points; ++point) {
    writeBase(old.text, old.index);
    // The kill takes down a child process, so the test itself lives on to inspect the files. The
    // fault is armed in the child's memory alone and needs no disarming here.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::faults::arm(platform::faults::Action::Kill, point);
      packMessageBase(kDir, 40, 10);
      // Leaves without running destructors or exit handlers, which belong to the parent and its
      // tree.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that never reached the armed point would exit normally, so this proves that the kill
    // took place.
    EXPECT_TRUE(WIFSIGNALED(status)) << point;
    EXPECT_TRUE(oldOrPacked(point));
  }
}

// A pack stopped at any point after its switch note is finished by the next
// run, also where the kept text is many of the pack's blocks long: the
// note's hashes are those of the very files written.
TEST_F(PackStopped, AStoppedLargePackIsFinishedByTheNextRun) {
  std::vector<sample::Record> recs = sample::records(1, 3000);
  // The added lines run from 700 to 2199 characters: 700 for i = 0, 1119 for i = 1. Uneven lengths
  // let record ends fall at shifting places in the blocks that are hashed and written.
  for (std::size_t i = 0; i < recs.size(); ++i)
    recs[i].lines.push_back(std::string(700 + i * 7919 % 1500, 'x'));
  const sample::Base large = sample::base(recs);
  writeBase(large.text, large.index);
  platform::faults::disarm();
  ASSERT_EQ(packMessageBase(kDir, 3000, 2000).status, PackStatus::Packed);
  const long largePoints = platform::faults::pointsPassed();
  // The result of an undisturbed pack is the yardstick for the repaired ones.
  const std::string packedText = text();
  const std::string packedIndex = index();
  // More than 3 MiB means that several 1 MiB blocks were written, each of which restarts the count
  // of hashed bytes.
  ASSERT_GT(packedText.size(), std::size_t{3} << 20);
  long stopped = 0;
  // The switch is the last stage of a pack, so the last nine points are enough to stop inside it.
  for (long point = largePoints - 8; point <= largePoints; ++point) {
    writeBase(large.text, large.index);
    platform::faults::arm(platform::faults::Action::Fail, point, EIO);
    const PackResult result = packMessageBase(kDir, 3000, 2000);
    platform::faults::disarm();
    // Points that fail before the switch note, or do not stop the pack, are not the subject here.
    if (result.status != PackStatus::SwitchStopped) continue;
    ++stopped;
    console::Screen screen;
    platform::FixedClock clock({1992, 6, 1, 0, 0, 0});
    RunLog log(clock);
    ASSERT_TRUE(recoverConference(kDir, screen, log)) << point;
    EXPECT_EQ(text(), packedText) << point;
    EXPECT_EQ(index(), packedIndex) << point;
    EXPECT_FALSE(tree.exists("CONF/message.swap")) << point;
  }
  // Fails if no point stopped the switch, as the loop would then have checked nothing.
  EXPECT_GT(stopped, 0);
}

TEST_F(Pack, ANewIndexThatCannotBeCreatedLeavesTheBaseAlone) {
  sample::Base old = sample::base(sample::records(1, 10));
  writeBase(old.text, old.index);
  // Not a regular file, so it does not open as the new index.
  std::filesystem::create_directory(tree.path("CONF/message.ndx.new"));

  PackResult result = packMessageBase(kDir, 10, 2);

  EXPECT_EQ(result.status, PackStatus::WriteFailed);
  // The pack takes the failure code before it closes and deletes its temporary files, so that this
  // clean-up can't replace the cause.
  EXPECT_EQ(result.failure.code, EISDIR);
  EXPECT_EQ(text(), old.text);
  EXPECT_EQ(index(), old.index);
  // The new text is opened before the new index, so it already existed and had to be removed
  // again.
  EXPECT_FALSE(tree.exists("CONF/message.txt.new"));
  EXPECT_EQ(packErrorText(result.status, kDir),
            "ERROR writing CONF\\message.txt.new - conference not packed !");
}

TEST_F(Pack, AFullDiskLeavesTheBaseAsItWas) {
  sample::Base old = sample::base(sample::records(1, 40));
  writeBase(old.text, old.index);
  // About three quarters of the records are kept, so a text of this size can't fit under the
  // 500-byte limit below.
  ASSERT_GT(old.text.size(), 2000u);

  // A child whose files may not grow beyond 500 bytes: the disk is full.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the pack can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{500, 500};
    // The limit holds for the whole process and a lowered hard limit can't normally be raised
    // again, hence the child.
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(static_cast<int>(packMessageBase(kDir, 40, 30).status));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PackStatus::WriteFailed));
  EXPECT_EQ(text(), old.text);
  EXPECT_EQ(index(), old.index);
  EXPECT_FALSE(tree.exists("CONF/message.txt.new"));
}

struct CountCase {
  std::string bytes;
  long lines;
};

// A CR alone ends a line and an LF alone does not, so "a\rb" with CR LF counts two and "a\nb" with
// CR LF one. In the fourth case a full line, an empty one and an unended one make three.
TEST(CountIndexLines, EveryLineCountsAnEmptyOneAndAnUnendedLastOneToo) {
  const CountCase cases[] = {
      {"", 0},
      {"\r\n", 1},
      {"     1;0005;0001;0\r\n", 1},
      {"     1;0005;0001;0\r\n\r\n     2;0005;0001;9", 3},
      {"a\rb\r\n", 2},
      {"a\nb\r\n", 1},
  };
  for (const CountCase& c : cases) {
    TempTree tree;
    ScopedCurrentDir cwd(tree.root());
    tree.write("CONF/message.ndx", c.bytes);
    EXPECT_EQ(countIndexLines("CONF\\"), c.lines) << c.bytes;
  }
  TempTree empty;
  ScopedCurrentDir cwd(empty.root());
  // A missing index gives the same 0 as an empty one, so callers can't tell the two apart by the
  // count.
  EXPECT_EQ(countIndexLines("CONF\\"), 0);
}

}  // namespace
