// Mail tossed by Debian's crashmail into the conference folders reaches the
// BBS: crashmail numbers a new N.msg from the highest one in the folder + 1
// (never below 2), so a fresh conference gets 2.msg first, a conference
// whose BBS side already held messages needs the high-water stored message
// Tolvar keeps, and a gap in the numbers must not stop the imports. With
// MSG_HIGHWATER crashmail keeps its own mark in 1.msg, which is no mail; text
// in a declared character set arrives in code page 437, letter by letter.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "tests/support/code_page_437.h"
#include "tests/support/ftn_packet.h"
#include "tests/support/node_processes.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"
#include "tolvar/high_water.h"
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
  }

  // The BBS with `conferences` coupled to the hub through crashmail, whose
  // configuration gets `crashmailSettings` too.
  void makeNode(const std::vector<Conference>& conferences,
                const std::string& crashmailSettings = "") {
    conferences_ = conferences;
    std::string cfg = "address,2:254/108\r\norigin,Toss Test BBS\r\ndunmere,bbs\r\n";
    std::string confDat = "0;Main\r\n\r\nx\r\nx\r\nx\r\n";
    for (const Conference& c : conferences_) {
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
                        "AREA \"BAD\" 2:254/108 MSG " + at("cm/bad") + "\n" + crashmailSettings;
    for (const Conference& c : conferences_) {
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

  static Packet packetFromTheHub() {
    Packet packet;
    packet.header.origNet = 254;
    packet.header.origNode = 1;
    packet.header.destNet = 254;
    packet.header.destNode = 108;
    packet.header.origZone = packet.header.destZone = 2;
    packet.header.year = 2026;
    packet.header.month = 11;
    packet.header.day = 31;
    return packet;
  }

  void toss(const Packet& packet, int round) {
    tree_.write("cm/in/0000000" + std::to_string(round) + ".pkt", writePacket(packet));
    const int status = testing_support::runAndWait(
        {crashmail_, "SETTINGS", tree_.path("cm/crashmail.prefs").string(), "TOSS"},
        tree_.path("cm/run.txt"));
    ASSERT_EQ(status, 0) << tree_.read("cm/run.txt");
  }

  // Tosses one packet from the hub holding two messages for each conference.
  void toss(int round) {
    Packet packet = packetFromTheHub();
    int serial = round * 100;
    for (const Conference& c : conferences_) {
      for (int i = 1; i <= 2; ++i) {
        packet.messages.push_back(echoMessage(
            c.name, std::string(c.name) + " news " + std::to_string(round) + "." + std::to_string(i),
            ++serial));
      }
    }
    toss(packet, round);
  }

  // crashmail looks for mail to send in every area.
  void scan(const std::string& screenFile) {
    const int scanned = testing_support::runAndWait(
        {crashmail_, "SETTINGS", tree_.path("cm/crashmail.prefs").string(), "SCAN"},
        tree_.path("cm/" + screenFile));
    ASSERT_EQ(scanned, 0) << tree_.read("cm/" + screenFile);
  }

  long highest(const char* dir) const {
    return decodeStateRecord(tree_.read(std::string("bbs/") + dir + "/tolvar.dat")).highest;
  }
  bool imported(const char* dir, const std::string& subject) const {
    return tree_.read(std::string("bbs/") + dir + "/message.txt").find("Subject:  " + subject + "\r\n") !=
           std::string::npos;
  }

  std::string messageText(const char* dir) const {
    return tree_.read(std::string("bbs/") + dir + "/message.txt");
  }

  TempTree tree_;
  std::string crashmail_;
  std::vector<Conference> conferences_;
};

TEST_F(CrashmailToss, TossedMailIsImportedInFreshLinkedAndGappedConferences) {
  makeNode({std::begin(kConferences), std::end(kConferences)});
  // Gapped was linked long ago: its stored messages are there up to 3.
  for (long n = 1; n <= 3; ++n) tree_.write("bbs/GAPPED/" + std::to_string(n) + ".msg", "old");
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
  scan("scan.txt");
  EXPECT_EQ(tree_.read("cm/crashmail.log").find("Exporting message"), std::string::npos)
      << tree_.read("cm/crashmail.log");
}

}  // namespace

// crashmail with MSG_HIGHWATER, as its own example configuration has it,
// writes its high-water mark into 1.msg of a fresh conference when it scans.
// The mark never becomes a BBS message, nor does Tolvar write over it: a
// caller's message 1 stays on the BBS, with the alert that 1.msg exists.
TEST_F(CrashmailToss, FreshConferenceImportsNoHighWaterMark) {
  makeNode({{1, "Fresh", "FRESH", 0}, {2, "Opened", "OPENED", 0}}, "MSG_HIGHWATER\n");
  ASSERT_EQ(runTolvar(), 0);
  EXPECT_EQ(highest("FRESH"), 0);
  EXPECT_EQ(highest("OPENED"), 0);
  // A caller opens Opened with BBS message 1 before the first mail comes in.
  tree_.write("bbs/OPENED/message.txt", hostRecord(1));
  tree_.write("bbs/OPENED/message.ndx", indexLine(1, 0));

  std::string mark;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    toss(round);
    scan("scan" + std::to_string(round) + ".txt");
    mark = tree_.read("bbs/FRESH/1.msg");
    ASSERT_TRUE(isTosserHighWaterMark(mark)) << tree_.read("cm/crashmail.log");
    const std::string openedMark = tree_.read("bbs/OPENED/1.msg");
    ASSERT_TRUE(isTosserHighWaterMark(openedMark));

    runTolvar();
    EXPECT_EQ(tree_.read("bbs/FRESH/1.msg"), mark);
    EXPECT_EQ(tree_.read("bbs/OPENED/1.msg"), openedMark);
    for (const char* dir : {"FRESH", "OPENED"}) {
      EXPECT_EQ(messageText(dir).find("HighWater"), std::string::npos) << dir;
      EXPECT_EQ(messageText(dir).find("CrashMail"), std::string::npos) << dir;
      EXPECT_EQ(highest(dir), 1 + 2 * round) << dir;
    }
  }
  EXPECT_TRUE(imported("FRESH", "Fresh news 1.1"));
  EXPECT_TRUE(imported("FRESH", "Fresh news 2.2"));
  // Its first BBS message is the first tossed one, 2.
  const std::string freshIndex = tree_.read("bbs/FRESH/message.ndx");
  EXPECT_EQ(freshIndex.substr(0, 6), "     2");
  EXPECT_EQ(std::count(freshIndex.begin(), freshIndex.end(), '\n'), 4);
  EXPECT_TRUE(imported("OPENED", "Opened news 2.2"));
  EXPECT_EQ(messageText("OPENED").substr(0, hostRecord(1).size()), hostRecord(1));
  EXPECT_NE(tree_.read("Tolvar.log").find("msg# 1  1.msg exists, BBS message not exported !"),
            std::string::npos)
      << tree_.read("Tolvar.log");

  // Nothing goes back to the hub: neither the mark nor the tossed mail.
  scan("scan3.txt");
  EXPECT_EQ(tree_.read("cm/crashmail.log").find("Exporting message"), std::string::npos)
      << tree_.read("cm/crashmail.log");
}

