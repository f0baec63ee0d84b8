// Two nodes on loopback, each with crashmail and a binkd server: the example
// node (the sample BBS, set up by examples/node/setup-node.sh and run by its
// own job scripts) and a far node 2:254/200. A caller's message leaves the
// BBS through Tolvar, crashmail and binkd and is tossed at the far node; the
// far sysop's reply comes back the same way into the BBS's message.txt.
//
// What the test relies on besides the sample BBS: Tolvar exports General's
// new message 11 as 11.msg and leaves General's highest at 13, the highest
// N.msg in the folder; crashmail numbers a tossed message from the highest
// N.msg in the folder, so the reply becomes 14.msg, which the scan finds as
// highest + 1 (the test takes the number from the file crashmail wrote).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/node_processes.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinkdServer;
using testing_support::CommandResult;
using testing_support::findProgram;
using testing_support::freeLoopbackPort;
using testing_support::runIn;
using testing_support::TempTree;

// The text of a header field: the bytes before its first NUL.
std::string headerText(const std::string& message, std::size_t offset, std::size_t size) {
  if (message.size() < offset + size) return "";
  const std::string field = message.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

std::string field(std::string_view text, std::size_t width) {
  std::string bytes(text);
  bytes.resize(width, '\0');
  return bytes;
}

std::string word(int value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}

// The far sysop's reply as the far node's message reader stores it: a local
// message in the far General area, which crashmail's scan sends on.
std::string farReply() {
  std::string header = field("Fay Far", 36) + field("John Smith", 36) +
                       field("Re: Reply to the net", 72) + field("31 Dec 26  09:15:00", 20);
  for (int value : {0, 0, 200, 0, 254, 0, 0, 2, 0, 0, 0, 256, 0}) header += word(value);
  return header +
         "\x01MSGID: 2:254/200 1a2b3c4d\r\x01REPLY: 2:254/108 b0b8504c\r"
         "Hello John,\r\rthe news reached the far node.\r\rFay\r\r"
         "--- handwritten\r * Origin: The Far Node (2:254/200)\r";
}

void writeFarNode(const TempTree& tree, int farPort, int nodePort) {
  const std::string far = tree.path("far").string();
  for (const char* dir : {"inbound", "inbound-insecure", "outbound", "temp", "bad", "general",
                          "mainboard", "netmail"})
    fs::create_directories(tree.path(std::string("far/") + dir));
  tree.write("far/crashmail.prefs",
             "SYSOP \"Fay Far\"\n"
             "LOGFILE \"" + far + "/crashmail.log\"\n"
             "LOGLEVEL 3\n"
             "DUPEFILE \"" + far + "/crashmail.dupes\" 200\n"
             "DUPEMODE BAD\n"
             "STATSFILE \"" + far + "/crashmail.stats\"\n"
             "DEFAULTZONE 2\n"
             "INBOUND \"" + far + "/inbound\"\n"
             "OUTBOUND \"" + far + "/outbound\"\n"
             "TEMPDIR \"" + far + "/temp\"\n"
             "CREATEPKTDIR \"" + far + "/temp\"\n"
             "PACKETDIR \"" + far + "/outbound\"\n"
             "IMPORTSEENBY\n"
             "AKA 2:254/200.0\n"
             "DOMAIN \"fidonet\"\n"
             "NODE 2:254/108.0 \"\" \"\" PACKNETMAIL\n"
             "ROUTE \"*:*/*.*\" \"2:254/108.0\" 2:254/200.0\n"
             "NETMAIL \"NETMAIL\" 2:254/200.0 MSG \"" + far + "/netmail\"\n"
             "AREA \"BAD\" 2:254/200.0 MSG \"" + far + "/bad\"\n"
             "AREA \"MAINBOARD\" 2:254/200.0 MSG \"" + far + "/mainboard\"\n"
             "EXPORT 2:254/108.0\n"
             "AREA \"GENERAL\" 2:254/200.0 MSG \"" + far + "/general\"\n"
             "EXPORT 2:254/108.0\n");
  tree.write("far/binkd.cfg",
             "domain fidonet " + far + "/outbound 2\n"
             "address 2:254/200@fidonet\n"
             "sysname \"The Far Node\"\n"
             "sysop \"Fay Far\"\n"
             "location \"Far away\"\n"
             "nodeinfo 115200,TCP,BINKP\n"
             "listen 127.0.0.1:" + std::to_string(farPort) + "\n"
             "inbound " + far + "/inbound\n"
             "inbound-nonsecure " + far + "/inbound-insecure\n"
             "temp-inbound " + far + "/temp\n"
             "log " + far + "/binkd.log\n"
             "loglevel 4\n"
             "conlog 0\n"
             "node 2:254/108@fidonet 127.0.0.1:" + std::to_string(nodePort) + " secret -\n");
}

std::vector<std::string> storedMessages(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".msg") names.push_back(entry.path().filename().string());
  return names;
}

