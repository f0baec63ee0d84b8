/*
 * Tests the bookkeeping that follows an import on two levels. The string functions come first:
 * header lines are folded into highest numbers and a list of addressed users, and the rewritten
 * contents of message.dat and dunletr.dat are compared byte for byte. One table of dunletr.dat
 * contents is held against a second implementation instead of written-out results. The fixture
 * then lays out a host directory in a temporary tree, runs indexConference on a conference's
 * message.txt and reads both files back.
 */
#include "tests/support/mail_waiting_reference.h"
#include "tolvar/indexing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace std::string_literals;

// Each record is 20 bytes: four characters for the conference, a slash, six digits for the highest
// public number, a slash, six digits for the highest private number, and CR LF. The size and
// offset checks further down count on that width.
const std::string kMain = "MAIN/000010/000002\r\n";
const std::string kConf3 = "C003/000120/000007\r\n";
const std::string kConf9 = "C009/000033/000000\r\n";
// A char, so that adding it to a std::string appends the one byte. Where a bare string literal
// stands on the left, std::string(1, kEof) is used instead, because a literal plus a char is
// pointer arithmetic.
const char kEof = 26;

}  // namespace

TEST(Indexing, HeaderLinesThatCount) {
  MessageTextHighs highs;
  const char* lines[] = {
      ";;;0000;0001;56",           // public, to all
      "P;;0005;0001;61   ",        // private; trailing spaces do not count
      ";;;0017;0001;58",           // public, addressed
      "K;;0009;0001;99",           // dropped: addressed, but no highest number
      ";;;0000;0001;12345678901",  // more than 19 characters
      " ;;0004;0001;70",           // neither ";" nor "P": addressed only
      "  Hello ;;0004;0001;80",    // not a header line
      "P;;0005;0001;60",
  };
  // One MessageTextHighs collects from all the lines, so their order is part of the test: 60 for
  // user 0005 comes after 61 and must lower neither the private number nor the user's entry.
  for (const char* line : lines) addHeaderLine(line, highs);
  // The public numbers that count are 56 and 58. The 99 and the 70 stand under other statuses, and
  // the overlong line would win if its length did not rule it out.
  EXPECT_EQ(highs.highestPublic, 58);
  EXPECT_EQ(highs.highestPrivate, 61);
  // One entry per user, in the order of the user's first line, with the
  // highest number addressed to them (user 5: 61 before 60).
  EXPECT_EQ(highs.addressed, (std::vector<AddressedUser>{
                                 {"0005", 61}, {"0017", 58}, {"0009", 99}, {"0004", 70}}));
}

// The two numbers of a record are raised independently of each other: 000120/000007 given 121 and
// 7 becomes 000121/000007, and given 0 and 8 it becomes 000120/000008. A number that is not higher
// leaves the stored one alone, so passing 0 means nothing new on that side.
TEST(Indexing, ConfHighRecordsRaisedOrInserted) {
  struct Case {
    const char* what;
    std::string content;
    long conf;
    long highestPublic;
    long highestPrivate;
    std::string expected;
  } cases[] = {
      {"empty file gets the record", "", 7, 57, 0, "C007/000057/000000\r\n"},
      {"conference 7 goes between 3 and 9", kMain + kConf3 + kConf9, 7, 57, 4,
       kMain + kConf3 + "C007/000057/000004\r\n" + kConf9},
      {"conference 12 goes after the end", kMain + kConf3 + kConf9, 12, 1, 0,
       kMain + kConf3 + kConf9 + "C012/000001/000000\r\n"},
      {"conference 0 is MAIN/", kConf3, 0, 5, 0, kConf3 + "MAIN/000005/000000\r\n"},
      {"higher public number raised", kMain + kConf3 + kConf9, 3, 121, 7,
       kMain + "C003/000121/000007\r\n" + kConf9},
      {"higher private number raised", kMain + kConf3 + kConf9, 3, 0, 8,
       kMain + "C003/000120/000008\r\n" + kConf9},
      {"lower numbers change nothing", kMain + kConf3 + kConf9, 3, 119, 6,
       kMain + kConf3 + kConf9},
      {"MAIN/ raised", kMain + kConf3, 0, 11, 0, "MAIN/000011/000002\r\n" + kConf3},
      // Files that do not follow the layout: nothing of them is lost.
      {"a record cut short at the end is completed", kMain + "C003/000120/0", 3, 125, 0,
       kMain + "C003/000125/000000\r\n"},
      {"a cut record with nothing higher is left", kMain + "C003/000120", 3, 100, 0,
       kMain + "C003/000120"},
      {"garbage is kept and the record added", "garbage without records", 4, 2, 0,
       "garbage without records" + "C004/000002/000000\r\n"s},
      {"a partial last byte is not split", kMain + "9", 4, 2, 0,
       kMain + "9" + "C004/000002/000000\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(updatedConfHighs(c.content, c.conf, c.highestPublic, c.highestPrivate),
              c.expected)
        << c.what;
}

// Uses the overload that takes header lines. Only the last number of a record is raised; the
// middle one stays 000000. In the case with several lines user 0017 is added with 58 and then
// raised to 60 in that new record, so it appears once, while user 0005 goes from 40 to 59 in
// place.
TEST(Indexing, MailWaitingRecordsRaisedOrAdded) {
  const std::string user5 = "0005;000000;000040\r\n";
  const std::string user9 = "0009;000000;000012\r\n";
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> addressed;
    std::string expected;
  } cases[] = {
      {"empty file", "", {";;;0005;0001;57"}, "0005;000000;000057\r\n" + std::string(1, kEof)},
      {"raised in place", user5 + user9 + kEof, {";;;0009;0001;58"},
       user5 + "0009;000000;000058\r\n" + kEof},
      {"not higher: unchanged", user5 + user9 + kEof, {"P;;0009;0001;11"},
       user5 + user9 + kEof},
      {"a new user before the end-of-file byte", user5 + kEof, {";;;0017;0001;58"},
       user5 + "0017;000000;000058\r\n" + kEof},
      {"no end-of-file byte: one is added", user5, {";;;0017;0001;58"},
       user5 + "0017;000000;000058\r\n" + kEof},
      {"several lines in order", user5 + kEof,
       {";;;0017;0001;58", ";;;0005;0001;59", ";;;0017;0001;60"},
       "0005;000000;000059\r\n0017;000000;000060\r\n" + std::string(1, kEof)},
      // Files that do not follow the layout: nothing of them is lost.
      {"bytes after the end-of-file byte are kept", user5 + kEof + "x", {";;;0017;0001;58"},
       user5 + kEof + "x" + "0017;000000;000058\r\n" + kEof},
      {"a record cut short is completed", user5 + "0009;000000;00", {";;;0009;0001;58"},
       user5 + "0009;000000;000058\r\n" + kEof},
  };
  for (const Case& c : cases)
    EXPECT_EQ(updatedMailWaiting(c.content, c.addressed), c.expected) << c.what;
}

