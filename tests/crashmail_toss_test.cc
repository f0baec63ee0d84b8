// Mail tossed by Debian's crashmail into the conference folders reaches the
// BBS: crashmail numbers a new N.msg from the highest one in the folder + 1
// (never below 2), so a fresh conference gets 2.msg first, a conference
// whose BBS side already held messages needs the high-water stored message
// Tolvar keeps, and a gap in the numbers must not stop the imports.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "tests/support/ftn_packet.h"
#include "tests/support/node_processes.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"
#include "tolvar/mail_bridge.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PackedMessage;
using testing_support::Packet;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

const platform::DateTime kNow{2026, 12, 31, 9, 0, 0};

std::string hostRecord(long number) {
  return ";;;0000;0001;" + std::to_string(number) +
         "\r\n             To:  All\r\n           From:  Sysop\r\n        Subject:  Local " +
         std::to_string(number) +
         "\r\n           Date:  12-30-26   Time:  11:30am      Conf: X\r\n \r\n  Local.\r\n";
}

using testing_support::indexLine;

// An echomail message from the hub 2:254/1 to area `tag`.
PackedMessage echoMessage(const std::string& tag, const std::string& subject, int serial) {
  PackedMessage m;
  m.origNet = 254;
  m.origNode = 1;
  m.destNet = 254;
  m.destNode = 108;
  m.dateTime = "31 Dec 26  08:00:00";
  m.toName = "All";
  m.fromName = "Pat Far";
  m.subject = subject;
  m.text = "AREA:" + tag + "\r\x01MSGID: 2:254/1 " + std::to_string(1000 + serial) + "\r" +
           subject + " from far away.\r--- far\r * Origin: Far (2:254/1)\rSEEN-BY: 254/1\r"
           "\x01PATH: 254/1\r";
  return m;
}

class CrashmailToss : public ::testing::Test {
 protected:
  struct Conference {
    long number;
    const char* name;
    const char* dir;
    long hostMessages;  // BBS messages the host holds before the link
  };
  static constexpr Conference kConferences[] = {
      {1, "Fresh", "FRESH", 0}, {2, "Linked", "LINKED", 5}, {3, "Gapped", "GAPPED", 3}};

  void SetUp() override {
    crashmail_ = testing_support::findProgram("crashmail");
    if (crashmail_.empty()) {
      if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true")
        FAIL() << "crashmail is not installed";
      GTEST_SKIP() << "crashmail is not installed";
    }
    std::string cfg = "address,2:254/108\r\norigin,Toss Test BBS\r\ndunmere,bbs\r\n";
    std::string confDat = "0;Main\r\n\r\nx\r\nx\r\nx\r\n";
    for (const Conference& c : kConferences) {
      cfg += "area," + std::to_string(c.number) + "," + c.name + ",2:254/108,E\r\n";
      confDat += std::to_string(c.number) + ";" + c.name + "\r\n" + c.dir + "\\\r\nx\r\nx\r\nx\r\n";
      std::string text;
      std::string index;
      for (long n = 1; n <= c.hostMessages; ++n) {
        index += indexLine(n, text.size());
        text += hostRecord(n);
      }
      tree_.write(std::string("bbs/") + c.dir + "/message.txt", text);
      tree_.write(std::string("bbs/") + c.dir + "/message.ndx", index);
    }
    // Gapped was linked long ago: its stored messages are there up to 3.
    for (long n = 1; n <= 3; ++n) tree_.write("bbs/GAPPED/" + std::to_string(n) + ".msg", "old");
    tree_.write("Tolvar.cfg", cfg);
    tree_.write("bbs/conf.dat", confDat);
    tree_.write("bbs/quellin.usr", "Sysop;;;1<\r\n");

    const auto at = [&](const std::string& relative) {
      return "\"" + (tree_.root() / relative).string() + "\"";
    };
    for (const char* dir : {"cm/in", "cm/out", "cm/tmp", "cm/pkt", "cm/bad", "bbs/NETMAIL"})
      fs::create_directories(tree_.path(dir));
    std::string prefs = "SYSOP \"Toss Test\"\nLOGFILE " + at("cm/crashmail.log") +
                        "\nLOGLEVEL 6\nDUPEFILE " + at("cm/dupes") + " 200\nDUPEMODE BAD\n"
                        "INBOUND " + at("cm/in") + "\nOUTBOUND " + at("cm/out") +
                        "\nTEMPDIR " + at("cm/tmp") + "\nCREATEPKTDIR " + at("cm/tmp") +
                        "\nPACKETDIR " + at("cm/pkt") + "\nSTATSFILE " + at("cm/stats") +
                        "\nDEFAULTZONE 2\nAKA 2:254/108\nDOMAIN \"FidoNet\"\n"
                        "NODE 2:254/1 \"\" \"\"\nROUTE \"*:*/*.*\" \"2:254/1\" 2:254/108\n"
                        "NETMAIL \"NETMAIL\" 2:254/108 MSG " + at("bbs/NETMAIL") + "\n"
                        "AREA \"BAD\" 2:254/108 MSG " + at("cm/bad") + "\n";
    for (const Conference& c : kConferences) {
      prefs += std::string("AREA \"") + c.name + "\" 2:254/108 MSG " +
               at(std::string("bbs/") + c.dir) + "\nEXPORT 2:254/1\n";
    }
    tree_.write("cm/crashmail.prefs", prefs);
  }