// Packets whose messages declare their character set, tossed by crashmail:
// every character that code page 437 has reaches message.txt as its byte,
// i grave (8Dh) too, in names, subject and text; soft returns go; CP866
// Cyrillic, declared by CHRS or by the older CODEPAGE line, is spelled out.
TEST_F(CrashmailToss, DeclaredCharsetsArriveInCodePage437) {
  using testing_support::codePage437Byte;
  using testing_support::kCodePage437High;
  makeNode({{1, "Utf8", "UTF8", 0}, {2, "Latin1", "LATIN1", 0}, {3, "Cp866", "CP866", 0},
            {4, "Codepage", "CODEPAGE", 0}});
  ASSERT_EQ(runTolvar(), 0);

  // Each conference's text as lines in its set and the lines the BBS shows.
  struct Declared {
    const char* dir;
    std::string area, kludge, from, subject;
    std::vector<std::string> lines;
    std::string shownFrom, shownSubject;
    std::vector<std::string> shownLines;
  };
  Declared utf8{"UTF8", "Utf8", "CHRS: UTF-8 4", "Nicol\u00f2 Ricc\u00ec",
                "Cos\u00ec \u00e8 \u2500 \u20ac", {}, "Nicol\x95 Ricc\x8d",
                "Cos\x8d \x8a \xc4 EUR", {}};
  for (std::size_t row = 0; row < 8; ++row) {
    std::string line;
    std::string shown;
    for (std::size_t i = row * 16; i < row * 16 + 16; ++i) {
      line += testing_support::utf8Of(kCodePage437High[i]);
      shown += static_cast<char>(0x80 + i);
    }
    utf8.lines.push_back(line);
    utf8.shownLines.push_back(shown);
  }
  utf8.lines.push_back("Wort\x8dlaut cos\u00ec");  // a soft return, then the letter
  utf8.shownLines.push_back("Wortlaut cos\x8d");

  Declared latin1{"LATIN1", "Latin1", "CHRS: LATIN-1 2", "Ilse V\xe4rga", "cos\xec", {},
                  "Ilse V\x84rga", "cos\x8d", {}};
  std::string line;
  std::string shown;
  for (int b = 0xA0; b <= 0xFF; ++b) {
    const int byte = codePage437Byte(static_cast<char32_t>(b));
    if (byte < 0) continue;
    line += static_cast<char>(b);
    shown += static_cast<char>(byte);
    if (line.size() == 16 || b == 0xFF) {
      latin1.lines.push_back(line);
      latin1.shownLines.push_back(shown);
      line.clear();
      shown.clear();
    }
  }
  latin1.lines.push_back("Wort\x8dlaut cos\xec");
  latin1.shownLines.push_back("Wortlaut cos\x8d");

  // CP866 shares its box drawing and its last bytes with code page 437; its
  // 8Dh is a letter, the capital EN.
  Declared cp866{"CP866", "Cp866", "CHRS: CP866 2", "\x8f\xa0\xa2\xa5\xab",
                 "\x8d\x85\x92 \xc9\xcd\xbb", {}, "Pavel", "NET \xc9\xcd\xbb", {}};
  for (int start : {0xB0, 0xC0, 0xD0}) {
    std::string same;
    for (int b = start; b < start + 16; ++b) same += static_cast<char>(b);
    cp866.lines.push_back(same);
    cp866.shownLines.push_back(same);
  }
  cp866.lines.push_back("\xf8\xf9\xfa\xfb\xfe\xff");
  cp866.shownLines.push_back("\xf8\xf9\xfa\xfb\xfe\xff");
  cp866.lines.push_back("\x8d\x85\x92, \x8f\xe0\xa8\xa2\xa5\xe2");
  cp866.shownLines.push_back("NET, Privet");
  Declared codePage = cp866;
  codePage.dir = "CODEPAGE";
  codePage.area = "Codepage";
  codePage.kludge = "CODEPAGE: 866";

  const std::vector<Declared> all = {utf8, latin1, cp866, codePage};
  Packet packet = packetFromTheHub();
  int serial = 0;
  for (const Declared& d : all) {
    PackedMessage m = echoMessage(d.area, "x", ++serial);
    m.fromName = d.from;
    m.subject = d.subject;
    m.text = "AREA:" + d.area + "\r\x01MSGID: 2:254/1 " + std::to_string(2000 + serial) + "\r\x01" +
             d.kludge + "\r";
    for (const std::string& l : d.lines) m.text += l + "\r";
    m.text += "--- far\r * Origin: Far (2:254/1)\rSEEN-BY: 254/1\r\x01PATH: 254/1\r";
    packet.messages.push_back(m);
  }
  toss(packet, 1);
  ASSERT_EQ(runTolvar(), 0);

  for (const Declared& d : all) {
    SCOPED_TRACE(d.dir);
    std::string body = " \r\n";
    for (const std::string& l : d.shownLines) body += "  " + l + "\r\n";
    body += "  --- far\r\n";
    const std::string text = messageText(d.dir);
    EXPECT_NE(text.find("           From:  " + d.shownFrom + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        Subject:  " + d.shownSubject + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(body), std::string::npos) << text;
  }
}
