/*
 * Checks the export of BBS messages byte for byte: a test writes a message.txt built from
 * BbsRecord values, runs exportConference on it and compares the N.msg that results with bytes
 * assembled independently from an Expected. The clock stands at 06-01-1992 21:05:00 unless a test
 * sets another, so that serials and Via lines have exact values. Serials carry over between the
 * passes of one test, which is why the loops count those already taken. As an existing N.msg is
 * not replaced, a loop over cases either takes a new number each time or removes the file first.
 * Tests of refusals and lookups also compare screen rows and log text.
 */
#include "tolvar/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conference_fixture.h"
#include "tests/support/user_list_line.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/message_serial.h"
#include "tolvar/message_serial_file.h"

namespace {

using testing_support::userListLine;

// ---- BBS records as the host writes them -------------------------------

struct BbsRecord {
  long number = 1;
  // First character of the record. It makes the stored message private only when it is P and the
  // conference has flag P as well.
  char status = ';';
  std::string to = "John Smith";
  std::string from = "Anna Berg";
  std::string subject = "Hello";
  // Month, day, year: this value is expected back as 06 Jan 92, while the fixture's clock, shown
  // as 06-01-1992, is the first of June. The two dates differ so that a mix-up of message date and
  // export date shows. In the time below, p means afternoon: 09:05p becomes 21:05:00.
  std::string date = "01-06-92";
  std::string time = "09:05p";
  // The leading spaces are dropped on export and the empty line stays as a bare line end; compare
  // the default of Expected::body.
  std::vector<std::string> body = {"  First line.", "", "  Bye."};
};

// Columns matter here. Each label with its padding, colon and two spaces is 18 characters long, so
// the values start at offset 18. The date line is padded so that "Time:" starts at offset 29 and
// "Conf:" at offset 49. A line holding one space parts the header from the body.
std::string recordText(const BbsRecord& r) {
  std::string date = "           Date:  " + r.date;
  date.resize(29, ' ');
  date += "Time:  " + r.time;
  date.resize(49, ' ');
  date += "Conf: Fidonet";
  std::string out = std::string(1, r.status) + ";;0000;0001;" + std::to_string(r.number) + "\r\n";
  out += "             To:  " + r.to + "\r\n";
  out += "           From:  " + r.from + "\r\n";
  out += "        Subject:  " + r.subject + "\r\n";
  out += date + "\r\n";
  out += " \r\n";
  for (const std::string& line : r.body) out += line + "\r\n";
  return out;
}

// ---- the stored message expected --------------------------------------

struct Expected {
  // The defaults describe the default BbsRecord exported from area 2:254/108, so a test sets only
  // what its case changes. controlLines and closingLines start empty and have to be filled in, as
  // they depend on the serial and on the kind of mail.
  std::string from = "Anna Berg";
  std::string to = "John Smith";
  std::string subject = "Hello";
  // 19 characters, so that one NUL fills the field of 20.
  std::string date = "06 Jan 92  21:05:00";
  // Echomail, and netmail whose recipient has no known address, is addressed to the area itself,
  // hence the same address for destination and origin.
  int destZone = 2, destNet = 254, destNode = 108, destPoint = 0;
  int origZone = 2, origNet = 254, origNode = 108, origPoint = 0;
  // Bit 8 alone. A private message adds bit 0, which gives 257.
  int attribute = 256;
  std::string controlLines;  // after the header, up to the body
  std::string body = "First line.\r\n\r\nBye.\r\n";
  std::string closingLines;  // from the separator on
};

// Cuts a long value at the width and pads a short one with NULs. A value that fills the whole
// width therefore has no NUL behind it.
std::string textField(std::string_view value, std::size_t width) {
  std::string f(value.substr(0, width));
  f.resize(width, '\0');
  return f;
}

// Low byte first, whatever the byte order of the machine: 254 becomes FE 00 and 256 becomes 00 01.
void word(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Builds the whole file, so that one comparison also catches a wrong length, a wrong order of the
// control lines or stray bytes at the end. The text fields take 36 + 36 + 72 + 20 = 164 bytes and
// the 13 words another 26, which puts the control lines at offset 190.
std::string bytesOf(const Expected& e) {
  std::string out = textField(e.from, 36) + textField(e.to, 36) + textField(e.subject, 72) +
                    textField(e.date, 20);
  // The order is that of the file and is not regular: the destination node comes before the origin
  // node, but the origin net before the destination net. With equal addresses on both sides a swap
  // would not show; the netmail cases with different addresses do reveal it.
  for (int value : {0, e.destNode, e.origNode, 0, e.origNet, e.destNet, e.destZone, e.origZone,
                    e.destPoint, e.origPoint, 0, e.attribute, 0}) {
    word(out, value);
  }
  return out + e.controlLines + e.body + e.closingLines;
}

const std::string kPid = "\x01PID: Tolvar v1.0c\r";
// The literal is split because C is a hex digit: written in one piece, the escape would read on
// and swallow it. The same holds for FMPT further down, while PID, MSGID, INTL and TOPT begin with
// letters that end the escape.
const std::string kChrs = "\x01" "CHRS: CP437 2\r";
// 06-01-1992 21:05:00, the fixture's clock, in seconds from 1970.
constexpr std::uint32_t kClockSerial = 0x2a2a90fc;

// The serial after `takenBefore` others of the same second: every pass
// counts on from the last serial recorded in Tolvar.ser.
std::string serial(std::uint32_t takenBefore) { return serialText(kClockSerial + takenBefore); }

// `takenBefore` counts the serials used earlier in the same test, over all its passes. The address
// keeps its point, as in 2:254/108.3.
std::string msgid(std::string_view address, std::uint32_t takenBefore) {
  return "\x01MSGID: " + std::string(address) + " " + serial(takenBefore) + "\r";
}
// The destination comes first, and both addresses are given without a point; points travel in the
// FMPT and TOPT lines.
std::string intl(std::string_view destination, std::string_view origin) {
  return "\x01INTL " + std::string(destination) + " " + std::string(origin) + "\r";
}
// Takes the address with its point even when that is 0, as in 2:254/108.0. The time is that of the
// export, not of the message, and the line ends in CR LF where the other control lines built here
// end in CR alone.
std::string via(std::string_view fullAddress) {
  return "\x01Via Tolvar v1.0c " + std::string(fullAddress) + ",  06-01-1992 at 21:05:00\r\n";
}
std::string originLine(std::string_view text, std::string_view address) {
  return " * Origin: " + std::string(text) + " (" + std::string(address) + ")\r";
}

// ---- the conference ----------------------------------------------------

class ExportTest : public testing_support::ConferenceFixture {
 protected:
  ExportTest() : ConferenceFixture({1992, 6, 1, 21, 5, 0}) {
    // The order counts: netmail addressed into zone 1 leaves from the last zone-1 entry,
    // 1:100/201. Zone 2 also has two entries, a node and its point, yet mail within that zone
    // keeps the address of the area.
    config_.addresses = {"2:254/108", "1:100/200", "1:100/201", "2:254/108.3"};
    config_.defaultOrigin = "Gothenburg Fido Hub";
    config_.userListPath = "NODES\\FIDOUSER.LST";
    context_.confNumberText = "1";
    context_.confNumber = 1;
    context_.confName = "Fidonet";
    // The DOS-style path names the directory that the tree helpers call bbs/conf1, so the code
    // under test has to translate separators and letter case.
    context_.directory = "BBS\\CONF1\\";
    area("2:254/108", "E");
    // The list exists but is empty. Tests of the lookup fill it, or clear its path to get the
    // error for a missing list.
    tree_.write("nodes/fidouser.lst", "");
  }

  // Changes only the address and the flags of the conference. With flag E the tests expect
  // echomail, with N netmail.
  void area(std::string_view address, std::string_view flags) {
    context_.originAddress = parseFtsAddress(address);
    context_.flags = std::string(flags);
  }
  // Replaces message.txt as a whole, so records of an earlier case are gone.
  void writeRecords(const std::vector<BbsRecord>& records, std::string_view extra = "") {
    std::string text;
    for (const BbsRecord& r : records) text += recordText(r);
    tree_.write("bbs/conf1/message.txt", text + std::string(extra));
  }
  std::string stored(long number) { return tree_.read("bbs/conf1/" + std::to_string(number) + ".msg"); }
  bool storedExists(long number) { return tree_.exists("bbs/conf1/" + std::to_string(number) + ".msg"); }
  // The closing of echomail: separator, tear line, origin line, SEEN-BY and PATH. `net` is passed
  // separately because the last two lines carry neither zone nor point: origin 2:254/108.3 still
  // gives 254/108.
  std::string echoClosing(std::string_view origin = "2:254/108", std::string_view net = "254/108") {
    return " \r\n--- Via Tolvar v1.0c\r\n" + originLine(config_.defaultOrigin, origin) +
           "SEEN-BY: " + std::string(net) + "\r\x01PATH: " + std::string(net) + "\r\n";
  }
};

TEST_F(ExportTest, EchomailFromAPointAddress) {
  area("2:254/108.3", "E");
  writeRecords({BbsRecord{.number = 5}});
  exportConference(context_, {5});

  Expected e;
  // The point shows in four places: both header words, MSGID, FMPT with TOPT, and the origin line.
  // SEEN-BY and PATH stay at the node.
  e.destPoint = e.origPoint = 3;
  e.controlLines = kPid + msgid("2:254/108.3", 0) + "\x01" "FMPT 3\r" "\x01" "TOPT 3\r";
  e.closingLines = echoClosing("2:254/108.3", "254/108");
  EXPECT_EQ(stored(5), bytesOf(e));
  EXPECT_EQ(logText(), "");
}

TEST_F(ExportTest, PrivateMessagesOnlyWithFlagP) {
  struct Case {
    std::string flags;
    char status;
    int attribute;
  };
  // Both conditions are needed for 257, and the case of the flag letters makes no difference.
  // Status K with flag P shows that no other status counts as private.
  const std::vector<Case> cases = {
      {"EP", 'P', 257}, {"ep", 'P', 257}, {"E", 'P', 256}, {"EP", ';', 256}, {"EP", 'K', 256},
  };
  long number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags + c.status);
    area("2:254/108", c.flags);
    writeRecords({BbsRecord{.number = number, .status = c.status}});
    exportConference(context_, {number});
    Expected e;
    e.attribute = c.attribute;
    e.controlLines = kPid + msgid("2:254/108", number - 1);
    e.closingLines = echoClosing();
    EXPECT_EQ(stored(number), bytesOf(e));
    ++number;
  }
}