  int runTolvar() {
    ScopedCurrentDir here(tree_.root());
    console::Screen screen;
    platform::FixedClock clock(kNow);
    return runMailBridge(screen, clock);
  }

  // Tosses one packet from the hub holding two messages for each conference.
  void toss(int round) {
    Packet packet;
    packet.header.origNet = 254;
    packet.header.origNode = 1;
    packet.header.destNet = 254;
    packet.header.destNode = 108;
    packet.header.origZone = packet.header.destZone = 2;
    packet.header.year = 2026;
    packet.header.month = 11;
    packet.header.day = 31;
    int serial = round * 100;
    for (const Conference& c : kConferences) {
      for (int i = 1; i <= 2; ++i) {
        packet.messages.push_back(echoMessage(
            c.name, std::string(c.name) + " news " + std::to_string(round) + "." + std::to_string(i),
            ++serial));
      }
    }
    tree_.write("cm/in/0000000" + std::to_string(round) + ".pkt", writePacket(packet));
    const int status = testing_support::runAndWait(
        {crashmail_, "SETTINGS", tree_.path("cm/crashmail.prefs").string(), "TOSS"},
        tree_.path("cm/run.txt"));
    ASSERT_EQ(status, 0) << tree_.read("cm/run.txt");
  }

  long highest(const char* dir) const {
    return decodeStateRecord(tree_.read(std::string("bbs/") + dir + "/tolvar.dat")).highest;
  }
  bool imported(const char* dir, const std::string& subject) const {
    return tree_.read(std::string("bbs/") + dir + "/message.txt").find("Subject:  " + subject + "\r\n") !=
           std::string::npos;
  }

  TempTree tree_;
  std::string crashmail_;
};

TEST_F(CrashmailToss, TossedMailIsImportedInFreshLinkedAndGappedConferences) {
  // The first run couples the conferences: Linked starts at its last BBS
  // message, 5, and gets the high-water stored message 5.msg, which neither
  // crashmail nor Tolvar sends.
  ASSERT_EQ(runTolvar(), 0);
  EXPECT_EQ(highest("FRESH"), 0);
  EXPECT_EQ(highest("LINKED"), 5);
  EXPECT_TRUE(tree_.exists("bbs/LINKED/5.msg"));
  EXPECT_EQ(highest("GAPPED"), 3);

  toss(1);
  // crashmail numbered from the highest stored message of each folder.
  for (const char* name : {"bbs/FRESH/2.msg", "bbs/FRESH/3.msg", "bbs/LINKED/6.msg",
                           "bbs/LINKED/7.msg", "bbs/GAPPED/4.msg", "bbs/GAPPED/5.msg"})
    EXPECT_TRUE(tree_.exists(name)) << name;
  // A gap: 4.msg was taken away (a sysop's hand, a lost file); 5.msg must
  // still come in.
  fs::remove(tree_.path("bbs/GAPPED/4.msg"));

  ASSERT_EQ(runTolvar(), 0);
  EXPECT_TRUE(imported("FRESH", "Fresh news 1.1"));
  EXPECT_TRUE(imported("FRESH", "Fresh news 1.2"));
  EXPECT_TRUE(imported("LINKED", "Linked news 1.1"));
  EXPECT_TRUE(imported("LINKED", "Linked news 1.2"));
  EXPECT_FALSE(imported("GAPPED", "Gapped news 1.1"));
  EXPECT_TRUE(imported("GAPPED", "Gapped news 1.2"));
  EXPECT_EQ(highest("FRESH"), 3);
  EXPECT_EQ(highest("LINKED"), 7);
  EXPECT_EQ(highest("GAPPED"), 5);

  // A second toss goes on from there, and a scan sends none of it back, nor
  // the high-water message.
  toss(2);
  ASSERT_EQ(runTolvar(), 0);
  EXPECT_TRUE(imported("LINKED", "Linked news 2.2"));
  EXPECT_TRUE(imported("GAPPED", "Gapped news 2.1"));
  EXPECT_EQ(highest("LINKED"), 9);
  const int scanned = testing_support::runAndWait(
      {crashmail_, "SETTINGS", tree_.path("cm/crashmail.prefs").string(), "SCAN"},
      tree_.path("cm/scan.txt"));
  ASSERT_EQ(scanned, 0) << tree_.read("cm/scan.txt");
  EXPECT_EQ(tree_.read("cm/crashmail.log").find("Exporting message"), std::string::npos)
      << tree_.read("cm/crashmail.log");
}

}  // namespace
