// Whole runs of Tolvar and Purnox recorded change by change, then cut off by
// a power loss after each change: every state the disk may keep then
// (tests/support/programs/crash_states.h) is followed by the next batch job's runs,
// which must leave what an uninterrupted run leaves: every message once,
// every index line on its own record's header line, no stored message torn,
// the bookkeeping caught up, nothing of ours left behind.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/change_record.h"
#include "platform/fault_injection.h"
#include "tests/support/programs/crash_states.h"
#include "tests/support/programs/fault_tree.h"

namespace {

using testing_support::CrashCount;
using testing_support::CrashState;
using testing_support::DiskStart;
using testing_support::FaultConference;
using testing_support::Program;
using testing_support::runToEnd;
using testing_support::TempTree;
using testing_support::TreeFiles;

// Logs that no run reads: states that differ only in them are one.
const std::vector<std::string> kLogs = {"Tolvar.log"};

void report(const char* what, const CrashCount& count) {
  std::cout << what << ": " << count.points << " crash points, " << count.built
            << " states built, " << count.states << " distinct\n";
  ::testing::Test::RecordProperty(std::string(what) + "_points", static_cast<int>(count.points));
  ::testing::Test::RecordProperty(std::string(what) + "_states", static_cast<int>(count.states));
}

class PowerLoss : public ::testing::Test {
 protected:
  // The model decides what each sync made durable; the disk need not.
  void SetUp() override {
    platform::faults::disarm();
    platform::changes::skipSyncs(true);
  }
  void TearDown() override { platform::changes::skipSyncs(false); }

  // The next Tolvar run to the end, then one more that must move nothing.
  void expectTolvarCaughtUp(const TempTree& tree, const TreeFiles& expected,
                            const std::set<std::string>& areas) {
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_TRUE(testing_support::sameFiles(testing_support::bbsSnapshot(tree), expected));
    EXPECT_EQ(testing_support::listedAreas(tree), areas);
    for (const FaultConference& c : testing_support::kFaultConferences)
      EXPECT_TRUE(testing_support::indexMatchesText(tree, c.dir));
    EXPECT_EQ(testing_support::leftovers(tree), "");
    EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
    EXPECT_TRUE(testing_support::sameFiles(testing_support::bbsSnapshot(tree), expected));
  }

  // A Tolvar run over two conferences (import, export, netmail lookup) cut
  // off at each of its changes.
  void checkTolvar(const char* what, void (*extra)(const TempTree&)) {
    TempTree reference;
    testing_support::buildFaultTree(reference);
    if (extra) extra(reference);
    ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
    const TreeFiles expected = testing_support::bbsSnapshot(reference);
    const std::set<std::string> areas = testing_support::listedAreas(reference);

    TempTree recordedTree;
    testing_support::buildFaultTree(recordedTree);
    if (extra) extra(recordedTree);
    const testing_support::RecordedRun run = testing_support::recordRun(recordedTree, Program::Tolvar);
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.changes.empty());

    const CrashCount count = testing_support::forEachCrashState(
        run.start, run.changes, kLogs, [&](const CrashState& state) {
          SCOPED_TRACE(state.what);
          TempTree tree;
          testing_support::writeDisk(tree.root().string(), state.files);
          expectTolvarCaughtUp(tree, expected, areas);
          return !HasFailure();
        });
    report(what, count);
    if (HasFailure()) std::cout << testing_support::describeChanges(run.changes);
  }

  void checkTolvarThenHost(const char* what, long extraStored, void (*extra)(const TempTree&));
};

// Cut off, then the host writes a caller's message before the next run:
// every message once, the caller's exported, and a pack that keeps every
// number drops only the records marked dropped.
void PowerLoss::checkTolvarThenHost(const char* what, long extraStored,
                                    void (*extra)(const TempTree&)) {
  TempTree recordedTree;
  testing_support::buildFaultTree(recordedTree);
  if (extra) extra(recordedTree);
  const testing_support::RecordedRun run = testing_support::recordRun(recordedTree, Program::Tolvar);
  const FaultConference& general = testing_support::kFaultConferences[0];
  const std::vector<long> numbers = testing_support::allNumbers(general, extraStored, true);
  const CrashCount count = testing_support::forEachCrashState(
      run.start, run.changes, kLogs, [&](const CrashState& state) {
        SCOPED_TRACE(state.what);
        TempTree tree;
        testing_support::writeDisk(tree.root().string(), state.files);
        testing_support::appendHostMessage(tree, general, testing_support::kHostNumber);
        EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
        testing_support::expectHostWritingCaughtUp(tree, numbers);
        return !HasFailure();
      });
  report(what, count);
  if (HasFailure()) std::cout << testing_support::describeChanges(run.changes);
}

TEST_F(PowerLoss, TolvarCutOffAtEachChangeLosesAndDoublesNothing) {
  checkTolvar("tolvar", nullptr);
}

// More stored messages than one import batch holds.
TEST_F(PowerLoss, TolvarImportingSeveralBatchesCutOffAtEachChangeLosesAndDoublesNothing) {
  checkTolvar("tolvar_batches", testing_support::addManyStored);
}

TEST_F(PowerLoss, TolvarCutOffThenTheHostWritingLosesAndDoublesNothing) {
  checkTolvarThenHost("tolvar_host", 0, nullptr);
  checkTolvarThenHost("tolvar_batches_host", 70, testing_support::addManyStored);
}

// A Purnox run (pack and trim of two conferences) after a Tolvar run, cut
// off at each change: the next Tolvar run moves nothing and keeps every
// index line right, and the next Purnox run gives the base an uninterrupted
// pack gives.
TEST_F(PowerLoss, PurnoxCutOffAtEachChangeLeavesEachBaseOldOrPacked) {
  TempTree reference;
  testing_support::buildFaultTree(reference);
  ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
  const TreeFiles afterTolvar = testing_support::bbsSnapshot(reference);
  ASSERT_EQ(runToEnd(reference, Program::Purnox), 0);
  const TreeFiles afterPurnox = testing_support::bbsSnapshot(reference);

  TempTree recordedTree;
  testing_support::buildFaultTree(recordedTree);
  ASSERT_EQ(runToEnd(recordedTree, Program::Tolvar), 0);
  const testing_support::RecordedRun run = testing_support::recordRun(recordedTree, Program::Purnox);
  ASSERT_EQ(run.status, 0);
  ASSERT_FALSE(run.changes.empty());

  const CrashCount count = testing_support::forEachCrashState(
      run.start, run.changes, kLogs, [&](const CrashState& state) {
        SCOPED_TRACE(state.what);
        TempTree tree;
        testing_support::writeDisk(tree.root().string(), state.files);
        EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
        for (const FaultConference& c : testing_support::kFaultConferences)
          EXPECT_TRUE(testing_support::indexMatchesText(tree, c.dir));
        EXPECT_EQ(runToEnd(tree, Program::Purnox), 0);
        for (const FaultConference& c : testing_support::kFaultConferences)
          EXPECT_TRUE(testing_support::indexMatchesText(tree, c.dir));
        EXPECT_TRUE(testing_support::sameFiles(
            testing_support::withoutTrimmed(testing_support::bbsSnapshot(tree), afterTolvar,
                                            afterPurnox),
            afterPurnox));
        EXPECT_EQ(testing_support::leftovers(tree), "");
        return !HasFailure();
      });
  report("purnox", count);
  if (HasFailure()) std::cout << testing_support::describeChanges(run.changes);
}

}  // namespace
