/*
 * Checks the user-list lookup from its separate steps up to a whole run: the name split and its
 * key, the address rules, the 15-character window, and then lookupNetmailAddress against a list
 * file on disk. The LookupTest cases share one fixture with its context, screen, log and file
 * tree. They put a list in place or leave it out, call lookup(), and compare the returned
 * destination with the screen rows and the exact log text.
 */
#include "tolvar/netmail_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conference_fixture.h"
#include "tests/support/user_list_line.h"

namespace {

using testing_support::userListLine;

// The split falls at the second space, or at the first when there is no second. "Mary Ann Lee
// Jones" has spaces at positions 5 and 9, so the first part is the 8 characters "Mary Ann" and the
// last part keeps two words, "Lee Jones".
TEST(SplitToName, LastWordIsTheLastPartAfterTheSecondSpace) {
  struct Case {
    std::string name;
    bool split;
    std::string first, last, key;
  };
  // " Bob" splits at position 1: nothing stands before the space, so the first part is empty, yet
  // the split succeeds because only an empty last part is refused.
  const std::vector<Case> cases = {
      {"Sysop", false, "", "", ""},
      {"John Smith", true, "John", "Smith", "Smith, John"},
      {"John Q Public", true, "John Q", "Public", "Public, John Q"},
      {"Mary Ann Lee Jones", true, "Mary Ann", "Lee Jones", "Lee Jones, Mary Ann"},
      {" Bob", true, "", "Bob", "Bob, "},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToNameParts parts;
    // A wrong result ends the test here, because the parts mean nothing unless the split
    // succeeded.
    ASSERT_EQ(splitToName(c.name, parts), c.split);
    if (!c.split) continue;
    EXPECT_EQ(parts.first, c.first);
    EXPECT_EQ(parts.last, c.last);
    EXPECT_EQ(userListKey(parts), c.key);
  }
}

// The entry ":45/6" has its colon at position 1, which fits neither the zone branch nor the branch
// without a zone: zone and net keep 2 and 200, the node becomes 6, and the flag is still set
// because a colon is there. In "3:45/x" no digit follows the slash, so the node is 0.
TEST(UserListAddress, ZoneNetNodeAndPointRules) {
  struct Case {
    std::string text;
    bool applied;
    int zone, net, node, point;
    bool intl;
  };
  // The destination starts as the point area's own 2:200/20.3 with the
  // zone-crossing switch off. A usable entry sets the point too: the one it
  // names, or none; the area's point is never the recipient's.
  const std::vector<Case> cases = {
      {"2:254/108", true, 2, 254, 108, 0, true},
      {"1:234/56", true, 1, 234, 56, 0, true},
      {"254/108", true, 2, 254, 108, 0, false},
      {"10:100/5", true, 10, 100, 5, 0, true},
      {"2:254/10.7", true, 2, 254, 10, 7, true},
      {"254/10.12", true, 2, 254, 10, 12, false},
      {"2:5020/12000", true, 2, 5020, 12000, 0, true},
      {"3:45/123456", true, 3, 45, 12345, 0, true},  // the node from five characters
      {":45/6", true, 2, 200, 6, 0, true},
      {"3:45/x", true, 3, 45, 0, 0, true},
      {"2:254", false, 2, 200, 20, 3, false},       // no "/": not usable
      {"", false, 2, 200, 20, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a fresh destination, so a field that the entry does not set shows its
    // starting value and not that of the case before.
    NetmailDestination d{2, 200, 20, 3, false};
    EXPECT_EQ(applyUserListAddress(c.text, d), c.applied);
    EXPECT_EQ(d.zone, c.zone);
    EXPECT_EQ(d.net, c.net);
    EXPECT_EQ(d.node, c.node);
    EXPECT_EQ(d.point, c.point);
    EXPECT_EQ(d.intlFlag, c.intl);
  }
}

TEST(UserListAddress, TextIsTheTrimmedLastFifteenCharacters) {
  // The address takes 8 characters and 6 spaces follow it, so the window of 15 also catches one
  // space in front; the trim removes both sides.
  EXPECT_EQ(userListAddressText("smith, john                                   1:234/56      "),
            "1:234/56");
  // Fewer characters at the end of the list: the window still takes 15.
  EXPECT_EQ(userListAddressText("smith, john 1:2/3"), "ith, john 1:2/3");
}

// The Netmail conference, with the user list configured under NODES.
class LookupTest : public testing_support::ConferenceFixture {
 protected:
  // The clock is fixed at the time that the expected log lines carry. The list path has a
  // backslash and capitals while some tests write nodes/fidouser.lst, so a found name also shows
  // that separator and case are resolved.
  LookupTest() : ConferenceFixture({1992, 6, 1, 21, 5, 0}) {
    config_.userListPath = "NODES\\Fidouser.lst";
    context_.confName = "Netmail";
  }

  // Returns the destination by value, so a test can see both what the lookup set and what it left
  // at 2:200/20. Message number 12 is the "msg# 12" of the alerts.
  NetmailDestination lookup(std::string_view toName) {
    NetmailDestination d{2, 200, 20, 0, false};
    lookupNetmailAddress(context_, toName, 12, d);
    return d;
  }
};

TEST_F(LookupTest, FoundNameGivesTheAddressAndATransferLogLine) {
  tree_.write("nodes/fidouser.lst",
              userListLine("Berg, Anna", "2:254/108") + userListLine("Smith, John", "1:234/56"));
  const NetmailDestination d = lookup("John Smith");
  EXPECT_EQ(d.zone, 1);
  EXPECT_EQ(d.net, 234);
  EXPECT_EQ(d.node, 56);
  EXPECT_TRUE(d.intlFlag);
  // A hit adds nothing to the screen after " searching"; the address goes to the log only.
  EXPECT_EQ(screen_.rowText(1), " searching");
  EXPECT_EQ(logText(), ": 06-01-1992 21:05:00  John Smith found with address as...1:234/56\r\n");
}

// "Smith, John" is also the tail of "Arrowsmith, John", which stands first in the list. A plain
// substring search would stop there and give 1:111/1.
TEST_F(LookupTest, LongerLastNameEndingInTheNameIsAnotherUser) {
  tree_.write("nodes/fidouser.lst", userListLine("Arrowsmith, John", "1:111/1") +
                                        userListLine("Smith, John", "2:254/77"));
  const NetmailDestination d = lookup("John Smith");
  EXPECT_EQ(d.zone, 2);
  EXPECT_EQ(d.net, 254);
  EXPECT_EQ(d.node, 77);
  EXPECT_EQ(logText(), ": 06-01-1992 21:05:00  John Smith found with address as...2:254/77\r\n");
}

TEST_F(LookupTest, NameNotInTheListGivesTheAlert) {
  const std::string alert =
      "! 06-01-1992 21:05:00  INFO ALERT  Netmail  msg# 12 John Q Public  NOT FOUND in "
      "Fidouser.lst !\r\n";
  struct Case {
    std::string list;
    bool listExists;
  };
  // The second entry is found by name, but its address is refused for want of a slash and ends in
  // the same alert. The third list stops at "Pub", part way into the key; its length is given
  // because the bytes begin with a NUL, which would end a plain literal at once.
  const std::vector<Case> cases = {
      {userListLine("Berg, Anna", "2:254/108"), true},
      {userListLine("Public, John Q", "2:254"), true},  // an entry without "/"
      {std::string("\x00\xff\x1a;;\r\n\r", 7) + "Pub", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // The cases share one fixture, so log, list folder and screen are reset each time; otherwise
    // the alert of the case before would still be in the log text compared below.
    std::filesystem::remove(tree_.path("Tolvar.log"));
    std::filesystem::remove_all(tree_.path("nodes"));
    std::filesystem::create_directories(tree_.path("nodes"));
    if (c.listExists) tree_.write("nodes/Fidouser.lst", c.list);
    log_.open("Tolvar.log");
    screen_.clear();
    const NetmailDestination d = lookup("John Q Public");
    EXPECT_EQ(d.zone, 2);
    EXPECT_EQ(d.net, 200);
    EXPECT_EQ(d.node, 20);
    EXPECT_FALSE(d.intlFlag);
    EXPECT_EQ(screen_.rowText(1),
              " searching !  INFO ALERT msg# 12 John Q Public  NOT FOUND in Fidouser.lst !");
    EXPECT_EQ(logText(), alert);
    EXPECT_TRUE(tree_.exists("nodes/Fidouser.lst"));
  }
}

TEST_F(LookupTest, NoListConfiguredGivesTheErrorOnEveryMessage) {
  config_.userListPath.clear();
  const NetmailDestination d = lookup("John Smith");
  EXPECT_EQ(d.net, 200);
  // The error starts with a carriage return, so it overwrites " searching" on the same row.
  EXPECT_EQ(screen_.rowText(1), " ### ERROR - Fidouser.lst file not found or configured !");
  EXPECT_EQ(screen_.cell(1, 2).fg, 12);
  EXPECT_EQ(screen_.foreground(), 7);
  // The alert is built with empty name parts, whose separating spaces remain: hence four spaces
  // between the number and the dash.
  EXPECT_EQ(logText(),
            "! 06-01-1992 21:05:00  INFO ALERT  Netmail  msg# 12    -  Fidouser.lst not found !\r\n");
}

// A configured list that is not there (or is no file) gives the not-found
// error with the path tried and the reason, on every netmail message; it is
// never created, so the mistake shows again on the next run.
TEST_F(LookupTest, ConfiguredListThatCannotBeReadGivesTheErrorWithItsPath) {
  struct Case {
    const char* what;
    bool folderInItsPlace;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", false, "No such file or directory"},
      {"a folder", true, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree_.path("Tolvar.log"));
    std::filesystem::remove_all(tree_.path("NODES"));
    std::filesystem::create_directories(tree_.path("NODES"));
    if (c.folderInItsPlace) std::filesystem::create_directories(tree_.path("NODES/fidouser.lst"));
    log_.open("Tolvar.log");
    screen_.clear();
    // The reason names the host path: in the spelling on disk where a folder stands there, in the
    // configured spelling where nothing does.
    const std::string hostPath = c.folderInItsPlace ? "NODES/fidouser.lst" : "NODES/Fidouser.lst";
    NetmailDestination d = lookup("John Smith");
    EXPECT_EQ(d.net, 200);
    EXPECT_EQ(d.node, 20);
    EXPECT_EQ(screen_.rowText(1), " ### ERROR - Fidouser.lst file not found or configured !");
    EXPECT_EQ(screen_.rowText(2), "     NODES\\Fidouser.lst - " + hostPath + ": " + c.reason);
    EXPECT_EQ(screen_.cell(2, 6).fg, 12);
    EXPECT_EQ(screen_.foreground(), 7);
    // Even a one-word name gets the error, because the list is checked before the name is split.
    // The log therefore holds the alert twice.
    d = lookup("Sysop");
    EXPECT_EQ(d.node, 20);
    const std::string alert =
        "! 06-01-1992 21:05:00  INFO ALERT  Netmail  msg# 12    -  Fidouser.lst not found !\r\n"
        "! 06-01-1992 21:05:00  NODES\\Fidouser.lst - " + hostPath + ": " + c.reason + "\r\n";
    EXPECT_EQ(logText(), alert + alert);
    EXPECT_EQ(tree_.exists("NODES/Fidouser.lst"), false);
  }
}

// The list holds "Sysop, ", which a search with an empty first name could hit. The unchanged
// address and the empty log show that the lookup returns before searching.
TEST_F(LookupTest, OneWordNameIsNotLookedUp) {
  tree_.write("nodes/fidouser.lst", userListLine("Sysop, ", "1:1/1"));
  const NetmailDestination d = lookup("Sysop");
  EXPECT_EQ(d.zone, 2);
  EXPECT_EQ(d.node, 20);
  EXPECT_EQ(screen_.rowText(1), " searching");
  EXPECT_EQ(logText(), "");
}

}  // namespace
