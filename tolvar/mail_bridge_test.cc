/*
 * Runs runMailBridge from end to end on a small BBS in a temporary tree and compares the screen,
 * Tolvar.log, Echotoss.log and the conference files with what is expected. The highest number in a
 * conference's tolvar.dat divides old from new on both sides: *.msg files above it are imported
 * into the message base, and BBS messages above it are exported as *.msg files. Several tests run
 * twice on one tree, so that the second run starts from what the first one left.
 */
#include "tolvar/mail_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/conference.h"
#include "platform/files.h"
#include "tolvar/fts_msg_header.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// Fixed, so that log lines can be compared whole; it appears in them as 06-01-1992 21:05:09, month
// first.
const platform::DateTime kNow{1992, 6, 1, 21, 5, 9};

using testing_support::indexLine;

// A well-formed stored message from the network.
std::string networkMessage() {
  FtsMsgHeader header;
  header.fromUserName = "Pat Network";
  header.toUserName = "All";
  header.subject = "News";
  header.dateTime = "31 May 92  20:15:00";
  return encodeFtsHeader(header) + "Hello\r";
}

std::vector<std::string> logLines(const TempTree& tree) {
  std::vector<std::string> lines;
  platform::splitLines(tree.read("Tolvar.log"), platform::LineReader::LineEnds::Dos, lines);
  return lines;
}

class MailBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each conference takes five lines: number and name, folder, and three more. The folder line
    // of conference 0 is empty; the tests work with General (1) and Local (2).
    tree.write("bbs/conf.dat",
               "0;Main Board\r\n\r\nx\r\nx\r\nx\r\n"
               "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n"
               "2;Local\r\nLOCAL\\\r\nx\r\nx\r\nx\r\n");
    tree.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
    // Every folder conf.dat names is there: a lookup error would be logged.
    std::filesystem::create_directories(tree.path("bbs/LOCAL"));
  }
  void writeConfig(const std::string& areas) {
    // The BBS directory is given relative to the current directory, which is why run() changes
    // into the tree first. An empty `areas` still gives a valid configuration, one with no area
    // lines.
    tree.write("Tolvar.cfg", "address,2:254/108\r\norigin,Sample\r\ndunmere,bbs\r\n" + areas);
  }
  void writeGeneralState(std::int32_t highest) {
    // Numbers up to `highest` count as dealt with. The tests that call this pass 1, which makes
    // message 2 and those after it new.
    ConfStateRecord record;
    record.name = "General";
    record.confNumber = 1;
    record.highest = highest;
    tree.write("bbs/GENERAL/tolvar.dat", encodeStateRecord(record));
  }
  int run() {
    ScopedCurrentDir here(tree.root());
    // A fresh screen for each run, so that after a second run rowsFrom finds the rows of that run
    // and not those of the first.
    screen = console::Screen();
    return runMailBridge(screen, clock);
  }
  // The screen as a person saw it, from the first row that begins with `from`.
  std::vector<std::string> rowsFrom(const std::string& from) const {
    // When no row begins with `from`, the result is empty, so the tests check the size with
    // ASSERT_GE before they index into it.
    std::vector<std::string> rows = screen.transcript();
    std::size_t i = 0;
    while (i < rows.size() && rows[i].rfind(from, 0) != 0) ++i;
    return std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
  }
  TempTree tree;
  console::Screen screen;
  platform::FixedClock clock{kNow};
};

TEST_F(MailBridgeTest, RunWithNothingNewLogsStartTotalsAndEnd) {
  // No tolvar.dat exists yet. It is created with the last index number, 3, as its highest, so
  // 1.msg is already old: it is counted but not imported, and its one byte of content raises no
  // error.
  tree.write("bbs/GENERAL/message.ndx", indexLine(1) + indexLine(2) + indexLine(3));
  tree.write("bbs/GENERAL/1.msg", "x");
  writeConfig("area,1,,2:254/108,E\r\narea,2,Chat,2:254/108,L\r\n");
  run();

  const std::vector<std::string> lines = logLines(tree);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "+ 06-01-1992 21:05:09  Tolvar start. ----------------------------\xBF");
  EXPECT_EQ(lines[1], "+ 06-01-1992 21:05:09  Total messages. FTS: 1    BBS: 3 ");
  // The memory figures differ from one machine to the next, so only the text before them is
  // compared.
  EXPECT_EQ(lines[2].rfind("+ 06-01-1992 21:05:09  Tolvar end.     mem: ", 0), 0u);
  EXPECT_TRUE(tree.exists("Echotoss.log"));
  // The echo log is created even when nothing is exported, and is then empty.
  EXPECT_EQ(tree.read("Echotoss.log"), "");

  const std::vector<std::string> rows = rowsFrom("                           Origin");
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[1], "    #   Conference name    Address   Flags   FTS         BBS            Highest");
  // The state file was created at the last index line, so nothing is new.
  EXPECT_EQ(rows[3], " *  1   General          2:254/108   E   -\xAF> 1           3              3");
  // The name comes from the area line: conf.dat calls conference 2 Local, but the configuration
  // says Chat. With flag L no counts are shown, and the totals below are those of General alone.
  EXPECT_EQ(rows[4], " *  2   Chat             2:254/108   L");
  EXPECT_EQ(rows[5], "                         Total messages:     1           3");
  EXPECT_EQ(rows[6], "");
}