// Every file against every list of users: records found first, raised in
// place, completed when cut short, added after bytes that leave the 20-byte
// layout (where later users may find them or not), user fields that are
// short or long, and a user twice in one list.
TEST(Indexing, MailWaitingAsByLookingAtEveryRecord) {
  const std::string user5 = "0005;000000;000040\r\n";
  const std::string user9 = "0009;000000;000012\r\n";
  // Lengths decide whether an added record keeps step with the 20-byte layout. After user5 and
  // "garbage" a new record starts at byte 27, so byte 40 falls inside it: with 58 as its number,
  // the four bytes there are 0005, digits that look like a user field. The last content holds the
  // same four bytes, 000 and byte 26, at byte 0 and again at byte 20.
  const std::vector<std::string> contents = {
      "",
      std::string(1, kEof),
      user5 + user9 + kEof,
      user5 + user9 + user5 + "0005;000000;000090\r\n" + kEof,  // a user's second record is never seen
      user5 + "0009;000000;00",                                  // cut short
      user5 + "0009;000000;000099",                              // cut short, number whole
      user5 + "0009",
      user5 + "00",                                              // a field of two bytes
      user5 + "0",
      user5 + kEof + "x",                                        // bytes after the end-of-file byte
      user5 + "garbage",                                         // records added out of step
      user5 + "gar" + kEof,
      "0005;0000",
      "00050005;000000;000001\r\n0005",
      std::string(19, 'x') + kEof + "0017",
      std::string(21, 'x') + "0005;0",
      std::string(39, '0') + kEof,
      std::string(20, 'x') + "0" + kEof,                         // the added record joins a field
      "000" + std::string(1, kEof) + std::string(16, 'y') + "000" + kEof,  // a field twice
  };
  // The user fields run from zero to five bytes, though a record has room for four, and 1234567
  // has one digit more than a record's number. The literal "\x1A" "001" is in two pieces because a
  // hex escape swallows every hex digit after it.
  const std::vector<std::vector<AddressedUser>> lists = {
      {{"0005", 57}},
      {{"0009", 58}, {"0005", 39}},
      {{"0017", 58}, {"0017", 60}, {"0005", 61}},
      {{"0017", 1}, {"0018", 2}, {"0019", 3}, {"0017", 4}, {"0005", 100}},
      {{"0009", 7}, {"0009", 100000}, {"0009", 5}},
      {{"00", 3}, {"00", 4}, {"0", 5}, {"", 6}, {"00050", 7}, {"0;00", 8}},
      {{"0005", 1}, {";000", 2}, {"0000", 3}, {"0001", 1234567}},
      {{"0017", 5}, {"x000", 6}, {"xxxx", 7}, {"\x1A" "001", 8}, {"0017", 9}},
      {{"0017", 1}, {"0001", 2}, {"00", 3}, {"0\x1A", 4}, {"0x", 5}, {"000\x1A", 6}},
  };
  for (const std::string& content : contents)
    for (const std::vector<AddressedUser>& addressed : lists) {
      // The pairs have no titles, so a failure prints the content, escaped, and the users of the
      // list.
      std::string users;
      for (const AddressedUser& user : addressed) users += user.userField + "/";
      // The expected value is computed by the reference scan, so a new content or list can be
      // added above without working out its result by hand.
      EXPECT_EQ(updatedMailWaiting(content, addressed), mail_waiting_reference::updatedByScan(content, addressed))
          << testing::PrintToString(content) << " with " << users;
    }
}

