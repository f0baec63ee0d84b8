/*
 * Runs the whole packer through runPurnox on a small message tree in a temporary directory and
 * checks what it leaves behind. The fixture makes that directory the current one, because
 * Tolvar.cfg and Tolvar.log go by relative names, and fixes the clock so that log stamps can be
 * compared exactly. A test writes the configuration and the conference files, calls run(), then
 * compares files, screen rows and log. Files last from one run() to the next within a test, while
 * the screen is made new, so a second run meets what the first one left.
 */
#include "purnox/purnox_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/conference.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "purnox/sample_base.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// A screen row built from texts placed at their columns.
std::string rowOf(std::vector<std::pair<int, std::string>> pieces) {
  std::string row;
  for (const auto& [column, text] : pieces) {
    // Columns count from 1, so the row is filled up to the column before the piece: " *  1" is
    // padded from 5 to 8 characters before "General" goes to column 9. A text that already runs
    // past that column is cut there.
    row.resize(static_cast<std::size_t>(column - 1), ' ');
    row += text;
  }
  return row;
}

// Bytes after the last CR LF count as a line, but a final CR LF adds no empty one: "a\r\nb\r\n"
// gives two lines. The tests rely on this when they count index and log lines.
std::vector<std::string> splitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(bytes.substr(from, at - from));
  if (from < bytes.size()) lines.push_back(bytes.substr(from));
  return lines;
}

// A string shorter than the prefix compares unequal, so short rows need no length check.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A Dunmere tree in BBS\ with conference 1 (General) in GENERAL\ and 2 (Chat)
// in CHAT\; Tolvar.cfg in the current directory.
class PurnoxRun : public ::testing::Test {
 protected:
  // The time of `clock` below as the log writes it, month first; the two must be changed together.
  static constexpr const char* kStamp = "06-01-1992 10:20:30";

  // Both conferences are listed from the start, so an area line for 1 or 2 finds its folder unless
  // a test removes conf.dat.
  PurnoxRun() {
    tree.write("BBS/conf.dat", sample::confGroup("1;General", "GENERAL\\") +
                                   sample::confGroup("2;Chat", "CHAT\\"));
  }

  void writeConfig(const std::vector<std::string>& areaLines) {
    std::string cfg = "origin, The Sample BBS\r\ndunmere,BBS\r\n";
    for (const std::string& line : areaLines) cfg += "area," + line + "\r\n";
    tree.write("Tolvar.cfg", cfg);
  }
  // `highest` goes into the state record and is not taken from the base, so the two may differ: 16
  // with an empty base is a valid setup. A test that needs a missing or short tolvar.dat writes
  // the files itself or overwrites that one.
  void writeConference(const std::string& dir, std::int32_t number, std::int32_t highest,
                       const sample::Base& base) {
    tree.write("BBS/" + dir + "/tolvar.dat", sample::stateRecord(dir, number, highest));
    tree.write("BBS/" + dir + "/message.txt", base.text);
    tree.write("BBS/" + dir + "/message.ndx", base.index);
  }
  // Both ends are included. Calling it again puts back the files that an earlier run deleted.
  void writeStored(const std::string& dir, long first, long last) {
    for (long n = first; n <= last; ++n)
      tree.write("BBS/" + dir + "/" + std::to_string(n) + ".MSG", "stored " + std::to_string(n));
  }
  // Probes the names from 0 to upTo, so the result is in rising order. A file above upTo or
  // without a number in its name goes unseen; pass a bound above the highest number written.
  std::vector<long> storedNumbers(const std::string& dir, long upTo) const {
    std::vector<long> numbers;
    for (long n = 0; n <= upTo; ++n)
      if (tree.exists("BBS/" + dir + "/" + std::to_string(n) + ".MSG")) numbers.push_back(n);
    return numbers;
  }
  std::string file(const std::string& relative) const { return tree.read(relative); }

  std::vector<std::string> run() {
    // A new screen drops the rows and the error count of the run before. Tolvar.log is not reset:
    // it grows by the lines of each run.
    screen.emplace();
    runPurnox(*screen, clock);
    return screen->transcript();
  }
  static std::vector<std::string> rows(const std::vector<std::string>& transcript,
                                       const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& row : transcript)
      if (startsWith(row, prefix)) found.push_back(row);
    return found;
  }
  // 1-based screen row whose text begins with `prefix`, 0 when none.
  int screenRow(const std::string& prefix) const {
    // Looks at the screen as it stands after the run, top row first, so that the colours of the
    // row found can be read with cell(). It needs a run() before it, since `screen` is empty until
    // then.
    for (int r = 1; r <= console::kScreenRows; ++r)
      if (startsWith(screen->rowText(r), prefix)) return r;
    return 0;
  }
  std::vector<std::string> logLines() const { return splitCrLf(file("Tolvar.log")); }

  // `tree` must stay above `cwd`, which is built from its root; destruction in reverse order then
  // ends `cwd` before the directory's owner goes.
  TempTree tree;
  ScopedCurrentDir cwd{tree.root()};
  platform::FixedClock clock{{1992, 6, 1, 10, 20, 30}};
  std::optional<console::Screen> screen;
};