TEST_F(MailBridgeTest, LockedAreaKeepsItsStateFileButIsLookedUp) {
  writeConfig("area,2,,2:254/108,L\r\n");
  ConfStateRecord record;
  record.name = "Local";
  record.confNumber = 2;
  // With 0 stored, both messages would be new if the area were processed, so an unchanged state
  // file shows that it was passed over.
  record.highest = 0;
  tree.write("bbs/LOCAL/tolvar.dat", encodeStateRecord(record));
  tree.write("bbs/LOCAL/message.ndx", indexLine(1) + indexLine(2));
  tree.write("bbs/LOCAL/1.msg", "x");
  run();
  EXPECT_EQ(tree.read("bbs/LOCAL/tolvar.dat"), encodeStateRecord(record));
  // The locked area adds nothing to the totals, though it holds two index lines and a *.msg file.
  EXPECT_EQ(logLines(tree)[1], "+ 06-01-1992 21:05:09  Total messages. FTS: 0    BBS: 0 ");
  // A lowercase "l" is processed normally.
  writeConfig("area,2,,2:254/108,l\r\n");
  run();
  // The same files with the lowercase flag: the highest number goes from 0 to 2, the last number
  // in the index.
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/LOCAL/tolvar.dat")).highest, 2);
}

// A BBS message and a stored message of General's, both after highest 1.
void writeGeneralMail(const TempTree& tree) {
  // With a highest number of 1, message 2 is new only as a *.msg file and message 3 only on the
  // BBS side. A run therefore moves one message each way, and no number is claimed twice.
  tree.write("bbs/GENERAL/message.ndx", indexLine(1) + indexLine(3));
  tree.write("bbs/GENERAL/message.txt",
             ";;;0000;0001;1\r\n             To:  All\r\n           From:  Sysop\r\n"
             "        Subject:  One\r\n           Date:  06-01-92   Time:  9:05pm\r\n \r\n  one\r\n"
             ";;;0000;0001;3\r\n             To:  All\r\n           From:  Sysop\r\n"
             "        Subject:  Three\r\n           Date:  06-01-92   Time:  9:05pm\r\n \r\n  three\r\n");
  tree.write("bbs/GENERAL/2.msg", networkMessage());
}

TEST_F(MailBridgeTest, NewNumbersRaiseHighestAndShowTheirCounts) {
  writeGeneralState(1);
  writeGeneralMail(tree);
  writeConfig("area,1,,2:254/108,E\r\n");
  run();
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 3);
  const std::vector<std::string> lines = logLines(tree);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], ": 06-01-1992 21:05:09  exported 1 *.msg messages from General (1)");
  EXPECT_EQ(lines[2], ": 06-01-1992 21:05:09  exported 1 BBS messages from General (1)");
  EXPECT_EQ(lines[3], "+ 06-01-1992 21:05:09  Total messages. FTS: 2    BBS: 3 ");
  EXPECT_EQ(tree.read("Echotoss.log"), "General\r\n");
  const std::vector<std::string> rows = rowsFrom(" *  1");
  ASSERT_GE(rows.size(), 2u);
  // The row is compared in two pieces, the first 56 characters and the highest number from the
  // 72nd on; what stands between them is left out.
  EXPECT_EQ(rows[0].substr(0, 56), " *  1   General          2:254/108   E   -   1 FTS > BBS");
  EXPECT_EQ(rows[0].substr(71), " 3");
  // The export gets a row of its own, with blanks in place of the area's number, name, address and
  // flags.
  EXPECT_EQ(rows[1].substr(0, 56), std::string(44, ' ') + " 1 BBS > FTS");
  EXPECT_EQ(rows[1].substr(71), " 3");
  EXPECT_TRUE(tree.exists("bbs/GENERAL/3.msg"));
}

