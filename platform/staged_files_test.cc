#include "platform/staged_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/fault_injection.h"
#include "tests/support/temp_tree.h"

namespace {

using platform::NewFileResult;
using platform::StagedFiles;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// Files of a batch appear under their names only at commit, whole, and a
// name that is taken (in any case) is never written over. Both ways of
// writing them: as files without a name, and, where the file system cannot
// make those, under a temporary name.
TEST(StagedFiles, AppearOnlyWholeAtCommitAndNeverOverAnExistingName) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "temporary name");
    TempTree tree;
    ScopedCurrentDir here(tree.root());
    tree.write("conf/58.MSG", "from the network");
    StagedFiles staged;
    // The first write point of each add is the file without a name.
    if (!unnamed) platform::faults::arm(platform::faults::Action::Fail, 1, EOPNOTSUPP);
    ASSERT_TRUE(staged.add("conf\\57.msg", "fifty-seven"));
    if (!unnamed) platform::faults::arm(platform::faults::Action::Fail, 1, EOPNOTSUPP);
    ASSERT_TRUE(staged.add("conf\\58.msg", "fifty-eight"));
    platform::faults::disarm();
    EXPECT_FALSE(tree.exists("conf/57.msg"));
    EXPECT_EQ(tree.exists("conf/57.msg.tmp"), !unnamed);

    const auto done = staged.commit();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].result, NewFileResult::Written);
    EXPECT_EQ(done[1].result, NewFileResult::Exists);
    EXPECT_EQ(tree.read("conf/57.msg"), "fifty-seven");
    EXPECT_EQ(tree.read("conf/58.MSG"), "from the network");
    EXPECT_FALSE(tree.exists("conf/58.msg"));
    EXPECT_FALSE(tree.exists("conf/57.msg.tmp"));
    EXPECT_FALSE(tree.exists("conf/58.msg.tmp"));
  }
}

// A failure other than "cannot be made here" is a failure, and what was not
// committed leaves nothing behind.
TEST(StagedFiles, AFailedAddOrABatchNotCommittedLeavesNothing) {
  TempTree tree;
  ScopedCurrentDir here(tree.root());
  tree.write("conf/x", "");
  {
    StagedFiles staged;
    platform::faults::arm(platform::faults::Action::Fail, 1, ENOSPC);
    EXPECT_FALSE(staged.add("conf\\57.msg", "bytes"));
    platform::faults::disarm();
    EXPECT_EQ(platform::lastFailure().code, ENOSPC);
    ASSERT_TRUE(staged.add("conf\\58.msg", "bytes"));
    platform::faults::arm(platform::faults::Action::Fail, 1, EOPNOTSUPP);
    ASSERT_TRUE(staged.add("conf\\59.msg", "bytes"));
    platform::faults::disarm();
  }  // never committed
  for (const auto& entry : std::filesystem::directory_iterator(tree.path("conf")))
    EXPECT_EQ(entry.path().filename(), "x");
}

// The sync before the names is of the file system that holds the files,
// wherever the program runs; when it fails, no file gets its name.
TEST(StagedFiles, AFailedSyncOfTheirFileSystemGivesNoFileItsName) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "temporary name");
    TempTree tree;
    ScopedCurrentDir here(tree.root());
    tree.write("conf/x", "");
    StagedFiles staged;
    if (!unnamed) platform::faults::arm(platform::faults::Action::Fail, 1, EOPNOTSUPP);
    ASSERT_TRUE(staged.add("conf\\57.msg", "fifty-seven"));
    // The commit's first write point is the sync.
    platform::faults::arm(platform::faults::Action::Fail, 1, EIO);
    const auto done = staged.commit();
    platform::faults::disarm();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].result, NewFileResult::Failed);
    EXPECT_EQ(done[0].failure.hostPath, "conf");
    EXPECT_EQ(done[0].failure.code, EIO);
    EXPECT_FALSE(tree.exists("conf/57.msg"));
    EXPECT_FALSE(tree.exists("conf/57.msg.tmp"));
  }
}

}  // namespace