// Both ends are included; a `first` above `last` gives an empty list.
std::vector<long> range(long first, long last) {
  std::vector<long> out;
  for (long n = first; n <= last; ++n) out.push_back(n);
  return out;
}

TEST_F(PurnoxRun, TrimsAndPacksAnAreaThatNamesAKeepCountAndLeavesTheOtherAlone) {
  // The second area line stops after its flag field, with no keep count, which is what leaves CHAT
  // untouched.
  writeConfig({"1,General,2:254/108,E,30 messages", "2,,2:254/108,E"});
  writeConference("GENERAL", 1, 100, sample::base(sample::records(1, 100)));
  writeStored("GENERAL", 1, 100);
  const sample::Base chat = sample::base(sample::records(1, 50));
  writeConference("CHAT", 2, 50, chat);
  writeStored("CHAT", 1, 50);

  std::vector<std::string> transcript = run();

  // Stored: more than 35 files, so everything below 100 - 30 + 2 goes but 1.msg.
  std::vector<long> keptStored = range(72, 100);
  keptStored.insert(keptStored.begin(), 1);
  EXPECT_EQ(storedNumbers("GENERAL", 120), keptStored);
  // BBS messages below 100 - 30 = 70 go, so 1 to 69 are dropped and 31 stay, one more than the
  // keep count.
  const sample::Base packed = sample::base(sample::records(70, 100));
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), packed.text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), packed.index);
  EXPECT_FALSE(tree.exists("BBS/GENERAL/message.bak"));
  EXPECT_EQ(storedNumbers("CHAT", 60), range(1, 50));
  EXPECT_EQ(file("BBS/CHAT/message.txt"), chat.text);
  EXPECT_EQ(file("BBS/CHAT/message.ndx"), chat.index);
  // The highest numbers stay as they were.
  EXPECT_EQ(decodeStateRecord(file("BBS/GENERAL/tolvar.dat")).highest, 100);

  EXPECT_EQ(transcript.at(0), rowOf({{1, "---Purnox v1.0Beta2   'BBS message base packer'"},
                                     {50, "for Dunmere and FidoNet"}}));
  EXPECT_TRUE(startsWith(transcript.at(1), std::string(48, ' ') + "compiled on 01 Jun 92 st: "));
  EXPECT_EQ(transcript.at(2), std::string(80, '-'));
  // The summary is written over "Reading Tolvar configuration file...",
  // and nothing of that text is left.
  EXPECT_EQ(transcript.at(3), "Default Origin:   The Sample BBS");
  EXPECT_EQ(transcript.at(4), "DunMere dir:     BBS");
  EXPECT_EQ(transcript.at(5), "Areas found:     2");
  EXPECT_EQ(transcript.at(6), std::string(45, ' ') + "number of kills");
  EXPECT_EQ(transcript.at(7),
            "    #   Conference name  # of messages kept  FTS         BBS            HiMark");
  EXPECT_EQ(transcript.at(8),
            "    -------------------- ------------------- -----------------------------------");
  // Stored messages 2 to 71 make the 70 kills. A count is printed with a space in front, so the
  // one placed at column 45 has its digits from column 46, which is index 45 in the substr checks
  // below.
  EXPECT_EQ(transcript.at(9),
            rowOf({{1, " *  1"}, {9, "General"}, {26, "30"}, {45, " 70"}, {57, " 69"}, {72, " 100"}}));
  // An area without a keep count still gets its row, but prepareTrim ends it before the kill
  // counts. The name is empty because the area line leaves it empty.
  EXPECT_EQ(transcript.at(10), " *  2");
  EXPECT_EQ(transcript.at(11), rowOf({{5, ""}, {26, "Total kills:"}, {45, " 70"}, {57, " 69"}}));
  EXPECT_EQ(transcript.at(12), "");
  // The memory figures differ between machines, so the text in front of them and the closing
  // bracket are compared instead of the whole row.
  EXPECT_TRUE(startsWith(transcript.at(14), "    Purnox v1.0Beta2..................(free memory: "));
  EXPECT_EQ(transcript.back().back(), ')');
  // The kill counts and H stand under "FTS", "BBS" and "HiMark".
  EXPECT_EQ(transcript.at(9).substr(45, 2), "70");
  EXPECT_EQ(transcript.at(9).substr(57, 2), "69");
  EXPECT_EQ(transcript.at(9).substr(72, 3), "100");
  EXPECT_EQ(transcript.at(7).substr(45, 3), "FTS");
  EXPECT_EQ(transcript.at(7).substr(57, 3), "BBS");
  EXPECT_EQ(transcript.at(7).substr(72, 6), "HiMark");

  std::vector<std::string> log = logLines();
  // The start, the totals and the end: a run without errors or warnings logs nothing about single
  // areas.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], std::string("+ ") + kStamp + "  Purnox start. kill! kill! kill! kill! kill!");
  EXPECT_EQ(log[1], std::string("+ ") + kStamp + "  Total kills. FTS: 70    BBS: 69 ");
  EXPECT_TRUE(startsWith(log[2], std::string("+ ") + kStamp + "  Purnox end.     mem: "));
  EXPECT_EQ(log[2].back(), ' ');
}