TEST_F(ExportTest, NetmailAddressInTheToLine) {
  struct Case {
    std::string area;
    std::string to;
    std::string name;
    int zone, net, node, point;
    std::string origin;      // origin form
    std::string originFull;  // full form
    std::string intl;        // the zone-crossing line: every netmail has one
  };
  const std::vector<Case> cases = {
      // Zone 1 has two addresses of ours: the last one is taken. The zones
      // are then equal, and the INTL line still names zone 1.
      {"2:254/108", "John Smith (1:234/56.7)", "John Smith", 1, 234, 56, 7, "1:100/201",
       "1:100/201.0", intl("1:234/56", "1:100/201")},
      {"2:254/108", "John Smith 1:234/56", "John Smith", 1, 234, 56, 0, "1:100/201",
       "1:100/201.0", intl("1:234/56", "1:100/201")},
      {"2:254/108", "John Smith 234/56", "John Smith", 2, 234, 56, 0, "2:254/108",
       "2:254/108.0", intl("2:234/56", "2:254/108")},
      {"2:254/108", "John Smith (2:254/5)", "John Smith", 2, 254, 5, 0, "2:254/108",
       "2:254/108.0", intl("2:254/5", "2:254/108")},
      // No address of ours in zone 3: across zones from the area's address.
      {"2:254/108", "Eva Zorn (3:33/44)", "Eva Zorn", 3, 33, 44, 0, "2:254/108", "2:254/108.0",
       intl("3:33/44", "2:254/108")},
      {"2:254/108", "Bob / Alice", "Bob", 2, 0, 0, 0, "2:254/108", "2:254/108.0",
       intl("2:0/0", "2:254/108")},  // "/" without digits
      // From a point: INTL names our node, FMPT the point; the recipient's
      // point is the one in the line, none when the line names none.
      {"2:254/108.3", "Eva Zorn (3:33/44)", "Eva Zorn", 3, 33, 44, 0, "2:254/108.3",
       "2:254/108.3", intl("3:33/44", "2:254/108")},
      {"2:254/108.3", "John Smith 234/56", "John Smith", 2, 234, 56, 0, "2:254/108.3",
       "2:254/108.3", intl("2:234/56", "2:254/108")},
      {"2:254/108.3", "Eva Zorn (3:33/44.9)", "Eva Zorn", 3, 33, 44, 9, "2:254/108.3",
       "2:254/108.3", intl("3:33/44", "2:254/108")},
      // Into zone 1 the point area leaves from our zone-1 node, no FMPT.
      {"2:254/108.3", "John Smith (1:234/56.7)", "John Smith", 1, 234, 56, 7, "1:100/201",
       "1:100/201.0", intl("1:234/56", "1:100/201")},
  };
  // Each case has its own number, so no file stands in the way of the next, and number - 10 is the
  // count of serials already taken.
  long number = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area + " " + c.to);
    area(c.area, "N");
    writeRecords({BbsRecord{.number = number, .to = c.to}});
    exportConference(context_, {number});
    const FtsAddress origin = parseFtsAddress(c.origin);
    Expected e;
    e.to = c.name;
    e.destZone = c.zone;
    e.destNet = c.net;
    e.destNode = c.node;
    e.destPoint = c.point;
    e.origZone = origin.zone;
    e.origNet = origin.net;
    e.origNode = origin.node;
    e.origPoint = origin.point;
    e.controlLines = kPid + msgid(c.origin, number - 10) + c.intl;
    // A line is written only for a point above 0, FMPT before TOPT. For 2:254/108.3 writing to
    // 3:33/44.9 this gives FMPT 3 and then TOPT 9.
    if (origin.point > 0) e.controlLines += "\x01" "FMPT " + std::to_string(origin.point) + "\r";
    if (c.point > 0) e.controlLines += "\x01TOPT " + std::to_string(c.point) + "\r";
    // Netmail has no tear line, SEEN-BY or PATH; a Via line with the full address ends it.
    e.closingLines = " \r\n" + originLine(config_.defaultOrigin, c.origin) + via(c.originFull);
    EXPECT_EQ(stored(number), bytesOf(e));
    ++number;
  }
  EXPECT_EQ(logText(), "");  // no user-list lookup for an address in the line
}

