// Whole runs of Tolvar and Purnox stopped at each of their writes in turn:
// killed there, or that write failing with a full disk or a refused access
// (a failing append writing part of its bytes first), or that write and the
// next ones failing for a moment.
// The next run to the end must leave every message exactly once, every
// index line on its own record's header line, no stored message torn, and
// the bookkeeping caught up: what an uninterrupted run leaves.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/base_journal.h"
#include "common/conference.h"
#include "common/message_base.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "purnox/purnox_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/user_list_line.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/mail_bridge.h"

namespace {

namespace fs = std::filesystem;
using platform::faults::Action;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

const platform::DateTime kNow{2026, 12, 31, 8, 0, 0};

struct Conference {
  std::string dir;       // folder below bbs/
  long number;
  std::string name;
  std::string flags;
  long oldMessages;      // BBS messages 1..old, handled (highest = old)
  long newBbs;           // BBS messages old+1..old+newBbs entered by callers
  long newStored;        // N.msg after those, tossed by the mail processor
};

const Conference kConferences[] = {
    {"GENERAL", 1, "General", "EO", 6, 3, 4},
    {"NETMAIL", 2, "Netmail", "N", 3, 2, 2},
};

std::string number6(long n) {
  std::string s = std::to_string(n);
  return std::string(6 - s.size(), ' ') + s;
}

std::string hostRecord(const Conference& c, long n, const std::string& to) {
  return ";;;0000;0002;" + std::to_string(n) + "\r\n             To:  " + to +
         "\r\n           From:  Mary Jones\r\n        Subject:  " + c.name + " caller " +
         std::to_string(n) + "\r\n           Date:  12-30-26   Time:  10:11am      Conf: " +
         c.name + "\r\n \r\n  Body of caller message " + std::to_string(n) + ".\r\n";
}

std::string networkMessage(const Conference& c, long n) {
  FtsMsgHeader h;
  h.fromUserName = "Pat Network";
  h.toUserName = "All";
  h.subject = c.name + " network " + std::to_string(n);
  h.dateTime = "30 Dec 26  20:15:00";
  h.origNet = 254;
  h.origNode = 1;
  h.destNet = 254;
  h.destNode = 108;
  std::string text = "\x01MSGID: 2:254/1 abcd" + std::to_string(n) +
                     "\rHello from the network, message " + std::to_string(n) +
                     ".\r\rSecond paragraph.\r--- Tosser\r * Origin: Far away (2:254/1)\r"
                     "SEEN-BY: 254/1 108\r\x01PATH: 254/1\r";
  return encodeFtsHeader(h) + text;
}

// A BBS of two conferences with mail waiting on both sides of each.
void buildTree(const TempTree& tree) {
  std::string cfg = "address,2:254/108\r\naddress,1:234/5\r\norigin,The Fault Test BBS\r\n"
                    "dunmere,bbs\r\nfidolist,bbs\\Fidouser.lst\r\n";
  std::string confDat = "0;Main\r\n\r\nx\r\nx\r\nx\r\n";
  for (const Conference& c : kConferences) {
    cfg += "area," + std::to_string(c.number) + "," + c.name + ",2:254/108," + c.flags +
           ",3 messages\r\n";
    confDat += std::to_string(c.number) + ";" + c.name + "\r\n" + c.dir + "\\\r\nx\r\nx\r\nx\r\n";
    std::string text;
    std::string index;
    for (long n = 1; n <= c.oldMessages + c.newBbs; ++n) {
      const bool netmail = c.flags.find('N') != std::string::npos;
      const std::string to = !netmail ? "All" : (n % 2 == 0 ? "John Smith (1:234/56)" : "Ann Lee");
      index += number6(n) + ";0000;0002;" + std::to_string(text.size()) + "\r\n";
      text += hostRecord(c, n, to);
    }
    tree.write("bbs/" + c.dir + "/message.txt", text);
    tree.write("bbs/" + c.dir + "/message.ndx", index);
    ConfStateRecord state;
    state.name = c.name;
    state.confNumber = static_cast<std::int32_t>(c.number);
    state.highest = static_cast<std::int32_t>(c.oldMessages);
    tree.write("bbs/" + c.dir + "/tolvar.dat", encodeStateRecord(state));
    for (long n = 1; n <= c.oldMessages; ++n)
      tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
    const long first = c.oldMessages + c.newBbs + 1;
    for (long n = first; n < first + c.newStored; ++n)
      tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
  }
  tree.write("Tolvar.cfg", cfg);
  tree.write("bbs/conf.dat", confDat);
  tree.write("bbs/quellin.usr", "Sysop;;;1<\r\nMary Jones;x;y;2<\r\nPat Network;x;y;3<\r\n");
  tree.write("bbs/Fidouser.lst", testing_support::userListLine("Lee, Ann", "2:254/77"));
  tree.write("bbs/message.dat", "MAIN/000000/000000\r\n");
}

// More stored messages for the first conference than one import batch
// takes, so that a batch can fail after another one is written.
void addManyStored(const TempTree& tree) {
  const Conference& c = kConferences[0];
  const long first = c.oldMessages + c.newBbs + c.newStored + 1;
  for (long n = first; n < first + 70; ++n)
    tree.write("bbs/" + c.dir + "/" + std::to_string(n) + ".msg", networkMessage(c, n));
}

enum class Program { Tolvar, Purnox };

int runToEnd(const TempTree& tree, Program program) {
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  platform::FixedClock clock(kNow);
  return program == Program::Tolvar ? runMailBridge(screen, clock) : runPurnox(screen, clock);
}

// Runs the program in a child process with `action` armed at `point` (and
// the `count` - 1 points after it); returns the child's wait status. Kill
// points never return normally.
int runInChild(const TempTree& tree, Program program, Action action, long point, int error = 0,
               long count = 1) {
  const pid_t child = fork();
  if (child == 0) {
    platform::faults::arm(action, point, error, count);
    const int status = runToEnd(tree, program);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Write points of a whole run, counted in a child.
long countPoints(Program program, const std::function<void(const TempTree&)>& before) {
  TempTree tree;
  buildTree(tree);
  before(tree);
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    platform::faults::arm(Action::None, 0);
    runToEnd(tree, program);
    const long points = platform::faults::pointsPassed();
    (void)!write(fds[1], &points, sizeof points);
    _exit(0);
  }
  close(fds[1]);
  long points = 0;
  (void)!read(fds[0], &points, sizeof points);
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return points;
}

// What the test compares: every file of the BBS but the logs, with the
// message id serial and the via line's time of each exported message
// masked (they tell runs apart, not messages).
std::map<std::string, std::string> snapshot(const TempTree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(tree.path("bbs"))) {
    if (!entry.is_regular_file()) continue;
    // The journal is the programs' own note of work in progress.
    if (entry.path().filename() == kBaseJournalName) continue;
    std::string name = fs::relative(entry.path(), tree.root()).string();
    std::string bytes = tree.read(name);
    const std::size_t msgid = bytes.find("\x01MSGID: ");
    if (msgid != std::string::npos) bytes.erase(msgid, bytes.find('\r', msgid) - msgid);
    files[name] = bytes;
  }
  return files;
}

// Every index line points at the header line of its own record, and every
// record has its line.
::testing::AssertionResult indexMatchesText(const TempTree& tree, const std::string& dir) {
  const std::string text = tree.read("bbs/" + dir + "/message.txt");
  std::vector<std::string> lines;
  platform::splitLines(tree.read("bbs/" + dir + "/message.ndx"), platform::LineReader::LineEnds::Dos,
                       lines);
  std::vector<std::string> textLines;
  platform::splitLines(text, platform::LineReader::LineEnds::Dos, textLines);
  const long headers = static_cast<long>(std::count_if(
      textLines.begin(), textLines.end(), [](const std::string& l) { return isPackHeaderLine(l); }));
  if (headers != static_cast<long>(lines.size()))
    return ::testing::AssertionFailure() << dir << ": " << headers << " records, " << lines.size()
                                         << " index lines";
  for (const std::string& line : lines) {
    const long number = indexLineNumber(line);
    const std::size_t offset = std::stoul(line.substr(line.rfind(';') + 1));
    const std::string expected = std::to_string(number) + "\r\n";
    if (offset >= text.size() || text.compare(offset + 13, expected.size(), expected) != 0 ||
        !isHeaderLine(text.substr(offset, 13)))
      return ::testing::AssertionFailure() << dir << ": index line " << line << " is off";
  }
  return ::testing::AssertionSuccess();
}

// The names the echo log lists, in any order: a run that stopped may have
// listed another area first.
std::set<std::string> listedAreas(const TempTree& tree) {
  std::vector<std::string> lines;
  platform::splitLines(tree.read("Echotoss.log"), platform::LineReader::LineEnds::Dos, lines);
  std::set<std::string> names(lines.begin(), lines.end());
  if (names.size() != lines.size()) names.insert("(a name twice)");
  return names;
}

// A pack deletes the old stored messages only when there are more than the
// keep count + 5 of them; after a stopped run that deleted some, the rest
// may stay below that count. Whether such an old stored message (one the
// uninterrupted pack deleted) is still there is therefore left open.
std::map<std::string, std::string> withoutTrimmed(std::map<std::string, std::string> files,
                                                  const std::map<std::string, std::string>& before,
                                                  const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : before) {
    if (name.ends_with(".msg") && after.count(name) == 0) files.erase(name);
  }
  return files;
}