TEST_F(PurnoxRun, ASecondRunChangesNothing) {
  writeConfig({"1,General,2:254/108,E,30 messages"});
  std::vector<sample::Record> recs = sample::records(1, 100);
  // Of the 31 messages from 70 to 100 this leaves 30. The second run then finds 30 index lines,
  // not more than the keep count, and packBase does not pack at all.
  recs[79].header[0] = 'K';  // 80 is marked dropped
  writeConference("GENERAL", 1, 100, sample::base(recs));
  writeStored("GENERAL", 1, 100);
  run();
  const std::string text = file("BBS/GENERAL/message.txt");
  const std::string index = file("BBS/GENERAL/message.ndx");
  // The first run leaves 1 and 72 to 100, 30 files. That is not more than 30 + 5, so the second
  // run deletes none.
  const std::vector<long> stored = storedNumbers("GENERAL", 120);
  EXPECT_EQ(splitCrLf(index).size(), 30u);

  std::vector<std::string> transcript = run();

  EXPECT_EQ(file("BBS/GENERAL/message.txt"), text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), index);
  EXPECT_EQ(storedNumbers("GENERAL", 120), stored);
  EXPECT_EQ(rows(transcript, " *  1").at(0),
            rowOf({{1, " *  1"}, {9, "General"}, {26, "30"}, {45, " 0"}, {57, " 0"}, {72, " 100"}}));
  std::vector<std::string> log = logLines();
  // Three lines from each run, the second run's after the first's, so index 4 is the second run's
  // totals.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[4], std::string("+ ") + kStamp + "  Total kills. FTS: 0    BBS: 0 ");
}

TEST_F(PurnoxRun, StoredMessagesGoOnlyWhenThereAreMoreThanKeepPlusFive) {
  writeConfig({"1,General,2:254/108,E,10 messages", "2,Chat,2:254/108,E,10 messages"});
  writeConference("GENERAL", 1, 16, sample::base({}));
  writeStored("GENERAL", 1, 12);
  writeConference("CHAT", 2, 16, sample::base({}));
  writeStored("CHAT", 1, 15);
  // This file is the sixteenth and takes the count above 10 + 5 = 15. With the 15 numbered files
  // alone nothing would go, as in GENERAL with its 12.
  tree.write("BBS/CHAT/NODIGIT.MSG", "no number");

  std::vector<std::string> transcript = run();

  EXPECT_EQ(storedNumbers("GENERAL", 20), range(1, 12));
  // 16 files: below 16 - 10 + 2 = 8 all go but 1.msg, the name without digits too.
  std::vector<long> kept = range(8, 15);
  kept.insert(kept.begin(), 1);
  EXPECT_EQ(storedNumbers("CHAT", 20), kept);
  EXPECT_FALSE(tree.exists("BBS/CHAT/NODIGIT.MSG"));
  std::vector<std::string> areaRows = rows(transcript, " *  ");
  ASSERT_EQ(areaRows.size(), 2u);
  EXPECT_EQ(areaRows[0],
            rowOf({{1, " *  1"}, {9, "General"}, {26, "10"}, {45, " 0"}, {57, " 0"}, {72, " 16"}}));
  // The 7 kills are 2 to 7, six files, and NODIGIT.MSG. An empty base has no more index lines than
  // are kept, so the BBS count is 0.
  EXPECT_EQ(areaRows[1],
            rowOf({{1, " *  2"}, {9, "Chat"}, {26, "10"}, {45, " 7"}, {57, " 0"}, {72, " 16"}}));
}

struct KeepTextCase {
  const char* keepText;
  const char* shown;         // the count text as the row shows it
  bool trimmed;              // the base was packed and old stored messages went
};

