#include "platform/read_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

using testing_support::TempTree;

struct Line {
  std::int64_t offset = 0;
  std::string text;
  bool operator==(const Line&) const = default;
};

// The lines by the host's rule, with their offsets, one byte at a time.
std::vector<Line> referenceLines(const std::string& bytes) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t cr = bytes.find('\r', at);
    if (cr == std::string::npos) {
      lines.push_back({static_cast<std::int64_t>(at), bytes.substr(at)});
      break;
    }
    lines.push_back({static_cast<std::int64_t>(at), bytes.substr(at, cr - at)});
    at = cr + 1;
    if (at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return lines;
}

// Texts that put line ends, lone LFs and semicolons next to each other and
// across the ends of blocks.
std::string randomText(std::uint32_t seed, std::size_t length) {
  const char* pieces[] = {"\r\n", "\r", "\n", ";", ";;", ";;;0001;0002;3", "P;;0005;0001;61", "word ",
                          "x", "\r\n;;", "\r;", "\n;;", "K;;0000;0000;7   "};
  std::string text;
  while (text.size() < length) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    text += pieces[seed % (sizeof pieces / sizeof pieces[0])];
  }
  return text;
}

}  // namespace

TEST(DosLines, GivesTheLinesAndOffsetsOfTheHostsRule) {
  TempTree tree;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string bytes = randomText(seed, seed % 5 == 0 ? 50 : 20000);
    tree.write("t.txt", bytes);
    platform::File file = platform::File::open((tree.root() / "t.txt").string(), platform::File::Mode::Read);
    platform::DosLines lines(file, 0, platform::kPageSize);
    std::vector<Line> got;
    std::string_view line;
    while (lines.next(line)) got.push_back({lines.lineOffset(), std::string(line)});
    EXPECT_TRUE(lines.complete());
    EXPECT_EQ(lines.offset(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(got, referenceLines(bytes)) << "seed " << seed;
  }
}

// One pass over the lines gives what next() gives, with each line's end,
// whatever the block size.
TEST(DosLines, OnePassGivesEveryLineWithItsEnd) {
  TempTree tree;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string bytes = randomText(seed * 31, seed % 5 == 0 ? 50 : 20000) + (seed % 3 ? "\r\n" : "");
    tree.write("t.txt", bytes);
    platform::File file = platform::File::open((tree.root() / "t.txt").string(), platform::File::Mode::Read);
    std::vector<Line> got;
    std::vector<std::size_t> ends;
    EXPECT_TRUE(platform::forEachDosLine(
        file,
        [&](std::string_view line, std::int64_t offset, std::size_t end) {
          got.push_back({offset, std::string(line)});
          ends.push_back(end);
        },
        0, seed % 2 ? platform::kPageSize : platform::ReadWindow::kBlockSize));
    const std::vector<Line> expected = referenceLines(bytes);
    EXPECT_EQ(got, expected) << "seed " << seed;
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
      const std::size_t next = i + 1 < expected.size() ? static_cast<std::size_t>(expected[i + 1].offset) : bytes.size();
      EXPECT_EQ(ends[i], next - static_cast<std::size_t>(expected[i].offset) - expected[i].text.size()) << i;
    }
  }
}

// Skipping hands out exactly the lines with ";;" in columns 2-3, at their
// offsets, whatever the block size.
TEST(DosLines, SkipsToEveryPossibleHeaderLine) {
  TempTree tree;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string bytes = randomText(seed * 7919, seed % 6 == 0 ? 40 : 30000);
    tree.write("t.txt", bytes);
    std::vector<Line> expected;
    for (const Line& l : referenceLines(bytes))
      if (l.text.size() > 2 && l.text[1] == ';' && l.text[2] == ';') expected.push_back(l);
    platform::File file = platform::File::open((tree.root() / "t.txt").string(), platform::File::Mode::Read);
    platform::DosLines lines(file, 0, platform::kPageSize);
    std::vector<Line> got;
    std::string_view line;
    // Now and then a line is taken without skipping, as the pack does
    // within a kept record.
    std::size_t round = 0;
    for (;;) {
      if (round++ % 3 != 0) {
        if (!lines.skipToPossibleHeader()) break;
      }
      if (!lines.next(line)) break;
      if (line.size() > 2 && line[1] == ';' && line[2] == ';') got.push_back({lines.lineOffset(), std::string(line)});
    }
    EXPECT_EQ(got, expected) << "seed " << seed;
  }
}

// Lines taken as they stand are the lines next() would give, each with
// CR LF: never a possible header line, never one from `stopAt` on, whatever
// the block size; what is not taken next() gives.
TEST(DosLines, TakesPlainLinesAsNextWouldGiveThem) {
  TempTree tree;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::string bytes = randomText(seed * 104729, seed % 6 == 0 ? 40 : 30000);
    // Long runs of plain lines, as a kept record's body has them, now and
    // then with a lone CR somewhere within.
    if (seed % 2 == 0) {
      std::string run = std::string(9000, 'w') + "\r\nplain\r\n\nlf\r\n";
      if (seed % 4 == 0) run[seed * 37 % 9000] = '\r';
      bytes.insert(bytes.size() / 3, run);
    }
    tree.write("t.txt", bytes);
    const std::vector<Line> reference = referenceLines(bytes);
    std::string expected;
    for (const Line& l : reference) expected += l.text + "\r\n";
    const std::int64_t stopAt = seed % 3 == 0 ? -1 : static_cast<std::int64_t>(bytes.size() * (seed % 5) / 5);
    platform::File file = platform::File::open((tree.root() / "t.txt").string(), platform::File::Mode::Read);
    platform::DosLines lines(file, 0, platform::kPageSize);
    std::string got;
    std::string_view line;
    for (std::size_t round = 0;; ++round) {
      const std::int64_t from = lines.offset();
      std::string_view taken;
      if (round % 4 != 0 && lines.takePlainLines(taken, stopAt)) {
        ASSERT_TRUE(taken.ends_with("\r\n")) << "seed " << seed;
        for (const Line& l : reference) {
          if (l.offset < from || l.offset >= from + static_cast<std::int64_t>(taken.size())) continue;
          EXPECT_FALSE(l.text.size() > 2 && l.text[1] == ';' && l.text[2] == ';') << "seed " << seed;
          EXPECT_TRUE(stopAt < 0 || l.offset < stopAt) << "seed " << seed;
          EXPECT_EQ(bytes.find('\r', static_cast<std::size_t>(l.offset)), bytes.find("\r\n", static_cast<std::size_t>(l.offset)));
        }
        EXPECT_EQ(lines.offset(), from + static_cast<std::int64_t>(taken.size()));
        got += taken;
        continue;
      }
      if (!lines.next(line)) break;
      got += std::string(line) + "\r\n";
    }
    EXPECT_EQ(got, expected) << "seed " << seed;
  }
}

TEST(DosLineCount, CountsPieceByPiece) {
  const std::string bytes = randomText(5, 100000) + "tail";
  platform::DosLineCount whole;
  whole.add(bytes);
  EXPECT_EQ(whole.lines(), static_cast<long>(referenceLines(bytes).size()));
  platform::DosLineCount pieces;
  for (std::size_t at = 0; at < bytes.size(); at += 333) pieces.add(std::string_view(bytes).substr(at, 333));
  EXPECT_EQ(pieces.lines(), whole.lines());
  platform::DosLineCount ended;
  ended.add("a\r\nb\r");
  EXPECT_EQ(ended.lines(), 2);
  platform::DosLineCount empty;
  EXPECT_EQ(empty.lines(), 0);
}
