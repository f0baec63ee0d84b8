/*
 * Exercises the file functions, File and LineReader on real files in a temporary folder. The
 * fixture makes that folder current, so the short relative names in the tests resolve inside it.
 * Contents are set up or checked through tree_, apart from the functions under test, and names are
 * often given in another case than on disk, because a DOS name has to find its file whatever its
 * case. The line tests run the same bytes through LineReader and splitLines() and expect equal
 * results.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace {

using platform::File;
using platform::LineReader;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// The order of the members matters: tree_ is built before here_, which needs its root, and here_
// is destroyed first, while the folder still exists.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : here_(tree_.root()) {}
  TempTree tree_;
  ScopedCurrentDir here_;
};

TEST_F(FilesTest, WholeFileOperations) {
  EXPECT_EQ(platform::fileLength("a.txt"), -1);
  EXPECT_FALSE(platform::fileExists("a.txt"));
  // The explicit length keeps the bytes after the embedded NUL. Nine characters are written out
  // and the tenth is the literal's own terminator, so the appended byte below brings the file to
  // 11.
  ASSERT_TRUE(platform::writeFile("a.txt", std::string("one\r\n\0two", 10)));
  ASSERT_TRUE(platform::appendFile("A.TXT", "\xfe"));
  EXPECT_EQ(tree_.read("a.txt"), std::string("one\r\n\0two", 10) + "\xfe");
  EXPECT_EQ(platform::fileLength("A.txt"), 11);

  std::string bytes = "left over";
  EXPECT_TRUE(platform::readFile("a.TXT", bytes));
  EXPECT_EQ(bytes.size(), 11u);
  // `bytes` still holds the 11 bytes of the read before, so this shows that a failed read empties
  // it.
  EXPECT_FALSE(platform::readFile("missing.txt", bytes));
  EXPECT_TRUE(bytes.empty());

  ASSERT_TRUE(platform::writeFile("a.txt", "new"));
  EXPECT_EQ(tree_.read("a.txt"), "new");

  tree_.write("conf/x", "");
  EXPECT_TRUE(platform::directoryExists("CONF"));
  EXPECT_FALSE(platform::fileExists("conf"));
  EXPECT_EQ(platform::fileLength("conf"), -1);
}

TEST_F(FilesTest, CreateIfMissingKeepsAnExistingFile) {
  tree_.write("TOLVAR.DAT", "record");
  EXPECT_TRUE(platform::createIfMissing("tolvar.dat"));
  EXPECT_EQ(tree_.read("TOLVAR.DAT"), "record");
  EXPECT_TRUE(platform::createIfMissing("message.ndx"));
  EXPECT_TRUE(tree_.exists("message.ndx"));
  EXPECT_EQ(platform::fileLength("message.ndx"), 0);
}

// On a host that tells case apart, message.bak and MESSAGE.BAK are different names, and a plain
// rename would succeed and leave both. The refusal therefore depends on the target being looked up
// without regard to case.
TEST_F(FilesTest, RenameFailsWhenTheNewNameExistsInAnyCase) {
  tree_.write("message.txt", "text");
  tree_.write("MESSAGE.BAK", "old");
  EXPECT_FALSE(platform::renameFile("message.txt", "message.bak"));
  EXPECT_EQ(tree_.read("MESSAGE.BAK"), "old");
  EXPECT_FALSE(platform::renameFile("missing.txt", "other.txt"));
  ASSERT_TRUE(platform::deleteFile("message.bak"));
  EXPECT_FALSE(platform::deleteFile("message.bak"));
  EXPECT_TRUE(platform::renameFile("MESSAGE.TXT", "message.bak"));
  EXPECT_EQ(tree_.read("message.bak"), "text");
  EXPECT_FALSE(tree_.exists("message.txt"));
}

TEST_F(FilesTest, OpenFileModes) {
  {
    File missing = File::open("none.dat", File::Mode::Read);
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(tree_.exists("none.dat"));
  }
  {
    File record = File::open("tolvar.dat", File::Mode::ReadWrite);
    ASSERT_TRUE(record.ok());
    EXPECT_EQ(record.length(), 0);
    // Writing at 4 first leaves bytes 0 to 3 as a gap that the next write fills, giving
    // "0123abcd". Four bytes from 2 are then "23ab", and a read that runs past the end is cut
    // short to "cd".
    EXPECT_TRUE(record.writeAt(4, "abcd"));
    EXPECT_TRUE(record.writeAt(0, "0123"));
    EXPECT_EQ(record.readAt(2, 4), "23ab");
    EXPECT_EQ(record.readAt(6, 100), "cd");
    EXPECT_EQ(record.readAt(50, 1), "");
    EXPECT_TRUE(record.write("!"));  // after a read: still goes to the end
    EXPECT_EQ(record.length(), 9);
    EXPECT_TRUE(record.sync());
  }
  EXPECT_EQ(tree_.read("tolvar.dat"), "0123abcd!");
  {
    File log = File::open("TOLVAR.DAT", File::Mode::Append);
    ASSERT_TRUE(log.ok());
    // No close() here: the end of the block destroys `log`, which has to write the gathered byte
    // before the file is read again.
    EXPECT_TRUE(log.write("+"));
  }
  EXPECT_EQ(tree_.read("tolvar.dat"), "0123abcd!+");
  {
    File echo = File::open("Tolvar.dat", File::Mode::Write);
    ASSERT_TRUE(echo.ok());
    EXPECT_TRUE(echo.flush());
    EXPECT_EQ(echo.length(), 0);
    // The move hands over the descriptor, so `echo` is no longer ok and its destructor must not
    // close the file under `moved`.
    File moved = std::move(echo);
    EXPECT_FALSE(echo.ok());
    EXPECT_TRUE(moved.write("x"));
    moved.close();
    EXPECT_FALSE(moved.ok());
    EXPECT_FALSE(moved.write("y"));
  }
  EXPECT_EQ(tree_.read("tolvar.dat"), "x");
  tree_.write("conf/x", "");
  // On Linux a plain read-only open() of a directory succeeds, so File::open() has to refuse it
  // itself.
  EXPECT_FALSE(File::open("conf", File::Mode::Read).ok());
}

// Does not check ok(), so a file that cannot be opened looks the same as an empty one: no lines.
std::vector<std::string> readLines(const std::string& path, LineReader::LineEnds ends) {
  LineReader reader(path, ends);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST_F(FilesTest, LineEndRules) {
  struct Case {
    std::string bytes;
    Lines dos;
    Lines any;
  };
  // In "a\r\r\nb" the first CR ends "a" and the CR LF after it ends an empty line. In "a\n\rb" the
  // LF belongs to the line under Dos, while under Any it ends "a" and the CR then ends an empty
  // line.
  const Case cases[] = {
      {"", {}, {}},
      {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"a\rb", {"a", "b"}, {"a", "b"}},
      {"a\nb\r\n", {"a\nb"}, {"a", "b"}},
      {"last", {"last"}, {"last"}},
      {"\r\n\r\n", {"", ""}, {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\n\rb", {"a\n", "b"}, {"a", "", "b"}},
      {"x\r", {"x"}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    tree_.write("lines.txt", c.bytes);
    EXPECT_EQ(readLines("lines.txt", LineReader::LineEnds::Dos), c.dos);
    EXPECT_EQ(readLines("LINES.TXT", LineReader::LineEnds::Any), c.any);
    // Starts filled, and is used again for the second call, to show that old lines are dropped.
    Lines split{"left over"};
    platform::splitLines(c.bytes, LineReader::LineEnds::Dos, split);
    EXPECT_EQ(split, c.dos);
    platform::splitLines(c.bytes, LineReader::LineEnds::Any, split);
    EXPECT_EQ(split, c.any);
  }
}

TEST_F(FilesTest, LineEndSplitAcrossReadPieces) {
  const std::size_t piece = LineReader::kPieceSize;
  // CR is the last byte of the first piece, LF the first of the next.
  std::string first(piece - 1, 'a');
  // A reader that ended the line at the CR without looking into the next piece would give "\nnext"
  // under Dos and an extra empty line under Any.
  std::string bytes = first + "\r\nnext\r\n";
  tree_.write("message.txt", bytes);
  EXPECT_EQ(readLines("message.txt", LineReader::LineEnds::Dos), (Lines{first, "next"}));
  EXPECT_EQ(readLines("message.txt", LineReader::LineEnds::Any), (Lines{first, "next"}));

  // A line longer than several pieces, and a lone CR exactly at the boundary.
  std::string longLine(piece * 2 + 17, 'b');
  tree_.write("long.txt", longLine + "\r" + std::string(piece - 2, 'c') + "\rend");
  EXPECT_EQ(readLines("long.txt", LineReader::LineEnds::Dos),
            (Lines{longLine, std::string(piece - 2, 'c'), "end"}));

  // The file ends in the CR at the end of a full piece.
  tree_.write("edge.txt", std::string(piece - 1, 'd') + "\r");
  // The file is exactly one piece long, so nothing follows the CR. It must still end the line,
  // with no empty line after it.
  EXPECT_EQ(readLines("edge.txt", LineReader::LineEnds::Dos), (Lines{std::string(piece - 1, 'd')}));
}

TEST_F(FilesTest, LineReaderOnMissingFile) {
  LineReader reader("missing.txt", LineReader::LineEnds::Any);
  EXPECT_FALSE(reader.ok());
  std::string line = "x";
  EXPECT_FALSE(reader.next(line));
}

}  // namespace

// Small reads served from a kept block, copied or seen in place, give the
// bytes of the file wherever they fall: before, inside and across the
// block, stepping back and on, up to the file's end.
TEST_F(FilesTest, KeptBlockGivesTheFilesBytes) {
  std::string bytes;
  // Each number differs from the others, so bytes served from a wrong offset would not match.
  for (int i = 0; bytes.size() < 300000; ++i) bytes += std::to_string(i * 7919) + (i % 5 ? ";" : "\r\n");
  tree_.write("big.txt", bytes);
  File file = File::open("big.txt", File::Mode::Read);
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file.viewAt(0, 10).empty());  // no block kept yet
  file.keepReadBlock(64 * 1024);
  struct Read {
    std::int64_t offset;
    std::size_t count;
  };
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  // 16384 is a quarter of the 65536 byte block, the largest count served from it. The read at size
  // - 10 gets only 10 of its 100 bytes, and the one at size + 5 gets none.
  const Read reads[] = {{0, 100},        {70000, 4096},  {60000, 16384}, {69000, 3000},
                        {200000, 12000}, {150000, 1},    {size - 10, 100}, {size - 5000, 4096},
                        {100, 16384},    {size + 5, 10}, {131072, 16384}, {131071, 2},
                        // on in steps that cross the block's end: its rest is kept
                        {180000, 16384}, {235000, 16384}, {size - 30000, 16384}, {size - 100, 100}};
  for (const Read& r : reads) {
    // substr() throws when the offset lies beyond the end, hence the test for the read at size +
    // 5.
    const std::string expected =
        r.offset < size ? bytes.substr(static_cast<std::size_t>(r.offset), r.count) : std::string();
    // The view is copied into a string at once, because the readAt() that follows may invalidate
    // it.
    EXPECT_EQ(std::string(file.viewAt(r.offset, r.count)), expected) << r.offset;
    EXPECT_EQ(file.readAt(r.offset, r.count), expected) << r.offset;
  }
  EXPECT_TRUE(file.viewAt(0, 16385).empty());  // more than a quarter of the block
  EXPECT_FALSE(file.readFailed());
}