TEST(TwoNodes, BbsMessageReachesTheFarNodeAndItsReplyLandsInMessageTxt) {
  const std::string crashmail = findProgram("crashmail");
  const std::string binkd = findProgram("binkd");
  if (crashmail.empty() || binkd.empty()) {
    // CI installs both, so there the test must run.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "crashmail or binkd is not installed";
    GTEST_SKIP() << "crashmail or binkd is not installed";
  }

  TempTree tree;
  const int nodePort = freeLoopbackPort();
  const int farPort = freeLoopbackPort();
  ASSERT_GT(nodePort, 0);
  ASSERT_GT(farPort, 0);
  ASSERT_NE(nodePort, farPort);
  const fs::path node = tree.path("node");
  const fs::path far = tree.path("far");
  const std::string setup = (fs::path(BRIDGE_SOURCE_DIR) / "examples/node/setup-node.sh").string();
  const CommandResult made =
      runIn(tree.root(), "sh '" + setup + "' --listen 127.0.0.1:" + std::to_string(nodePort) +
                             " --link 127.0.0.1:" + std::to_string(farPort) + " node");
  ASSERT_EQ(made.status, 0) << made.output;
  writeFarNode(tree, farPort, nodePort);

  const BinkdServer nodeServer(binkd, node / "binkd.cfg", nodePort);
  const BinkdServer farServer(binkd, far / "binkd.cfg", farPort);
  ASSERT_TRUE(nodeServer.listening()) << "the node's binkd does not listen on " << nodePort;
  ASSERT_TRUE(farServer.listening()) << "the far node's binkd does not listen on " << farPort;

  // The sample's quellin.log says the caller entered a message.
  const CommandResult session = runIn(node, "./after-session.sh");
  const std::string jobs = tree.read("node/log/jobs.log");
  ASSERT_EQ(session.status, 0) << session.output << jobs;
  EXPECT_NE(jobs.find("after-session: tolvar: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-session: scan: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-session: poll: ok\n"), std::string::npos) << jobs;
  EXPECT_FALSE(tree.exists("node/Echotoss.log")) << "crashmail has read it, the job removes it";
  EXPECT_TRUE(fs::is_empty(node / "fido/outbound")) << "the call to the link sent everything";

  const CommandResult farToss = runIn(far, "crashmail SETTINGS crashmail.prefs TOSS");
  ASSERT_EQ(farToss.status, 0) << farToss.output;
  ASSERT_EQ(storedMessages(far / "general"), std::vector<std::string>{"2.msg"})
      << farToss.output << tree.read("far/crashmail.log");

  // What Tolvar wrote and what the far node got: the same header texts, the
  // same kludges, body and origin line; the far tosser rebuilds SEEN-BY and
  // PATH with its own node added, keeps the LF that ends Tolvar's PATH line
  // in front of them, and ends the text with a NUL.
  const std::string sent = tree.read("node/bbs/GENERAL/11.msg");
  const std::string received = tree.read("far/general/2.msg");
  ASSERT_GT(sent.size(), 190u);
  ASSERT_GT(received.size(), 190u);
  struct HeaderField {
    std::size_t offset, size;
    const char* name;
  };
  for (const HeaderField& text : {HeaderField{0, 36, "from"}, HeaderField{36, 36, "to"},
                                  HeaderField{72, 72, "subject"}, HeaderField{144, 20, "date"}})
    EXPECT_EQ(headerText(received, text.offset, text.size), headerText(sent, text.offset, text.size))
        << text.name;
  EXPECT_EQ(headerText(sent, 0, 36), "John Smith");
  EXPECT_EQ(headerText(sent, 72, 72), "Reply to the net");
  const std::string sentText = sent.substr(190);
  const std::string tolvarTrailer = "SEEN-BY: 254/108\r\x01PATH: 254/108\r\n";
  ASSERT_GE(sentText.size(), tolvarTrailer.size());
  ASSERT_EQ(sentText.substr(sentText.size() - tolvarTrailer.size()), tolvarTrailer) << sentText;
  const std::string upToOrigin = sentText.substr(0, sentText.size() - tolvarTrailer.size());
  EXPECT_EQ(upToOrigin.rfind("\x01PID: Tolvar v1.0c\r\x01MSGID: 2:254/108 ", 0), 0u) << upToOrigin;
  EXPECT_NE(upToOrigin.find("--- Via Tolvar v1.0c\r\n * Origin: The Sample BBS general echo"),
            std::string::npos)
      << upToOrigin;
  EXPECT_EQ(received.substr(190),
            upToOrigin + "\nSEEN-BY: 254/108 200\r\x01PATH: 254/108 200\r" + std::string(1, '\0'));

  // The far sysop replies; crashmail sends it on and the far binkd calls the
  // example node, whose binkd server takes the packet into its inbound.
  tree.write("far/general/3.msg", farReply());
  const CommandResult farScan = runIn(far, "crashmail SETTINGS crashmail.prefs SCAN");
  ASSERT_EQ(farScan.status, 0) << farScan.output;
  const CommandResult farCall = runIn(far, "'" + binkd + "' -p -q -P 2:254/108 binkd.cfg");
  ASSERT_EQ(farCall.status, 0) << farCall.output;
  ASSERT_FALSE(fs::is_empty(node / "fido/inbound")) << tree.read("far/binkd.log");

  const std::vector<std::string> generalBefore = storedMessages(node / "bbs/GENERAL");
  const CommandResult mailIn = runIn(node, "./after-mail.sh");
  const std::string jobsAfter = tree.read("node/log/jobs.log");
  ASSERT_EQ(mailIn.status, 0) << mailIn.output << jobsAfter;
  EXPECT_NE(jobsAfter.find("after-mail: toss: ok\n"), std::string::npos) << jobsAfter;
  EXPECT_NE(jobsAfter.find("after-mail: tolvar: ok\n"), std::string::npos) << jobsAfter;
  std::vector<std::string> tossed;
  for (const std::string& name : storedMessages(node / "bbs/GENERAL"))
    if (std::find(generalBefore.begin(), generalBefore.end(), name) == generalBefore.end())
      tossed.push_back(name);
  ASSERT_EQ(tossed.size(), 1u) << tree.read("node/log/crashmail.log");
  const std::string number = tossed.front().substr(0, tossed.front().find('.'));

  // General has flag O: the import ends the text before the origin line.
  const std::string record =
      ";;;0002;0000;" + number + "\r\n"
      "             To:  John Smith\r\n"
      "           From:  Fay Far\r\n"
      "        Subject:  Re: Reply to the net\r\n"
      "           Date:  12-31-26   Time:  9:15am       Conf: General\r\n"
      "         Status:  Sent\r\n"
      " \r\n"
      "  Hello John,\r\n\r\n  the news reached the far node.\r\n\r\n  Fay\r\n\r\n"
      "  --- handwritten\r\n"
      "   \xfe Via Tolvar v1.0c\r\n";
  const std::string text = tree.read("node/bbs/GENERAL/message.txt");
  ASSERT_GE(text.size(), record.size());
  EXPECT_EQ(text.substr(text.size() - record.size()), record);
  const std::string index = tree.read("node/bbs/GENERAL/message.ndx");
  EXPECT_NE(index.find(std::string(6 - number.size(), ' ') + number + ";0002;0000;" +
                       std::to_string(text.size() - record.size()) + "\r\n"),
            std::string::npos)
      << index;
}

}  // namespace
