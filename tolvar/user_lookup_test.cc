#include "tolvar/user_lookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace {

const std::vector<std::string> kUsers = {
    "Sysop Name;pw;x;1<",
    "Ilse Varga;pw;Bonn;17<",
    "Jan Ilse;pw;Kiel;18<",
    "broken line without separators",
    "Tom Berg;pw;Graz<;19",  // the "<" stands before the third ";"
    "Paul Meyer;pw;Linz;25<",
    "Paula Meyer;pw;Wels;26<",
    "Ilse Varga;pw;Bonn;30<",
};

struct Case {
  const char* what;
  bool diskRules;
  const char* recipient;
  const char* sender;
  long recipientNumber;
  long senderNumber;
};

}  // namespace

TEST(LookupUserNumber, BothRuleSets) {
  const Case cases[] = {
      // Memory rules: first matches, stop once both are found.
      {"exact names", false, "Ilse Varga", "Paul Meyer", 17, 25},
      {"case does not matter", false, "ILSE VARGA", "paul meyer", 17, 25},
      {"containment: each match replaces the last", false, "Ilse", "Meyer", 18, 25},
      {"the search stops at the first line with both found", false, "Varga", "Paul", 17, 25},
      {"a later line may still replace", false, "Paula", "Ilse", 26, 18},
      {"no match gives 0", false, "Nobody", "Nobody Else", 0, 0},
      {"a broken line matches nobody", false, "broken line", "Tom Berg", 0, 0},
      {"all and sysop", false, "aLL", "SySoP", 0, 1},
      {"sysop as recipient", false, "SYSOP", "All", 1, 0},
      {"empty name is in every name part", false, "", "Paul Meyer", 25, 25},
      // Disk rules: exact case on the line, last match counts.
      {"last match counts", true, "Ilse Varga", "Paul Meyer", 30, 25},
      {"exact case is needed", true, "ilse varga", "PAUL MEYER", 0, 0},
      {"containment", true, "Meyer", "Jan", 26, 18},
      {"all and sysop on disk", true, "All", "sysop", 0, 1},
  };
  UserList memory = makeUserList(kUsers, false);
  UserList disk = makeUserList(kUsers, true);
  for (const Case& c : cases) {
    UserNumbers numbers = lookupUserNumber(c.diskRules ? disk : memory, c.recipient, c.sender);
    EXPECT_EQ(numbers.recipient, c.recipientNumber) << c.what;
    EXPECT_EQ(numbers.sender, c.senderNumber) << c.what;
  }
}

TEST(LookupUserNumber, FileSizeChoosesTheRules) {
  testing_support::TempTree tree;
  std::string small = "Ilse Varga;pw;Bonn;17<\r\nIlse Varga;pw;Bonn;30<\n";
  tree.write("small.usr", small);
  UserList fromSmall = loadUserList((tree.root() / "small.usr").string());
  EXPECT_FALSE(fromSmall.diskRules);
  ASSERT_EQ(fromSmall.entries.size(), 2u);
  EXPECT_EQ(lookupUserNumber(fromSmall, "Ilse Varga", "").recipient, 17);

  // Above 32000 bytes: the lines of more than a thousand users, every one read.
  std::string large = small;
  for (int i = 0; large.size() <= 32000; ++i)
    large += "User " + std::to_string(i) + ";pw;Town;" + std::to_string(100 + i) + "<\r\n";
  large += "Last One;pw;Town;9999<\r\n";
  tree.write("large.usr", large);
  UserList fromLarge = loadUserList((tree.root() / "large.usr").string());
  EXPECT_TRUE(fromLarge.diskRules);
  EXPECT_GT(fromLarge.entries.size(), 1000u);
  UserNumbers numbers = lookupUserNumber(fromLarge, "Ilse Varga", "Last One");
  EXPECT_EQ(numbers.recipient, 30);
  EXPECT_EQ(numbers.sender, 9999);

  UserList missing = loadUserList((tree.root() / "none.usr").string());
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_EQ(lookupUserNumber(missing, "Sysop", "x").recipient, 1);
}

