#pragma once
// The BBS of the crash tests: two conferences with mail waiting on both
// sides, and what the tests compare once a stopped run has been followed by
// one to the end.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/change_record.h"
#include "platform/clock.h"
#include "tests/support/programs/crash_states.h"
#include "tests/support/temp_tree.h"

namespace testing_support {

inline const platform::DateTime kFaultTreeNow{2026, 12, 31, 8, 0, 0};

struct FaultConference {
  std::string dir;   // folder below bbs/
  long number;
  std::string name;
  std::string flags;
  long oldMessages;  // BBS messages 1..old, handled (highest = old)
  long newBbs;       // BBS messages old+1..old+newBbs entered by callers
  long newStored;    // N.msg after those, tossed by the mail processor
};

extern const FaultConference kFaultConferences[2];

// A caller's record as the host writes it, and a tossed network message.
std::string hostRecord(const FaultConference& c, long n, const std::string& to);
std::string networkMessage(const FaultConference& c, long n);

// A BBS of the two conferences with mail waiting on both sides of each.
void buildFaultTree(const TempTree& tree);
// More stored messages for the first conference than one import batch
// takes, so that a batch can fail after another one is written.
void addManyStored(const TempTree& tree);

enum class Program { Tolvar, Purnox };
// Runs the program in this process, in the tree, with the fixed clock.
int runToEnd(const TempTree& tree, Program program);

using TreeFiles = std::map<std::string, std::string>;

// A run of `program` on `tree` with every change it made to the disk, and
// the disk as it found it.
struct RecordedRun {
  DiskStart start;
  std::vector<platform::changes::Change> changes;
  int status = -1;
};
RecordedRun recordRun(const TempTree& tree, Program program);

// Every file of the BBS but the notes, with the message id of each exported
// message masked (it tells runs apart, not messages).
TreeFiles bbsSnapshot(const TempTree& tree);

// The two trees hold the same files with the same bytes; otherwise which
// files differ, and where.
::testing::AssertionResult sameFiles(const TreeFiles& actual, const TreeFiles& expected);

// Every index line points at the header line of its own record, and every
// record but one marked dropped has its line; lines of blanks point nowhere.
::testing::AssertionResult indexMatchesText(const TempTree& tree, const std::string& dir);

// The names the echo log lists, in any order; a name twice shows as such.
std::set<std::string> listedAreas(const TempTree& tree);

// A pack deletes the old stored messages only when there are more than the
// keep count + 5 of them; after a stopped run that deleted some, the rest
// may stay below that count. Whether such an old stored message (one the
// uninterrupted pack deleted) is still there is therefore left open.
TreeFiles withoutTrimmed(TreeFiles files, const TreeFiles& before, const TreeFiles& after);

// The number the host gives a caller's message that it writes after a
// stopped run, apart from every number the trees hold.
constexpr long kHostNumber = 500;

// Every message number of the conference once a run is done: its BBS
// messages, its stored messages (with `extraStored` more), and the host's
// message when `withHost`.
std::vector<long> allNumbers(const FaultConference& c, long extraStored, bool withHost);

// The host appends a caller's message (record and index line) to the
// conference's files as they stand, without looking at how they end.
void appendHostMessage(const TempTree& tree, const FaultConference& c, long number);

// Each of `numbers` stands exactly once as a live record of the conference
// (a header line not marked dropped), and no live record's number stands
// twice.
::testing::AssertionResult eachLiveOnce(const TempTree& tree, const std::string& dir,
                                        const std::vector<long>& numbers);

// After the host wrote its message (kHostNumber) behind a stopped run and
// Tolvar has run to the end: each of `numbers` stands once in the first
// conference, every index line on its own record, the host's message is
// exported, a further run changes nothing, and a pack that keeps every
// number drops only what recovery marked dropped.
void expectHostWritingCaughtUp(const TempTree& tree, const std::vector<long>& numbers);

// Temporary files of ours left anywhere in the tree.
std::string leftovers(const TempTree& tree);

}  // namespace testing_support
