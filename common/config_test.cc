/*
 * Pins down how the settings are split, parsed, warned about and shown on the screen. Text
 * handling is tested by passing strings straight to the parsing functions; where paths are looked
 * up, a temporary tree becomes the current directory first. Tests of a whole reading run use
 * ReadConfigTest, whose SetUp leaves the screen as the start screen does, and then check rows,
 * colours and the returned settings. The last two tests take their input from the README and the
 * installed example instead. Expected warnings carry line numbers and expected rows follow the
 * order of output, so inserting a line in an input shifts them.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/fts_address.h"
#include "platform/files.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// `ok` is the return value, which asks for three commas; the other members are the fields expected
// even when it is false. An address counts as a field once a third comma closes it, so
// "1,General,2:254/108" leaves it empty. Blanks inside a field stay, as in " Chat ".
TEST(SplitAreaText, TakesFieldsExactlyAsWrittenBetweenCommas) {
  struct Case {
    const char* text;
    bool ok;
    const char *number, *name, *address, *flags, *keep;
  } cases[] = {
      {"1,General,2:254/108,EP,200 messages", true, "1", "General", "2:254/108", "EP",
       "200 messages"},
      {"1,,2:254/108,,200 messages", true, "1", "", "2:254/108", "", "200 messages"},
      {"12, Chat ,2:254/108.3,N", true, "12", " Chat ", "2:254/108.3", "N", ""},
      {"0,Main,2:254/108,", true, "0", "Main", "2:254/108", "", ""},
      {"3,a,b,c,d,e", true, "3", "a", "b", "c", "d,e"},
      {"1,General,2:254/108", false, "1", "General", "", "", ""},
      {"garbage", false, "garbage", "", "", "", ""},
  };
  for (const Case& c : cases) {
    AreaEntry area;
    EXPECT_EQ(splitAreaText(c.text, area), c.ok) << c.text;
    EXPECT_EQ(area.confNumberText, c.number) << c.text;
    EXPECT_EQ(area.name, c.name) << c.text;
    EXPECT_EQ(area.originAddress, c.address) << c.text;
    EXPECT_EQ(area.flags, c.flags) << c.text;
    EXPECT_EQ(area.keepText, c.keep) << c.text;
  }
  // The number is checked apart from the table, whose cases compare the number as text.
  AreaEntry area;
  splitAreaText("12,x,1:2/3,", area);
  EXPECT_EQ(area.confNumber, 12);
}

// The texts keep what was written, leading zeros and the "x" of "0x" included, while the values
// are numbers. A missing point reads as "0": fullForm writes it out, originForm leaves a zero
// point off, and netForm drops zone and point.
TEST(ParseFtsAddress, GivesTextsValuesAndTextForms) {
  struct Case {
    const char* text;
    const char *zone, *net, *node, *point;
    int zoneValue, pointValue;
    const char *full, *origin, *netForm;
  } cases[] = {
      {"2:254/108", "2", "254", "108", "0", 2, 0, "2:254/108.0", "2:254/108", "254/108"},
      {"2:254/108.3", "2", "254", "108", "3", 2, 3, "2:254/108.3", "2:254/108.3", "254/108"},
      {"  1:234/56.0", "1", "234", "56", "0", 1, 0, "1:234/56.0", "1:234/56", "234/56"},
      {"21:07/0x", "21", "07", "0x", "0", 21, 0, "21:07/0x.0", "21:07/0x", "07/0x"},
  };
  for (const Case& c : cases) {
    FtsAddress a = parseFtsAddress(c.text);
    EXPECT_EQ(a.zoneText, c.zone) << c.text;
    EXPECT_EQ(a.netText, c.net) << c.text;
    EXPECT_EQ(a.nodeText, c.node) << c.text;
    EXPECT_EQ(a.pointText, c.point) << c.text;
    EXPECT_EQ(a.zone, c.zoneValue) << c.text;
    EXPECT_EQ(a.point, c.pointValue) << c.text;
    EXPECT_EQ(fullForm(a), c.full) << c.text;
    EXPECT_EQ(originForm(a), c.origin) << c.text;
    EXPECT_EQ(netForm(a), c.netForm) << c.text;
  }
  FtsAddress a = parseFtsAddress("2:254/108.3");
  // Built from the numbers rather than the texts, and without the point: 2, 254 and 108 give
  // "2:254/108" although the address has point 3.
  EXPECT_EQ(numericForm(a.zone, a.net, a.node), "2:254/108");
  // The text would still be "07"; the value loses the zero.
  EXPECT_EQ(parseFtsAddress("2:07/08").net, 7);
}

// Besides the mixed case of the keys, the input holds two addresses, which are both kept, and two
// folder lines, of which the later wins. The last line ends in a bare line feed to show that line
// ends may be mixed.
TEST(ParseConfig, AppliesKeysInAnyCaseAndKeepsValueCase) {
  RunConfig config;
  const std::string error = parseConfig(
      "; a comment line\r\n"
      "Address,2:254/108\r\n"
      "ADDRESS,1:234/5.1  \r\n"
      "origin, The Sample BBS  \r\n"
      "dunmere,C:\\OLD\r\n"
      "DunMere,bbs\r\n"
      "dayfirst=yes\r\n"
      "fidolist,Fidouser.LST\r\n"
      "echolog,Out.LOG\r\n"
      "area,1,General,2:254/108,EP,200 messages  \r\n"
      "Area,2,,2:254/108,N\n",
      ConfigForm::Tolvar, config);
  EXPECT_EQ(error, "");
  EXPECT_EQ(config.addresses, (std::vector<std::string>{"2:254/108", "1:234/5.1"}));
  // The blank after the comma belongs to the value; the two at the end of the line do not.
  EXPECT_EQ(config.defaultOrigin, " The Sample BBS");
  EXPECT_EQ(config.dunmereDir, "bbs");
  EXPECT_TRUE(config.dayFirst);
  EXPECT_EQ(config.userListPath, "Fidouser.LST");
  EXPECT_EQ(config.echoLogName, "Out.LOG");
  ASSERT_EQ(config.areas.size(), 2u);
  // The area text starts after "area," and has lost its trailing blanks, which would otherwise end
  // up in the keep text.
  EXPECT_EQ(config.areas[0].text, "1,General,2:254/108,EP,200 messages");
  EXPECT_EQ(config.areas[1].flags, "N");
}

// Both calls fill the same RunConfig on purpose. The address of the first must be gone after the
// second, which shows that parseConfig starts from a clean state.
TEST(ParseConfig, DefaultsAndPurnoxForm) {
  RunConfig config;
  EXPECT_EQ(parseConfig("address,2:254/108\r\narea,1,,2:254/108,\r\necholog,\r\n",
                        ConfigForm::Tolvar, config),
            "");
  // The input has an "echolog," line with nothing after it, and an empty value falls back to the
  // default name.
  EXPECT_EQ(config.echoLogName, "Echotoss.log");
  EXPECT_FALSE(config.dayFirst);
  EXPECT_EQ(config.defaultOrigin, "");

  // Purnox reads only origin, dunmere and area; it needs no address.
  EXPECT_EQ(parseConfig("dayfirst\r\nfidolist,x\r\norigin,O\r\ndunmere,d\r\narea,1,,junk,\r\n",
                        ConfigForm::Purnox, config),
            "");
  EXPECT_FALSE(config.dayFirst);
  EXPECT_TRUE(config.userListPath.empty());
  EXPECT_TRUE(config.addresses.empty());
  EXPECT_EQ(config.defaultOrigin, "O");
  // "junk" has no ":" or "/", yet the area is accepted, because the address shape is tested for
  // Tolvar alone.
  EXPECT_EQ(config.areas.size(), 1u);
}

// One case for each error that Tolvar can end on. In the second the first address is empty, and
// the good one after it does not help. In the fourth the area text has two commas, one too few; in
// the last "254/108" lacks the ":".
TEST(ParseConfig, RefusesWhatTheRunCannotUse) {
  struct Case {
    const char* bytes;
    const char* error;
  } cases[] = {
      {"origin,x\r\narea,1,,2:254/108,\r\n",
       "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS"},
      {"address,\r\naddress,2:254/108\r\n",
       "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS"},
      {"address,2:254\r\n", "+++ ERROR in Tolvar.cfg ! - address needs \":\" and \"/\": address,2:254"},
      {"address,2:254/1\r\narea,1,General,2:254/108\r\n",
       "+++ ERROR in Tolvar.cfg ! - area line needs 3 commas: area,1,General,2:254/108"},
      {"address,2:254/1\r\narea,1,General,254/108,E\r\n",
       "+++ ERROR in Tolvar.cfg ! - area address needs \":\" and \"/\": area,1,General,254/108,E"},
  };
  for (const Case& c : cases) {
    RunConfig config;
    EXPECT_EQ(parseConfig(c.bytes, ConfigForm::Tolvar, config), c.error) << c.bytes;
  }
  RunConfig config;
  // The comma count applies to Purnox as well, even though it needs no address.
  EXPECT_EQ(parseConfig("area,1\r\n", ConfigForm::Purnox, config),
            "+++ ERROR in Tolvar.cfg ! - area line needs 3 commas: area,1");
}

// Checks that no small fixed limit cuts the lists short. The area numbers must differ, since a
// repeated conference would be left out and the count would fall below 300.
TEST(ParseConfig, KeepsEveryAddressAndArea) {
  std::string bytes;
  for (int i = 1; i <= 40; ++i) bytes += "address,2:254/" + std::to_string(i) + "\r\n";
  for (int i = 1; i <= 300; ++i) bytes += "area," + std::to_string(i) + ",,2:254/1,\r\n";
  RunConfig config;
  EXPECT_EQ(parseConfig(bytes, ConfigForm::Tolvar, config), "");
  EXPECT_EQ(config.addresses.size(), 40u);
  EXPECT_EQ(config.areas.size(), 300u);
}

// Nothing is compared here; the test passes when the calls return.
TEST(ParseConfig, BinaryJunkNeverCrashes) {
  std::string junk;
  // 7919 is odd, so its multiples run through all 256 byte values before repeating, 16 times over
  // in 4096 bytes. That covers control bytes, line ends and bytes above 127.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  RunConfig config;
  parseConfig(junk, ConfigForm::Tolvar, config);
  parseConfig(junk, ConfigForm::Purnox, config);
  // The length is given because a string built from the bare literal would end at the first zero
  // byte. The 11 counts the literal's closing zero too.
  parseConfig(std::string("area,\0,\0,\0", 11), ConfigForm::Purnox, config);
}

// Gives each test its own screen, directory tree and RunConfig. A test writes its file into the
// tree and makes the tree the current directory before calling readConfig, which looks for the
// file there.
class ReadConfigTest : public ::testing::Test {
 protected:
  // The start screen leaves the cursor below "Reading Tolvar configuration file..." on row 4.
  void SetUp() override {
    // Three lines fill rows 1 to 3, so the reading message lands on row 4 and the cursor is left
    // on row 5. The size error therefore shows on row 5, while the summary goes back to row 4.
    for (int i = 0; i < 3; ++i) screen.writeLine("start screen");
    // Differs from the 7 and 12 that readConfig sets, so a test can tell a colour that was changed
    // from one that was left alone.
    screen.setColour(14, 0);
    screen.writeLine("Reading Tolvar configuration file...");
  }
  TempTree tree;
  console::Screen screen;
  RunConfig config;
};

TEST_F(ReadConfigTest, TolvarSummaryColumns) {
  tree.write("Tolvar.cfg",
             "address,2:254/108\r\naddress,1:234/5\r\norigin, " + std::string(60, 'o') +
                 "\r\ndunmere,bbs\r\nfidolist,Fidouser.lst\r\ndayfirst\r\narea,1,,2:254/108,\r\n");
  ScopedCurrentDir here(tree.root());
  ASSERT_TRUE(readConfig(screen, ConfigForm::Tolvar, config));
  // The origin value is a blank and 60 letters, 61 characters in all. The row shows 55 of them,
  // the blank and 54 letters, which is why three blanks follow the label instead of two.
  EXPECT_EQ(screen.rowText(4), "Default Origin:   " + std::string(54, 'o'));
  EXPECT_EQ(screen.rowText(5), "AKA's:           2:254/108  1:234/5");
  EXPECT_EQ(screen.rowText(6), "Dunmere dir:     bbs");
  EXPECT_EQ(screen.rowText(7), "echotoss log:    Echotoss.log");
  EXPECT_EQ(screen.rowText(8), "Fido list:       Fidouser.lst");
  EXPECT_EQ(screen.rowText(9), "Date format:     DD:MM:YY");
  EXPECT_EQ(screen.rowText(10), "Areas found:     1");
  // The cut concerns the row shown; the setting keeps its full length.
  EXPECT_EQ(config.defaultOrigin.size(), 61u);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_TRUE(screen.cursorHidden());
}

// Purnox shows origin, folder and area count on rows 4 to 6; the other settings have no row
// because it does not read them.
TEST_F(ReadConfigTest, PurnoxSummaryHasThreeLines) {
  tree.write("Tolvar.cfg", "origin,Short\r\ndunmere,bbs\r\narea,1,,2:254/108,,9 messages\r\n");
  ScopedCurrentDir here(tree.root());
  ASSERT_TRUE(readConfig(screen, ConfigForm::Purnox, config));
  // The summary's first row keeps nothing of the start screen's row 4.
  EXPECT_EQ(screen.rowText(4), "Default Origin:  Short");
  // The start message is 36 characters long and reached this column in colour 14, while the new
  // row ends at column 22. Colour 7 here shows that the rest of the row was cleared, and cleared
  // after the colour was set.
  EXPECT_EQ(screen.cell(4, 30).fg, 7);
  EXPECT_EQ(screen.rowText(5), "DunMere dir:     bbs");
  EXPECT_EQ(screen.rowText(6), "Areas found:     1");
}

// The content alone would parse: 17 characters and a two-byte line end make 19, one below the
// smallest length accepted.
TEST_F(ReadConfigTest, FileOfNineteenBytesIsRefused) {
  tree.write("Tolvar.cfg", "address,2:254/108\r\n");  // 19 bytes
  ScopedCurrentDir here(tree.root());
  EXPECT_FALSE(readConfig(screen, ConfigForm::Tolvar, config));
  EXPECT_EQ(screen.rowText(5), "+++ ERROR reading Tolvar.cnf file !");
  EXPECT_EQ(screen.cell(5, 1).fg, 12);
  // Colour 12 must not leak into what is written after the error.
  EXPECT_EQ(screen.foreground(), 7);
}

// No file is written into the tree, so the current directory is empty.
TEST_F(ReadConfigTest, MissingFileInPurnoxKeepsTheCurrentColour) {
  ScopedCurrentDir here(tree.root());
  EXPECT_FALSE(readConfig(screen, ConfigForm::Purnox, config));
  EXPECT_EQ(screen.rowText(5), "+++ ERROR reading Tolvar.cnf file !");
  // 14 is the colour left by SetUp: the Purnox branch writes its error without setting one, unlike
  // Tolvar, whose same line comes out in 12.
  EXPECT_EQ(screen.cell(5, 1).fg, 14);
}

// The file has 26 bytes, enough to pass the length test, so the error comes from parsing. By then
// the cursor is back on row 4, over the reading message.
TEST_F(ReadConfigTest, NoAddressErrorOverwritesRowFour) {
  tree.write("Tolvar.cfg", "origin,nothing else here\r\n");
  ScopedCurrentDir here(tree.root());
  EXPECT_FALSE(readConfig(screen, ConfigForm::Tolvar, config));
  EXPECT_EQ(screen.rowText(4), "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS");
  EXPECT_EQ(screen.cell(4, 1).fg, 12);
  EXPECT_EQ(screen.foreground(), 7);
}

// Lines that look like settings but are not, and settings that name nothing,
// are warned about; comments stay silent. Paths count from the current
// directory, which holds bbs/ and bbs/Fidouser.lst.
TEST(ConfigWarnings, UnknownKeysAndMissingPathsButNotComments) {
  TempTree tree;
  tree.write("bbs/Fidouser.lst", "x");
  // Declared after the tree, so it is destroyed first and the tree outlives it.
  ScopedCurrentDir here(tree.root());
  struct Case {
    std::string line;
    const char* warning;  // after "line 2 ", or "" for none
  };
  // The close pairs show where matching ends. "dayfirst, please" is known because that key has no
  // comma, but "Originating from here" is not, as "origin" must be followed by one. A blank after
  // the comma is part of the path, so "dunmere, bbs" names no folder, and neither does a trailing
  // comment leave "fidolist," with a usable file name. "BBS" and backslashes do find their target.
  const std::vector<Case> cases = {
      {"aera,1,,2:254/108,EO", "unknown key, ignored"},
      {"dunmre,bbs", "unknown key, ignored"},
      {"Comment, with a comma", "unknown key, ignored"},
      {"1,General,2:254/108,EO", "unknown key, ignored"},
      {"echo_log,x", "unknown key, ignored"},
      {"Address,2:254/108", ""},
      {"DAYFIRST=yes", ""},
      {"dayfirst, please", ""},
      {"origin,Here, there", ""},
      {"; a comment, with a comma", ""},
      {"# a note, too", ""},
      {" aera,1,,2:254/108,EO", ""},
      {"\taera,1", ""},
      {"", ""},
      {"Hello world, again", "unknown key, ignored"},  // begins with a letter
      {"aera;1", "unknown key, ignored"},
      {"area 1,,2:254/108,EO", "unknown key, ignored"},  // a blank for the first comma
      {"dayfrist", "unknown key, ignored"},
      {"Originating from here", "unknown key, ignored"},
      {"area\t1,,2:254/108,EO", "unknown key, ignored"},
      {"\xadrea,1", ""},  // not a letter of A-Z
      {"-- a rule", ""},
      {"[areas]", ""},
      {",1,,2:254/108", ""},
      {"dunmere,bbs", ""},
      {"dunmere,BBS", ""},
      {"dunmere,", ""},  // the current folder
      {"dunmere, bbs", "no such folder"},
      {"dunmere,nothere", "no such folder"},
      {"dunmere,bbs\\Fidouser.lst", "no such folder"},
      {"fidolist,bbs\\fidouser.lst", ""},
      {"fidolist,", ""},  // not configured: the lookup says so
      {"fidolist,bbs\\nolist.lst", "no such file"},
      {"fidolist,bbs", "no such file"},
      {"fidolist,bbs\\Fidouser.lst     ; the user list", "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string bytes = "address,2:254/108\r\n" + c.line + "\r\narea,1,,2:254/108,\r\n";
    const std::vector<std::string> warnings = configWarnings(bytes, ConfigForm::Tolvar);
    if (*c.warning == '\0') {
      // front() is evaluated when the check fails, and then the list is not empty.
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    std::string quoted = c.line;
    // Rewrites tabs as visibleText shows them. The loop ends because "^I" holds no tab itself.
    for (std::size_t tab; (tab = quoted.find('\t')) != std::string::npos;)
      quoted.replace(tab, 1, "^I");
    EXPECT_EQ(warnings[0], "+++ WARNING Tolvar.cfg line 2, " + std::string(c.warning) + ": \"" +
                               quoted + "\"");
  }
}

TEST(ConfigWarnings, OnlyTheSettingInEffectAndOnlyWhatTheProgramReads) {
  TempTree tree;
  tree.write("bbs/x", "");
  ScopedCurrentDir here(tree.root());
  // The lines end in "\r\n", "\n" and a lone "\r" in turn. If one of these were not taken as a
  // line end, the line numbers 3 and 5 expected below would be off.
  const std::string bytes =
      "dunmere,old\r\n"        // overridden by line 4: no warning
      "fidolist,nolist.lst\r\n"
      "adress,2:254/108\n"
      "dunmere,bbs\r"
      "fidolist,gone.lst\r\n";  // in effect
  const std::vector<std::string> tolvar = configWarnings(bytes, ConfigForm::Tolvar);
  ASSERT_EQ(tolvar.size(), 2u);
  EXPECT_EQ(tolvar[0], "+++ WARNING Tolvar.cfg line 3, unknown key, ignored: \"adress,2:254/108\"");
  EXPECT_EQ(tolvar[1], "+++ WARNING Tolvar.cfg line 5, no such file: \"fidolist,gone.lst\"");
  // Purnox does not read the user list, but a key it ignores is still a key.
  const std::vector<std::string> purnox = configWarnings(bytes, ConfigForm::Purnox);
  ASSERT_EQ(purnox.size(), 1u);
  EXPECT_EQ(purnox[0], tolvar[0]);
  // In file order: a folder warning on line 1 comes before a key on line 2.
  EXPECT_EQ(configWarnings("dunmere,gone\r\nxx,1\r\n", ConfigForm::Purnox),
            (std::vector<std::string>{
                "+++ WARNING Tolvar.cfg line 1, no such folder: \"dunmere,gone\"",
                "+++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"xx,1\""}));
}

// A conference named by two area lines would be worked on twice and counted
// twice: the second line is left out, and both programs say so.
TEST(ConfigWarnings, TheSameConferenceTwiceIsToldAndLeftOut) {
  const std::string bytes =
      "address,2:254/108\r\n"
      "area,1,General,2:254/108,EO,300 messages\r\n"
      "area,2,,2:254/108,N\r\n"
      "area,1,Again,2:254/108,E\r\n"
      "area,01,,2:254/108,E\r\n"  // a text of its own: not conference 1
      "area,2,,2:254/108,N\r\n";
  // Repeats are handled alike in both forms. The one keep text present is well formed, so Purnox
  // has nothing to add to the list.
  for (ConfigForm form : {ConfigForm::Tolvar, ConfigForm::Purnox}) {
    RunConfig config;
    ASSERT_EQ(parseConfig(bytes, form, config), "");
    ASSERT_EQ(config.areas.size(), 3u);
    EXPECT_EQ(config.areas[0].name, "General");
    EXPECT_EQ(config.areas[0].lineNumber, 2u);
    EXPECT_EQ(config.areas[1].confNumberText, "2");
    EXPECT_EQ(config.areas[2].confNumberText, "01");
    // lineNumber stays the place in the file, 5, although the area is third in the list after the
    // repeat was dropped.
    EXPECT_EQ(config.areas[2].lineNumber, 5u);
    EXPECT_EQ(configWarnings(bytes, form),
              (std::vector<std::string>{
                  "+++ WARNING Tolvar.cfg line 4, conference 1 is on line 2 already, line left "
                  "out: \"area,1,Again,2:254/108,E\"",
                  "+++ WARNING Tolvar.cfg line 6, conference 2 is on line 3 already, line left "
                  "out: \"area,2,,2:254/108,N\""}));
  }
  // Left out whatever it holds: a second line too short to be an area line
  // stops no run.
  RunConfig config;
  // "1,General" has one comma and would end the run on its own. As a repeat of conference 1 it is
  // dropped before the commas are counted.
  EXPECT_EQ(parseConfig(bytes + "area,1,General\r\n", ConfigForm::Tolvar, config), "");
  EXPECT_EQ(config.areas.size(), 3u);
}

// What Purnox would trim by a keep text that is not "<number> messages" is
// told; Tolvar does not read keep texts.
TEST(ConfigWarnings, PurnoxTellsEveryKeepTextThatIsNotANumberOfMessages) {
  const char* kNothing = "keep count is not \"<number> messages\", nothing trimmed";
  const char* kIgnored =
      "keep count is not \"<number> messages\", words after \"messages\" ignored";
  struct Case {
    const char* keepText;
    const char* warning;  // "" for none
  };
  // The blank before "messages" may be missing and blanks may lead, but the word is matched in
  // lower case, so "3 Messages" trims nothing. A sign does not spoil the form, hence no warning
  // for "-5 messages".
  const Case cases[] = {
      {"300 messages", ""},  {"300messages", ""},       {" 300 messages", ""},
      {"-5 messages", ""},  // an error of its own at the area's row
      {"three messages", kNothing}, {"x3 messages", kNothing}, {"3 Messages", kNothing},
      {"3", kNothing},      {"3 mesages", kNothing},   {"messages", kNothing},
      {"3 messages kept", kIgnored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepText);
    const std::string line = std::string("area,1,,2:254/108,E,") + c.keepText;
    // The second area has no fourth comma and thus an empty keep text, which must give no warning:
    // trimming is then simply not asked for.
    const std::string bytes = "origin,x\r\n" + line + "\r\narea,2,,2:254/108,E\r\n";
    // The input has no address, which would stop parseConfig for Tolvar; configWarnings does not
    // judge that.
    EXPECT_TRUE(configWarnings(bytes, ConfigForm::Tolvar).empty());
    const std::vector<std::string> warnings = configWarnings(bytes, ConfigForm::Purnox);
    if (*c.warning == '\0') {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"+++ WARNING Tolvar.cfg line 2, " +
                                                 std::string(c.warning) + ": \"" + line + "\""});
  }
}

// A quoted line shows its control bytes, so that none moves the cursor or
// shows as a glyph the sysop cannot type.
TEST(ConfigWarnings, ControlBytesOfAQuotedLineAreShownVisibly) {
  // Covers both branches of the caret form: 9, 1 and 27 become "^I", "^A" and "^[" by adding 64,
  // and 127 becomes "^?". The tab in place of the first comma is also what makes the key unknown.
  const std::string bytes = std::string("address,2:254/108\r\narea\t1,,x\x01y\x7f\x1b[2J\r\n");
  EXPECT_EQ(configWarnings(bytes, ConfigForm::Tolvar),
            std::vector<std::string>{
                "+++ WARNING Tolvar.cfg line 2, unknown key, ignored: \"area^I1,,x^Ay^?^[[2J\""});
  RunConfig config;
  // Error lines quote the file through the same conversion as warnings do. The tab is no
  // separator, so this area text has no comma at all.
  EXPECT_EQ(parseConfig("address,2:254/108\r\narea,1\tGeneral\r\n", ConfigForm::Tolvar, config),
            "+++ ERROR in Tolvar.cfg ! - area line needs 3 commas: area,1^IGeneral");
}

TEST_F(ReadConfigTest, WarningsFollowTheSummaryInYellowAndTheRunGoesOn) {
  tree.write("Tolvar.cfg",
             "address,2:254/108\r\ndunmere,bbs\r\naera,1,,2:254/108,EO\r\n"
             "area,2,,2:254/108,\r\n");
  ScopedCurrentDir here(tree.root());
  ASSERT_TRUE(readConfig(screen, ConfigForm::Tolvar, config));
  EXPECT_EQ(screen.rowText(6), "Dunmere dir:     bbs");
  // Tolvar's summary takes seven rows, 4 to 10, which puts the warnings on 11 and 12 and the
  // cursor on 13. The misspelt "aera" line is not counted.
  EXPECT_EQ(screen.rowText(10), "Areas found:     1");
  EXPECT_EQ(screen.rowText(11), "+++ WARNING Tolvar.cfg line 2, no such folder: \"dunmere,bbs\"");
  EXPECT_EQ(screen.rowText(12),
            "+++ WARNING Tolvar.cfg line 3, unknown key, ignored: \"aera,1,,2:254/108,EO\"");
  // The warnings bring their own colour and give 7 back afterwards, so neither the row above nor
  // later output is affected.
  EXPECT_EQ(screen.cell(11, 1).fg, 14);
  EXPECT_EQ(screen.cell(11, 1).bg, 0);
  EXPECT_EQ(screen.cell(10, 1).fg, 7);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.row(), 13);
  EXPECT_EQ(config.areas.size(), 1u);
}

// The misspelt key is the reason why no address is found, so the warning has to be readable above
// the error. No summary is shown in this case, and the two lines start on row 4.
TEST_F(ReadConfigTest, WarningsComeBeforeTheErrorThatEndsTheRun) {
  tree.write("Tolvar.cfg", "adress,2:254/108\r\narea,1,,2:254/108,\r\n");
  ScopedCurrentDir here(tree.root());
  EXPECT_FALSE(readConfig(screen, ConfigForm::Tolvar, config));
  EXPECT_EQ(screen.rowText(4),
            "+++ WARNING Tolvar.cfg line 1, unknown key, ignored: \"adress,2:254/108\"");
  EXPECT_EQ(screen.cell(4, 1).fg, 14);
  EXPECT_EQ(screen.rowText(5), "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS");
  EXPECT_EQ(screen.cell(5, 1).fg, 12);
  EXPECT_EQ(screen.foreground(), 7);
}

// The example in the README must work as it is written there: every comment
// on a line of its own, so that no comment becomes part of a value.
TEST(ConfigExample, TheReadmeExampleWorksAsWritten) {
  std::ifstream in(std::string(BRIDGE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in.good());
  std::string line;
  // Skips to the heading. If it is missing the loop runs to the end of the file, the example stays
  // empty and the ASSERT after the next loop reports it.
  while (std::getline(in, line) && line != "## Tolvar.cfg") {
  }
  std::string example;
  bool inBlock = false;
  while (std::getline(in, line)) {
    const bool indented = line.rfind("    ", 0) == 0;
    // The block ends at the first line without the indent, a blank line included, so the example
    // must be one unbroken block.
    if (inBlock && !indented) break;
    // Passes over the prose between the heading and the block.
    if (!indented) continue;
    inBlock = true;
    // The indent has to go, because a key is recognised at the very start of a line.
    example += line.substr(4) + "\n";
  }
  ASSERT_FALSE(example.empty());
  RunConfig config;
  ASSERT_EQ(parseConfig(example, ConfigForm::Tolvar, config), "");
  EXPECT_EQ(config.addresses, (std::vector<std::string>{"2:254/108", "1:234/5"}));
  EXPECT_EQ(config.defaultOrigin, "The Sample BBS");
  EXPECT_EQ(config.dunmereDir, "/srv/bbs");
  EXPECT_EQ(config.echoLogName, "Echotoss.log");
  EXPECT_EQ(config.userListPath, "/srv/bbs/Fidouser.lst");
  EXPECT_TRUE(config.dayFirst);
  ASSERT_EQ(config.areas.size(), 2u);
  EXPECT_EQ(config.areas[0].name, "General");
  EXPECT_EQ(config.areas[0].flags, "EO");
  EXPECT_EQ(config.areas[0].keepText, "300 messages");
  EXPECT_EQ(config.areas[1].flags, "NP");
  EXPECT_EQ(config.areas[1].keepText, "100 messages");
  // Warnings about missing folders or files are let through, as the example's paths need not exist
  // on the machine that runs the test.
  for (const std::string& warning : configWarnings(example, ConfigForm::Tolvar))
    EXPECT_EQ(warning.find("unknown key"), std::string::npos) << warning;
}

// The annotated Tolvar.cfg that the documentation installs: every key, a
// comment on each, and no line that either program would take for a mistake.
TEST(ConfigExample, TheAnnotatedFileHasEveryKeyAndNoMistake) {
  // Opened in binary so that the line ends reach the parser as they are in the file.
  std::ifstream in(std::string(BRIDGE_SOURCE_DIR) + "/examples/Tolvar.cfg", std::ios::binary);
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RunConfig config;
  // Parsed as Tolvar, whose checks include those on addresses that Purnox skips.
  ASSERT_EQ(parseConfig(bytes, ConfigForm::Tolvar, config), "");
  EXPECT_EQ(config.addresses, (std::vector<std::string>{"2:254/108", "1:234/5"}));
  EXPECT_FALSE(config.defaultOrigin.empty());
  EXPECT_FALSE(config.dunmereDir.empty());
  EXPECT_EQ(config.echoLogName, "Echotoss.log");
  EXPECT_FALSE(config.userListPath.empty());
  EXPECT_TRUE(config.dayFirst);
  ASSERT_EQ(config.areas.size(), 4u);
  EXPECT_EQ(config.areas[1].keepText, "300 messages");
  EXPECT_EQ(config.areas[3].flags, "L");
  for (ConfigForm form : {ConfigForm::Tolvar, ConfigForm::Purnox}) {
    // Purnox is asked as well, since it alone judges the keep texts.
    for (const std::string& warning : configWarnings(bytes, form)) {
      // Its folders are those of a real node, not of the test's machine.
      EXPECT_TRUE(warning.find("no such folder") != std::string::npos ||
                  warning.find("no such file") != std::string::npos)
          << warning;
    }
  }
  // A comment on each setting: the line before it is one.
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == ';') continue;
    // A setting on the first line would have no comment above it. Stopping here also keeps i - 1
    // from wrapping around below.
    ASSERT_GT(i, 0u);
    // Area lines that follow one another share the comment above the first of them.
    const bool area = lines[i].rfind("area,", 0) == 0 && lines[i - 1].rfind("area,", 0) == 0;
    EXPECT_TRUE(area || lines[i - 1].rfind(";", 0) == 0) << lines[i];
  }
}

}  // namespace