// The table finds what looking at every line finds, for whole names, parts
// of names, other cases, short names, names nobody has and names whose
// pieces hundreds of lines hold.
TEST(LookupUserNumber, TableAnswersAsTheScan) {
  std::vector<std::string> lines = kUsers;
  const char* first[] = {"Ilse", "Jan", "Paul", "Paula", "Tom", "Anna", "Berg", "Ed"};
  const char* last[] = {"Varga", "Meyer", "Berg", "Ilse", "Maier", "Bergmann", "Li", "Jansen"};
  long number = 100;
  for (const char* f : first)
    for (const char* l : last) {
      lines.push_back(std::string(f) + " " + l + ";pw;Town;" + std::to_string(number++) + "<");
      lines.push_back(std::string(l) + " " + f + ";pw;Town;" + std::to_string(number++) + "<");
    }
  for (int i = 0; i < 300; ++i) lines.push_back("Anna Maier;pw;Town;" + std::to_string(1000 + i) + "<");
  lines.push_back("ILSE VARGA;pw;Town;900<");
  lines.push_back(";leading;x;901<");
  lines.push_back("Ed Li;pw;x;0<");
  const UserList disk = makeUserList(lines, true);
  const UserList memory = makeUserList(lines, false);
  std::vector<std::string> names = {"", "a", "Li", "Ed", "Ed Li", "Ilse Varga", "ILSE VARGA", "ilse varga",
                                    "Varga", "arg", "Meyer", "Paula Meyer", "Paul", "Bergmann Tom",
                                    "Tom Bergmann", "Nobody", "All", "SYSOP", "sysop", ";", "pw",
                                    "Jansen Paula", "ansen Pa", "Maier Ed", "x", "leading", "Anna Maier",
                                    "Anna Maie", "nna Mai"};
  for (const std::string& recipient : names)
    for (const std::string& sender : names) {
      for (const UserList* users : {&disk, &memory}) {
        const UserNumbers table = lookupUserNumber(*users, recipient, sender);
        const UserNumbers scan = lookupUserNumberByScan(*users, recipient, sender);
        EXPECT_EQ(table.recipient, scan.recipient) << recipient << " / " << sender;
        EXPECT_EQ(table.sender, scan.sender) << recipient << " / " << sender;
      }
    }
}

// A line's name part runs up to and with its first ";" from column 2 on, its
// number stands between the third ";" and the first "<" after it; a line
// without them matches nobody. A list read from a file and one made from its
// lines take the same.
TEST(UserList, NamePartAndNumber) {
  struct Case {
    const char* line;
    bool usable;
    const char* lowerNamePart;
    long number;
  } cases[] = {
      {"Ilse Varga;secret;Bonn;17<x", true, "ilse varga;", 17},
      {"Ilse Varga;a;b; 17 <", true, "ilse varga;", 17},
      // The first ";" is searched from column 2 on.
      {";Sysop;a;b;1<", true, ";sysop;", 1},
      {"Bo;a;b;c<", true, "bo;", 0},
      {"Bo;a;b;12", false, "", 0},        // no "<" after the third ";"
      {"Bo<;a;b;12", false, "", 0},       // the "<" stands before it
      {"Bo;a;b", false, "", 0},           // two ";"
      {"no separators at all", false, "", 0},
      {"", false, "", 0},
  };
  std::vector<std::string> lines;
  std::string file;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    file += std::string(c.line) + "\r\n";
  }
  testing_support::TempTree tree;
  tree.write("quellin.usr", file);
  const UserList made = makeUserList(lines, false);
  const UserList loaded = loadUserList((tree.root() / "quellin.usr").string());
  for (const UserList* users : {&made, &loaded}) {
    ASSERT_EQ(users->entries.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Case& c = cases[i];
      const UserListEntry& entry = users->entries[i];
      EXPECT_EQ(entry.line, c.line);
      EXPECT_EQ(entry.usable, c.usable) << c.line;
      if (c.usable) {
        EXPECT_EQ(entry.lowerNamePart, c.lowerNamePart) << c.line;
        EXPECT_EQ(entry.number, c.number) << c.line;
      }
    }
  }
}

// The entries look into bytes the list holds itself: a copy and a moved list
// answer as the list they came from once it is gone, for a file short enough
// to fit in a string's own room too, and a made list once its lines are gone.
TEST(LookupUserNumber, ListsKeepTheirLines) {
  testing_support::TempTree tree;
  tree.write("short.usr", "Bo;a;b;7<");
  std::string large = "Bo;a;b;7<\r\n";
  for (int i = 0; large.size() <= 32000; ++i)
    large += "User " + std::to_string(i) + ";pw;Town;" + std::to_string(100 + i) + "<\r\n";
  large += "Last One;pw;Town;9999<\r\n";
  tree.write("large.usr", large);
  for (const char* name : {"short.usr", "large.usr"}) {
    auto original = std::make_unique<UserList>(loadUserList((tree.root() / name).string()));
    UserList copy = *original;
    UserList moved = std::move(*original);
    original.reset();
    for (const UserList* users : {&copy, &moved}) {
      ASSERT_FALSE(users->entries.empty()) << name;
      EXPECT_EQ(users->entries[0].line, "Bo;a;b;7<") << name;
      EXPECT_EQ(users->entries[0].lowerNamePart, "bo;") << name;
      const UserNumbers numbers = lookupUserNumber(*users, "Bo", "Last One");
      EXPECT_EQ(numbers.recipient, 7) << name;
      EXPECT_EQ(numbers.sender, name == std::string("large.usr") ? 9999 : 0) << name;
    }
  }
  const UserList made = makeUserList({"Paul Meyer;pw;Linz;25<", "Bo;a;b;7<"}, true);
  EXPECT_EQ(made.entries[1].line, "Bo;a;b;7<");
  EXPECT_EQ(lookupUserNumber(made, "Bo", "Paul Meyer").recipient, 7);
  EXPECT_EQ(lookupUserNumber(made, "Bo", "Paul Meyer").sender, 25);
}