TEST_F(PurnoxRun, KeepTextsAsTheRowShowsThemAndWhatTheyTrim) {
  // The space before "messages" may be missing, but a capital M makes the text no keep count at
  // all.
  const KeepTextCase cases[] = {
      {"20 messages", "20", true},
      {"20messages", "20", true},
      {"20 Messages", "", false},
      {"just words", "", false},
  };
  for (const KeepTextCase& c : cases) {
    writeConfig({std::string("1,General,2:254/108,E,") + c.keepText});
    // The cases share one tree, so the base and the stored files are written again for each;
    // otherwise a case would start from what the one before it trimmed.
    writeConference("GENERAL", 1, 100, sample::base(sample::records(1, 100)));
    writeStored("GENERAL", 1, 100);
    std::vector<std::string> transcript = run();
    std::string row = rows(transcript, " *  1").at(0);
    if (c.trimmed) {
      EXPECT_EQ(row.substr(0, 25), rowOf({{1, " *  1"}, {9, "General"}, {26, ""}})) << c.keepText;
    }
    // A row without a count ends before column 26, where substr would throw, so a short row stands
    // for an empty count text.
    EXPECT_EQ(row.size() > 25 ? row.substr(25, std::string(c.shown).size()) : "", c.shown)
        << c.keepText;
    // With keep 20 and H = 100, BBS messages 80 to 100 stay, 21 of them. Stored messages below 100
    // - 20 + 2 = 82 go except 1.msg, which leaves 1 + 19 = 20 files.
    EXPECT_EQ(splitCrLf(file("BBS/GENERAL/message.ndx")).size(), c.trimmed ? 21u : 100u)
        << c.keepText;
    EXPECT_EQ(storedNumbers("GENERAL", 120).size(), c.trimmed ? 20u : 100u) << c.keepText;
    if (!c.trimmed) {
      EXPECT_EQ(row, " *  1   General") << c.keepText;
    }
  }
}

TEST_F(PurnoxRun, KeepZeroKeepsTheHighestMessageAndNewMail) {
  // Keep 0: the rules keep BBS message H and 1.msg; stored messages above H
  // are new mail that Tolvar has not imported.
  writeConfig({"1,General,2:254/108,E,0 messages"});
  writeConference("GENERAL", 1, 100, sample::base(sample::records(1, 100)));
  writeStored("GENERAL", 1, 102);

  std::vector<std::string> transcript = run();

  // The limit 100 - 0 + 2 = 102 alone would take 101 as well. It stays because it is above H, so 2
  // to 100 go, which makes the 99 kills in the row.
  EXPECT_EQ(storedNumbers("GENERAL", 120), (std::vector<long>{1, 101, 102}));
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), sample::record(100).bytes());
  EXPECT_EQ(rows(transcript, " *  1").at(0),
            rowOf({{1, " *  1"}, {9, "General"}, {26, "0"}, {45, " 99"}, {57, " 99"}, {72, " 100"}}));
}

// A keep text that is not "<number> messages" is a typo, not an order to
// delete: a count that is not a number trims nothing, and every such text is
// told on the screen and in Tolvar.log, naming the area line; the other
// areas are trimmed as usual.
TEST_F(PurnoxRun, AMistypedKeepCountTrimsNothingAndIsTold) {
  struct Case {
    const char* keepText;
    bool trimmed;  // to 20, the count in front of "messages"
    // The middle part of the expected text, between the line number and the quoted area line.
    const char* warning;
  };
  const char* kNothing = "keep count is not \"<number> messages\", nothing trimmed";
  const Case cases[] = {
      {"three messages", false, kNothing},
      {"x20 messages", false, kNothing},
      {"messages", false, kNothing},
      {"20 Messages", false, kNothing},
      {"20", false, kNothing},
      {"20 mesages", false, kNothing},
      {"20. messages", false, kNothing},
      {"20 messages kept", true,
       "keep count is not \"<number> messages\", words after \"messages\" ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepText);
    // Without this the log would keep the lines of earlier cases and index 1 would be the first
    // case's warning. On the first pass there is no file, which remove() accepts.
    std::filesystem::remove(tree.path("Tolvar.log"));
    // The line as writeConfig puts it into Tolvar.cfg, with "area," in front, because the warning
    // quotes it whole.
    const std::string line = std::string("area,1,General,2:254/108,E,") + c.keepText;
    writeConfig({std::string("1,General,2:254/108,E,") + c.keepText,
                 "2,Chat,2:254/108,E,10 messages"});
    writeConference("GENERAL", 1, 100, sample::base(sample::records(1, 100)));
    writeStored("GENERAL", 1, 100);
    writeConference("CHAT", 2, 50, sample::base(sample::records(1, 50)));

    const std::vector<std::string> transcript = run();

    EXPECT_EQ(splitCrLf(file("BBS/GENERAL/message.ndx")).size(), c.trimmed ? 21u : 100u);
    EXPECT_EQ(storedNumbers("GENERAL", 120).size(), c.trimmed ? 20u : 100u);
    // The faulty line stops its own area, not the run: CHAT still loses what lies below 50 - 10 =
    // 40.
    EXPECT_EQ(file("BBS/CHAT/message.txt"), sample::base(sample::records(40, 50)).text);
    const std::string warning = "WARNING Tolvar.cfg line 3, " + std::string(c.warning) + ": \"" +
                                line + "\"";
    const int row = screenRow("+++ WARNING");
    ASSERT_GT(row, 0);
    // The warning is longer than the 80 columns of a row and runs on into the next, so two rows
    // are joined for the comparison.
    EXPECT_EQ(screen->rowText(row) + screen->rowText(row + 1), "+++ " + warning);
    EXPECT_EQ(screen->cell(row, 1).fg, 14);
    EXPECT_EQ(rows(transcript, "+++ WARNING").size(), 1u);
    const std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 2u);
    // The start line is written first, which puts the warning at index 1. The log marks a warning
    // with "!", an error with "#" and the run's own lines with "+".
    EXPECT_EQ(log[1], std::string("! ") + kStamp + "  " + warning);
    // A warning is not counted as an error, so a run with a mistyped keep count and no other
    // trouble still returns kExitDone.
    EXPECT_EQ(screen->errorCount(), 0);
  }
}