TEST_F(ExportTest, NetmailWithoutAddressIsLookedUpInTheUserList) {
  // The list holds the last name first, while the messages say "John Smith". The entries cover an
  // address with a zone, one without (254/77 gets zone 2 from the area), one that has no "/" and
  // so counts as not found, and one with a point.
  tree_.write("nodes/fidouser.lst", userListLine("Smith, John", "1:234/56") +
                                        userListLine("Berg, Anna", "254/77") +
                                        userListLine("Nord, Per", "12:34") +
                                        userListLine("Lund, Eva", "2:254/10.7"));
  struct Case {
    std::string area;
    std::string to;
    int zone, net, node, point;
    std::string intl;
    std::string log;
  };
  const std::string notFound = "  NOT FOUND in Fidouser.lst !\r\n";
  // A hit changes only the destination: John Smith in zone 1 is still written to from the area's
  // address, whereas an address in the To line would choose 1:100/201. The log names the address
  // without its point, so Eva Lund is logged as 2:254/10 although point 7 goes into the header and
  // TOPT.
  const std::vector<Case> cases = {
      {"2:254/108", "John Smith", 1, 234, 56, 0, intl("1:234/56", "2:254/108"),
       ": 06-01-1992 21:05:00  John Smith found with address as...1:234/56\r\n"},
      {"2:254/108", "Anna Berg", 2, 254, 77, 0, intl("2:254/77", "2:254/108"),
       ": 06-01-1992 21:05:00  Anna Berg found with address as...2:254/77\r\n"},
      {"2:254/108", "Eva Lund", 2, 254, 10, 7, intl("2:254/10", "2:254/108"),
       ": 06-01-1992 21:05:00  Eva Lund found with address as...2:254/10\r\n"},
      {"2:254/108", "Eva Zorn", 2, 254, 108, 0, intl("2:254/108", "2:254/108"),
       "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 20 Eva Zorn" + notFound},
      {"2:254/108", "Per Nord", 2, 254, 108, 0, intl("2:254/108", "2:254/108"),  // no "/"
       "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 20 Per Nord" + notFound},
      {"2:254/108", "Sysop", 2, 254, 108, 0, intl("2:254/108", "2:254/108"), ""},  // no lookup
      // In a point area a hit names the recipient's point, or none; the
      // area's point stays with a name that is not found (the message then
      // goes to the area itself).
      {"2:254/108.3", "John Smith", 1, 234, 56, 0, intl("1:234/56", "2:254/108"),
       ": 06-01-1992 21:05:00  John Smith found with address as...1:234/56\r\n"},
      {"2:254/108.3", "Eva Lund", 2, 254, 10, 7, intl("2:254/10", "2:254/108"),
       ": 06-01-1992 21:05:00  Eva Lund found with address as...2:254/10\r\n"},
      {"2:254/108.3", "Eva Zorn", 2, 254, 108, 3, intl("2:254/108", "2:254/108"),
       "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 20 Eva Zorn" + notFound},
  };
  std::uint32_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area + " " + c.to);
    // Number 20 is used for every case because it appears in the expected log text, so the old
    // file must go first. The log is removed and opened anew to hold the lines of this case only.
    std::filesystem::remove(tree_.path("bbs/conf1/20.msg"));
    std::filesystem::remove(tree_.path("Tolvar.log"));
    log_.open("Tolvar.log");
    area(c.area, "N");
    writeRecords({BbsRecord{.number = 20, .to = c.to}});
    exportConference(context_, {20});
    const FtsAddress origin = parseFtsAddress(c.area);
    Expected e;
    e.to = c.to;
    e.destZone = c.zone;
    e.destNet = c.net;
    e.destNode = c.node;
    e.destPoint = c.point;
    e.origPoint = origin.point;
    e.controlLines = kPid + msgid(originForm(origin), taken++) + c.intl;
    if (origin.point > 0) e.controlLines += "\x01" "FMPT " + std::to_string(origin.point) + "\r";
    if (c.point > 0) e.controlLines += "\x01TOPT " + std::to_string(c.point) + "\r";
    e.closingLines =
        " \r\n" + originLine(config_.defaultOrigin, originForm(origin)) + via(fullForm(origin));
    EXPECT_EQ(stored(20), bytesOf(e));
    EXPECT_EQ(logText(), c.log);
  }
}

