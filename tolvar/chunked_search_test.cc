#include "tolvar/chunked_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/support/user_list_line.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;
using testing_support::userListLine;

class BeepCounter : public console::ScreenOutput {
 public:
  void beep() override { ++beeps; }
  int beeps = 0;
};

// A header line: status, ";;", recipient, ";", sender, ";", number.
std::string header(long number, std::string_view to = "0005", std::string_view from = "0001",
                   char status = ';') {
  return std::string(1, status) + ";;" + std::string(to) + ";" + std::string(from) + ";" +
         std::to_string(number);
}

// A record as the host keeps it: header line, the four value lines, a line
// with a space and `body` lines, every line ending in CR LF.
std::string record(long number, const std::vector<std::string>& body = {"  Hello."}) {
  std::string out = header(number) + "\r\n";
  out += "             To:  John Smith\r\n";
  out += "           From:  Anna Berg\r\n";
  out += "        Subject:  Message " + std::to_string(number) + "\r\n";
  out += "           Date:  01-06-92      Time:  09:05p\r\n";
  out += " \r\n";
  for (const std::string& line : body) out += line + "\r\n";
  return out;
}

// Lines of "x" that fill `bytes` bytes (at least 2), each ending in CR LF;
// none of them is a header line.
std::string filler(std::size_t bytes) {
  std::string out;
  for (std::size_t left = bytes; left > 0;) {
    std::size_t n = std::min<std::size_t>(72, left);
    if (left - n == 1) --n;
    out += std::string(n - 2, 'x') + "\r\n";
    left -= n;
  }
  return out;
}

class ChunkedSearchTest : public ::testing::Test {
 protected:
  ChunkedSearchTest() : cwd_(tree_.root()), screen_(&beeps_) {}

  bool find(std::string_view number, std::int64_t& position) {
    return findBbsMessage("CONF1\\message.txt", number, buffer_, position, &screen_);
  }

  TempTree tree_;
  ScopedCurrentDir cwd_;
  BeepCounter beeps_;
  console::Screen screen_;
  MessageLineBuffer buffer_;
};

TEST_F(ChunkedSearchTest, HeaderAtTheFirstByteIsFoundAtPositionOne) {
  tree_.write("conf1/message.txt", record(7) + record(8));
  std::int64_t position = 0;
  ASSERT_TRUE(find("7", position));
  EXPECT_EQ(position, 1);
  ASSERT_EQ(buffer_.count(), 7u);
  EXPECT_EQ(buffer_.line(1), header(7));
  EXPECT_EQ(buffer_.line(4), "        Subject:  Message 7");
  EXPECT_EQ(buffer_.line(7), "  Hello.");
  EXPECT_EQ(buffer_.line(8), "");
  EXPECT_EQ(beeps_.beeps, 0);
}

// The header line of message 4321 begins at offsets around the end of the
// first chunk, so that the chunk cuts it anywhere from its first character
// to the end of its number.
TEST_F(ChunkedSearchTest, HeaderCutByTheChunkBoundaryIsFoundWhole) {
  for (std::size_t start : {9980u, 9983u, 9986u, 9987u, 9990u, 9995u, 9999u, 10000u, 10001u}) {
    SCOPED_TRACE(start);
    tree_.write("conf1/message.txt", filler(start) + record(4321) + record(4322));
    std::int64_t position = 0;
    ASSERT_TRUE(find("4321", position));
    EXPECT_EQ(position, static_cast<std::int64_t>(start) + 1);
    EXPECT_EQ(buffer_.line(1), header(4321));
    EXPECT_EQ(buffer_.count(), 7u);
  }
}

TEST_F(ChunkedSearchTest, NextMessageIsSearchedFromBeforeTheLastFound) {
  const std::string before120 = record(1, {filler(15000)});
  const std::string message120 = record(120, {filler(25000)});
  tree_.write("conf1/message.txt", before120 + message120 + record(121));
  std::int64_t position = 0;
  ASSERT_TRUE(find("120", position));
  EXPECT_EQ(position, static_cast<std::int64_t>(before120.size()) + 1);
  EXPECT_GT(position, 10001);
  ASSERT_TRUE(find("121", position));
  EXPECT_EQ(position, static_cast<std::int64_t>(before120.size() + message120.size()) + 1);
  EXPECT_EQ(buffer_.line(1), header(121));
}

