/*
 * Runs the trim on real files in a temporary tree and checks the count it returns and, in most
 * tests, which files are left. The file counts, highest numbers H and keep counts K are chosen
 * around the threshold K + 5, the limit H - K + 2 and its cap at H + 1.
 */
#include "purnox/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

class StoredMessages : public ::testing::Test {
 protected:
  void makeFiles(long first, long last) {
    for (long n = first; n <= last; ++n) tree.write("CONF/" + std::to_string(n) + ".MSG", "x");
  }
  std::string dir() const { return "CONF\\"; }
  bool has(long n) const { return tree.exists("CONF/" + std::to_string(n) + ".MSG"); }

  TempTree tree;
  // Needs tree.root(), so it must be declared after tree; members are destroyed in reverse order,
  // so it goes first.
  ScopedCurrentDir cwd{tree.root()};
};

// 12 is not above 15, so the trim returns before it looks at numbers; by the limit 100 - 10 + 2 =
// 92 alone, 2 to 12 would go.
TEST_F(StoredMessages, TwelveFilesWithKeepTenAreNotMoreThanKeepPlusFive) {
  makeFiles(1, 12);
  EXPECT_EQ(trimStoredMessages(dir(), 100, 10).deleted, 0);
  for (long n = 1; n <= 12; ++n) EXPECT_TRUE(has(n)) << n;
}

TEST_F(StoredMessages, SixteenFilesWithKeepTenLoseEverythingBelowHMinusEightBut1) {
  makeFiles(1, 16);
  // H - K + 2 = 8: 2 to 7 go, 1 stays.
  EXPECT_EQ(trimStoredMessages(dir(), 16, 10).deleted, 6);
  EXPECT_TRUE(has(1));
  for (long n = 2; n <= 7; ++n) EXPECT_FALSE(has(n)) << n;
  for (long n = 8; n <= 16; ++n) EXPECT_TRUE(has(n)) << n;
}

TEST_F(StoredMessages, ANameWithoutDigitsCountsAsNumberZero) {
  makeFiles(1, 16);
  tree.write("CONF/README.MSG", "x");
  tree.write("CONF/notes.txt", "x");
  EXPECT_EQ(trimStoredMessages(dir(), 16, 10).deleted, 7);
  EXPECT_FALSE(tree.exists("CONF/README.MSG"));
  EXPECT_TRUE(tree.exists("CONF/notes.txt"));
}

// The limit is min(0 - 2 + 2, 0 + 1) = 0, and not even README.MSG, number 0, lies below it.
TEST_F(StoredMessages, NothingGoesWhenHIsZeroAndKeepIsTwoOrMore) {
  makeFiles(1, 20);
  tree.write("CONF/README.MSG", "x");
  EXPECT_EQ(trimStoredMessages(dir(), 0, 2).deleted, 0);
  EXPECT_TRUE(tree.exists("CONF/README.MSG"));
}

TEST_F(StoredMessages, KeepZeroNeverDeletesMailAboveTheHighestNumber) {
  // Read literally, keep 0 would delete H + 1, which Tolvar has not imported.
  makeFiles(1, 12);
  // The limit is min(10 - 0 + 2, 10 + 1) = 11, so the nine files 2 to 10 go.
  EXPECT_EQ(trimStoredMessages(dir(), 10, 0).deleted, 9);
  EXPECT_TRUE(has(1));
  for (long n = 2; n <= 10; ++n) EXPECT_FALSE(has(n)) << n;
  EXPECT_TRUE(has(11));
  EXPECT_TRUE(has(12));
}

TEST_F(StoredMessages, MoreThanFiveThousandFilesAreTrimmedWhole) {
  makeFiles(1, 5200);
  // H - K + 2 = 5102: 2 to 5101 go.
  EXPECT_EQ(trimStoredMessages(dir(), 5200, 100).deleted, 5100);
  EXPECT_TRUE(has(1));
  EXPECT_FALSE(has(2));
  EXPECT_FALSE(has(5101));
  EXPECT_TRUE(has(5102));
  EXPECT_TRUE(has(5200));
}

TEST_F(StoredMessages, AMissingDirectoryDeletesNothing) {
  EXPECT_EQ(trimStoredMessages("NONE\\", 100, 0).deleted, 0);
}

}  // namespace