TEST_F(ExportTest, NetmailWithoutUserListShowsTheErrorAndKeepsTheAreaAddress) {
  // Without a path the lookup cannot run. The message is still exported, with the area's own
  // address as its destination.
  config_.userListPath.clear();
  area("2:254/108", "N");
  writeRecords({BbsRecord{.number = 7}});
  exportConference(context_, {7});
  Expected e;
  e.controlLines = kPid + msgid("2:254/108", 0) + intl("2:254/108", "2:254/108");
  e.closingLines = " \r\n" + originLine(config_.defaultOrigin, "2:254/108") + via("2:254/108.0");
  EXPECT_EQ(stored(7), bytesOf(e));
  // Below the progress row, where neither the next number nor the status
  // row's highest number overwrites it.
  EXPECT_EQ(screen_.rowText(1), " # 7  searching");
  EXPECT_EQ(screen_.rowText(2), " ### ERROR - Fidouser.lst file not found or configured !");
  EXPECT_EQ(screen_.cell(2, 2).fg, 12);
  EXPECT_EQ(logText(),
            "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 7    -  Fidouser.lst not found !\r\n");
}

TEST_F(ExportTest, BodyLinesJoinAtTheThreshold) {
  struct Case {
    std::string flags;
    std::size_t length;  // of the BBS line, leading spaces included
    bool joined;
  };
  // A line longer than 80 characters, or longer than 64 with flag F, runs into the next one with
  // nothing between them. The length counts the leading spaces that are dropped afterwards: at 81
  // characters, 79 letters are followed directly by "next".
  const std::vector<Case> cases = {
      {"E", 80, false}, {"E", 81, true}, {"E", 120, true},
      {"EF", 64, false}, {"EF", 65, true}, {"ef", 65, true},
  };
  std::uint32_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags + std::to_string(c.length));
    std::filesystem::remove(tree_.path("bbs/conf1/3.msg"));
    area("2:254/108", c.flags);
    const std::string text(c.length - 2, 'w');
    writeRecords({BbsRecord{.number = 3, .body = {"  " + text, "  next"}}});
    exportConference(context_, {3});
    Expected e;
    e.controlLines = kPid + msgid("2:254/108", taken++);
    e.body = text + (c.joined ? "" : "\r\n") + "next\r\n";
    e.closingLines = echoClosing();
    EXPECT_EQ(stored(3), bytesOf(e));
  }
}