// A conference whose files cannot be written moves nothing and keeps its
// highest number, so the next run, once the cause is gone, moves it all;
// the other conferences go on meanwhile.
TEST_F(MailBridgeTest, AConferenceThatCannotBeWrittenKeepsItsMailForTheNextRun) {
  writeGeneralState(1);
  writeGeneralMail(tree);
  const std::string index = tree.read("bbs/GENERAL/message.ndx");
  const std::string text = tree.read("bbs/GENERAL/message.txt");
  fs::remove(tree.path("bbs/GENERAL/message.txt"));
  // A directory of that name makes opening the file fail whatever rights the test runs with, which
  // a read-only file would not.
  fs::create_directory(tree.path("bbs/GENERAL/message.txt"));  // cannot be opened as a file
  tree.write("bbs/LOCAL/message.ndx", "");
  // Gives the second area an import of its own, to show that the failure in General does not hold
  // it up.
  tree.write("bbs/LOCAL/1.msg", networkMessage());
  writeConfig("area,1,,2:254/108,E\r\narea,2,,2:254/108,E\r\n");
  EXPECT_EQ(run(), 1);

  // The highest number must stay at 1: had it moved on, messages 2 and 3 would count as old in the
  // next run and would never be moved.
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 1);
  EXPECT_FALSE(tree.exists("bbs/GENERAL/3.msg"));
  const std::vector<std::string> rows = rowsFrom(" *  1");
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].substr(0, 67),
            " *  1   General          2:254/108   E   -   0 FTS > BBS + indexing");
  // The error names the file as the configuration spells it, with backslashes; the line under it
  // has the path with forward slashes and the system's reason.
  EXPECT_EQ(rows[1], " +++ ERROR bbs\\GENERAL\\message.txt cannot be written !");
  EXPECT_EQ(rows[2], "     bbs/GENERAL/message.txt: Is a directory");
  EXPECT_EQ(rows[3].substr(0, 56), " *  2   Local            2:254/108   E   -   1 FTS > BBS");
  std::vector<std::string> lines = logLines(tree);
  EXPECT_EQ(lines[1], "# 06-01-1992 21:05:09  ERROR bbs\\GENERAL\\message.txt cannot be written !");
  EXPECT_EQ(lines[2], "# 06-01-1992 21:05:09     bbs/GENERAL/message.txt: Is a directory");
  EXPECT_EQ(lines[3], ": 06-01-1992 21:05:09  exported 1 *.msg messages from Local (2)");
  // Local only imported a message, and the echo log lists an area for its exports, so the log
  // stays empty.
  EXPECT_EQ(tree.read("Echotoss.log"), "");

  fs::remove(tree.path("bbs/GENERAL/message.txt"));
  tree.write("bbs/GENERAL/message.txt", text);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 3);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/3.msg"));
  // The rest of the index is exactly one line, so the failed run added nothing to it. Its last
  // field is the byte at which message 2 begins in message.txt, which is the size of the old text
  // because imports are appended.
  EXPECT_EQ(tree.read("bbs/GENERAL/message.ndx").substr(index.size()),
            "     2;0000;0000;" + std::to_string(text.size()) + "\r\n");
  EXPECT_EQ(tree.read("Echotoss.log"), "General\r\n");
}