TEST_F(PurnoxRun, AKeepCountWithAFractionIsTakenAsWrittenNotRounded) {
  // K = 2.5 and H = 10: 8 stored messages are more than K + 5 = 7.5, and
  // those below H - K + 2 = 9.5 go; BBS messages below H - K = 7.5 go.
  writeConfig({"1,General,2:254/108,E,2.5 messages"});
  writeConference("GENERAL", 1, 10, sample::base(sample::records(1, 10)));
  // These 8 files show that the count is not rounded up: with 3 they would not be more than 3 + 5,
  // and none would go. The numbers start at 3, so no 1.msg adds to what stays.
  writeStored("GENERAL", 3, 10);

  std::vector<std::string> transcript = run();

  EXPECT_EQ(storedNumbers("GENERAL", 20), (std::vector<long>{10}));
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), sample::base(sample::records(8, 10)).text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), sample::base(sample::records(8, 10)).index);
  EXPECT_EQ(rows(transcript, " *  1").at(0),
            rowOf({{1, " *  1"}, {9, "General"}, {26, "2.5"}, {45, " 7"}, {57, " 7"}, {72, " 10"}}));
}

TEST_F(PurnoxRun, ANegativeKeepCountTrimsNothingAndSaysSo) {
  writeConfig({"1,General,2:254/108,E,-5 messages", "2,Chat,2:254/108,E,10 messages"});
  const sample::Base general = sample::base(sample::records(1, 100));
  writeConference("GENERAL", 1, 100, general);
  writeStored("GENERAL", 1, 102);
  writeConference("CHAT", 2, 50, sample::base(sample::records(1, 50)));

  run();

  EXPECT_EQ(storedNumbers("GENERAL", 120), range(1, 102));
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), general.text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), general.index);
  int row = screenRow(" *  1");
  ASSERT_GT(row, 0);
  // The row stops after the count: prepareTrim shows the error and returns false, so trimArea
  // leaves before it packs, deletes or shows kills.
  EXPECT_EQ(screen->rowText(row), rowOf({{1, " *  1"}, {9, "General"}, {26, "-5"}}));
  EXPECT_EQ(screen->rowText(row + 1),
            " +++ ERROR keep count -5 for conference #1 - nothing trimmed !");
  // The error stands in column 2 onwards because its row begins with a space. Its colour 12 must
  // not reach the next area's row, which is back to 7.
  EXPECT_EQ(screen->cell(row + 1, 2).fg, 12);
  EXPECT_EQ(screen->cell(row + 2, 2).fg, 7);
  EXPECT_TRUE(startsWith(screen->rowText(row + 2), " *  2"));
  // The next area is packed as usual: 40 to 50 are 11 index lines.
  EXPECT_EQ(splitCrLf(file("BBS/CHAT/message.ndx")).size(), 11u);
  EXPECT_EQ(logLines().at(1),
            std::string("# ") + kStamp + "  ERROR keep count -5 for conference #1 - nothing trimmed !");
}

TEST_F(PurnoxRun, ANewStateFileStartsAtZeroAndThePackKeepsAllButDropped) {
  writeConfig({"1,,2:254/108,E,2 messages"});
  std::vector<sample::Record> recs = sample::records(1, 5);
  // Message 3 carries the drop mark. With H at 0 it is the one message a pack removes here.
  recs[2].header[0] = 'K';
  // The base is written directly because writeConference would also make a tolvar.dat, and this
  // test needs it missing.
  tree.write("BBS/GENERAL/message.txt", sample::base(recs).text);
  tree.write("BBS/GENERAL/message.ndx", sample::base(recs).index);
  writeStored("GENERAL", 1, 20);

  std::vector<std::string> transcript = run();

  EXPECT_EQ(rows(transcript, " #  ").at(0), " #  Created new Tolvar.dat file for conference: General");
  ConfStateRecord state = decodeStateRecord(file("BBS/GENERAL/tolvar.dat"));
  // A new state file knows no highest number, so nothing counts as old: the limits are 0 - 2 = -2
  // for the base and 0 - 2 + 2 = 0 for stored messages. The 5 index lines are still more than 2,
  // so the pack runs and takes out the marked message.
  EXPECT_EQ(state.highest, 0);
  EXPECT_EQ(state.confNumber, 1);
  EXPECT_EQ(file("BBS/GENERAL/tolvar.dat").size(), 100u);
  EXPECT_EQ(storedNumbers("GENERAL", 30), range(1, 20));
  EXPECT_EQ(file("BBS/GENERAL/message.txt"),
            sample::base({recs[0], recs[1], recs[3], recs[4]}).text);
  // The row shows the area line's own name, empty here.
  EXPECT_EQ(rows(transcript, " *  1").at(0),
            rowOf({{1, " *  1"}, {26, "2"}, {45, " 0"}, {57, " 1"}, {72, " 0"}}));
}

