// The example node's job scripts stop at the first step whose program fails,
// say where in log/jobs.log and on stderr, and end with that step's exit
// status; problems that crashmail reports only in its log are told too.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/node_processes.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::findProgram;
using testing_support::freeLoopbackPort;
using testing_support::runIn;
using testing_support::TempTree;

// A node made by the example's setup script; its link listens nowhere.
void setUpNode(const TempTree& tree) {
  const std::string setup = (fs::path(BRIDGE_SOURCE_DIR) / "examples/node/setup-node.sh").string();
  const CommandResult made =
      runIn(tree.root(), "sh '" + setup + "' --listen 127.0.0.1:" + std::to_string(freeLoopbackPort()) +
                             " --link 127.0.0.1:" + std::to_string(freeLoopbackPort()) + " node");
  ASSERT_EQ(made.status, 0) << made.output;
}

// A stand-in for one program: it notes its name in calls.txt, does `action`
// and ends with `status`.
void writeStandIn(const TempTree& tree, const std::string& name, int status,
                  const std::string& action = "") {
  tree.write("bin/" + name, "#!/bin/sh\necho " + name + " >> '" + tree.path("calls.txt").string() +
                                "'\n" + action + "\nexit " + std::to_string(status) + "\n");
  fs::permissions(tree.path("bin/" + name), fs::perms::owner_all);
}

struct StopCase {
  const char* job;
  std::vector<std::pair<std::string, int>> programs;  // stand-ins and their statuses
  int status;
  const char* calls;
  const char* stopLine;
};