std::string leftovers(const TempTree& tree) {
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".new") || name == "message.swap")
      found += name + " ";
  }
  return found;
}

class StoppedRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::faults::disarm();
    // The state that one uninterrupted run of each program leaves.
    buildTree(reference);
    ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
    afterTolvar = snapshot(reference);
    echoLog = reference.read("Echotoss.log");
    ASSERT_EQ(echoLog, "General\r\nNetmail\r\n");
    ASSERT_EQ(runToEnd(reference, Program::Purnox), 0);
    afterPurnox = snapshot(reference);
  }

  // The run after the stopped one, to the end; then a further run must move
  // nothing at all.
  void expectCaughtUp(const TempTree& tree, const std::string& what) {
    expectCaughtUp(tree, what, afterTolvar);
  }
  void expectCaughtUp(const TempTree& tree, const std::string& what,
                      const std::map<std::string, std::string>& expected) {
    SCOPED_TRACE(what);
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_EQ(snapshot(tree), expected);
    EXPECT_EQ(listedAreas(tree), listedAreas(reference));
    for (const Conference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(leftovers(tree), "");
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_EQ(snapshot(tree), expected);
  }

  // After a stopped pack: Tolvar meets what it left and moves nothing; the
  // next pack gives the base an uninterrupted one gives.
  void expectPackedAfterAll(const TempTree& tree) {
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    for (const Conference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(runToEnd(tree, Program::Purnox), 0);
    for (const Conference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(withoutTrimmed(snapshot(tree), afterTolvar, afterPurnox), afterPurnox);
    EXPECT_EQ(leftovers(tree), "");
  }

  TempTree reference;
  std::map<std::string, std::string> afterTolvar;
  std::map<std::string, std::string> afterPurnox;
  std::string echoLog;
};

TEST_F(StoppedRuns, TolvarKilledAtEachWriteLosesAndDoublesNothing) {
  const long points = countPoints(Program::Tolvar, [](const TempTree&) {});
  ASSERT_GT(points, 50);
  RecordProperty("write_points", static_cast<int>(points));
  for (long point = 1; point <= points; ++point) {
    TempTree tree;
    buildTree(tree);
    const int status = runInChild(tree, Program::Tolvar, Action::Kill, point);
    ASSERT_TRUE(WIFSIGNALED(status)) << "point " << point;
    expectCaughtUp(tree, "killed at point " + std::to_string(point));
    if (HasFailure()) break;
  }
}

TEST_F(StoppedRuns, TolvarWithAFailingWriteTellsItAndTheNextRunCatchesUp) {
  const long points = countPoints(Program::Tolvar, [](const TempTree&) {});
  for (int error : {ENOSPC, EACCES}) {
    for (long point = 1; point <= points; ++point) {
      TempTree tree;
      buildTree(tree);
      const int status = runInChild(tree, Program::Tolvar, Action::Fail, point, error);
      // The failure is told: the run ends with errors, or stopped early.
      ASSERT_TRUE(WIFEXITED(status)) << "point " << point;
      EXPECT_NE(WEXITSTATUS(status), 0) << "point " << point << " error " << error;
      expectCaughtUp(tree, "point " + std::to_string(point) + " failed with " + std::to_string(error));
      if (HasFailure()) return;
    }
  }
}

// A disk that refuses every change for a moment: a write fails, and so does
// the undo of what it began.
TEST_F(StoppedRuns, TolvarWithWritesRefusedForAMomentLeavesNoRecordWithoutItsLine) {
  TempTree many;
  buildTree(many);
  addManyStored(many);
  ASSERT_EQ(runToEnd(many, Program::Tolvar), 0);
  const std::map<std::string, std::string> afterMany = snapshot(many);
  const long points = countPoints(Program::Tolvar, addManyStored);
  for (long point = 1; point <= points; ++point) {
    TempTree tree;
    buildTree(tree);
    addManyStored(tree);
    const int status = runInChild(tree, Program::Tolvar, Action::Fail, point, EIO, 3);
    ASSERT_TRUE(WIFEXITED(status)) << "point " << point;
    EXPECT_NE(WEXITSTATUS(status), 0) << "point " << point;
    expectCaughtUp(tree, "points " + std::to_string(point) + " to " + std::to_string(point + 2) +
                             " failed", afterMany);
    if (HasFailure()) return;
  }
}

TEST_F(StoppedRuns, PurnoxKilledAtEachWriteLeavesEachBaseOldOrPacked) {
  const auto tolvarFirst = [](const TempTree& tree) { runToEnd(tree, Program::Tolvar); };
  const long points = countPoints(Program::Purnox, tolvarFirst);
  ASSERT_GT(points, 10);
  RecordProperty("write_points", static_cast<int>(points));
  for (long point = 1; point <= points; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    TempTree tree;
    buildTree(tree);
    ASSERT_EQ(runToEnd(tree, Program::Tolvar), 0);
    const int status = runInChild(tree, Program::Purnox, Action::Kill, point);
    ASSERT_TRUE(WIFSIGNALED(status));
    expectPackedAfterAll(tree);
    if (HasFailure()) break;
  }
}

TEST_F(StoppedRuns, PurnoxWithAFailingWriteLeavesEachBaseOldOrPacked) {
  const auto tolvarFirst = [](const TempTree& tree) { runToEnd(tree, Program::Tolvar); };
  const long points = countPoints(Program::Purnox, tolvarFirst);
  for (int error : {ENOSPC, EACCES}) {
    for (long point = 1; point <= points; ++point) {
      SCOPED_TRACE("point " + std::to_string(point) + " failed with " + std::to_string(error));
      TempTree tree;
      buildTree(tree);
      ASSERT_EQ(runToEnd(tree, Program::Tolvar), 0);
      const int status = runInChild(tree, Program::Purnox, Action::Fail, point, error);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 0);
      expectPackedAfterAll(tree);
      if (HasFailure()) return;
    }
  }
}

// Runs started together take turns: the second waits for the first.
TEST_F(StoppedRuns, RunsStartedTogetherTakeTurns) {
  for (int round = 0; round < 5; ++round) {
    TempTree tree;
    buildTree(tree);
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
      const pid_t child = fork();
      if (child == 0) _exit(runToEnd(tree, Program::Tolvar));
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(snapshot(tree), afterTolvar);
    EXPECT_EQ(tree.read("Echotoss.log"), echoLog);
    for (const Conference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));

    // A pack started beside a mail run: either order gives the same base.
    const pid_t mail = fork();
    if (mail == 0) _exit(runToEnd(tree, Program::Tolvar));
    const pid_t pack = fork();
    if (pack == 0) _exit(runToEnd(tree, Program::Purnox));
    for (pid_t child : {mail, pack}) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(snapshot(tree), afterPurnox);
  }
}

}  // namespace