// A fault after the import (the bookkeeping or the echo log cannot be
// written) keeps the export back, with highest stored at the imported
// number; the imported message's index line now stands after the caller's
// newer one, and the next run still exports it.
TEST_F(MailBridgeTest, AnExportKeptBackBehindAnImportGoesOutWithTheNextRun) {
  for (const std::string blocked : {"bbs/GENERAL/dunletr.dat", "Echotoss.log"}) {
    SCOPED_TRACE(blocked);
    // Both rounds share one fixture, so the files left by the round before are cleared away first;
    // otherwise the second would start with message 3 already exported.
    fs::remove_all(tree.path("bbs/GENERAL"));
    fs::remove(tree.path("Echotoss.log"));
    writeGeneralState(1);
    writeGeneralMail(tree);
    writeConfig("area,1,,2:254/108,E\r\n");
    fs::create_directories(tree.path(blocked));  // cannot be opened as a file
    EXPECT_EQ(run(), 1);
    // The import of message 2 is complete and recorded, but the number stops short of 3, so
    // message 3 still counts as new.
    EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 2);
    EXPECT_FALSE(tree.exists("bbs/GENERAL/3.msg"));
    // Still blocked: the bookkeeping left due fails again before the
    // export, and its error line stands on a line of its own.
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(tree.exists("bbs/GENERAL/3.msg"));
    const std::vector<std::string> rows = rowsFrom(" *  1");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 11), " +++ ERROR ") << rows[0];

    // Removes the empty directory, so that a file can be created under that name.
    fs::remove(tree.path(blocked));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(tree.exists("bbs/GENERAL/3.msg"));
    EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 3);
    EXPECT_EQ(tree.read("Echotoss.log"), "General\r\n");
  }
}

// Names an earlier run left in the echo log stay until the batch job takes
// the file away; an area is listed before its export and never twice.
TEST_F(MailBridgeTest, TheEchoLogKeepsWhatAnEarlierRunListed) {
  writeGeneralState(1);
  writeGeneralMail(tree);
  // The last name has no line end. It must still be recognised, and since General is already
  // listed the log stays as it is, without even a CR LF added.
  tree.write("Echotoss.log", "Local\r\nGeneral");
  writeConfig("area,1,,2:254/108,E\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/3.msg"));
  EXPECT_EQ(tree.read("Echotoss.log"), "Local\r\nGeneral");
  tree.write("Echotoss.log", "Local\r\n");
  // The first run left the highest number at 3, so message 4 is the only new one. The log now
  // names just Local, so this export adds General.
  tree.write("bbs/GENERAL/message.ndx", tree.read("bbs/GENERAL/message.ndx") + indexLine(4));
  tree.write("bbs/GENERAL/message.txt",
             tree.read("bbs/GENERAL/message.txt") + ";;;0000;0001;4\r\n  four\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(tree.read("Echotoss.log"), "Local\r\nGeneral\r\n");
}

// A number new on both sides: one message an earlier run moved (silent), or
// a caller's message and a network message that took the same number (both
// subjects shown, neither moved). Either way the conference goes on.
TEST_F(MailBridgeTest, TwoMessagesOfOneNumberAreShownAndLeftAlone) {
  writeGeneralState(1);
  writeGeneralMail(tree);
  FtsMsgHeader header;
  // Sender, recipient, subject and time match BBS message 3, so the two are taken for one message:
  // no alert for number 3, and no second copy.
  header.fromUserName = "Sysop";
  header.toUserName = "All";
  header.subject = "Three";
  header.dateTime = "01 Jun 92  21:05:00";
  tree.write("bbs/GENERAL/3.msg", encodeFtsHeader(header) + "three\r");  // left by a stopped run
  tree.write("bbs/GENERAL/message.ndx", tree.read("bbs/GENERAL/message.ndx") + indexLine(4));
  tree.write("bbs/GENERAL/message.txt",
             tree.read("bbs/GENERAL/message.txt") +
                 ";;;0000;0001;4\r\n             To:  All\r\n           From:  Ann\r\n"
                 "        Subject:  Caller news\r\n");
  // The rest of the header is kept from above. The subject and sender now differ from the caller's
  // message 4, which makes these two separate messages under one number.
  header.subject = "Network news";
  tree.write("bbs/GENERAL/4.msg", encodeFtsHeader(header) + "news\r");
  const std::string fourBefore = tree.read("bbs/GENERAL/4.msg");
  writeConfig("area,1,,2:254/108,E\r\n");
  // The alert makes the run finish with errors, although the area itself was processed to its end.
  EXPECT_EQ(run(), 1);

  const std::vector<std::string> rows = rowsFrom(" *  1");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 56), " *  1   General          2:254/108   E   -   1 FTS > BBS");
  // The highest number passes 4 even though neither message was moved, so the pair does not count
  // as new in the next run.
  EXPECT_EQ(rows[0].substr(71), " 4");
  // The alert is longer than the 80 columns of the screen and runs on into a second row, so the
  // two rows are joined before they are compared.
  EXPECT_EQ(rows[1] + rows[2],
            " +++ ALERT message #4 is two messages: BBS \"Caller news\", 4.msg \"Network news\" - "
            "neither moved !");
  EXPECT_EQ(tree.read("bbs/GENERAL/4.msg"), fourBefore);
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 4);
  const std::vector<std::string> lines = logLines(tree);
  EXPECT_EQ(lines[1],
            "! 06-01-1992 21:05:09  INFO ALERT  General  message #4 is two messages: BBS \"Caller "
            "news\", 4.msg \"Network news\" - neither moved !");
}