namespace {

// Conference 7 in the Dunmere directory's CONF7\ folder.
class IndexingTest : public ::testing::Test {
 protected:
  // The paths are given with backslashes, as the configuration has them, while the tree is written
  // with forward slashes; both must lead to the same files. The context gets no screen, log or
  // clock.
  IndexingTest() {
    config_.dunmereDir = tree_.root().string() + "\\DUNMERE";
    context_.confNumber = 7;
    context_.confName = "Seven";
    context_.directory = config_.dunmereDir + "\\CONF7\\";
    context_.config = &config_;
  }
  void messageText(const std::string& bytes) { tree_.write("DUNMERE/CONF7/message.txt", bytes); }

  testing_support::TempTree tree_;
  // Declared before context_, which keeps a pointer to it, so that it is destroyed after it.
  RunConfig config_;
  ConferenceContext context_;
};

// A whole message as it stands in message.txt. Its text holds a line that resembles a header line
// but for two leading spaces; if it counted, 999 would become the highest public number and user
// 0099 would get a record.
std::string record(const std::string& headerLine) {
  return headerLine + "\r\n             To:  Someone\r\n           From:  Other\r\n"
                      "        Subject:  s\r\n           Date:  01-06-92   Time:  9:05pm"
                      "       Conf: Seven\r\n \r\n  ;;;0099;0001;999\r\n   \xFE Via Tolvar v1.0c\r\n";
}

}  // namespace

TEST_F(IndexingTest, InsertsTheConferenceBetweenItsNeighbours) {
  tree_.write("DUNMERE/message.dat", kMain + kConf3 + kConf9);
  tree_.write("DUNMERE/CONF7/dunletr.dat", "0005;000000;000040\r\n"s + kEof);
  // Of the four messages, 56 and 58 are public and 57 is private. Message 59 has status K, so it
  // raises neither number of message.dat, yet its user 0021 still gets a record in dunletr.dat.
  messageText(record(";;;0000;0001;56") + record("P;;0005;0001;57") +
              record(";;;0017;0025;58") + record("K;;0021;0001;59"));
  indexConference(context_);

  const std::string dat = tree_.read("DUNMERE/message.dat");
  EXPECT_EQ(dat, kMain + kConf3 + "C007/000058/000057\r\n" + kConf9);
  // Four records of 20 bytes; the one for conference 9 has moved from byte 40 to byte 60 and is
  // otherwise unchanged.
  EXPECT_EQ(dat.size(), 80u);
  EXPECT_EQ(dat.substr(60), kConf9);
  EXPECT_EQ(tree_.read("DUNMERE/CONF7/dunletr.dat"),
            "0005;000000;000057\r\n0017;000000;000058\r\n0021;000000;000059\r\n"s + kEof);
}

TEST_F(IndexingTest, MissingFilesAreCreatedAndLowerNumbersChangeNothing) {
  messageText(record(";;;0000;0001;56") + record(";;;0005;0001;57\r"));  // CR alone too
  indexConference(context_);
  EXPECT_EQ(tree_.read("DUNMERE/message.dat"), "C007/000057/000000\r\n");
  EXPECT_EQ(tree_.read("DUNMERE/CONF7/dunletr.dat"), "0005;000000;000057\r\n"s + kEof);

  // Both files are replaced with numbers above those in message.txt, 90 against 57, so a second
  // pass must leave every byte as it is.
  const std::string dat = kMain + "C007/000090/000003\r\n";
  const std::string waiting = "0005;000000;000090\r\n"s + kEof;
  tree_.write("DUNMERE/message.dat", dat);
  tree_.write("DUNMERE/CONF7/dunletr.dat", waiting);
  indexConference(context_);
  EXPECT_EQ(tree_.read("DUNMERE/message.dat"), dat);
  EXPECT_EQ(tree_.read("DUNMERE/CONF7/dunletr.dat"), waiting);
}

TEST_F(IndexingTest, MessagesToAllLeaveDunletrAlone) {
  // Has neither a record nor the end-of-file byte, so any rewrite of the file would show. A
  // message to user 0000 names no addressed user, and without one the file must not even be given
  // its closing byte 26.
  tree_.write("DUNMERE/CONF7/dunletr.dat", "garbage that is kept");
  messageText(record(";;;0000;0001;56"));
  indexConference(context_);
  EXPECT_EQ(tree_.read("DUNMERE/CONF7/dunletr.dat"), "garbage that is kept");
  EXPECT_EQ(tree_.read("DUNMERE/message.dat"), "C007/000056/000000\r\n");
}
