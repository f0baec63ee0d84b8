// The programs' own recovery files (tolvar.jnl, message.swap and the pack's
// .new files) damaged on the disk or by another program, in the middle of
// work they describe: recovery changes nothing it has not checked, the
// conference waits with an error line that names the file, and the other
// conferences go on.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/base_journal.h"
#include "common/pack_switch.h"
#include "platform/change_record.h"
#include "tests/support/programs/crash_states.h"
#include "tests/support/programs/fault_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DiskFiles;
using testing_support::Program;
using testing_support::runToEnd;
using testing_support::TempTree;
using testing_support::TreeFiles;

using Recorded = testing_support::RecordedRun;

Recorded record(const TempTree& tree, Program program) {
  return testing_support::recordRun(tree, program);
}

// The files as a run stopped right after its first change of `kind` to
// `path` left them.
DiskFiles stoppedAfter(const Recorded& run, platform::changes::Kind kind, const std::string& path) {
  for (std::size_t i = 0; i < run.changes.size(); ++i)
    if (run.changes[i].kind == kind &&
        (run.changes[i].path == path || run.changes[i].toPath == path))
      return testing_support::filesAfter(run.start, run.changes, i + 1);
  ADD_FAILURE() << "no such change to " << path;
  return {};
}

TreeFiles conferenceFiles(const DiskFiles& files, const std::string& dir) {
  TreeFiles conference;
  for (const auto& [path, bytes] : files)
    if (path.starts_with("bbs/" + dir + "/")) conference[path] = bytes;
  return conference;
}

struct Damage {
  const char* what;
  std::function<void(DiskFiles&)> apply;
  const char* errorLine;  // what the screen shows for GENERAL
};

// Each damaged state is run by `program`: GENERAL is left exactly as it
// was, with the error line on the screen and in Tolvar.log and exit status
// 1, while NETMAIL is worked as usual.
void expectConferenceWaits(const DiskFiles& stopped, const std::vector<Damage>& damages,
                           Program program) {
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    DiskFiles files = stopped;
    damage.apply(files);
    TempTree tree;
    testing_support::writeDisk(tree.root().string(), files);
    EXPECT_EQ(runToEnd(tree, program), 1);
    const DiskFiles after = testing_support::readDisk(tree.root().string()).files;
    EXPECT_TRUE(testing_support::sameFiles(conferenceFiles(after, "GENERAL"),
                                           conferenceFiles(files, "GENERAL")));
    const std::string log = tree.read("Tolvar.log");
    EXPECT_NE(log.find(damage.errorLine), std::string::npos) << log;
    EXPECT_TRUE(testing_support::indexMatchesText(tree, "NETMAIL"));
  }
}

void cutInHalf(std::string& bytes) { bytes.resize(bytes.size() / 2); }
void garble(std::string& bytes) { bytes[bytes.size() / 2] ^= 0x20; }

TEST(DamagedNotes, AnImportsNoteThatDoesNotFitChangesNothing) {
  TempTree tree;
  testing_support::buildFaultTree(tree);
  const Recorded run = record(tree, Program::Tolvar);
  // Stopped with its records written and their lines not.
  const DiskFiles stopped =
      stoppedAfter(run, platform::changes::Kind::Write, "bbs/GENERAL/message.txt");
  const std::string note = "bbs/GENERAL/tolvar.jnl";
  const char* damaged = "ERROR bbs\\GENERAL\\tolvar.jnl is damaged - conference not processed !";
  const char* misfit =
      "ERROR bbs\\GENERAL\\message.txt does not fit tolvar.jnl";
  expectConferenceWaits(
      stopped,
      {
          {"cut in half", [&](DiskFiles& f) { cutInHalf(f[note]); }, damaged},
          {"its first line cut", [&](DiskFiles& f) { f[note].resize(100); }, damaged},
          {"a byte changed", [&](DiskFiles& f) { garble(f[note]); }, damaged},
          {"garbage", [&](DiskFiles& f) { f[note] = std::string(700, 'x'); }, damaged},
          {"an earlier note with a number too long",
           [&](DiskFiles& f) {
             f[note] = "tolvar journal 1 text 99999999999999999999 index 0 record 50 line 5 "
                       "indexed -1 due 1\r\n";
           },
           damaged},
          {"an earlier note with text length 0",
           [&](DiskFiles& f) {
             const std::string index = f["bbs/GENERAL/message.ndx"];
             f[note] = "tolvar journal 1 text 0 index " + std::to_string(index.size()) +
                       " record 5000 line 46 indexed -1 due 1\r\n";
           },
           misfit},
      },
      Program::Tolvar);
}

