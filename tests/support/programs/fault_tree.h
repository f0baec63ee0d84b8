#pragma once
// The BBS of the crash tests: two conferences with mail waiting on both
// sides, and what the tests compare once a stopped run has been followed by
// one to the end.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/clock.h"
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

// Every file of the BBS but the notes, with the message id of each exported
// message masked (it tells runs apart, not messages).
TreeFiles bbsSnapshot(const TempTree& tree);

// The two trees hold the same files with the same bytes; otherwise which
// files differ, and where.
::testing::AssertionResult sameFiles(const TreeFiles& actual, const TreeFiles& expected);

// Every index line points at the header line of its own record, and every
// record but one marked dropped has its line.
::testing::AssertionResult indexMatchesText(const TempTree& tree, const std::string& dir);

// The names the echo log lists, in any order; a name twice shows as such.
std::set<std::string> listedAreas(const TempTree& tree);

// A pack deletes the old stored messages only when there are more than the
// keep count + 5 of them; after a stopped run that deleted some, the rest
// may stay below that count. Whether such an old stored message (one the
// uninterrupted pack deleted) is still there is therefore left open.
TreeFiles withoutTrimmed(TreeFiles files, const TreeFiles& before, const TreeFiles& after);

// Temporary files of ours left anywhere in the tree.
std::string leftovers(const TempTree& tree);

}  // namespace testing_support
