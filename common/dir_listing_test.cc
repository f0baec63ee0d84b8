/*
 * Exercises the directory listing against files written into a temporary tree, and the separator,
 * trimming, number and sorting helpers against literal values. Each test that lists files builds
 * its own tree, so it does not depend on files left by another.
 */
#include "common/dir_listing.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace {

using testing_support::TempTree;

// Makes a listing comparable with a fixed list, since names arrive in directory order, which a
// test cannot count on.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListFiles, MatchesWildcardsWithoutRegardToCase) {
  TempTree tree;
  for (const char* name : {"12.MSG", "7.msg", "123.Msg", "12.msg.bak", "msg", ".9.msg", "message.txt"})
    tree.write(std::string("conf/") + name, "x");
  tree.write("conf/sub.msg/inner", "x");  // a directory is never listed as a file
  std::string path = (tree.root() / "conf").string();
  // In plain string order "12.MSG" comes before "123.Msg" because '.' is less than '3'. The name
  // ".9.msg" is expected to stay out although it ends in ".msg".
  EXPECT_EQ(sorted(listFiles(path, "*.msg")), (std::vector<std::string>{"12.MSG", "123.Msg", "7.msg"}));
  EXPECT_EQ(path.back(), '\\');
  EXPECT_EQ(listFiles(path, "12.msg"), (std::vector<std::string>{"12.MSG"}));
  EXPECT_TRUE(listFiles(path, "124.msg").empty());
  std::string missing = (tree.root() / "nowhere").string();
  EXPECT_TRUE(listFiles(missing, "*.msg").empty());
}

TEST(ListFiles, PathSeparatorRule) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"", ""}, {"D:", "D:"}, {"D:\\MAIL", "D:\\MAIL\\"}, {"D:\\MAIL\\", "D:\\MAIL\\"}};
  for (const Case& c : cases) {
    std::string path = c.in;
    addPathSeparator(path);
    EXPECT_EQ(path, c.out);
  }
}

TEST(ListDirectoriesAndFiles, SubdirectoryStartsWithDotDot) {
  TempTree tree;
  tree.write("conf/origin", "x");
  std::string path = (tree.root() / "conf").string();
  std::vector<std::string> files, directories;
  // A pattern ending in a dot has to match a name that has no extension.
  listDirectoriesAndFiles(path, "origin.", files, directories);
  EXPECT_EQ(directories, (std::vector<std::string>{".."}));
  EXPECT_EQ(files, (std::vector<std::string>{"origin"}));
  tree.write("conf/Inner/x", "x");
  // The same vectors go in again: directories is cleared and files replaced, so ".." must not
  // appear twice.
  listDirectoriesAndFiles(path, "*.*", files, directories);
  EXPECT_EQ(directories, (std::vector<std::string>{"..", "Inner"}));
}

TEST(TrimAtNul, CutsAtNulOrTrailingSpaces) {
  EXPECT_EQ(trimAtNul(std::string("abc\0  ", 6)), "abc");
  EXPECT_EQ(trimAtNul("abc   "), "abc");
  // Spaces are removed only when there is no NUL, so the two in front of it stay.
  EXPECT_EQ(trimAtNul(std::string("ab  \0", 5)), "ab  ");
}

TEST(MessageNumberOfName, ReadsTheTextBeforeTheFirstDot) {
  EXPECT_EQ(messageNumberOfName("123.MSG"), 123);
  EXPECT_EQ(messageNumberOfName("7.msg"), 7);
  EXPECT_EQ(messageNumberOfName("abc.msg"), 0);
  EXPECT_EQ(messageNumberOfName("12"), 12);
}

TEST(SortAscending, SortsTheGivenPlaces) {
  std::vector<long> numbers{5, 3, 9, 3};
  sortAscending(numbers, 1, 4);
  EXPECT_EQ(numbers, (std::vector<long>{3, 3, 5, 9}));
  std::vector<long> partial{9, 8, 7, 6};
  sortAscending(partial, 2, 3);
  // Places 2 and 3 hold 8 and 7, which swap; 9 and 6 lie outside the range.
  EXPECT_EQ(partial, (std::vector<long>{9, 7, 8, 6}));
  sortAscending(partial, 3, 3);
  sortAscending(partial, 4, 1);
  EXPECT_EQ(partial, (std::vector<long>{9, 7, 8, 6}));
}

}  // namespace
