// BBS messages exported by Tolvar, scanned by a real tosser (crashmail) into
// packets, and the packets read back: what the far end sees of every
// exported message, header fields and control lines.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "tests/support/ftn_packet.h"
#include "tests/support/node_processes.h"
#include "tests/support/index_line.h"
#include "tests/support/temp_tree.h"
#include "tests/support/user_list_line.h"
#include "tolvar/mail_bridge.h"
#include "tolvar/message_serial.h"


namespace {

using testing_support::findProgram;
using testing_support::runAndWait;

namespace fs = std::filesystem;
using testing_support::controlLines;
using testing_support::Packet;
using testing_support::PackedMessage;
using testing_support::readPacket;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;
using testing_support::userListLine;

// Both Tolvar runs fall in this one second.
const platform::DateTime kNow{2024, 5, 20, 12, 0, 0};

// A message record as the host writes it, dated 05-20-24 11:30am.
std::string bbsRecord(long number, char status, const std::string& to, const std::string& subject,
                      const std::string& body) {
  std::string date = "           Date:  05-20-24";
  date.resize(29, ' ');
  date += "Time:  11:30a";
  date.resize(49, ' ');
  date += "Conf: X";
  return std::string(1, status) + ";;0000;0001;" + std::to_string(number) + "\r\n" +
         "             To:  " + to + "\r\n" + "           From:  Sysop\r\n" +
         "        Subject:  " + subject + "\r\n" + date + "\r\n \r\n  " + body + "\r\n";
}

using testing_support::indexLine;

struct BbsMessage {
  long number;
  char status;
  std::string to, subject, body;
};

// What the far end must see of one exported message.
struct Expected {
  std::string subject;
  std::string area;  // "" for netmail
  std::string to;
  int origNet, origNode, destNet, destNode;
  int attribute;
  std::uint32_t serialTakenBefore;   // serials of the second before this one
  std::vector<std::string> kludges;  // Tolvar's, after PID and MSGID, in order
  std::string msgidAddress;
  std::string body;
};

class CrashmailRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail_ = findProgram("crashmail");
    if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed";
    tree_.write("Tolvar.cfg",
                "address,2:254/108\r\naddress,1:234/5\r\norigin,Round Trip BBS\r\n"
                "dunmere,bbs\r\nfidolist,bbs\\Fidouser.lst\r\n"
                "area,1,General,2:254/108,E\r\narea,2,MainBoard,2:254/108,E\r\n"
                "area,3,Netmail,2:254/108,NP\r\narea,4,Points,2:254/108.3,N\r\n");
    std::string confDat = "0;Main\r\n\r\nx\r\nx\r\nx\r\n";
    for (const auto& [number, name, dirText] : kConferences) {
      const std::string dir = dirText;
      confDat += std::to_string(number) + ";" + name + "\r\n" + dir + "\\\r\nx\r\nx\r\nx\r\n";
      ConfStateRecord state;
      state.name = name;
      state.confNumber = number;
      state.highest = 1;  // the tosser never sends 1.msg: our messages start at 2
      tree_.write("bbs/" + dir + "/tolvar.dat", encodeStateRecord(state));
      tree_.write("bbs/" + dir + "/message.ndx", indexLine(1));
      tree_.write("bbs/" + dir + "/message.txt", "");
    }
    tree_.write("bbs/conf.dat", confDat);
    tree_.write("bbs/quellin.usr", "Sysop;;;1<\r\n");
    tree_.write("bbs/Fidouser.lst", userListLine("Berg, Anna", "2:254/77") +
                                        userListLine("Lund, Eva", "2:254/10.7") +
                                        userListLine("Nord, Per", "4:500/124"));
  }

  void enter(const std::string& dir, const std::vector<BbsMessage>& messages) {
    std::string text = tree_.read("bbs/" + dir + "/message.txt");
    std::string index = tree_.read("bbs/" + dir + "/message.ndx");
    for (const BbsMessage& m : messages) {
      text += bbsRecord(m.number, m.status, m.to, m.subject, m.body);
      index += indexLine(m.number);
    }
    tree_.write("bbs/" + dir + "/message.txt", text);
    tree_.write("bbs/" + dir + "/message.ndx", index);
  }

  void runTolvar() {
    ScopedCurrentDir here(tree_.root());
    console::Screen screen;
    platform::FixedClock clock(kNow);
    runMailBridge(screen, clock);
  }

  // A private configuration: our addresses, the hub 2:254/1 that gets all
  // echomail and, routed, all netmail; the conference folders as areas.
  void writeCrashmailConfig() {
    const fs::path root = tree_.root();
    const auto at = [&](const std::string& relative) { return "\"" + (root / relative).string() + "\""; };
    for (const char* dir : {"cm/in", "cm/out", "cm/tmp", "cm/pkt", "cm/bad"}) {
      fs::create_directories(root / dir);
    }
    tree_.write("cm/crashmail.prefs",
                "SYSOP \"Round Trip\"\n"
                "LOGFILE " + at("cm/crashmail.log") + "\nLOGLEVEL 6\n"
                "DUPEFILE " + at("cm/dupes") + " 200\nDUPEMODE BAD\n"
                "INBOUND " + at("cm/in") + "\nOUTBOUND " + at("cm/out") + "\n"
                "TEMPDIR " + at("cm/tmp") + "\nCREATEPKTDIR " + at("cm/tmp") + "\n"
                "PACKETDIR " + at("cm/pkt") + "\nSTATSFILE " + at("cm/stats") + "\n"
                "DEFAULTZONE 2\n"
                "AKA 2:254/108\nDOMAIN \"FidoNet\"\n"
                "AKA 1:234/5\nDOMAIN \"FidoNet\"\n"
                "AKA 2:254/108.3\nDOMAIN \"FidoNet\"\n"
                "NODE 2:254/1 \"\" \"\"\n"
                "ROUTE \"*:*/*.*\" \"2:254/1\" 2:254/108\n"
                "NETMAIL \"NETMAIL\" 2:254/108 MSG " + at("bbs/NETMAIL") + "\n"
                "NETMAIL \"POINTS\" 2:254/108.3 MSG " + at("bbs/POINTS") + "\n"
                "AREA \"BAD\" 2:254/108 MSG " + at("cm/bad") + "\n"
                "AREA \"GENERAL\" 2:254/108 MSG " + at("bbs/GENERAL") + "\nEXPORT 2:254/1\n"
                "AREA \"MAINBOARD\" 2:254/108 MSG " + at("bbs/MAINB") + "\nEXPORT 2:254/1\n");
  }

  // Every packet crashmail left for the hub: netmail in the outbound, the
  // echomail packet in the packet folder.
  std::vector<Packet> packets() {
    std::vector<Packet> found;
    for (const char* dir : {"cm/out", "cm/pkt"}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(tree_.path(dir))) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".out" && extension != ".pkt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Packet packet;
        std::string error;
        EXPECT_TRUE(readPacket(tree_.read(fs::relative(entry.path(), tree_.root()).string()),
                               packet, error))
            << error;
        found.push_back(packet);
      }
    }
    return found;
  }

  static constexpr struct {
    int number;
    const char* name;
    const char* dir;
  } kConferences[] = {
      {1, "General", "GENERAL"}, {2, "MainBoard", "MAINB"}, {3, "Netmail", "NETMAIL"},
      {4, "Points", "POINTS"}};

  TempTree tree_;
  std::string crashmail_;
};