TEST_F(MailBridgeTest, AStateFileCutShortGivesANameWithoutNulBytes) {
  // The cut leaves a name but no highest number. Message 1 is imported all the same, so the
  // missing number does not make it count as old.
  tree.write("bbs/GENERAL/tolvar.dat", "General");  // 7 of its 100 bytes
  tree.write("bbs/GENERAL/message.ndx", "");
  tree.write("bbs/GENERAL/1.msg", networkMessage());
  writeConfig("area,1,,2:254/108,E\r\n");
  run();
  const std::vector<std::string> lines = logLines(tree);
  ASSERT_EQ(lines.size(), 4u);
  // The whole line is compared, so padding or NUL bytes after the name would make it fail.
  EXPECT_EQ(lines[1], ": 06-01-1992 21:05:09  exported 1 *.msg messages from General (1)");
  EXPECT_EQ(rowsFrom(" *  1")[0].substr(0, 25), " *  1   General          ");
}

TEST_F(MailBridgeTest, ErrorLinesOfTheImportStayOnTheScreen) {
  tree.write("bbs/GENERAL/message.ndx", "");
  // Five bytes cannot hold the header. The file is reported and skipped, and 2.msg after it is
  // still imported, hence the 1 in the area's row.
  tree.write("bbs/GENERAL/1.msg", "short");
  tree.write("bbs/GENERAL/2.msg", networkMessage());
  writeConfig("area,1,,2:254/108,E\r\narea,2,,2:254/108,E\r\n");
  run();
  const std::vector<std::string> rows = rowsFrom(" *  1");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 67),
            " *  1   General          2:254/108   E   -   1 FTS > BBS + indexing");
  EXPECT_EQ(rows[1], " +++ ERROR bbs\\GENERAL\\1.msg is faulty !");
  EXPECT_EQ(rows[2], "     bbs/GENERAL/1.msg: the file holds 5 bytes, less than 191");
  EXPECT_EQ(rows[3].substr(0, 8), " *  2   ");
}

TEST_F(MailBridgeTest, AConferenceWithALeftoverPackBackupIsNotTouched) {
  writeGeneralState(1);
  tree.write("bbs/GENERAL/message.ndx", indexLine(1));
  tree.write("bbs/GENERAL/message.txt", ";;;0000;0001;1\r\n");  // part of the text
  // Longer than message.txt, as when a pack stopped before all of the text was written back. The
  // name is in capitals here and in small letters in the error, so the file must be found whatever
  // its case.
  tree.write("bbs/GENERAL/MESSAGE.BAK", ";;;0000;0001;1\r\n  the whole text\r\n");
  tree.write("bbs/GENERAL/2.msg", networkMessage());
  writeConfig("area,1,,2:254/108,E\r\narea,2,,2:254/108,E\r\n");
  const std::string stateBefore = tree.read("bbs/GENERAL/tolvar.dat");
  run();
  EXPECT_EQ(tree.read("bbs/GENERAL/tolvar.dat"), stateBefore);
  EXPECT_EQ(tree.read("bbs/GENERAL/message.txt"), ";;;0000;0001;1\r\n");
  EXPECT_EQ(tree.read("bbs/GENERAL/message.ndx"), indexLine(1));
  EXPECT_TRUE(tree.exists("bbs/GENERAL/2.msg"));
  const std::vector<std::string> rows = rowsFrom(" *  1");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1], " +++ ERROR bbs\\GENERAL\\message.bak exists - conference not processed !");
  EXPECT_EQ(rows[2].substr(0, 8), " *  2   ");  // the next area goes on
  const std::vector<std::string> lines = logLines(tree);
  ASSERT_EQ(lines.size(), 4u) << tree.read("Tolvar.log");
  EXPECT_EQ(lines[1],
            "# 06-01-1992 21:05:09  ERROR bbs\\GENERAL\\message.bak exists - conference not "
            "processed !");
  // Neither 2.msg nor the index line is counted: the area is left before its totals are taken.
  EXPECT_EQ(lines[2], "+ 06-01-1992 21:05:09  Total messages. FTS: 0    BBS: 0 ");
  EXPECT_EQ(tree.read("Echotoss.log"), "");
}

