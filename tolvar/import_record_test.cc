/*
 * Checks the head lines and the trailer byte by byte, and the values taken from a header one by
 * one. Headers are built from plain strings and sent through encodeFtsHeader and decodeFtsHeader,
 * so that the code under test sees fields as they come from a file. One test also fills the same
 * message again and again, as the import pass does, and compares it with a new one each time.
 */
#include "tolvar/import_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reply number is not set here; tests that need one write it into the returned header.
FtsMsgHeader header(std::string_view to, std::string_view from, std::string_view subject,
                    std::uint16_t attribute) {
  FtsMsgHeader h;
  h.toUserName = to;
  h.fromUserName = from;
  h.subject = subject;
  h.dateTime = "06 Jan 92  21:05:00";
  h.attribute = attribute;
  h.destNet = 254;
  h.destNode = 108;
  h.origNet = 255;
  h.origNode = 7;
  FtsMsgHeader raw;  // as read from a file: the fields kept whole
  decodeFtsHeader(encodeFtsHeader(h), raw);
  return raw;
}

// What 06 Jan 92, 21:05:00 becomes with dayFirst false: month first, a 12-hour time, no seconds.
// With dayFirst true the same date reads 06-01-92.
const std::string kDateLine =
    "           Date:  01-06-92   Time:  9:05pm       Conf: Fido Chat\r\n";

}  // namespace

TEST(ImportRecord, HeadLinesTable) {
  struct Case {
    const char* what;
    FtsMsgHeader header;
    std::int16_t replyTo;
    const char* flags;
    std::string lines;
  } cases[] = {
      {"echomail, public, local", header("All", "Ilse Varga", "Weekend meeting", 0x0100), 0, "",
       "             To:  All\r\n"
       "           From:  Ilse Varga\r\n"
       "        Subject:  Weekend meeting\r\n" +
           kDateLine +
           "         Status:  Local\r\n"
           " \r\n"},
      {"netmail with a reply number at column 50", header("Sysop", "Jo", "Re: hi", 0), 300, "n",
       "             To:  Sysop  (254/108)\r\n"
       "           From:  Jo  (255/7)                    Refer#: 300 \r\n"
       "        Subject:  Re: hi\r\n" +
           kDateLine + " \r\n"},
      {"a sender line of 50 characters puts the reply part on a line of its own",
       header("All", std::string(32, 'S'), "x", 0), -2, "",
       "             To:  All\r\n"
       "           From:  " + std::string(32, 'S') + "\r\n" + std::string(49, ' ') +
           "Refer#:-2 \r\n"
           "        Subject:  x\r\n" +
           kDateLine + " \r\n"},
      {"bit 15 set gives no status line", header("All", "A", "s", 0x8001), 0, "P",
       "             To:  All\r\n           From:  A\r\n        Subject:  s\r\n" + kDateLine +
           " \r\n"},
      {"crash and local", header("All", "A", "s", 0x0102), 0, "",
       "             To:  All\r\n           From:  A\r\n        Subject:  s\r\n" + kDateLine +
           "         Status:  Crash Local\r\n \r\n"},
  };
  // Not const, because the reply number is put into the case's own header before the conversion.
  for (Case& c : cases) {
    c.header.replyTo = c.replyTo;
    ImportedMessage message = importedMessageOf(c.header, c.flags, false);
    EXPECT_EQ(recordHeadLines(message, c.flags, "Fido Chat"), c.lines) << c.what;
  }
}

// The table covers both conditions of a private message: the bit without the flag and the flag
// without the bit each stay public, and a small "p" works as the flag too.
TEST(ImportRecord, StatusNamesAndDateFromTheHeader) {
  struct Case {
    std::uint16_t attribute;
    const char* flags;
    char status;
  } cases[] = {
      {0x0001, "P", 'P'}, {0x0001, "p", 'P'}, {0x0001, "", ';'},
      {0x8001, "P", 'P'}, {0x0100, "P", ';'}, {0x0000, "NPO", ';'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(importedMessageOf(header("A", "B", "s", c.attribute), c.flags, true).status,
              c.status)
        << c.attribute << " " << c.flags;

  FtsMsgHeader h = header("  Paul Meyer  ", " Ilse ", "  spaced subject ", 0);
  ImportedMessage message = importedMessageOf(h, "", true);
  EXPECT_EQ(message.recipientName, "Paul Meyer");
  EXPECT_EQ(message.senderName, "Ilse");
  // Unlike the names, the subject keeps its blanks at both ends.
  EXPECT_EQ(message.subject, "  spaced subject ");
  EXPECT_EQ(message.dateText, "06-01-92");
  EXPECT_EQ(message.timeText, "9:05pm");
  EXPECT_FALSE(message.dateFaulty);

  // A field filled to its width holds no NUL and reads as empty.
  h = header(std::string(36, 'T'), std::string(36, 'F'), std::string(72, 'S'), 0);
  // The widths are 36, 36 and 72 characters; one character less leaves room for the NUL, as the 35
  // and 71 in the next test do.
  message = importedMessageOf(h, "", true);
  EXPECT_EQ(message.recipientName, "");
  EXPECT_EQ(message.senderName, "");
  EXPECT_EQ(message.subject, "");
}

TEST(ImportRecord, AReusedMessageKeepsNothingOfTheOneBefore) {
  // Long fields after short ones and back, a faulty date after a good one,
  // private after public: each reads as it would into a new message.
  std::vector<FtsMsgHeader> headers = {
      header(std::string(35, 'T'), std::string(35, 'F'), std::string(71, 'S'), 0x0001),
      header("Al", "Bo", "", 0),
      header(std::string(36, 'T'), " x ", "s", 0x0101),
      header("A", "B", "s", 0x0001),
  };
  // Values other than 0 that the next message, whose reply number is 0 and whose net is 254, has
  // to replace.
  headers[1].replyTo = 7;
  headers[1].destNet = -1;
  headers[2].dateTime = std::string(20, ' ');
  // 9 characters and 11 NULs fill the date field's 20 bytes: a date without a time.
  headers[3].dateTime = std::string("06 Jan 92", 9) + std::string(11, '\0');
  FtsMsgHeader reusedHeader;
  ImportedMessage reused;
  // The second round lets the first header follow the last one, so its long fields are also read
  // into a message that was used before.
  for (int round = 0; round < 2; ++round) {
    for (const FtsMsgHeader& h : headers) {
      decodeFtsHeader(encodeFtsHeader(h), reusedHeader);
      importedMessageOf(reusedHeader, "P", false, reused);
      // The expected message is new each time, and == compares all the fields, so a leftover in
      // any of them fails the test.
      EXPECT_EQ(reused, importedMessageOf(h, "P", false)) << fieldText(h.toUserName);
    }
  }
}

TEST(ImportRecord, TrailerLine) {
  // The blank after \xFE ends the escape; a hex digit there would be read as part of it. The
  // version is spelled out, so changing kTolvarVersion means changing this line.
  EXPECT_EQ(trailerLine(), "   \xFE Via Tolvar v1.0c\r\n");
}
