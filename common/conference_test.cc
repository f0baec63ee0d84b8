/*
 * Checks the state record's byte layout, the parsing and matching of conf.dat, the reading of the
 * last index number, the lookup with its files, and the status table. The plain tests feed strings
 * or a single file to one function. The LookupTest cases build a small BBS in a temporary tree,
 * add areas, run the lookup, and then compare both the files left on disk and the rows on the
 * screen. Row numbers count from 1 and depend on what was shown before.
 */
#include "common/conference.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_path.h"

#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// Group 11 stands before group 1 on purpose of the matching tests: a search for "1" without its
// semicolon would stop at Eleven. Group 0 has a blank directory line.
std::string confDat() {
  return "0;Main Board\r\n\r\nx\r\nx\r\nx\r\n"
         "11;Eleven\r\nELEVEN\\\r\nx\r\nx\r\nx\r\n"
         "1;General\r\nGENERAL\\\r\nx\r\nx\r\nx\r\n"
         "7;Last\r\nLAST\\\r\n";  // a last group of two lines
}

// Builds lines such as "     1;0000;0001;100" with the number right-aligned in six characters.
// `lines` must stay below 1000000, or the padding length wraps round.
std::string indexOf(int lines) {
  std::string bytes;
  for (int i = 1; i <= lines; ++i) {
    std::string number = std::to_string(i);
    bytes += std::string(6 - number.size(), ' ') + number + ";0000;0001;" + std::to_string(i * 100) + "\r\n";
  }
  return bytes;
}

TEST(StateRecord, IsOneHundredLittleEndianBytes) {
  ConfStateRecord record;
  record.name = "General";
  // 258 is 0x0102, so its two low bytes differ and a wrong byte order would show. The -2 below
  // checks the sign, and reserved[71] falls on byte 28 + 71 = 99, the last one.
  record.confNumber = 258;
  record.highest = -2;
  record.reserved[71] = 9;
  const std::string bytes = encodeStateRecord(record);
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 20), "General             ");
  EXPECT_EQ(bytes.substr(20, 4), std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(bytes.substr(24, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(bytes[99], 9);
  const ConfStateRecord back = decodeStateRecord(bytes);
  EXPECT_EQ(back.confNumber, 258);
  EXPECT_EQ(back.highest, -2);
  // The decoded name still has its padding spaces, and encoding it again must not change a byte.
  EXPECT_EQ(encodeStateRecord(back), bytes);

  record.name = "A name longer than twenty";
  EXPECT_EQ(encodeStateRecord(record).substr(0, 20), "A name longer than t");
}

TEST(StateRecord, ShortFileReadsAsZeroPadded) {
  TempTree tree;
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // Byte 20, the last, is the low byte of the conference number.
  tree.write("tolvar.dat", std::string("Gen\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x05", 21));
  ConfStateRecord record;
  ASSERT_TRUE(readStateRecord(tree.path("tolvar.dat").string(), record));
  EXPECT_EQ(record.confNumber, 5);
  EXPECT_EQ(record.highest, 0);
  EXPECT_FALSE(readStateRecord(tree.path("missing.dat").string(), record));
}

TEST(ConferenceList, GroupsOfFiveLinesAnyLineEnds) {
  // Mixes LF, CR and CR LF-free text in one input of eleven lines. The third group starts at the
  // last line, which has no line end and no directory line after it.
  auto groups = parseConferenceList("0;Main\n\nx\nx\nx\n3;Gen\rGEN\\\rx\rx\rx\r9;Nine");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].line1, "3;Gen");
  EXPECT_EQ(groups[1].line2, "GEN\\");
  EXPECT_EQ(groups[2].line1, "9;Nine");
  EXPECT_EQ(groups[2].line2, "");
  EXPECT_TRUE(parseConferenceList("").empty());
}

TEST(ConferenceList, KeepsEveryGroup) {
  std::string bytes;
  for (int i = 0; i < 300; ++i)
    bytes += std::to_string(i) + ";Conf " + std::to_string(i) + "\r\nC" + std::to_string(i) +
             "\\\r\nx\r\nx\r\nx\r\n";
  const auto groups = parseConferenceList(bytes);
  ASSERT_EQ(groups.size(), 300u);
  AreaEntry area;
  // Asks for the last of the 300 groups, so a list cut short anywhere would fail here. The blank
  // area name makes the lookup take the name from the list.
  splitAreaText("299,,2:1/1,", area);
  ConferenceEntry conference;
  ASSERT_TRUE(findConference(area, groups, conference));
  EXPECT_EQ(conference.directoryText, "C299\\");
  EXPECT_EQ(conference.name, "Conf 299");
}