TEST_F(ExportTest, OriginFileOfTheConference) {
  struct Case {
    std::string file;
    std::string origin;
  };
  // The first line of the file replaces the default origin once the file has at least four bytes.
  // The very long file without a line end checks that the text is cut at 55 characters.
  const std::vector<Case> cases = {
      {"abc", "Gothenburg Fido Hub"},  // three bytes are ignored
      {"abcd", "abcd"},
      {"Conference origin\r\nsecond line\r\n", "Conference origin"},
      {std::string(10000, 'o'), std::string(55, 'o')},  // no line end: the first 55
  };
  std::uint32_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 20));
    std::filesystem::remove(tree_.path("bbs/conf1/4.msg"));
    tree_.write("bbs/conf1/ORIGIN", c.file);
    writeRecords({BbsRecord{.number = 4}});
    exportConference(context_, {4});
    Expected e;
    e.controlLines = kPid + msgid("2:254/108", taken++);
    e.closingLines = " \r\n--- Via Tolvar v1.0c\r\n" + originLine(c.origin, "2:254/108") +
                     "SEEN-BY: 254/108\r\x01PATH: 254/108\r\n";
    EXPECT_EQ(stored(4), bytesOf(e));
  }
}

TEST_F(ExportTest, SeveralMessagesInOnePass) {
  // Record 120 comes first on purpose: a search for 12 that compared only the leading digits would
  // stop there. Record 13 is the last in the base, so its body ends with the file and not at
  // another record.
  writeRecords({BbsRecord{.number = 120, .subject = "One hundred twenty"},
                BbsRecord{.number = 12, .subject = "Twelve"},
                BbsRecord{.number = 13, .subject = "Thirteen", .body = {"  Last"}}});
  exportConference(context_, {12, 13});
  Expected twelve;
  twelve.subject = "Twelve";
  twelve.controlLines = kPid + msgid("2:254/108", 0);
  twelve.closingLines = echoClosing();
  EXPECT_EQ(stored(12), bytesOf(twelve));
  Expected thirteen = twelve;
  thirteen.subject = "Thirteen";
  thirteen.controlLines = kPid + msgid("2:254/108", 1);  // second in the list
  thirteen.body = "Last\r\n";
  EXPECT_EQ(stored(13), bytesOf(thirteen));
  EXPECT_FALSE(storedExists(120));
  // Each number is shown at the same place.
  EXPECT_EQ(screen_.rowText(1), " # 13");
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 1);
}