TEST_F(CrashmailRoundTrip, TheFarEndSeesEveryAddressAndNoMessageIdTwice) {
  // First run: two echo conferences whose k-th messages used to share a
  // MSGID, netmail across zones, to listed nodes and points, from a point.
  enter("GENERAL", {{2, ';', "All", "First", "Hello all."},
                    {3, ';', "All", "Gr\x81\xe1" "e", "Gr\x81\xe1" "e aus M\x81nchen \xc4\xc4"}});
  enter("MAINB", {{2, ';', "All", "Main one", "One"}, {3, ';', "All", "Main two", "Two"}});
  enter("NETMAIL", {{2, ';', "John Smith (1:234/56.7)", "Across zones", "To zone 1"},
                    {3, ';', "Anna Berg", "Listed node", "Hi Anna"},
                    {4, 'P', "Eva Lund", "Listed point", "Hi Eva"}});
  enter("POINTS", {{2, ';', "Eva Zorn (3:33/44)", "From a point", "Hi Eva Z"},
                   {3, ';', "Per Nord", "Point to node", "Hi Per"}});
  runTolvar();
  // Second run in the same second: one more message in each echo conference.
  enter("GENERAL", {{4, ';', "All", "Later", "Again"}});
  enter("MAINB", {{4, ';', "All", "Main later", "Again"}});
  runTolvar();

  writeCrashmailConfig();
  const fs::path prefs = tree_.path("cm/crashmail.prefs");
  ASSERT_EQ(runAndWait({crashmail_, "SETTINGS", prefs.string(), "SCAN"}, tree_.path("cm/run.txt")),
            0)
      << tree_.read("cm/run.txt");
  const std::string crashmailLog = tree_.read("cm/crashmail.log");

  // Serials in export order: General 2 3, MainBoard 2 3, Netmail 2 3 4,
  // Points 2 3; the second run General 4, MainBoard 4.
  const std::string chrs = "CHRS: CP437 2";
  const std::vector<Expected> expected = {
      {"First", "GENERAL", "All", 254, 108, 254, 1, 0, 0, {}, "2:254/108", "Hello all.\r\n"},
      {"Gr\x81\xe1" "e", "GENERAL", "All", 254, 108, 254, 1, 0, 1, {chrs}, "2:254/108",
       "Gr\x81\xe1" "e aus M\x81nchen \xc4\xc4\r\n"},
      {"Main one", "MAINBOARD", "All", 254, 108, 254, 1, 0, 2, {}, "2:254/108", "One\r\n"},
      {"Main two", "MAINBOARD", "All", 254, 108, 254, 1, 0, 3, {}, "2:254/108", "Two\r\n"},
      // Into zone 1 from our zone-1 address; the INTL line names zone 1.
      {"Across zones", "", "John Smith", 234, 5, 234, 56, 0, 4,
       {"INTL 1:234/56 1:234/5", "TOPT 7"}, "1:234/5", "To zone 1\r\n"},
      {"Listed node", "", "Anna Berg", 254, 108, 254, 77, 0, 5, {"INTL 2:254/77 2:254/108"},
       "2:254/108", "Hi Anna\r\n"},
      // The user list names a point; the message stays private.
      {"Listed point", "", "Eva Lund", 254, 108, 254, 10, 1, 6,
       {"INTL 2:254/10 2:254/108", "TOPT 7"}, "2:254/108", "Hi Eva\r\n"},
      // From a point: INTL names nodes, the point goes in FMPT.
      {"From a point", "", "Eva Zorn", 254, 108, 33, 44, 0, 7,
       {"INTL 3:33/44 2:254/108", "FMPT 3"}, "2:254/108.3", "Hi Eva Z\r\n"},
      // The area's point is not the recipient's: no TOPT.
      {"Point to node", "", "Per Nord", 254, 108, 500, 124, 0, 8,
       {"INTL 4:500/124 2:254/108", "FMPT 3"}, "2:254/108.3", "Hi Per\r\n"},
      {"Later", "GENERAL", "All", 254, 108, 254, 1, 0, 9, {}, "2:254/108", "Again\r\n"},
      {"Main later", "MAINBOARD", "All", 254, 108, 254, 1, 0, 10, {}, "2:254/108", "Again\r\n"},
  };

  std::map<std::string, PackedMessage> bySubject;
  for (const Packet& packet : packets()) {
    // From our main address to the hub, in zone 2.
    EXPECT_EQ(packet.header.origZone, 2);
    EXPECT_EQ(packet.header.origNet, 254);
    EXPECT_EQ(packet.header.origNode, 108);
    EXPECT_EQ(packet.header.origPoint, 0);
    EXPECT_EQ(packet.header.destZone, 2);
    EXPECT_EQ(packet.header.destNet, 254);
    EXPECT_EQ(packet.header.destNode, 1);
    EXPECT_EQ(packet.header.destPoint, 0);
    for (const PackedMessage& m : packet.messages) {
      EXPECT_TRUE(bySubject.emplace(m.subject, m).second) << "sent twice: " << m.subject;
    }
  }
  ASSERT_EQ(bySubject.size(), expected.size()) << crashmailLog;

  const std::uint32_t clock = clockSerial(kNow);
  std::set<std::string> messageIds;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.subject);
    ASSERT_EQ(bySubject.count(e.subject), 1u);
    const PackedMessage& m = bySubject.at(e.subject);
    EXPECT_EQ(m.fromName, "Sysop");
    EXPECT_EQ(m.toName, e.to);
    EXPECT_EQ(m.dateTime, std::string("20 May 24  11:30:00") + '\0');
    EXPECT_EQ(m.origNet, e.origNet);
    EXPECT_EQ(m.origNode, e.origNode);
    EXPECT_EQ(m.destNet, e.destNet);
    EXPECT_EQ(m.destNode, e.destNode);
    EXPECT_EQ(m.attribute, e.attribute);
    EXPECT_EQ(m.cost, 0);

    std::string text = m.text;
    if (!e.area.empty()) {
      const std::string areaLine = "AREA:" + e.area + "\r";
      ASSERT_EQ(text.rfind(areaLine, 0), 0u);
      text.erase(0, areaLine.size());
    }
    // Tolvar's control lines stand first, in their order.
    const std::string msgid =
        "MSGID: " + e.msgidAddress + " " + serialText(clock + e.serialTakenBefore);
    std::vector<std::string> ours = {"PID: Tolvar v1.0c", msgid};
    ours.insert(ours.end(), e.kludges.begin(), e.kludges.end());
    const std::vector<std::string> lines = controlLines(text);
    ASSERT_GE(lines.size(), ours.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + ours.size()), ours);
    EXPECT_TRUE(messageIds.insert(lines[1]).second) << "MSGID twice: " << lines[1];
    // No other addressing line anywhere, and none with a point.
    for (std::size_t i = ours.size(); i < lines.size(); ++i) {
      for (const char* kind : {"INTL", "FMPT", "TOPT", "MSGID", "CHRS"}) {
        EXPECT_NE(lines[i].rfind(kind, 0), 0u) << lines[i];
      }
    }
    EXPECT_NE(text.find("\r" + e.body), std::string::npos) << text;
  }
  EXPECT_EQ(messageIds.size(), expected.size());

  // The tosser routes each netmail to the node and point it was written for.
  for (const char* routed : {"Routing message to 1:234/56.7 via 2:254/1.0",
                             "Routing message to 2:254/77.0 via 2:254/1.0",
                             "Routing message to 2:254/10.7 via 2:254/1.0",
                             "Routing message to 3:33/44.0 via 2:254/1.0",
                             "Routing message to 4:500/124.0 via 2:254/1.0"}) {
    EXPECT_NE(crashmailLog.find(routed), std::string::npos) << routed << "\n" << crashmailLog;
  }
}