TEST(FindConference, ComparesTheNumberAsText) {
  const auto groups = parseConferenceList(confDat());
  struct Case {
    const char* area;
    bool found;
    const char *directory, *name;
  } cases[] = {
      {"0,Named,2:1/1,", true, "", "MainBoard"},
      {"1,,2:1/1,", true, "GENERAL\\", "General"},
      {"1,Mine,2:1/1,", true, "GENERAL\\", "Mine"},
      {"11,,2:1/1,", true, "ELEVEN\\", "Eleven"},
      {"7,,2:1/1,", true, "LAST\\", "Last"},
      {"01,,2:1/1,", false, "", ""},
      {"5,,2:1/1,", false, "", ""},
  };
  for (const Case& c : cases) {
    AreaEntry area;
    splitAreaText(c.area, area);
    ConferenceEntry conference;
    EXPECT_EQ(findConference(area, groups, conference), c.found) << c.area;
    // When nothing is found, just the return value counts; the name may still be the area's own.
    if (!c.found) continue;
    EXPECT_EQ(conference.directoryText, c.directory) << c.area;
    EXPECT_EQ(conference.name, c.name) << c.area;
  }
}

TEST(LastIndexNumber, NumberOnTheLastLineOfTwoOrMore) {
  EXPECT_EQ(lastIndexNumberOf(""), 0);
  EXPECT_EQ(lastIndexNumberOf(indexOf(1)), 0);
  // Two lines make 44 bytes and take the branch for short input; 25 lines make 566 and take the
  // one that looks at the last 51 bytes.
  EXPECT_EQ(lastIndexNumberOf(indexOf(2)), 2);
  EXPECT_EQ(lastIndexNumberOf(indexOf(25)), 25);
  EXPECT_EQ(lastIndexNumberOf("\r\n\r\n"), 0);
  // Without a line break in the window there is no last line to read, however long the input is.
  EXPECT_EQ(lastIndexNumberOf(std::string(5000, '\xff')), 0);
}

// GENERAL starts with an index of 25 messages but no state file. The folders ELEVEN and LAST are
// named in conf.dat and not created, which gives the tests a conference whose files cannot be
// written.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.write("bbs/conf.dat", confDat());
    tree.write("bbs/quellin.usr", "Sysop;x;y;1<\r\n");
    tree.write("bbs/GENERAL/message.ndx", indexOf(25));
    // A host path, to which the tested code adds names with backslashes; the platform functions
    // resolve the mixture.
    config.dunmereDir = (tree.root() / "bbs").string();
  }
  void addArea(const char* text) {
    AreaEntry area;
    splitAreaText(text, area);
    config.areas.push_back(area);
  }
  // Goes straight to conf.dat without the test of quellin.usr, and runs the lookup in its changing
  // form, not as a check.
  bool lookup(ConfigForm form) {
    std::vector<ConferenceGroup> groups;
    if (!readConferenceList(screen, config, groups)) return false;
    return lookupConferences(screen, config, groups, form, table);
  }
  TempTree tree;
  RunConfig config;
  console::Screen screen;
  std::vector<ConferenceEntry> table;
};

TEST_F(LookupTest, CreatesStateFilesAndIndexes) {
  addArea("1,,2:254/108,L");
  addArea("0,Ignored,2:254/108,");
  ASSERT_TRUE(lookup(ConfigForm::Tolvar));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(screen.rowText(1), " #  Created new Tolvar.dat file for conference: General");
  EXPECT_EQ(screen.rowText(2), " #  Created new Tolvar.dat file for conference: MainBoard");

  const ConfStateRecord general = decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat"));
  EXPECT_EQ(tree.read("bbs/GENERAL/tolvar.dat").size(), 100u);
  EXPECT_EQ(general.name, "General             ");
  EXPECT_EQ(general.confNumber, 1);
  // The new state takes the number on the index's last line.
  EXPECT_EQ(general.highest, 25);
  // Conference 0 keeps its files in the host directory itself; its index is new and empty.
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/tolvar.dat")).highest, 0);
  EXPECT_TRUE(tree.exists("bbs/message.ndx"));
  EXPECT_EQ(tree.read("bbs/message.ndx"), "");
}

TEST_F(LookupTest, ExistingStateFileIsLeftAlone) {
  ConfStateRecord old;
  old.name = "Old name";
  old.confNumber = 1;
  // 3 differs from the 25 at the index's end, so a state file made anew would be noticed.
  old.highest = 3;
  tree.write("bbs/GENERAL/tolvar.dat", encodeStateRecord(old));
  addArea("1,New name,2:254/108,");
  addArea("1,,2:254/108,");  // two areas share one state file
  ASSERT_TRUE(lookup(ConfigForm::Tolvar));
  EXPECT_EQ(tree.read("bbs/GENERAL/tolvar.dat"), encodeStateRecord(old));
  EXPECT_EQ(screen.rowText(1), "");
}

TEST_F(LookupTest, PurnoxStartsNewStateFilesAtZero) {
  addArea("1,,2:254/108,");
  ASSERT_TRUE(lookup(ConfigForm::Purnox));
  // The index is the same one that gives 25 under Tolvar.
  EXPECT_EQ(decodeStateRecord(tree.read("bbs/GENERAL/tolvar.dat")).highest, 0);
}