TEST_F(PurnoxRun, TheMainBoardIsPackedInTheDunmereDirectoryUnderItsAreaLineName) {
  writeConfig({"0,Main,2:254/108,E,3 messages"});
  // The files lie in BBS itself, without a conference folder. Number 0 has no entry in the
  // conf.dat of the fixture, and the run finds the board all the same.
  tree.write("BBS/message.txt", sample::base(sample::records(1, 10)).text);
  tree.write("BBS/message.ndx", sample::base(sample::records(1, 10)).index);
  for (long n = 1; n <= 10; ++n) tree.write("BBS/" + std::to_string(n) + ".MSG", "stored");

  std::vector<std::string> first = run();

  // A new state file starts at 0, so the first run keeps everything.
  EXPECT_EQ(rows(first, " #  ").at(0), " #  Created new Tolvar.dat file for conference: MainBoard");
  // The state record holds the board's name filled up with spaces, not the area line's "Main" that
  // the row shows.
  EXPECT_EQ(decodeStateRecord(file("BBS/tolvar.dat")).name, "MainBoard           ");
  EXPECT_EQ(rows(first, " *  0").at(0),
            rowOf({{1, " *  0"}, {9, "Main"}, {26, "3 "}, {45, " 0"}, {57, " 0"}, {72, " 0"}}));

  // The same files with H raised from 0 to 10 now hold old mail: BBS messages below 10 - 3 = 7 go,
  // six of them, and the index shrinks from 10 lines to 4.
  tree.write("BBS/tolvar.dat", sample::stateRecord("MainBoard", 0, 10));
  std::vector<std::string> second = run();

  EXPECT_EQ(file("BBS/message.txt"), sample::base(sample::records(7, 10)).text);
  EXPECT_EQ(file("BBS/message.ndx"), sample::base(sample::records(7, 10)).index);
  // 10 files are more than 3 + 5: below 10 - 3 + 2 = 9 all go but 1.msg.
  for (long n = 1; n <= 10; ++n)
    EXPECT_EQ(tree.exists("BBS/" + std::to_string(n) + ".MSG"), n == 1 || n >= 9) << n;
  EXPECT_EQ(rows(second, " *  0").at(0),
            rowOf({{1, " *  0"}, {9, "Main"}, {26, "3 "}, {45, " 7"}, {57, " 6"}, {72, " 10"}}));
}

TEST_F(PurnoxRun, AShortStateFileReadsAsZeroPadded) {
  writeConfig({"1,General,2:254/108,E,30 messages", "2,Chat,2:254/108,E,5 messages"});
  // 26 bytes: the highest field's low two bytes (100) are there, the rest is zero.
  writeConference("GENERAL", 1, 100, sample::base(sample::records(1, 100)));
  tree.write("BBS/GENERAL/tolvar.dat", sample::stateRecord("General", 1, 100).substr(0, 26));
  // 10 bytes: H reads as 0 and nothing is old.
  const sample::Base chat = sample::base(sample::records(1, 20));
  writeConference("CHAT", 2, 20, chat);
  // This overwrites the full record that writeConference has just made. The 20 index lines are
  // more than 5, so a pack is due, yet with H = 0 it drops nothing.
  tree.write("BBS/CHAT/tolvar.dat", "Chat      ");
  writeStored("CHAT", 1, 20);

  run();

  EXPECT_EQ(file("BBS/GENERAL/message.txt"), sample::base(sample::records(70, 100)).text);
  EXPECT_EQ(file("BBS/CHAT/message.txt"), chat.text);
  EXPECT_EQ(storedNumbers("CHAT", 30), range(1, 20));
  // A short state file is read as it is; the run neither fills it up nor replaces it.
  EXPECT_EQ(file("BBS/CHAT/tolvar.dat"), "Chat      ");
}

