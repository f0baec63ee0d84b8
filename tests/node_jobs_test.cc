// The example node's job scripts stop at the first step whose program fails,
// say where in log/jobs.log and on stderr, and end with that step's exit
// status; problems that crashmail reports only in its log are told too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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

// The nightly and poll jobs as systemd units: the node's own folder and
// user, jobs that exist, and units that systemd itself finds sound.
TEST(NodeJobs, SystemdUnitsRunTheNodesJobs) {
  TempTree tree;
  setUpNode(tree);
  const std::string node = tree.path("node").string();
  const CommandResult user = runIn(tree.root(), "id -un");
  ASSERT_EQ(user.status, 0);
  struct Unit {
    const char* name;
    const char* job;  // "" for a timer
  };
  const Unit units[] = {{"fidonode-nightly.service", "nightly.sh"},
                        {"fidonode-nightly.timer", ""},
                        {"fidonode-poll.service", "poll.sh"},
                        {"fidonode-poll.timer", ""}};
  std::string names;
  for (const Unit& unit : units) {
    SCOPED_TRACE(unit.name);
    const std::string text = tree.read(std::string("node/") + unit.name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("/srv/fidonode"), std::string::npos);
    names += " ./" + std::string(unit.name);
    if (*unit.job == '\0') continue;
    EXPECT_NE(text.find("\nUser=" + user.output), std::string::npos) << text;  // ends in \n
    EXPECT_NE(text.find("\nWorkingDirectory=" + node + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExecStart=" + node + "/" + unit.job + "\n"), std::string::npos) << text;
  }
  if (findProgram("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  const CommandResult verified = runIn(tree.path("node"), "systemd-analyze verify --man=no" + names);
  EXPECT_EQ(verified.status, 0) << verified.output;
}

// Holds a lock file as a run of Tolvar or Purnox, or a job of the node,
// would; what this test starts does not inherit it.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// logrotate, run as the example's crontab line runs it, leaves the logs
// alone while a run holds the BBS's lock or a job holds the node's, and
// rotates them once both are free; the next run starts a new Tolvar.log.
TEST(NodeJobs, LogsAreRotatedOnlyWhileNoRunHoldsALock) {
  const std::string logrotate = findProgram("logrotate");
  if (logrotate.empty()) GTEST_SKIP() << "logrotate is not installed";
  TempTree tree;
  setUpNode(tree);
  const std::string config = tree.read("node/logrotate.conf");
  EXPECT_EQ(config.find("/srv/fidonode"), std::string::npos) << config;
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"Tolvar.log", "+ 12-31-2026 03:30:00  Purnox start. kill! kill! kill! kill! kill!\r\n"},
      {"BBS.log", " \r\nUser entered message.\r\n"},
      {"log/jobs.log", "2026-12-31 03:30:00 nightly: start\n"}};
  for (const auto& [name, text] : logs) tree.write("node/" + name, text);
  const std::string rotate =
      "'" + logrotate + "' --force --state '" + tree.path("logrotate.state").string() +
      "' logrotate.conf";

  for (const char* lock : {"tolvar.lck", "log/jobs.lock"}) {
    SCOPED_TRACE(lock);
    HeldLock held(tree.path(std::string("node/") + lock));
    ASSERT_TRUE(held.held());
    const CommandResult refused = runIn(tree.path("node"), rotate);
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("is held by a run"), std::string::npos) << refused.output;
    for (const auto& [name, text] : logs) {
      EXPECT_EQ(tree.read("node/" + name), text) << name;
      EXPECT_FALSE(tree.exists("node/" + name + ".1")) << name;
    }
  }

  const CommandResult rotated = runIn(tree.path("node"), rotate);
  EXPECT_EQ(rotated.status, 0) << rotated.output;
  for (const auto& [name, text] : logs) {
    EXPECT_FALSE(tree.exists("node/" + name)) << name;
    EXPECT_EQ(tree.read("node/" + name + ".1"), text) << name;  // compressed a week later
  }
  const CommandResult run = runIn(tree.path("node"), "purnox");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(tree.read("node/Tolvar.log").find("  Purnox start."), std::string::npos);
}

}  // namespace