TEST_F(LookupTest, MissingConferenceEndsTheRunAfterEarlierAreas) {
  addArea("1,,2:254/108,");
  addArea("5,Gone,2:254/108,");
  addArea("7,,2:254/108,");
  EXPECT_FALSE(lookup(ConfigForm::Tolvar));
  // Row 1 holds the line about the state file made for area 1, which stays on disk although the
  // run ends at area 5.
  EXPECT_EQ(screen.rowText(2), "+++ ERROR can't find conference #5 (Gone) in conf.data file !");
  EXPECT_EQ(screen.cell(2, 1).fg, 12);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/tolvar.dat"));
  EXPECT_FALSE(tree.exists("bbs/LAST/tolvar.dat"));
}

TEST_F(LookupTest, AStateFileThatCannotBeWrittenIsReportedAndTheLookupGoesOn) {
  addArea("7,,2:254/108,");  // conf.dat names LAST\, which does not exist
  addArea("1,,2:254/108,");
  ASSERT_TRUE(lookup(ConfigForm::Tolvar));
  // No word of a new file that is not there: the error alone, then the
  // conference whose file was written.
  const std::string error = screen.rowText(1);
  EXPECT_EQ(error.rfind("+++ ERROR ", 0), 0u) << error;
  EXPECT_NE(error.find("LAST\\tolvar.dat cannot be written !"), std::string::npos) << error;
  EXPECT_EQ(screen.cell(1, 1).fg, 12);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/tolvar.dat"));
  // Searches the whole transcript, because the errors for area 7 come first and the row of this
  // line depends on them.
  std::vector<std::string> created;
  for (const std::string& row : screen.transcript())
    if (row.rfind(" #  Created", 0) == 0) created.push_back(row);
  EXPECT_EQ(created,
            std::vector<std::string>{" #  Created new Tolvar.dat file for conference: General"});
}

// One screen serves the whole test, so rows add up: a failed check takes two, the error line and
// the detail, and the third failure ends on row 6.
TEST_F(LookupTest, HostFileErrors) {
  std::vector<ConferenceGroup> groups;
  // Each error line is followed by the host path that was tried and what
  // is wrong with it.
  tree.write("bbs/quellin.usr", "");
  EXPECT_FALSE(checkHostFiles(screen, config, groups));
  EXPECT_EQ(screen.rowText(1), "+++ ERROR can't find quellin.usr file !");
  EXPECT_EQ(screen.rowText(2), "     " + platform::hostPath(config.dunmereDir + "\\quellin.usr") + ": the file is empty");
  tree.write("bbs/quellin.usr", "x");
  tree.write("bbs/conf.dat", "");
  EXPECT_FALSE(checkHostFiles(screen, config, groups));
  EXPECT_EQ(screen.rowText(3), "+++ ERROR can't find conf.dat file !");
  EXPECT_EQ(screen.rowText(4), "     " + platform::hostPath(config.dunmereDir + "\\conf.dat") + ": the file is empty");
  std::filesystem::remove(tree.path("bbs/conf.dat"));
  // A directory under the file's name exists but cannot be read as a file, so the reason shown
  // must differ from that of an empty file.
  std::filesystem::create_directory(tree.path("bbs/conf.dat"));
  EXPECT_FALSE(checkHostFiles(screen, config, groups));
  EXPECT_EQ(screen.rowText(6), "     " + platform::hostPath(config.dunmereDir + "\\conf.dat") + ": Is a directory");
  EXPECT_EQ(screen.cell(6, 6).fg, 12);
  std::filesystem::remove(tree.path("bbs/conf.dat"));
  tree.write("bbs/conf.dat", confDat());
  EXPECT_TRUE(checkHostFiles(screen, config, groups));
  EXPECT_EQ(groups.size(), 4u);
}

TEST(StatusTable, HeaderLinesAndRowPrefixColumns) {
  console::Screen screen;
  showStatusHeader(screen);
  // rowCells counts from 0, so index 79 is column 80. The lines fill the row to its end, and the
  // check of row 4 below makes sure that this adds no blank rows.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(screen.rowCells(row)[79].ch, row == 3 ? '-' : ' ');
  EXPECT_EQ(screen.rowText(2), "    #   Conference name    Address   Flags   FTS         BBS            Highest");
  EXPECT_EQ(screen.cell(1, 1).fg, 14);
  EXPECT_EQ(screen.cell(3, 5).fg, 2);
  EXPECT_EQ(screen.row(), 4);
  writeRowPrefix(screen, "12", "General", "2:254/108", "EP");
  EXPECT_EQ(screen.rowText(4), " *  12  General          2:254/108   EP");
  // The flags start in column 38, so two characters leave the cursor in column 40.
  EXPECT_EQ(screen.column(), 40);
}

}  // namespace