TEST_F(PurnoxRun, AConferenceMissingFromConfDatEndsTheRunBeforeAnythingIsTrimmed) {
  // The first area is valid and the second is not. runPurnox looks up the whole table before it
  // trims the first area, so one unknown number stops the work for both.
  writeConfig({"1,General,2:254/108,E,30 messages", "7,Lost,2:254/108,E,30 messages"});
  tree.write("BBS/GENERAL/message.txt", sample::base(sample::records(1, 100)).text);
  tree.write("BBS/GENERAL/message.ndx", sample::base(sample::records(1, 100)).index);
  writeStored("GENERAL", 1, 100);

  std::vector<std::string> transcript = run();

  // The error is the last row because stopEarly returns before the totals and the closing lines
  // are shown.
  EXPECT_EQ(transcript.back(), "+++ ERROR can't find conference #7 (Lost) in conf.data file !");
  // The log has no start line: the run ends before it opens its log, and logEarlyStop writes the
  // error instead.
  EXPECT_EQ(logLines(),
            std::vector<std::string>{std::string("# ") + kStamp +
                                     "  ERROR can't find conference #7 (Lost) in conf.data file !"});
  EXPECT_EQ(storedNumbers("GENERAL", 120).size(), 100u);
  EXPECT_EQ(splitCrLf(file("BBS/GENERAL/message.ndx")).size(), 100u);
  // The state file made for the area before it stays.
  EXPECT_TRUE(tree.exists("BBS/GENERAL/tolvar.dat"));
}

TEST_F(PurnoxRun, AMissingOrShortConfigurationEndsTheRunInTheCurrentColour) {
  // Two bytes under the least size of 20, so readConfig refuses the file before any area line
  // counts.
  tree.write("Tolvar.cfg", "area,1,General,2:2");  // 18 bytes
  std::vector<std::string> transcript = run();
  ASSERT_GE(transcript.size(), 2u);
  EXPECT_EQ(transcript[transcript.size() - 2], "+++ ERROR reading Tolvar.cnf file !");
  EXPECT_EQ(transcript.back(), "     Tolvar.cfg: the file holds 18 bytes, less than 20");
  int row = screenRow("+++ ERROR");
  ASSERT_GT(row, 0);
  // Nothing sets a colour for this error, so it appears in the heading colour, 14 on 0, that the
  // start screen set before reading the configuration. Errors below an area's row use 12.
  EXPECT_EQ(screen->cell(row, 1).fg, 14);
  EXPECT_EQ(screen->cell(row, 1).bg, 0);
  // The reason below the error is logged too, as a line of its own with the same mark and stamp.
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                           std::string("# ") + kStamp + "  ERROR reading Tolvar.cnf file !",
                           std::string("# ") + kStamp +
                               "     Tolvar.cfg: the file holds 18 bytes, less than 20"}));
}

TEST_F(PurnoxRun, AMissingConfDatEndsTheRun) {
  writeConfig({"1,General,2:254/108,E,30 messages"});
  // The fixture has already written conf.dat, so it has to be taken away again.
  std::filesystem::remove(tree.path("BBS/conf.dat"));
  std::vector<std::string> transcript = run();
  ASSERT_GE(transcript.size(), 2u);
  EXPECT_EQ(transcript[transcript.size() - 2], "+++ ERROR can't find conf.dat file !");
  EXPECT_EQ(transcript.back(), "     BBS/conf.dat: No such file or directory");
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                           std::string("# ") + kStamp + "  ERROR can't find conf.dat file !",
                           std::string("# ") + kStamp +
                               "     BBS/conf.dat: No such file or directory"}));
}

// The mends: a message.bak left from a stopped pack, a missing message.txt.

TEST_F(PurnoxRun, ALeftoverBackupIsNeverPackedOverAndTheRunGoesOn) {
  writeConfig({"1,General,2:254/108,E,30 messages", "2,Chat,2:254/108,E,10 messages"});
  const std::string backup = sample::base(sample::records(1, 100)).text;
  // These 11 index lines are fewer than 30, so no pack would be due. packBase looks for
  // message.bak before it counts, and the leftover is reported all the same.
  writeConference("GENERAL", 1, 100, sample::base(sample::records(70, 80)));
  tree.write("BBS/GENERAL/message.bak", backup);
  const std::string text = file("BBS/GENERAL/message.txt");
  const std::string index = file("BBS/GENERAL/message.ndx");
  writeConference("CHAT", 2, 50, sample::base(sample::records(1, 50)));

  run();

  EXPECT_EQ(file("BBS/GENERAL/message.bak"), backup);
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), index);
  const std::string error = "ERROR BBS\\GENERAL\\message.bak exists - conference not packed !";
  int row = screenRow(" *  1");
  ASSERT_GT(row, 0);
  // Both counts are 0 because stored messages are trimmed after a good pack alone; a base that
  // could not be packed leaves them in place.
  EXPECT_EQ(screen->rowText(row),
            rowOf({{1, " *  1"}, {9, "General"}, {26, "30"}, {45, " 0"}, {57, " 0"}, {72, " 100"}}));
  EXPECT_EQ(screen->rowText(row + 1), " +++ " + error);
  EXPECT_EQ(screen->cell(row + 1, 2).fg, 12);
  EXPECT_EQ(screen->cell(row + 1, 2).bg, 0);
  EXPECT_EQ(screen->cell(row + 2, 2).fg, 7);
  EXPECT_EQ(logLines().at(1), std::string("# ") + kStamp + "  " + error);
  // The next area is packed as usual.
  EXPECT_EQ(file("BBS/CHAT/message.txt"), sample::base(sample::records(40, 50)).text);
}