TEST_F(ChunkedSearchTest, MessageBeforeTheLastFoundIsStillFound) {
  // 130 was appended before 120 (an import and the host in between).
  const std::string message130 = record(130);
  tree_.write("conf1/message.txt", message130 + filler(30000) + "\r\n" + record(120));
  std::int64_t position = 0;
  ASSERT_TRUE(find("120", position));
  ASSERT_TRUE(find("130", position));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(buffer_.line(1), header(130));
}

TEST_F(ChunkedSearchTest, FieldsAndLongerNumbersDoNotPassForTheNumber) {
  const std::string decoys = header(120) + "\r\n" + header(1234) + "\r\n";
  const std::string wanted = header(12, "0012", "1234");
  tree_.write("conf1/message.txt", "x\r\n" + decoys + wanted + "\r\n" + "  body\r\n");
  std::int64_t position = 0;
  ASSERT_TRUE(find("12", position));
  EXPECT_EQ(position, static_cast<std::int64_t>(3 + decoys.size()) + 1);
  EXPECT_EQ(buffer_.line(1), wanted);
}

TEST_F(ChunkedSearchTest, HeaderNumberMustEndTheLine) {
  struct Case {
    std::string file;
    bool found;
  };
  const std::vector<Case> cases = {
      {header(120) + "\r\n", false},
      {header(12) + "0\r\n", false},
      {header(12) + "x\r\n", false},
      {header(12) + "   \r\n", true},   // trailing spaces
      {"\r\n" + header(12), true},      // end of the file right after the number
      {header(12) + "\r", true},        // CR alone
      {header(12) + "\n\r\n", false},   // a lone LF does not end a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    tree_.write("conf1/message.txt", c.file);
    std::int64_t position = 0;
    EXPECT_EQ(find("12", position), c.found);
  }
}

TEST_F(ChunkedSearchTest, HeaderTextInsideALineIsNotAMessage) {
  struct Case {
    std::string before;  // what precedes the header text of message 12
    bool found;
  };
  const std::vector<Case> cases = {
      {"", true},                   // the first byte of the file
      {"x\r\n", true},
      {"x\r", true},               // CR alone
      {"  see x", false},           // a caller's words in the middle of a line
      {"x\n", false},              // a lone LF ends no line
      {filler(9990) + "see", false},  // also when the chunk starts in the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.substr(0, 12));
    tree_.write("conf1/message.txt", c.before + header(12) + "\r\n  body\r\n");
    std::int64_t position = 0;
    EXPECT_EQ(find("12", position), c.found);
  }
  // The words in message 11 are passed by and the real message 12 is found.
  const std::string eleven = record(11, {"  try x" + header(12)});
  tree_.write("conf1/message.txt", eleven + record(12));
  std::int64_t position = 0;
  ASSERT_TRUE(find("12", position));
  EXPECT_EQ(position, static_cast<std::int64_t>(eleven.size()) + 1);
  EXPECT_EQ(buffer_.line(4), "        Subject:  Message 12");
}

// Found by fuzzing: the ";" marks of a header line were looked for across
// line ends. A body line ";;0000;0003;7" (a header line without its status
// character) after a CR LF or an empty line was taken for the header line of
// message 7, its line end's LF or CR read as the status; and so were two
// short lines whose ";" marks stand where a header line has them.
TEST_F(ChunkedSearchTest, HeaderLineLiesInOneLine) {
  {
    const std::string one = record(1, {";;;0", ";;;0x];7", "  bye"});
    tree_.write("conf1/message.txt", one + record(7));
    std::int64_t position = 0;
    ASSERT_TRUE(find("7", position));
    EXPECT_EQ(position, static_cast<std::int64_t>(one.size()) + 1);
    EXPECT_EQ(buffer_.line(1), header(7));
  }
  for (std::string lineEnd : {"\r\n", "\r\r", "\r\r\n"}) {
    SCOPED_TRACE(lineEnd == "\r\n" ? "CR LF" : "empty line");
    const std::string one = record(1, {"  Thanks" + lineEnd + ";;0000;0003;7", "  bye"});
    tree_.write("conf1/message.txt", one + record(7));
    std::int64_t position = 0;
    ASSERT_TRUE(find("7", position));
    EXPECT_EQ(position, static_cast<std::int64_t>(one.size()) + 1);
    EXPECT_EQ(buffer_.line(1), header(7));
  }
  // Behind a CR LF an LF is a line's own first character.
  tree_.write("conf1/message.txt", "x\r\n\n;;0000;0003;7\r\n  body\r\n");
  std::int64_t position = 0;
  ASSERT_TRUE(find("7", position));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(buffer_.line(1), "\n;;0000;0003;7");
}

