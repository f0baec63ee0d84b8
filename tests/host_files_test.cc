// Whole runs of Tolvar and Purnox on small BBS trees: which files a run reads
// and leaves alone, an empty Dunmere directory, and the warnings of the
// configuration summary.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "purnox/purnox_run.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/mail_bridge.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

const platform::DateTime kNow{1992, 6, 1, 21, 5, 9};

using testing_support::indexLine;

// BBS message `number` to `to`, as the host writes it into message.txt.
std::string bbsRecord(long number, const std::string& to) {
  return ";;;0000;0001;" + std::to_string(number) + "\r\n             To:  " + to +
         "\r\n           From:  Sysop\r\n        Subject:  Hello\r\n"
         "           Date:  06-01-92   Time:  9:05pm\r\n \r\n  Hello there\r\n";
}

std::string networkMessage() {
  FtsMsgHeader header;
  header.fromUserName = "Pat Network";
  header.toUserName = "All";
  header.subject = "News";
  header.dateTime = "31 May 92  20:15:00";
  return encodeFtsHeader(header) + "Hello\r";
}

std::string stateRecord(const char* name, int number, int highest) {
  ConfStateRecord record;
  record.name = name;
  record.confNumber = number;
  record.highest = highest;
  return encodeStateRecord(record);
}

// Every file and folder below the tree's root.
// Every file and folder of the tree but the run lock, the message serial
// file and Tolvar.log, which a run makes beside Tolvar.cfg by design, and the
// conferences' notes (tolvar.jnl).
std::set<std::string> entriesOf(const TempTree& tree) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
    const std::string name = fs::relative(entry.path(), tree.root()).generic_string();
    if (name != "tolvar.lck" && name != "Tolvar.ser" && name != "Tolvar.log" &&
        !name.ends_with("/tolvar.jnl"))
      entries.insert(name);
  }
  return entries;
}

std::vector<std::string> tolvarRun(const TempTree& tree) {
  console::Screen screen;
  platform::FixedClock clock{kNow};
  ScopedCurrentDir here(tree.root());
  runMailBridge(screen, clock);
  return screen.transcript();
}

std::vector<std::string> purnoxRun(const TempTree& tree) {
  console::Screen screen;
  platform::FixedClock clock{kNow};
  ScopedCurrentDir here(tree.root());
  runPurnox(screen, clock);
  return screen.transcript();
}

bool hasRow(const std::vector<std::string>& rows, const std::string& row) {
  for (const std::string& r : rows) {
    if (r == row) return true;
  }
  return false;
}