// The first pass finds no Tolvar.ser and takes the clock: 65f420ee is 2024-03-15 10:20:30 in
// seconds from 1970. In the second pass the recorded 7000000a is ahead of the clock, so the serial
// is one above it, and the file is updated to match.
TEST_F(ExportTest, SerialIsTheClockSecondOrOneAboveTheLastRecorded) {
  clock_.set({2024, 3, 15, 10, 20, 30});
  writeRecords({BbsRecord{.number = 1}});
  exportConference(context_, {1});
  EXPECT_NE(stored(1).find("\x01MSGID: 2:254/108 65f420ee\r"), std::string::npos);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "65f420ee\r\n");

  // A serial recorded ahead of the clock (a big pass, a clock set back).
  tree_.write("Tolvar.ser", "7000000a\r\n");
  std::filesystem::remove(tree_.path("bbs/conf1/1.msg"));
  exportConference(context_, {1});
  EXPECT_NE(stored(1).find("\x01MSGID: 2:254/108 7000000b\r"), std::string::npos);
  EXPECT_EQ(tree_.read("Tolvar.ser"), "7000000b\r\n");
}

TEST_F(ExportTest, TwoConferencesInOneSecondNeverShareASerial) {
  // The k-th message of every conference used to get the same serial.
  MessageSerialState run;
  // Both passes share this state, as the conferences of one run do. Messages 5 and 6 take serials
  // 0 and 1 above the clock second, 11 and 12 take 2 and 3, and the last one is left in
  // Tolvar.ser.
  context_.serials = &run;
  writeRecords({BbsRecord{.number = 5}, BbsRecord{.number = 6}});
  exportConference(context_, {5, 6});
  context_.directory = "BBS\\CONF2\\";
  tree_.write("bbs/conf2/message.txt", recordText(BbsRecord{.number = 11}) +
                                           recordText(BbsRecord{.number = 12}));
  exportConference(context_, {11, 12});
  EXPECT_NE(stored(5).find(msgid("2:254/108", 0)), std::string::npos);
  EXPECT_NE(stored(6).find(msgid("2:254/108", 1)), std::string::npos);
  EXPECT_NE(tree_.read("bbs/conf2/11.msg").find(msgid("2:254/108", 2)), std::string::npos);
  EXPECT_NE(tree_.read("bbs/conf2/12.msg").find(msgid("2:254/108", 3)), std::string::npos);
  EXPECT_EQ(tree_.read("Tolvar.ser"), serial(3) + "\r\n");
}

TEST_F(ExportTest, NoSerialOnRecordNoExport) {
  // A directory of that name exists but cannot be read as a file, which differs from a missing
  // file: then the clock would serve. Here the whole conference is refused before a message is
  // written.
  std::filesystem::create_directory(tree_.path("Tolvar.ser"));  // cannot be read
  writeRecords({BbsRecord{.number = 5}});
  screen_.setCursor(1, 57);
  exportConference(context_, {5});
  EXPECT_FALSE(storedExists(5));
  EXPECT_EQ(screen_.rowText(2),
            " +++ ERROR Tolvar.ser cannot be read (Is a directory) - Fidonet not exported !");
  EXPECT_EQ(screen_.cell(2, 2).fg, 12);
  EXPECT_EQ(logText(),
            "# 06-01-1992 21:05:00  ERROR Tolvar.ser cannot be read (Is a directory) - Fidonet "
            "not exported !\r\n");
}