TEST_F(ChunkedSearchTest, LongMessageIsReadWholeUpToTheNextHeader) {
  std::vector<std::string> body;
  for (int i = 1; i <= 400; ++i) body.push_back("  line " + std::to_string(i) + std::string(60, '.'));
  tree_.write("conf1/message.txt", record(5, body) + record(6));
  std::int64_t position = 0;
  ASSERT_TRUE(find("5", position));
  ASSERT_EQ(buffer_.count(), 6u + 400u);
  EXPECT_EQ(buffer_.line(7), body.front());
  EXPECT_EQ(buffer_.line(406), body.back());
}

TEST_F(ChunkedSearchTest, LineEndsAndTheEndOfTheFile) {
  struct Case {
    std::string tail;  // after the header line of message 9
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"\r\na\r\nb\r\n", {"a", "b"}},
      {"\ra\rb\r", {"a", "b"}},                // CR alone
      {"\r\na\nb\r\n", {"a\nb"}},              // a lone LF stays in the line
      {"\r\na\r\nlast", {"a", "last"}},        // no final line end
      {"\r\na\r\n\x1a", {"a"}},                // the DOS end-of-file mark
      {"\r\n" + header(10) + "\r\n", {header(10)}},  // line 2 never ends a record
      {"\r\na\r\n" + header(10) + "\r\nb\r\n", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    tree_.write("conf1/message.txt", header(9) + c.tail);
    std::int64_t position = 0;
    ASSERT_TRUE(find("9", position));
    std::vector<std::string> expected = {header(9)};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(buffer_.lines, expected);
  }
}

TEST_F(ChunkedSearchTest, NotFoundLeavesTheBufferSoundsTheToneAndClearsThePosition) {
  tree_.write("conf1/message.txt", record(1, {filler(12000)}) + record(2));
  std::int64_t position = 0;
  ASSERT_TRUE(find("2", position));
  const std::vector<std::string> before = buffer_.lines;
  EXPECT_FALSE(find("3", position));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(buffer_.lines, before);
  EXPECT_EQ(beeps_.beeps, 1);
}

TEST_F(ChunkedSearchTest, MissingFileFindsNothingAndIsNotCreated) {
  tree_.write("conf1/other", "");
  std::int64_t position = 0;
  EXPECT_FALSE(find("1", position));
  EXPECT_FALSE(tree_.exists("conf1/message.txt"));
  EXPECT_EQ(beeps_.beeps, 1);
}

class FindTextTest : public ::testing::Test {
 protected:
  FindTextTest() : cwd_(tree_.root()) {}
  TempTree tree_;
  ScopedCurrentDir cwd_;
};

TEST_F(FindTextTest, FindsTheNameWithoutRegardToCaseAndGivesSixtyCharacters) {
  tree_.write("Fidouser.lst", userListLine("Berg, Anna", "2:254/108") + userListLine("Smith, John", "1:234/56"));
  const std::string found = findTextInFile("FIDOUSER.LST", "smith, JOHN");
  EXPECT_EQ(found, userListLine("smith, john", "1:234/56").substr(0, 60));
}

TEST_F(FindTextTest, MatchAroundTheChunkBoundaryIsFoundWithItsWholeWindow) {
  const std::string line = userListLine("Smith, John", "1:234/56");
  for (std::size_t start : {9980u, 9989u, 9990u, 9995u, 9999u, 10000u, 10001u}) {
    SCOPED_TRACE(start);
    tree_.write("users.lst", filler(start) + line + userListLine("Zorn, Eva", "2:2/2"));
    EXPECT_EQ(findTextInFile("users.lst", "Smith, John"),
              userListLine("smith, john", "1:234/56").substr(0, 60));
  }
}