TEST_F(MailBridgeTest, NoAreasStillLogsAndShowsTotals) {
  writeConfig("");
  run();
  const std::vector<std::string> lines = logLines(tree);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "+ 06-01-1992 21:05:09  Total messages. FTS: 0    BBS: 0 ");
}

// An error that ends the run before the status table is shown, and is what
// the run leaves in Tolvar.log, with the line under it that names the file
// and the reason where it has one; nothing else is written.
TEST_F(MailBridgeTest, EarlyErrorsAreLoggedAlone) {
  // confDat and detail have defaults, so a row names them only where it differs. The binary
  // strings are given with their length because they contain NUL bytes, at which a plain literal
  // would end.
  struct Case {
    const char* title;
    std::string config;
    std::string error;
    std::string confDat = "1;General\r\nGENERAL\\\r\n";
    std::string detail = "";
  } cases[] = {
      {"missing config", "", "+++ ERROR reading Tolvar.cnf file !", "1;General\r\nGENERAL\\\r\n",
       "     Tolvar.cfg: No such file or directory"},
      {"unknown conference", "address,2:254/108\r\ndunmere,bbs\r\narea,9,Nine,2:254/108,\r\n",
       "+++ ERROR can't find conference #9 (Nine) in conf.data file !"},
      {"bad area line", "address,2:254/108\r\ndunmere,bbs\r\narea,1,General\r\n",
       "+++ ERROR in Tolvar.cfg ! - area line needs 3 commas: area,1,General"},
      {"binary junk", std::string("\x01\xFF\x00\x13\r\n\r\rarea,\x00,,,\x7F", 18) + std::string(100, '\xEE'),
       "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS"},
      {"binary conf.dat", "address,2:254/108\r\ndunmere,bbs\r\narea,1,,2:254/108,\r\n",
       "+++ ERROR can't find conference #1 () in conf.data file !",
       std::string("\x01\xFF\x00;1\r\n\r\r\n;;\x1A", 13) + std::string(300, '\xEE')},
  };
  for (const Case& c : cases) {
    // Each case gets its own tree and screen, since the fixture's tree already holds a complete
    // BBS and logs must not carry over from case to case.
    TempTree fresh;
    fresh.write("bbs/conf.dat", c.confDat);
    fresh.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
    // An empty string stands for no Tolvar.cfg at all, not for an empty one.
    if (!c.config.empty()) fresh.write("Tolvar.cfg", c.config);
    console::Screen errorScreen;
    {
      // The block ends before the checks, so the old current directory is back before the tree is
      // removed.
      ScopedCurrentDir here(fresh.root());
      runMailBridge(errorScreen, clock);
    }
    bool shown = false;
    for (const std::string& row : errorScreen.transcript()) shown = shown || row == c.error;
    EXPECT_TRUE(shown) << c.title;
    // The log has its own mark at the start of the line, so the four characters "+++ " are dropped
    // from the error as the screen shows it. The detail already begins with its five blanks and is
    // added without a separator.
    std::string logged = "# 06-01-1992 21:05:09  " + c.error.substr(4) + "\r\n";
    if (!c.detail.empty()) logged += "# 06-01-1992 21:05:09" + c.detail + "\r\n";
    EXPECT_EQ(fresh.read("Tolvar.log"), logged) << c.title;
    EXPECT_FALSE(fresh.exists("Echotoss.log")) << c.title;
    // An early stop must also set the colour back, or what follows on the screen would keep the
    // colour of the error.
    EXPECT_EQ(errorScreen.foreground(), 7) << c.title;
    EXPECT_EQ(fresh.read("bbs/conf.dat"), c.confDat) << c.title;
  }
}

TEST_F(MailBridgeTest, StartScreenRows) {
  writeConfig("");
  run();
  const std::vector<std::string> rows = screen.transcript();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].substr(0, 45), "---Tolvar v1.0c          'BBS mail interface'");
  // Cut at 73 characters, right after "st:", because the memory figure that follows varies.
  EXPECT_EQ(rows[1].substr(0, 73), std::string(48, ' ') + "compiled on 01 Jun 92 st:");
  EXPECT_EQ(rows[2], std::string(80, '-'));
  EXPECT_EQ(screen.cell(1, 1).fg, 14);
  EXPECT_EQ(screen.cell(1, 1).bg, 2);
}

}  // namespace