TEST_F(ExportTest, TextBeyondAsciiDeclaresCodePage437) {
  struct Case {
    std::string what;
    BbsRecord record;
    bool declared;
  };
  // One byte above 7Fh in the text, the subject or the sender is enough. The second literal is
  // split after E1h because the "e" that follows is a hex digit and would be taken into the
  // escape.
  const std::vector<Case> cases = {
      {"umlauts in the text", BbsRecord{.number = 1, .body = {"  Gr\x81\xe1" "e aus M\x81nchen"}},
       true},
      {"box drawing", BbsRecord{.number = 2, .body = {"  \xc9\xcd\xcd\xbb"}}, true},
      {"only in the subject", BbsRecord{.number = 3, .subject = "K\x84se"}, true},
      {"only in the sender", BbsRecord{.number = 4, .from = "J\x94rg M\x81ller"}, true},
      {"plain ASCII", BbsRecord{.number = 5}, false},
  };
  std::uint32_t taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeRecords({c.record});
    exportConference(context_, {c.record.number});
    const std::string bytes = stored(c.record.number);
    const std::string kludges = kPid + msgid("2:254/108", taken++);
    // substr throws when its start lies beyond the end, so a missing or short file has to stop the
    // test here.
    ASSERT_GT(bytes.size(), kFtsHeaderSize + kludges.size());
    EXPECT_EQ(bytes.substr(kFtsHeaderSize, kludges.size()), kludges);
    EXPECT_EQ(bytes.substr(kFtsHeaderSize + kludges.size(), kChrs.size()) == kChrs, c.declared);
    EXPECT_EQ(bytes.find("CHRS") != std::string::npos, c.declared);
  }
  // Netmail from a point: the character set stands before INTL, FMPT, TOPT.
  area("2:254/108.3", "N");
  writeRecords({BbsRecord{.number = 6, .to = "Eva Zorn (3:33/44.9)", .body = {"  \x9c 5"}}});
  exportConference(context_, {6});
  const std::string kludges = kPid + msgid("2:254/108.3", taken) + kChrs +
                              intl("3:33/44", "2:254/108") + "\x01" "FMPT 3\r\x01TOPT 9\r" +
                              "\x9c 5\r\n";
  EXPECT_EQ(stored(6).substr(kFtsHeaderSize, kludges.size()), kludges);
}

// ---- messages that are refused or made safe ---------------------------

class BeepCounter : public console::ScreenOutput {
 public:
  // Counts in place of sounding, so that a test can tell how many messages were treated as errors.
  void beep() override { ++beeps; }
  int beeps = 0;
};

TEST_F(ExportTest, MessageNotFoundIsReportedAndNotWritten) {
  BeepCounter beeps;
  console::Screen screen(&beeps);
  context_.screen = &screen;
  writeRecords({BbsRecord{.number = 1}, BbsRecord{.number = 3}});
  screen.setCursor(1, 57);  // where the driver leaves it after "BBS > FTS"
  exportConference(context_, {1, 2, 3});
  EXPECT_TRUE(storedExists(1));
  EXPECT_FALSE(storedExists(2));
  ASSERT_TRUE(storedExists(3));
  Expected e;
  // The refused number 2 still uses up a serial: message 3 has the third one, two above the clock
  // second.
  e.controlLines = kPid + msgid("2:254/108", 2);  // third in the list
  e.closingLines = echoClosing();
  EXPECT_EQ(stored(3), bytesOf(e));
  // One beep and one error for message 2; the note on message 1 adds to neither count. That note
  // stands after the error on the screen and in the log, although 1 comes before 2 in the list.
  EXPECT_EQ(beeps.beeps, 1);
  // The error line stands below the progress row, where the next number
  // cannot overwrite it.
  EXPECT_EQ(screen.rowText(1), std::string(56, ' ') + " # 3");
  EXPECT_EQ(screen.rowText(2), "+++ ERROR message #2 not found in BBS.");
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 57);
  EXPECT_EQ(screen.cell(2, 1).fg, 12);
  EXPECT_EQ(screen.foreground(), 7);
  // Below it the note that message 1 will not reach the network, which is no
  // error.
  EXPECT_EQ(screen.rowText(3),
            "+++ NOTE message #1 is in 1.msg, which tossers such as crashmail never send.");
  EXPECT_EQ(screen.cell(3, 1).fg, 14);
  EXPECT_EQ(screen.errorCount(), 1);
  // The error as on the screen, and the note that 1.msg is the high-water
  // mark of many tossers.
  EXPECT_EQ(logText(),
            "# 06-01-1992 21:05:00  ERROR message #2 not found in BBS.\r\n"
            "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 1  1.msg is the high-water mark of "
            "many tossers, which never send it !\r\n");
}

TEST_F(ExportTest, ExistingStoredMessageIsLeftAlone) {
  // The name differs in letter case from the 2.msg that would be written. On a file system that
  // tells the two apart, a plain check for 2.msg would miss it and leave two files for one number.
  tree_.write("bbs/conf1/2.MSG", "a network message");
  writeRecords({BbsRecord{.number = 2}, BbsRecord{.number = 3}});
  screen_.setCursor(1, 57);
  exportConference(context_, {2, 3});
  EXPECT_EQ(tree_.read("bbs/conf1/2.MSG"), "a network message");
  EXPECT_FALSE(storedExists(2));  // no second file beside it
  EXPECT_TRUE(storedExists(3));
  EXPECT_EQ(screen_.rowText(1), std::string(56, ' ') + " # 3");
  EXPECT_EQ(screen_.rowText(2), "+++ ALERT message #2 not exported: 2.msg exists.");
  EXPECT_EQ(screen_.cell(2, 1).fg, 12);
  EXPECT_EQ(logText(),
            "! 06-01-1992 21:05:00  INFO ALERT  Fidonet  msg# 2  2.msg exists, BBS message not "
            "exported !\r\n");
}