TEST_F(PurnoxRun, AMissingTextLeavesTheIndexAloneAndTheRunGoesOn) {
  writeConfig({"1,General,2:254/108,E,30 messages", "2,Chat,2:254/108,E,10 messages"});
  const sample::Base general = sample::base(sample::records(1, 100));
  writeConference("GENERAL", 1, 100, general);
  // The index still has 100 lines, more than 30, so a pack is tried and fails on the missing text.
  // No message.bak may come of the attempt, or the next run would refuse the conference.
  std::filesystem::remove(tree.path("BBS/GENERAL/message.txt"));
  writeConference("CHAT", 2, 50, sample::base(sample::records(1, 50)));

  run();

  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), general.index);
  EXPECT_FALSE(tree.exists("BBS/GENERAL/message.txt"));
  EXPECT_FALSE(tree.exists("BBS/GENERAL/message.bak"));
  const std::string error = "ERROR BBS\\GENERAL\\message.txt not found - conference not packed !";
  int row = screenRow(" +++ ");
  ASSERT_GT(row, 0);
  EXPECT_EQ(screen->rowText(row), " +++ " + error);
  EXPECT_EQ(screen->cell(row, 2).fg, 12);
  // The line below names the host path that was tried.
  const std::string detail = "     BBS/GENERAL/message.txt: No such file or directory";
  EXPECT_EQ(screen->rowText(row + 1), detail);
  EXPECT_EQ(screen->cell(row + 1, 6).fg, 12);
  EXPECT_EQ(logLines().at(1), std::string("# ") + kStamp + "  " + error);
  EXPECT_EQ(logLines().at(2), std::string("# ") + kStamp + detail);
  EXPECT_EQ(file("BBS/CHAT/message.txt"), sample::base(sample::records(40, 50)).text);
  // GENERAL adds nothing to the totals. The 39 are CHAT's messages below 50 - 10 = 40, and CHAT
  // has no stored files.
  EXPECT_EQ(logLines().at(3), std::string("+ ") + kStamp + "  Total kills. FTS: 0    BBS: 39 ");
}

// An older version packed by renaming message.txt to message.bak and
// writing the new text and index in place; a stop left the only whole copy
// in message.bak. The repair the README gives: message.bak back over
// message.txt, message.ndx deleted; the next run rebuilds the index from the
// text, and nothing is lost or doubled.
TEST_F(PurnoxRun, TheReadmeRepairOfAnOlderVersionsStoppedPackLosesNothing) {
  const sample::Base old = sample::base(sample::records(1, 100));
  const sample::Base partial = sample::base(sample::records(70, 85));
  writeConfig({"1,General,2:254/108,E,30 messages"});
  writeConference("GENERAL", 1, 100, partial);
  // Cuts the index a little past its middle, as a stop during the writing would leave it.
  tree.write("BBS/GENERAL/message.ndx", partial.index.substr(0, partial.index.size() / 2 + 3));
  tree.write("BBS/GENERAL/message.bak", old.text);

  run();  // the conference is left alone while message.bak is there
  EXPECT_EQ(file("BBS/GENERAL/message.bak"), old.text);
  EXPECT_GT(screenRow(" +++ ERROR BBS\\GENERAL\\message.bak exists - conference not packed !"), 0);

  // The rename replaces the partial message.txt. The index has to go as well: it was written for
  // that partial text, and the rebuild from the whole text needs it absent.
  std::filesystem::rename(tree.path("BBS/GENERAL/message.bak"), tree.path("BBS/GENERAL/message.txt"));
  std::filesystem::remove(tree.path("BBS/GENERAL/message.ndx"));
  run();

  EXPECT_GT(screenRow(" #  Rebuilt message.ndx from message.txt for conference: General"), 0);
  // Rebuilding and packing happen in the same run: the new index has 100 lines, so the pack
  // follows and leaves 70 to 100. Message 100, missing from the partial text, is there again.
  EXPECT_EQ(file("BBS/GENERAL/message.txt"), sample::base(sample::records(70, 100)).text);
  EXPECT_EQ(file("BBS/GENERAL/message.ndx"), sample::base(sample::records(70, 100)).index);
  EXPECT_FALSE(tree.exists("BBS/GENERAL/message.bak"));
}

}  // namespace