// The reader itself, on a packet built by hand: what it takes and what it
// refuses.
TEST(PacketReader, TakesAType2PlusPacketAndRefusesBrokenOnes) {
  const auto word = [](int value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  };
  std::string header;
  for (int value : {108, 1, 2024, 4, 20, 12, 0, 0, 0, 2, 254, 254}) header += word(value);
  header += std::string(2, '\0') + std::string(8, '\0');  // product, password
  header += word(2) + word(2) + word(0) + word(0x0100) + std::string(2, '\0') + word(0x0001);
  header += word(2) + word(2) + word(3) + word(0) + std::string(4, '\0');
  ASSERT_EQ(header.size(), 58u);
  std::string message = word(2) + word(108) + word(1) + word(254) + word(254) + word(1) + word(0);
  message += std::string("20 May 24  11:30:00") + '\0';
  message += std::string("All") + '\0' + "Sysop" + '\0' + "Hi" + '\0' + "\x01MSGID: x 1\rText\r" +
             '\0';

  Packet packet;
  std::string error;
  ASSERT_TRUE(readPacket(header + message + word(0), packet, error)) << error;
  EXPECT_EQ(packet.header.origPoint, 3);
  ASSERT_EQ(packet.messages.size(), 1u);
  EXPECT_EQ(packet.messages[0].toName, "All");
  EXPECT_EQ(packet.messages[0].fromName, "Sysop");
  EXPECT_EQ(packet.messages[0].attribute, 1);
  EXPECT_EQ(controlLines(packet.messages[0].text), std::vector<std::string>{"MSGID: x 1"});

  std::string noCapability = header;
  noCapability[41] = 0;  // the validation copy no longer matches
  EXPECT_FALSE(readPacket(noCapability + message + word(0), packet, error));
  EXPECT_FALSE(readPacket(header + message, packet, error));                // no end mark
  EXPECT_FALSE(readPacket(header + message + word(0) + "x", packet, error));  // trailing bytes
  std::string longName = message;
  longName.replace(34, 3, std::string(36, 'n'));
  EXPECT_FALSE(readPacket(header + longName + word(0), packet, error));
}

}  // namespace
