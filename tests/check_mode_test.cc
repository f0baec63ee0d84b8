// `tolvar --check` and `purnox --check`: everything a run reads is read and
// what it would do is shown, and nothing in the tree changes, not a byte,
// not a time, no file made (no lock, no log); the exit status is a run's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/change_record.h"
#include "tests/support/program_run.h"
#include "tests/support/programs/crash_states.h"
#include "tests/support/programs/fault_tree.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runBuiltProgram;
using testing_support::TempTree;

void copySample(const TempTree& tree) {
  fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
           fs::copy_options::recursive);
}

TEST(CheckMode, ShowsWhatARunWouldMoveAndChangesNothing) {
  TempTree tree;
  copySample(tree);
  const auto before = testing_support::filesAndTimes(tree.root());
  const testing_support::ProgramOutput tolvar = runBuiltProgram(tree.root(), "tolvar", "--check");
  const testing_support::ProgramOutput purnox = runBuiltProgram(tree.root(), "purnox", "--check");
  EXPECT_EQ(testing_support::filesAndTimes(tree.root()), before);
  EXPECT_EQ(tolvar.status, 0) << tolvar.out << tolvar.errors;
  EXPECT_EQ(purnox.status, 0) << purnox.out << purnox.errors;
  // The sample's General conference: four stored messages to import, one
  // BBS message to export, each listed; a new state file for conference 3.
  for (const char* shown :
       {" *  1   General          2:254/108   EO  -   4 FTS > BBS                13\n"
        "                                            numbers: 9-10 12-13\n"
        "                                             1 BBS > FTS                13\n"
        "                                            numbers: 11\n",
        " #  A run would create a new Tolvar.dat file for conference: Sysops only\n",
        "    Checked only: nothing was changed; a run would do the above.\n"})
    EXPECT_NE(tolvar.out.find(shown), std::string::npos) << tolvar.out;
  // What a pack and the trim would take: 5 stored and 4 BBS messages.
  EXPECT_NE(purnox.out.find(" *  1                    3                   5           4              8"),
            std::string::npos)
      << purnox.out;

  // What the check showed is what a run does.
  EXPECT_EQ(runBuiltProgram(tree.root(), "tolvar").status, 0);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/11.msg"));
  EXPECT_NE(tree.read("bbs/GENERAL/message.ndx").find("    13;"), std::string::npos);
}

// A check meets what a stopped run left and the errors a run would meet,
// says what a run would do about them, and still changes nothing.
TEST(CheckMode, TellsWhatARunWouldRepairAndWhatWouldWait) {
  TempTree tree;
  testing_support::buildFaultTree(tree);
  // An import stopped with its records written and their lines not.
  const testing_support::DiskStart start = testing_support::readDisk(tree.root().string());
  platform::changes::startRecording();
  testing_support::runToEnd(tree, testing_support::Program::Tolvar);
  const auto changes = platform::changes::stopRecording();
  std::size_t stop = 0;
  while (stop < changes.size() && !(changes[stop].kind == platform::changes::Kind::Write &&
                                    changes[stop].path == "bbs/GENERAL/message.txt"))
    ++stop;
  TempTree stopped;
  testing_support::writeDisk(stopped.root().string(),
                             testing_support::filesAfter(start, changes, stop + 1));
  // And a conference whose index is not a file: the run's error, exit 1.
  fs::remove(stopped.path("bbs/NETMAIL/message.ndx"));
  fs::create_directory(stopped.path("bbs/NETMAIL/message.ndx"));

  const auto before = testing_support::filesAndTimes(stopped.root());
  const testing_support::ProgramOutput check = runBuiltProgram(stopped.root(), "tolvar", "--check");
  EXPECT_EQ(testing_support::filesAndTimes(stopped.root()), before);
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find(" #  A run would first take off what a stopped import left in "
                           "bbs\\GENERAL\\"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(" +++ ERROR bbs\\NETMAIL\\message.ndx cannot be read !"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.errors.find("tolvar: 1 error\n"), std::string::npos) << check.errors;
  EXPECT_EQ(runBuiltProgram(stopped.root(), "tolvar").status, 1);
}

// A check ends as a run would: stopped early without Tolvar.cfg (and makes
// no Tolvar.log); --check is Tolvar's and Purnox's alone.
TEST(CheckMode, ExitStatusAndArgumentsAsARun) {
  TempTree empty;
  for (const char* program : {"tolvar", "purnox"}) {
    EXPECT_EQ(runBuiltProgram(empty.root(), program, "--check").status, 2);
    EXPECT_EQ(runBuiltProgram(empty.root(), program, "--check --bogus").status, 64);
    const testing_support::ProgramOutput help = runBuiltProgram(empty.root(), program, "--check --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--check"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(empty.root()));
  const testing_support::ProgramOutput wendrick = runBuiltProgram(empty.root(), "wendrick", "--check");
  EXPECT_EQ(wendrick.status, 64);
  EXPECT_NE(wendrick.errors.find("Usage: wendrick [--help | --version]"), std::string::npos);
}

}  // namespace