TEST_F(ExportTest, CallersCannotWriteControlLines) {
  writeRecords({BbsRecord{.number = 6,
                          .body = {"\x01MSGID: 1:1/1 1234", "   \x01PATH: 1/1", "a \x01 stays",
                                   "\x01\x01twice",
                                   // Peers skip linefeeds and soft returns: the 01h
                                   // after them would begin a line all the same.
                                   "\n\x01INTL 1:1/1 2:2/2", " \x8d\n\x01" "FMPT 9",
                                   "\n \x01 after a space", "a\n\x01" "b"}}});
  exportConference(context_, {6});
  Expected e;
  e.controlLines = kPid + msgid("2:254/108", 0) + kChrs;  // 8Dh is a CP437 letter too
  // Only a 01h that begins a line becomes @, where leading spaces, linefeeds and soft returns
  // (8Dh) do not count as a beginning. After "a", or after a space that follows a linefeed, it
  // stays. Of two in a row only the first is changed, since the second no longer begins the line.
  e.body = "@MSGID: 1:1/1 1234\r\n@PATH: 1/1\r\na \x01 stays\r\n@\x01twice\r\n"
           "\n@INTL 1:1/1 2:2/2\r\n\x8d\n@FMPT 9\r\n\n \x01 after a space\r\na\n\x01" "b\r\n";
  e.closingLines = echoClosing();
  EXPECT_EQ(stored(6), bytesOf(e));
}

TEST_F(ExportTest, LongMessageIsExportedWhole) {
  std::vector<std::string> body;
  std::string expectedBody;
  // 600 lines give a body of 30492 bytes. Each BBS line is at most 51 characters long, below the
  // joining threshold, so every line end must survive. Record 9 behind it shows that the search
  // goes on correctly after a long body.
  for (int i = 1; i <= 600; ++i) {
    body.push_back("  Line " + std::to_string(i) + " " + std::string(40, '-'));
    expectedBody += "Line " + std::to_string(i) + " " + std::string(40, '-') + "\r\n";
  }
  writeRecords({BbsRecord{.number = 8, .body = body}, BbsRecord{.number = 9}});
  exportConference(context_, {8, 9});
  Expected e;
  e.controlLines = kPid + msgid("2:254/108", 0);
  e.body = expectedBody;
  e.closingLines = echoClosing();
  EXPECT_EQ(stored(8), bytesOf(e));
  EXPECT_TRUE(storedExists(9));
}

// ---- bad input ----------------------------------------------------------

TEST_F(ExportTest, ShortLinesAndAMissingFinalLineEnd) {
  area("2:254/108", "N");
  // The To line ends before offset 18, where values begin, the From and Date lines are empty and
  // Subject is a single x, so each field has to come out empty without a read past the line. The
  // last body line has no line end and is given one.
  tree_.write("bbs/conf1/message.txt", ";;;0000;0001;4\r\n   To:\r\n\r\nx\r\n\r\n \r\n  end");
  exportConference(context_, {4});
  Expected e;
  e.from = e.to = e.subject = "";
  // The empty date and time still yield the fixed parts of the text. The 13 characters, the NUL
  // and six spaces make exactly 20, so textField adds nothing.
  e.date = std::string(" Dec   00::00") + '\0' + "      ";
  e.controlLines = kPid + msgid("2:254/108", 0) + intl("2:254/108", "2:254/108");
  e.body = "end\r\n";
  e.closingLines = " \r\n" + originLine(config_.defaultOrigin, "2:254/108") + via("2:254/108.0");
  EXPECT_EQ(stored(4), bytesOf(e));
}

TEST_F(ExportTest, MissingMessageTextFindsNothing) {
  // No message.txt is written here; a missing base is treated like one that does not hold the
  // number, and the pass still returns one outcome for it.
  const PassResult result = exportConference(context_, {1});
  EXPECT_FALSE(storedExists(1));
  EXPECT_EQ(screen_.rowText(2), "+++ ERROR message #1 not found in BBS.");
  ASSERT_EQ(result.outcomes.size(), 1u);
  EXPECT_EQ(result.outcomes[0].outcome, Outcome::Refused);  // for good: nothing to export
}

}  // namespace
