/*
 * Checks the DOS wildcard matcher on bare strings, then the directory search, deletion by pattern
 * and the subdirectory test on real files. The file tests share one setup: fill a temporary tree,
 * make its root the current directory, then call with DOS paths relative to it. The tree has to be
 * filled and entered before the first call, since those paths lead nowhere otherwise.
 */
#include "platform/dir_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/files.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

TEST(MatchesDosPattern, WildcardTable) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // Stem and extension are matched apart. "1.msg" fits "1?.msg" because the "?" falls past the end
  // of "1", but not "?1.msg", where the "?" uses up the "1" and leaves nothing for the literal.
  // "ninechars" fails on length: nine characters against eight "?".
  const Case cases[] = {
      {"7.msg", "*.msg", true},
      {"123.MSG", "*.msg", true},
      {"12.msg.bak", "*.msg", false},
      {"msg", "*.msg", false},
      {"12.msgx", "*.msg", false},
      {"124.MSG", "124.msg", true},
      {"1240.msg", "124.msg", false},
      {"12.msg", "124.msg", false},
      {"MESSAGE.BAK", "message.bak", true},
      {"message.ba", "message.bak", false},
      {"TOLVAR.DAT", "????????.???", true},
      {"conf1", "????????.???", true},
      {"a.b", "????????.???", true},
      {"ninechars.txt", "????????.???", false},
      {"12.msg", "1?.msg", true},
      {"1.msg", "1?.msg", true},  // "?" at the end may match nothing
      {"1.msg", "?1.msg", false},
      {"anything.txt", "*.*", true},
      {"noext", "*.*", true},
      {"noext", "*", true},
      {"with.ext", "*", false},  // no dot in the pattern: no extension
      {"noext", "*.", true},
      {"origin", "origin.   ", true},
      {"ORIGIN", "origin.   ", true},
      {"origin.txt", "origin.   ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::matchesDosPattern(c.name, c.pattern), c.matches)
        << c.name << " against " << c.pattern;
  }
}

// The search promises no order, so names are sorted before comparing; a "/" at the end marks a
// directory, letting one string check both fields.
std::vector<std::string> sortedNames(const std::vector<platform::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SearchDirectory, HidesDotFilesAndDirectoriesUnlessAsked) {
  TempTree tree;
  tree.write("conf/7.msg", "");
  tree.write("conf/123.MSG", "");
  tree.write("conf/.5.msg", "");
  tree.write("conf/12.msg.bak", "");
  tree.write("conf/sub.msg/inside", "");
  tree.write("conf/.hidden/inside", "");
  ScopedCurrentDir here(tree.root());

  // "12.msg.bak" drops out because its extension is "bak", and "sub.msg" because it is a
  // directory.
  EXPECT_EQ(sortedNames(platform::searchDirectory("conf\\", "*.msg", false)),
            (std::vector<std::string>{"123.MSG", "7.msg"}));
  // Also covers a directory given in another case and without the closing backslash.
  EXPECT_EQ(sortedNames(platform::searchDirectory("CONF", "*.msg", true)),
            (std::vector<std::string>{"123.MSG", "7.msg", "sub.msg/"}));
  EXPECT_TRUE(platform::searchDirectory("missing\\", "*.*", true).empty());
}

TEST(SearchDirectory, PlainNameTestsForOneFile) {
  TempTree tree;
  tree.write("conf/124.MSG", "");
  ScopedCurrentDir here(tree.root());
  auto found = platform::searchDirectory("conf\\", "124.msg", false);
  // Stops the test here when nothing was found, as found[0] below needs an entry.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "124.MSG");
  EXPECT_TRUE(platform::searchDirectory("conf\\", "125.msg", false).empty());
}

TEST(SearchDirectory, EmptyPathIsTheCurrentDirectory) {
  TempTree tree;
  tree.write("Tolvar.cfg", "");
  ScopedCurrentDir here(tree.root());
  EXPECT_EQ(sortedNames(platform::searchDirectory("", "tolvar.cfg", false)),
            (std::vector<std::string>{"Tolvar.cfg"}));
}

TEST(DeleteFiles, DeletesOnlyMatchingOrdinaryFiles) {
  TempTree tree;
  tree.write("conf/1.msg", "");
  tree.write("conf/2.MSG", "");
  tree.write("conf/message.txt", "keep");
  tree.write("conf/.3.msg", "keep");
  ScopedCurrentDir here(tree.root());
  // The hidden ".3.msg" is not counted, though its extension fits.
  EXPECT_EQ(platform::deleteFiles("conf\\", "*.msg"), 2);
  EXPECT_FALSE(tree.exists("conf/1.msg"));
  EXPECT_FALSE(tree.exists("conf/2.MSG"));
  EXPECT_TRUE(tree.exists("conf/message.txt"));
  EXPECT_TRUE(tree.exists("conf/.3.msg"));
  EXPECT_EQ(platform::deleteFiles("conf\\", "*.msg"), 0);
}

TEST(IsSubdirectory, OnlyTheRootHasNoParent) {
  TempTree tree;
  tree.write("conf/x", "");
  ScopedCurrentDir here(tree.root());
  EXPECT_TRUE(platform::isSubdirectory("conf\\"));
  // hostPath() turns both "" and "\" into ".", so only the DOS text can tell this case from the
  // root below.
  EXPECT_TRUE(platform::isSubdirectory(""));
  EXPECT_FALSE(platform::isSubdirectory("\\"));
  EXPECT_FALSE(platform::isSubdirectory("missing\\"));
}

}  // namespace