TEST(DamagedNotes, ASwitchWhoseFilesAreNotThePacksChangesNothing) {
  TempTree tree;
  testing_support::buildFaultTree(tree);
  ASSERT_EQ(runToEnd(tree, Program::Tolvar), 0);
  const Recorded run = record(tree, Program::Purnox);
  // Stopped with its switch note on the disk and nothing switched yet.
  const DiskFiles stopped =
      stoppedAfter(run, platform::changes::Kind::Rename, "bbs/GENERAL/message.swap");
  const std::string text = "bbs/GENERAL/message.txt.new";
  const std::string index = "bbs/GENERAL/message.ndx.new";
  const std::string swap = "bbs/GENERAL/message.swap";
  const char* misfit = "ERROR bbs\\GENERAL\\message.swap does not fit its files";
  for (Program program : {Program::Tolvar, Program::Purnox}) {
    expectConferenceWaits(
        stopped,
        {
            {"new text cut in half", [&](DiskFiles& f) { cutInHalf(f[text]); }, misfit},
            {"new text emptied", [&](DiskFiles& f) { f[text].clear(); }, misfit},
            {"new text garbled", [&](DiskFiles& f) { garble(f[text]); }, misfit},
            {"new index cut", [&](DiskFiles& f) { cutInHalf(f[index]); }, misfit},
            {"switch note garbled", [&](DiskFiles& f) { garble(f[swap]); },
             "ERROR bbs\\GENERAL\\message.swap is damaged - conference not processed !"},
        },
        program);
  }
}

// A new index that never reached the disk gives the pack up: the old base
// stays whole, and the next pack does the work.
TEST(DamagedNotes, ASwitchWhoseNewIndexIsGoneLeavesTheOldBase) {
  TempTree reference;
  testing_support::buildFaultTree(reference);
  ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
  const TreeFiles afterTolvar = testing_support::bbsSnapshot(reference);
  ASSERT_EQ(runToEnd(reference, Program::Purnox), 0);
  const TreeFiles afterPurnox = testing_support::bbsSnapshot(reference);

  TempTree recorded;
  testing_support::buildFaultTree(recorded);
  ASSERT_EQ(runToEnd(recorded, Program::Tolvar), 0);
  const Recorded run = record(recorded, Program::Purnox);
  DiskFiles files = stoppedAfter(run, platform::changes::Kind::Rename, "bbs/GENERAL/message.swap");
  files.erase("bbs/GENERAL/message.ndx.new");
  TempTree tree;
  testing_support::writeDisk(tree.root().string(), files);
  const std::string oldText = files["bbs/GENERAL/message.txt"];
  EXPECT_EQ(runToEnd(tree, Program::Tolvar), 0);
  EXPECT_EQ(tree.read("bbs/GENERAL/message.txt"), oldText);
  EXPECT_TRUE(testing_support::indexMatchesText(tree, "GENERAL"));
  EXPECT_EQ(testing_support::leftovers(tree), "");
  EXPECT_NE(tree.read("Tolvar.log").find("gave up a pack that was stopped"), std::string::npos);
  EXPECT_EQ(runToEnd(tree, Program::Purnox), 0);
  EXPECT_TRUE(testing_support::sameFiles(
      testing_support::withoutTrimmed(testing_support::bbsSnapshot(tree), afterTolvar, afterPurnox),
      afterPurnox));
}

// A switch note an older Purnox left (version 1, its files hashed by
// ContentHasher) is finished like one of today, and only over its very files.
TEST(DamagedNotes, ASwitchNoteOfAnOlderPurnoxIsFinishedOverItsFilesOnly) {
  TempTree reference;
  testing_support::buildFaultTree(reference);
  ASSERT_EQ(runToEnd(reference, Program::Tolvar), 0);
  ASSERT_EQ(runToEnd(reference, Program::Purnox), 0);

  TempTree recorded;
  testing_support::buildFaultTree(recorded);
  ASSERT_EQ(runToEnd(recorded, Program::Tolvar), 0);
  const Recorded run = record(recorded, Program::Purnox);
  DiskFiles stopped = stoppedAfter(run, platform::changes::Kind::Rename, "bbs/GENERAL/message.swap");
  const std::string text = "bbs/GENERAL/message.txt.new";
  const std::string swap = "bbs/GENERAL/message.swap";
  PackSwitch note;
  ASSERT_TRUE(decodePackSwitch(stopped[swap], note));
  ASSERT_EQ(note.version, kSwitchVersion);
  note.version = 1;
  note.textHash = contentHash(stopped[text]);
  note.indexHash = contentHash(stopped["bbs/GENERAL/message.ndx.new"]);
  stopped[swap] = encodePackSwitch(note);

  for (Program program : {Program::Tolvar, Program::Purnox}) {
    SCOPED_TRACE(static_cast<int>(program));
    TempTree tree;
    testing_support::writeDisk(tree.root().string(), stopped);
    EXPECT_EQ(runToEnd(tree, program), 0);
    EXPECT_NE(tree.read("Tolvar.log").find("finished the switch of a pack that was stopped"),
              std::string::npos);
    EXPECT_EQ(tree.read("bbs/GENERAL/message.txt"), reference.read("bbs/GENERAL/message.txt"));
    EXPECT_EQ(tree.read("bbs/GENERAL/message.ndx"), reference.read("bbs/GENERAL/message.ndx"));
    EXPECT_EQ(testing_support::leftovers(tree), "");
    expectConferenceWaits(stopped,
                          {{"new text garbled", [&](DiskFiles& f) { garble(f[text]); },
                            "ERROR bbs\\GENERAL\\message.swap does not fit its files"}},
                          program);
  }
}

}  // namespace