// Every line of the list begins with a name: "smith, john" inside
// "Goldsmith, John" is another user, whose line gives no address of Smith's.
TEST_F(FindTextTest, NameInsideAnotherNameIsNotAMatch) {
  const std::string smith = userListLine("Smith, John", "1:234/56");
  const std::string smithFound = userListLine("smith, john", "1:234/56").substr(0, 60);
  const std::string goldsmith = userListLine("Goldsmith, John", "1:111/1");
  struct Case {
    std::string list;
    std::string found;
  };
  const std::vector<Case> cases = {
      {goldsmith + smith, smithFound},
      {goldsmith, std::string(kPatternNotFound)},
      {"Smith, John 1:2/3\rSmith, John", "smith, john 1:2/3\rsmith, john"},  // at the start
      {"x\rSmith, John 1:2/3", "smith, john 1:2/3"},                       // after a CR alone
      // "smith" at the first byte of the second chunk, "Gold" in the first.
      {filler(9986) + goldsmith + smith, smithFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.substr(0, 20));
    tree_.write("users.lst", c.list);
    EXPECT_EQ(findTextInFile("users.lst", "Smith, John"), c.found);
  }
}

TEST_F(FindTextTest, NotFoundShortEndAndMissingFile) {
  tree_.write("users.lst", userListLine("Berg, Anna", "2:254/108") + "Smith, John 1:2/3");
  EXPECT_EQ(findTextInFile("users.lst", "Smith, Joan"), kPatternNotFound);
  EXPECT_EQ(findTextInFile("users.lst", "smith, john"), "smith, john 1:2/3");
  EXPECT_EQ(findTextInFile("nolist.lst", "Smith, John"), kPatternNotFound);
  EXPECT_FALSE(tree_.exists("nolist.lst"));
}

}  // namespace

// Started where message.ndx puts a message, the search finds what it finds
// from the start of the file: the same header line, the same lines, the same
// position for the next search; a place that does not hold the header line
// (an index that is out of date) leaves the search as it was.
TEST(FindBbsMessage, StartedAtTheIndexOffsetFindsWhatTheSearchFinds) {
  TempTree tree;
  std::string text;
  IndexOffsets offsets;
  std::vector<long> numbers;
  for (long n = 1; n <= 300; ++n) {
    if (n % 17 == 0) text += "  a caller's line with ;;;0005;0001;" + std::to_string(n + 1) + "\r\n";
    std::vector<std::string> body;
    for (long k = 0; k < n % 40; ++k) body.push_back("  text line " + std::to_string(k) + " of " + std::to_string(n));
    if (n % 23 == 0) body.push_back(std::string(12000, 'x'));  // longer than a chunk
    offsets.add(n, static_cast<std::int64_t>(text.size()));
    text += record(n, body);
    numbers.push_back(n);
  }
  offsets.add(301, 5);  // an offset that holds no header line of 301
  offsets.finish();
  tree.write("message.txt", text);
  const std::string path = (tree.root() / "message.txt").string();

  // In ascending order as the export goes, with gaps, and once out of order.
  std::vector<long> wanted = {3, 4, 17, 18, 40, 120, 119, 121, 250, 299, 300, 301, 302};
  std::int64_t plainPosition = 0;
  std::int64_t startedPosition = 0;
  for (long n : wanted) {
    SCOPED_TRACE(n);
    MessageLineBuffer plain, started;
    const bool foundPlain = findBbsMessage(path, std::to_string(n), plain, plainPosition, nullptr);
    const bool foundStarted =
        findBbsMessage(path, std::to_string(n), started, startedPosition, nullptr, offsets.find(n));
    EXPECT_EQ(foundStarted, foundPlain);
    EXPECT_EQ(startedPosition, plainPosition);
    EXPECT_EQ(started.lines, plain.lines);
  }
  EXPECT_EQ(offsets.find(7), static_cast<std::int64_t>(text.find(header(7) + "\r\n")));
  EXPECT_EQ(offsets.find(999), -1);
}

// Of two header lines of one number, the search after an earlier message
// takes the first one after where it starts, as without the index.
TEST(FindBbsMessage, AnEarlierHeaderLineOfTheNumberStillComesFirst) {
  TempTree tree;
  const std::string text = record(1) + record(2) + record(3) + record(2, {"  the second 2"});
  tree.write("message.txt", text);
  const std::string path = (tree.root() / "message.txt").string();
  const std::int64_t second = static_cast<std::int64_t>(text.rfind(header(2)));
  std::int64_t position = 0;
  MessageLineBuffer lines;
  ASSERT_TRUE(findBbsMessage(path, "1", lines, position, nullptr, 0));
  ASSERT_TRUE(findBbsMessage(path, "2", lines, position, nullptr, second));
  EXPECT_EQ(position, static_cast<std::int64_t>(text.find(header(2))) + 1);
  EXPECT_EQ(lines.line(7), "  Hello.");
}
