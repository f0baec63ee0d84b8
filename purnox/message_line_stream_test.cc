/*
 * Checks how MessageLineStream cuts a file into lines, using real files named message.bak in a
 * temporary current directory. Cases with a file go through linesOf, which writes the bytes, calls
 * next() until it returns false and asks complete() after that. The missing file is tried on the
 * stream itself.
 */
#include "purnox/message_line_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

std::vector<std::string> linesOf(const std::string& bytes, bool* complete = nullptr) {
  TempTree tree;
  ScopedCurrentDir cwd(tree.root());
  tree.write("message.bak", bytes);
  MessageLineStream stream("message.bak");
  std::vector<std::string> lines;
  std::string line;
  while (stream.next(line)) lines.push_back(line);
  if (complete) *complete = stream.complete();
  return lines;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(MessageLineStream, LinesEndAtCrLfOrALoneCrNeverAtALoneLf) {
  // In "a\r\r\n" the first CR ends "a" and the CR LF ends an empty line. The NUL case gives its
  // length, 3 + 1 + 6 + 2 = 12, because a plain literal would stop at the NUL.
  const LineCase cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\rb\r\n", {"a", "b"}},
      {"a\nb\r\n", {"a\nb"}},
      {"a\r\r\n", {"a", ""}},
      {"last line without end", {"last line without end"}},
      {std::string("nul\0inside\r\n", 12), {std::string("nul\0inside", 10)}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(linesOf(c.bytes), c.lines) << c.bytes;
}

TEST(MessageLineStream, ACrLfSplitBetweenTwoPiecesIsOneLineEnd) {
  // The reader takes 65536 bytes at a time: the CR is the last byte of the
  // first piece, its LF the first of the second.
  const std::string first(65535, 'a');
  bool complete = false;
  std::vector<std::string> lines = linesOf(first + "\r\nnext\r\n", &complete);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "next");
  EXPECT_TRUE(complete);
}

TEST(MessageLineStream, LinesLongerThanAPieceComeWhole) {
  // With the 3 bytes before it the line runs over four pieces of 65536 bytes, so next() has to
  // join them.
  const std::string longLine(200000, 'x');
  std::vector<std::string> lines = linesOf("a\r\n" + longLine + "\r\nb", nullptr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], "b");
}

TEST(MessageLineStream, AMissingFileIsNotComplete) {
  TempTree tree;
  ScopedCurrentDir cwd(tree.root());
  MessageLineStream stream("message.bak");
  std::string line;
  EXPECT_FALSE(stream.ok());
  EXPECT_FALSE(stream.next(line));
  EXPECT_FALSE(stream.complete());
}

}  // namespace
