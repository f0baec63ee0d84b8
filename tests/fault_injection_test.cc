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

#include "platform/fault_injection.h"
#include "tests/support/programs/fault_tree.h"

namespace {

using platform::faults::Action;
using testing_support::addManyStored;
using testing_support::FaultConference;
using testing_support::indexMatchesText;
using testing_support::leftovers;
using testing_support::listedAreas;
using testing_support::Program;
using testing_support::runToEnd;
using testing_support::TempTree;
using testing_support::TreeFiles;
using testing_support::withoutTrimmed;

const auto& kConferences = testing_support::kFaultConferences;

void buildTree(const TempTree& tree) { testing_support::buildFaultTree(tree); }
TreeFiles snapshot(const TempTree& tree) { return testing_support::bbsSnapshot(tree); }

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
                      const TreeFiles& expected) {
    SCOPED_TRACE(what);
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_EQ(snapshot(tree), expected);
    EXPECT_EQ(listedAreas(tree), listedAreas(reference));
    for (const FaultConference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(leftovers(tree), "");
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_EQ(snapshot(tree), expected);
  }

  // After a stopped pack: Tolvar meets what it left and moves nothing; the
  // next pack gives the base an uninterrupted one gives.
  void expectPackedAfterAll(const TempTree& tree) {
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    for (const FaultConference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(runToEnd(tree, Program::Purnox), 0);
    for (const FaultConference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));
    EXPECT_EQ(withoutTrimmed(snapshot(tree), afterTolvar, afterPurnox), afterPurnox);
    EXPECT_EQ(leftovers(tree), "");
  }

  TempTree reference;
  TreeFiles afterTolvar;
  TreeFiles afterPurnox;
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

// A run stopped anywhere, then the host writes a caller's message before the
// next run: nothing of the host's moves, a record of ours without its index
// line is marked dropped in place and imported again once, the caller's
// message is found and exported, and a pack keeps every message once.
TEST_F(StoppedRuns, TolvarKilledThenTheHostWritesLosesAndDoublesNothing) {
  const long points = countPoints(Program::Tolvar, [](const TempTree&) {});
  const FaultConference& general = kConferences[0];
  const std::vector<long> numbers = testing_support::allNumbers(general, 0, true);
  long mended = 0;  // runs that found records of ours before the host's
  for (long point = 1; point <= points; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    TempTree tree;
    buildTree(tree);
    ASSERT_TRUE(WIFSIGNALED(runInChild(tree, Program::Tolvar, Action::Kill, point)));
    testing_support::appendHostMessage(tree, general, testing_support::kHostNumber);
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    if (tree.read("Tolvar.log").find("of a stopped import dropped") != std::string::npos) ++mended;
    testing_support::expectHostWritingCaughtUp(tree, numbers);
    if (HasFailure()) break;
  }
  EXPECT_GT(mended, 0);
}

// A disk that refuses every change for a moment: a write fails, and so does
// the undo of what it began.
TEST_F(StoppedRuns, TolvarWithWritesRefusedForAMomentLeavesNoRecordWithoutItsLine) {
  TempTree many;
  buildTree(many);
  addManyStored(many);
  ASSERT_EQ(runToEnd(many, Program::Tolvar), 0);
  const TreeFiles afterMany = snapshot(many);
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
    for (const FaultConference& c : kConferences) EXPECT_TRUE(indexMatchesText(tree, c.dir));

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