TEST(NodeJobs, StopAtTheFirstFailingStepWithItsStatus) {
  // The stand-in tolvar exports General, as the real one would.
  const std::string exportsGeneral = "printf 'General\\r\\n' > Echotoss.log";
  const std::vector<StopCase> cases = {
      {"after-session.sh", {{"wendrick", 1}, {"tolvar", 0}}, 1, "wendrick\n",
       "after-session: stopped at wendrick: exit status 1, BBS.log could not be written\n"},
      {"after-session.sh", {{"wendrick", 0}, {"tolvar", 2}, {"crashmail", 0}}, 2, "wendrick\ntolvar\n",
       "after-session: stopped at tolvar: exit status 2, stopped early (see Tolvar.log)\n"},
      {"after-session.sh", {{"wendrick", 0}, {"tolvar", 1}, {"crashmail", 0}}, 1, "wendrick\ntolvar\n",
       "after-session: stopped at tolvar: exit status 1, finished with errors (see Tolvar.log)\n"},
      {"after-session.sh", {{"wendrick", 0}, {"tolvar", 0}, {"crashmail", 10}, {"binkd", 0}}, 10,
       "wendrick\ntolvar\ncrashmail\n", "after-session: stopped at scan: crashmail SCANLIST "},
      {"nightly.sh", {{"purnox", 2}}, 2, "purnox\n",
       "nightly: stopped at purnox: exit status 2, stopped early (see Tolvar.log)\n"},
      {"after-mail.sh", {{"crashmail", 0}, {"tolvar", 64}, {"binkd", 0}}, 64, "crashmail\ntolvar\n",
       "after-mail: stopped at tolvar: exit status 64, usage error (see Tolvar.log)\n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " " + c.stopLine);
    TempTree tree;
    setUpNode(tree);
    for (const auto& [program, status] : c.programs)
      writeStandIn(tree, program, status, program == "tolvar" ? exportsGeneral : "");
    tree.write("node/fido/inbound/0000aaaa.pkt", "a packet");
    const CommandResult run = runIn(tree.path("node"), std::string("./") + c.job, tree.path("bin").string());
    const std::string jobs = tree.read("node/log/jobs.log");
    EXPECT_EQ(run.status, c.status) << run.output << jobs;
    EXPECT_EQ(tree.read("calls.txt"), c.calls) << jobs;
    EXPECT_NE(jobs.find(c.stopLine), std::string::npos) << jobs;
    EXPECT_EQ(jobs.find("done"), std::string::npos) << jobs;
    EXPECT_NE(run.output.find("stopped at"), std::string::npos) << run.output;
  }
}

TEST(NodeJobs, CallThatFailsStopsTheJobAndKeepsTheMailQueued) {
  if (findProgram("crashmail").empty() || findProgram("binkd").empty())
    GTEST_SKIP() << "crashmail or binkd is not installed";
  TempTree tree;
  setUpNode(tree);
  const CommandResult run = runIn(tree.path("node"), "./after-session.sh");
  const std::string jobs = tree.read("node/log/jobs.log");
  ASSERT_EQ(run.status, 1) << run.output << jobs;
  EXPECT_NE(jobs.find("after-session: scan: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-session: stopped at poll: the call to 2:254/200 did not finish, still "
                      "queued: fido/outbound/00fe00c8."),
            std::string::npos)
      << jobs;
  EXPECT_TRUE(tree.exists("node/fido/outbound/00fe00c8.flo")) << "the packet waits for the next call";
}

TEST(NodeJobs, TossThatCrashmailCannotPlaceIsToldAndTheRestGoesOn) {
  const std::string crashwrite = findProgram("crashwrite");
  if (findProgram("crashmail").empty() || crashwrite.empty())
    GTEST_SKIP() << "crashmail is not installed";
  TempTree tree;
  setUpNode(tree);
  tree.write("text.txt", "Hello\r\n");
  const CommandResult written =
      runIn(tree.root(), "'" + crashwrite + "' DIR node/fido/inbound FROMNAME 'Fay Far' FROMADDR 2:254/200 " +
                             "TONAME All TOADDR 2:254/108 SUBJECT Test AREA NOSUCH TEXT text.txt");
  ASSERT_EQ(written.status, 0) << written.output;

  // The call to the link is not what this test is about: a stand-in binkd
  // takes the queued mail as a call that went well does.
  writeStandIn(tree, "binkd", 0, "rm -f fido/outbound/00fe00c8.?lo fido/outbound/*.pkt");

  const CommandResult run = runIn(tree.path("node"), "./after-mail.sh", tree.path("bin").string());
  const std::string jobs = tree.read("node/log/jobs.log");
  EXPECT_EQ(run.status, 1) << run.output << jobs;
  EXPECT_NE(jobs.find("Unknown area NOSUCH\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-mail: toss: crashmail reported problems"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-mail: tolvar: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-mail: scan: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-mail: poll: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-mail: done, but crashmail reported problems\n"), std::string::npos) << jobs;
  EXPECT_NE(run.output.find("done, but crashmail reported problems"), std::string::npos) << run.output;
}

TEST(NodeJobs, ScanOfAnAreaCrashmailDoesNotKnowKeepsTheEchoLog) {
  if (findProgram("crashmail").empty()) GTEST_SKIP() << "crashmail is not installed";
  TempTree tree;
  setUpNode(tree);
  // The sysop forgot General in crashmail's areas.
  std::string prefs = tree.read("node/crashmail.prefs");
  const std::size_t general = prefs.find("AREA \"General\"");
  ASSERT_NE(general, std::string::npos);
  prefs.erase(general, prefs.find("\n\n", general) - general);
  tree.write("node/crashmail.prefs", prefs);
  writeStandIn(tree, "binkd", 0, "rm -f fido/outbound/00fe00c8.?lo fido/outbound/*.pkt");

  const CommandResult run = runIn(tree.path("node"), "./after-session.sh", tree.path("bin").string());
  const std::string jobs = tree.read("node/log/jobs.log");
  EXPECT_EQ(run.status, 1) << run.output << jobs;
  EXPECT_NE(jobs.find("Skipping area General, area is unknown\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-session: scan: Echotoss.log kept"), std::string::npos) << jobs;
  EXPECT_EQ(tree.read("node/Echotoss.log"), "MainBoard\r\nGeneral\r\nNetmail\r\n");
  EXPECT_NE(jobs.find("after-session: poll: ok\n"), std::string::npos) << jobs;
  EXPECT_NE(jobs.find("after-session: done, but crashmail reported problems\n"), std::string::npos)
      << jobs;
}

}  // namespace