bool hasRowStarting(const std::vector<std::string>& rows, const std::string& start) {
  for (const std::string& r : rows) {
    if (r.rfind(start, 0) == 0) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  return all;
}

// A host file that the run only reads is never created when it is missing:
// the run ends or the item fails with its error, and the tree holds no new
// empty file that would hide the mistake next time.
TEST(ReadingNeverCreates, MissingHostFilesEndTheRunAndStayMissing) {
  struct Case {
    const char* missing;
    const char* error;
  };
  const Case cases[] = {
      {"bbs/quellin.usr", "+++ ERROR can't find quellin.usr file !"},
      {"bbs/conf.dat", "+++ ERROR can't find conf.dat file !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    TempTree tree;
    tree.write("Tolvar.cfg", "address,2:254/108\r\ndunmere,bbs\r\narea,1,,2:254/108,E\r\n");
    tree.write("bbs/conf.dat", "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n");
    tree.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
    fs::remove(tree.path(c.missing));
    const auto before = entriesOf(tree);
    const std::vector<std::string> rows = tolvarRun(tree);
    EXPECT_TRUE(hasRow(rows, c.error)) << joined(rows);
    EXPECT_EQ(entriesOf(tree), before);
  }
}

// Netmail to a name in an area whose user list is configured but missing,
// and an echomail area with a BBS message whose message.txt is gone and no
// origin file: the export reports each and creates none of them.
TEST(ReadingNeverCreates, ExportLeavesMissingUserListTextAndOriginMissing) {
  TempTree tree;
  tree.write("Tolvar.cfg",
             "address,2:254/108\r\ndunmere,bbs\r\nfidolist,bbs\\Fidouser.lst\r\n"
             "area,1,,2:254/108,E\r\narea,2,,2:254/108,N\r\n");
  tree.write("bbs/conf.dat",
             "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n2;Netmail\r\nNETMAIL\\\r\nx\r\nx\r\nx\r\n");
  tree.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
  tree.write("bbs/GENERAL/tolvar.dat", stateRecord("General", 1, 0));
  tree.write("bbs/GENERAL/message.ndx", indexLine(1));  // its message.txt is missing
  tree.write("bbs/NETMAIL/tolvar.dat", stateRecord("Netmail", 2, 0));
  tree.write("bbs/NETMAIL/message.ndx", indexLine(1));
  tree.write("bbs/NETMAIL/message.txt", bbsRecord(1, "John Smith"));
  auto before = entriesOf(tree);

  const std::vector<std::string> rows = tolvarRun(tree);

  // What the run is meant to create, and nothing else.
  for (const char* made : {"Echotoss.log", "bbs/NETMAIL/1.msg"}) before.insert(made);
  EXPECT_EQ(entriesOf(tree), before) << joined(rows);
  // Where the error lines stand on the screen is the export's affair; the
  // lookup's own lines are tested with the lookup.
  const std::string screen = joined(rows);
  EXPECT_NE(screen.find(" ### ERROR - Fidouser.lst file not found or configured !"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("+++ ERROR message #1 not found in BBS."), std::string::npos) << screen;
  const std::string log = tree.read("Tolvar.log");
  EXPECT_NE(log.find("  INFO ALERT  Netmail  msg# 1    -  Fidouser.lst not found !\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("  bbs\\Fidouser.lst - bbs/Fidouser.lst: No such file or directory\r\n"),
            std::string::npos)
      << log;
  // The netmail went out with the area's own address, as with no list at all.
  FtsMsgHeader header;
  decodeFtsHeader(tree.read("bbs/NETMAIL/1.msg"), header);
  EXPECT_EQ(header.destNet, 254);
  EXPECT_EQ(header.destNode, 108);
}

// With an empty Dunmere directory the host's files are those of the current
// folder, and a conference's folder lies below it; never below the root of
// the file system.
TEST(EmptyDunmereDirectory, IsTheCurrentFolderForTolvarAndPurnox) {
  for (const char* dunmereLine : {"dunmere,\r\n", "dunmere,\\\r\n", ""}) {
    SCOPED_TRACE(dunmereLine);
    TempTree tree;
    tree.write("Tolvar.cfg", std::string("address,2:254/108\r\n") + dunmereLine +
                                 "area,1,,2:254/108,E,1 messages\r\n");
    tree.write("conf.dat", "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n");
    tree.write("quellin.usr", "Sysop;;;1<\r\n");
    tree.write("GENERAL/message.ndx", "");
    tree.write("GENERAL/1.msg", networkMessage());
    tree.write("GENERAL/2.msg", networkMessage());

    const std::vector<std::string> tolvar = tolvarRun(tree);
    EXPECT_FALSE(hasRowStarting(tolvar, "+++")) << joined(tolvar);
    EXPECT_TRUE(hasRow(tolvar, " #  Created new Tolvar.dat file for conference: General"));
    EXPECT_EQ(decodeStateRecord(tree.read("GENERAL/tolvar.dat")).highest, 2);
    EXPECT_NE(tree.read("GENERAL/message.txt").find("From:  Pat Network"), std::string::npos);
    EXPECT_TRUE(tree.exists("message.dat"));  // the host's numbers, beside conf.dat

    const std::vector<std::string> purnox = purnoxRun(tree);
    EXPECT_FALSE(hasRowStarting(purnox, "+++")) << joined(purnox);
    // Purnox found the conference and read its state file: HiMark 2.
    EXPECT_TRUE(hasRowStarting(purnox, " *  1                    1                   "))
        << joined(purnox);
    EXPECT_TRUE(hasRowStarting(purnox, "    Old mail packed away")) << joined(purnox);
  }
}

// A mistyped key and a Dunmere folder that is not there are shown in the
// summary; the run goes on to its end.
TEST(ConfigurationWarnings, ShowInTheSummaryOfAWholeRun) {
  TempTree tree;
  tree.write("Tolvar.cfg",
             "; the sample, with two slips\r\naddress,2:254/108\r\ndunmere,bbs\r\n"
             "fidolist,bbs\\Nodes.lst\r\naera,1,,2:254/108,E\r\narea,1,,2:254/108,E\r\n");
  tree.write("bbs/conf.dat", "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n");
  tree.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
  const std::vector<std::string> rows = tolvarRun(tree);
  std::size_t areasFound = 0;
  while (areasFound < rows.size() && rows[areasFound].rfind("Areas found:", 0) != 0) ++areasFound;
  ASSERT_LT(areasFound + 2, rows.size()) << joined(rows);
  EXPECT_EQ(rows[areasFound], "Areas found:     1");
  EXPECT_EQ(rows[areasFound + 1],
            "+++ WARNING Tolvar.cfg line 4, no such file: \"fidolist,bbs\\Nodes.lst\"");
  EXPECT_EQ(rows[areasFound + 2],
            "+++ WARNING Tolvar.cfg line 5, unknown key, ignored: \"aera,1,,2:254/108,E\"");
  EXPECT_TRUE(hasRowStarting(rows, "    Thank you for using Tolvar")) << joined(rows);

  const std::vector<std::string> purnox = purnoxRun(tree);
  EXPECT_TRUE(hasRow(purnox, rows[areasFound + 2])) << joined(purnox);
  EXPECT_FALSE(hasRowStarting(purnox, "+++ WARNING Tolvar.cfg line 4")) << joined(purnox);
}

}  // namespace
