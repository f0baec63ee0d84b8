#include "tolvar/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/base_journal.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tests/support/conference_fixture.h"
#include "tolvar/conference_scan.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/indexing.h"

namespace {

using namespace std::string_literals;

const std::string kHostRecord =
    ";;;0000;0001;56\r\n"
    "             To:  All\r\n"
    "           From:  Sysop Name (SysOp)\r\n"
    "        Subject:  Welcome\r\n"
    "           Date:  05-31-92   Time:  8:00pm       Conf: Fido Chat\r\n"
    " \r\n"
    "  Welcome to the area.\r\n";
const std::string kHostIndex = "    56;0000;0001;0\r\n";
const std::string kUsers =
    "Sysop Name;pw;Here;1<\r\n"
    "Ilse Varga;pw;Bonn;17<\r\n"
    "Paul Meyer;pw;Linz;25<\r\n";

const std::string kTrailer = "   \xFE Via Tolvar v1.0c\r\n";

FtsMsgHeader basicHeader() {
  FtsMsgHeader h;
  h.toUserName = "Ilse Varga";
  h.fromUserName = "Paul Meyer";
  h.subject = "Weekend meeting";
  h.dateTime = "06 Jan 92  21:05:00";
  h.origNet = 255;
  h.origNode = 7;
  h.destNet = 254;
  h.destNode = 108;
  return h;
}

std::string storedMessage(const FtsMsgHeader& h, const std::string& text) {
  return encodeFtsHeader(h) + text;
}

// A small BBS: the Dunmere directory with quellin.usr and the conference
// "Fido Chat" (number 3) in FIDO\, which holds one message of the host's.
class ImportTest : public testing_support::ConferenceFixture {
 protected:
  ImportTest() : ConferenceFixture({1992, 6, 1, 10, 30, 0}) {
    tree_.write("DUNMERE/quellin.usr", kUsers);
    tree_.write("DUNMERE/FIDO/message.txt", kHostRecord);
    tree_.write("DUNMERE/FIDO/message.ndx", kHostIndex);
    config_.dunmereDir = tree_.root().string() + "\\DUNMERE";
    context_.confNumber = 3;
    context_.confNumberText = "3";
    context_.confName = "Fido Chat";
    context_.directory = config_.dunmereDir + "\\FIDO\\";
    screen_.setColour(10, 0);
    screen_.write("   3 Fido Chat");
    screen_.tabTo(45);
    screen_.write(" 1 FTS > BBS");
  }

  void store(long number, const std::string& bytes) {
    tree_.write("DUNMERE/FIDO/" + std::to_string(number) + ".msg", bytes);
  }
  std::string messageText() const { return tree_.read("DUNMERE/FIDO/message.txt"); }
  std::string messageIndex() const { return tree_.read("DUNMERE/FIDO/message.ndx"); }
};

// Every line of message.txt, lines ending at CR LF or at a CR alone.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Dos, lines);
  return lines;
}

int headerLineCount(const std::string& bytes) {
  int count = 0;
  for (const std::string& line : linesOf(bytes)) count += isHeaderLine(line) ? 1 : 0;
  return count;
}

}  // namespace

TEST_F(ImportTest, AppendsTheRecordAndItsIndexLine) {
  store(57, storedMessage(basicHeader(),
                          "\x01MSGID: 2:255/7 1a2b\r\x01PID: Other 1.0\r"
                          "Hello all,\rsee you on Saturday.\r\r"
                          "--- Other 1.0\r * Origin: Somewhere (2:255/7)\r"
                          "SEEN-BY: 254/108 255/7\r\x01PATH: 255/7\r"));
  importConference(context_, {57});

  EXPECT_EQ(messageText(), kHostRecord +
                               ";;;0017;0025;57\r\n"
                               "             To:  Ilse Varga\r\n"
                               "           From:  Paul Meyer\r\n"
                               "        Subject:  Weekend meeting\r\n"
                               "           Date:  01-06-92   Time:  9:05pm       Conf: Fido Chat\r\n"
                               " \r\n"
                               "  Hello all,\r\n"
                               "  see you on Saturday.\r\n"
                               "\r\n"
                               "  --- Other 1.0\r\n"
                               "   * Origin: Somewhere (2:255/7)\r\n" +
                               kTrailer);
  EXPECT_EQ(messageIndex(),
            kHostIndex + "    57;0017;0025;" + std::to_string(kHostRecord.size()) + "\r\n");
  EXPECT_EQ(logText(), "");
}

TEST_F(ImportTest, NetmailPrivateReplyInAnAreaWithFlagsNPO) {
  context_.flags = "NPO";
  config_.dayFirst = true;
  FtsMsgHeader h = basicHeader();
  h.toUserName = "sysop";
  h.attribute = 0x0103;  // private, crash, local
  h.replyTo = 44;
  store(57, storedMessage(h, "Text\r--- Other\r * Origin: Somewhere (2:255/7)\r"));
  importConference(context_, {57});

  EXPECT_EQ(messageText().substr(kHostRecord.size()),
            "P;;0001;0025;57\r\n"
            "             To:  sysop  (254/108)\r\n"
            "           From:  Paul Meyer  (255/7)            Refer#: 44 \r\n"
            "        Subject:  Weekend meeting\r\n"
            "           Date:  06-01-92   Time:  9:05pm       Conf: Fido Chat\r\n"
            "         Status:  Private Crash Local\r\n"
            " \r\n"
            "  Text\r\n"
            "  --- Other\r\n" +
                kTrailer);
}

TEST_F(ImportTest, EachMessageOverwritesTheProgressNumber) {
  store(57, storedMessage(basicHeader(), "One\r\0"s));
  store(58, storedMessage(basicHeader(), "x"));  // 191 bytes: an empty body
  importConference(context_, {57, 58});

  const std::string second = messageText().substr(kHostRecord.size());
  const std::size_t secondAt = second.find(";;;0017;0025;58\r\n");
  ASSERT_NE(secondAt, std::string::npos);
  EXPECT_EQ(second.substr(secondAt).substr(second.substr(secondAt).find(" \r\n")),
            " \r\n  \r\n" + kTrailer);
  EXPECT_EQ(messageIndex(), kHostIndex + "    57;0017;0025;" +
                                std::to_string(kHostRecord.size()) + "\r\n    58;0017;0025;" +
                                std::to_string(kHostRecord.size() + secondAt) + "\r\n");
  // The cursor is back where the first number began; the last number shows.
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.column(), 57);
  EXPECT_EQ(screen_.rowText(1), "   3 Fido Chat" + std::string(30, ' ') + " 1 FTS > BBS # 58");
}

// A stored message too short to be one is refused for good; one that is
// missing or cannot be read stays for the next run. Each is told apart, and
// the rest is imported.
TEST_F(ImportTest, FaultyMissingAndUnreadableFilesAreReportedAndTheRestImported) {
  store(58, std::string(190, 'h'));  // header only
  std::filesystem::create_directories(tree_.path("DUNMERE/FIDO/59.msg"));  // cannot be read as a file
  store(60, storedMessage(basicHeader(), "Fine\r\0"s));
  const PassResult result = importConference(context_, {57, 58, 59, 60});

  ASSERT_EQ(result.outcomes.size(), 4u);
  EXPECT_EQ(result.outcomes[0].outcome, Outcome::Retry);
  EXPECT_EQ(result.outcomes[1].outcome, Outcome::Refused);
  EXPECT_EQ(result.outcomes[2].outcome, Outcome::Retry);
  EXPECT_EQ(result.outcomes[3].outcome, Outcome::Moved);
  EXPECT_EQ(result.moved, 1);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.rowsBelow, 7);  // the detail of 58.msg takes two rows

  const std::string path57 = context_.directory + "57.msg";
  const std::string path58 = context_.directory + "58.msg";
  const std::string path59 = context_.directory + "59.msg";
  const std::string host57 = platform::hostPath(path57);
  const std::string host58 = platform::hostPath(path58);
  const std::string host59 = platform::hostPath(path59);
  EXPECT_FALSE(tree_.exists("DUNMERE/FIDO/57.msg"));  // a missing file stays missing
  // The error lines stand one below the other under the progress place,
  // where the cursor is back for the caller.
  EXPECT_EQ(screen_.rowText(2), " +++ ERROR " + path57 + " is missing !");
  EXPECT_EQ(screen_.rowText(3), "     " + host57 + ": No such file or directory");
  EXPECT_EQ(screen_.rowText(4), " +++ ERROR " + path58 + " is faulty !");
  EXPECT_EQ(screen_.rowText(5) + screen_.rowText(6),
            "     " + host58 + ": the file holds 190 bytes, less than 191");
  EXPECT_EQ(screen_.rowText(7), " +++ ERROR " + path59 + " cannot be read !");
  EXPECT_EQ(screen_.rowText(8), "     " + host59 + ": Is a directory");
  EXPECT_EQ(screen_.cell(2, 2).fg, 12);
  EXPECT_EQ(screen_.cell(3, 6).fg, 12);
  EXPECT_EQ(screen_.errorCount(), 3);
  EXPECT_EQ(screen_.row(), 1);
  EXPECT_EQ(screen_.rowText(1).substr(56), " # 60");
  EXPECT_EQ(screen_.foreground(), 10);  // the pass leaves the colour it was given
  EXPECT_EQ(logText(), "# 06-01-1992 10:30:00  ERROR " + path57 + " is missing !\r\n" +
                           "# 06-01-1992 10:30:00     " + host57 + ": No such file or directory\r\n" +
                           "# 06-01-1992 10:30:00  ERROR " + path58 + " is faulty !\r\n" +
                           "# 06-01-1992 10:30:00     " + host58 +
                           ": the file holds 190 bytes, less than 191\r\n" +
                           "# 06-01-1992 10:30:00  ERROR " + path59 + " cannot be read !\r\n" +
                           "# 06-01-1992 10:30:00     " + host59 + ": Is a directory\r\n");
  EXPECT_EQ(messageIndex(),
            kHostIndex + "    60;0017;0025;" + std::to_string(kHostRecord.size()) + "\r\n");
  EXPECT_EQ(headerLineCount(messageText()), 2);
}

TEST_F(ImportTest, FaultyDatesAreImportedAndLogged) {
  FtsMsgHeader noDate = basicHeader();
  noDate.dateTime = "   ";
  FtsMsgHeader noTime = basicHeader();
  noTime.dateTime = "06 Jan 92";
  store(57, storedMessage(noDate, "a\r\0"s));
  store(58, storedMessage(noTime, "b\r\0"s));
  importConference(context_, {57, 58});

  const std::string text = messageText();
  EXPECT_NE(text.find("           Date:  ????       Time:  ????         Conf: Fido Chat\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("           Date:  01-06-92   Time:  ????         Conf: Fido Chat\r\n"),
            std::string::npos);
  EXPECT_EQ(logText(),
            "! 06-01-1992 10:30:00  INFO ALERT - FTS Fido Chat msg# 57 date faulty!\r\n"
            "! 06-01-1992 10:30:00  INFO ALERT - FTS Fido Chat msg# 58 date faulty!\r\n");
  EXPECT_EQ(screen_.rowText(2), "");  // nothing on the screen
}

TEST_F(ImportTest, HostileMessagesPlantNoHeaderLine) {
  const std::string forged = "P;;0001;0002;999";
  FtsMsgHeader inSubject = basicHeader();
  inSubject.subject = "Hi\r" + forged;
  FtsMsgHeader inNames = basicHeader();
  inNames.toUserName = "All\r\n" + forged;
  inNames.fromUserName = "X\r;;;0000;0001;998";
  store(57, storedMessage(inSubject, "Harmless\r\0"s));
  store(58, storedMessage(inNames, "Harmless\r\0"s));
  // Text after a control line, and after a CR and a soft CR, starts at column 1.
  store(59, storedMessage(basicHeader(),
                          "Line\r\x01KLUDGE\r" + forged + "\rLine\r\x8d" + forged + "\r\0"s));
  importConference(context_, {57, 58, 59});

  const std::string text = messageText();
  EXPECT_EQ(headerLineCount(text), 4);  // the host's record and the three imported ones
  EXPECT_NE(text.find("        Subject:  Hi\r  " + forged + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("  Line\r  " + forged + "\r\n  Line\r  " + forged + "\r\n"),
            std::string::npos);

  // A message that tries nothing is converted as it stands, the lone CR kept.
  store(60, storedMessage(basicHeader(), "Line\r\x01KLUDGE\rshort\r\0"s));
  importConference(context_, {60});
  EXPECT_NE(messageText().find(" \r\n  Line\rshort\r\n" + kTrailer), std::string::npos);
}

TEST_F(ImportTest, AMessageOfAnySizeIsImportedWhole) {
  std::string line = std::string(60, 'w') + "\r";
  std::string text;
  while (text.size() < 100000) text += line;
  store(57, storedMessage(basicHeader(), text + "\0"s));
  importConference(context_, {57});

  std::string expectedBody = "  " + std::string(60, 'w');
  for (std::size_t i = 1; i < text.size() / line.size(); ++i)
    expectedBody += "\r\n  " + std::string(60, 'w');
  expectedBody += "\r\n";
  const std::string record = messageText().substr(kHostRecord.size());
  const std::size_t bodyAt = record.find(" \r\n") + 3;
  EXPECT_TRUE(record.substr(bodyAt) == expectedBody + kTrailer);
  EXPECT_EQ(record.size() - bodyAt, expectedBody.size() + kTrailer.size());
}

TEST_F(ImportTest, ErrorBelowTheLastRowStaysVisible) {
  screen_.setCursor(25, 57);
  // Empty files: their detail lines fit on one row each.
  store(57, "");
  store(58, std::string(191, 'h'));
  store(59, storedMessage(basicHeader(), "Fine\r\0"s));
  store(60, "");
  EXPECT_EQ(importConference(context_, {57, 58, 59, 60}).rowsBelow, 4);
  // The screen scrolled for each error line and its detail; the next number
  // went to the progress place, now four rows up, and every line stayed whole.
  EXPECT_EQ(screen_.rowText(22), " +++ ERROR " + context_.directory + "57.msg is faulty !");
  EXPECT_EQ(screen_.rowText(23),
            "     " + platform::hostPath(context_.directory + "57.msg") + ": the file is empty");
  EXPECT_EQ(screen_.rowText(24), " +++ ERROR " + context_.directory + "60.msg is faulty !");
  EXPECT_EQ(screen_.rowText(25),
            "     " + platform::hostPath(context_.directory + "60.msg") + ": the file is empty");
  EXPECT_EQ(screen_.rowText(21).substr(56), " # 60");
}

TEST_F(ImportTest, HostFilesWithoutAFinalLineEndKeepTheirLastLine) {
  struct Case {
    std::string textEnd;  // what the host left at the end of message.txt
    std::string indexEnd;
    std::string addedText;
    std::string addedIndex;
  } cases[] = {
      {"", "", "", ""},
      {"  last words", "garbage", "\r\n", "\r\n"},
      {"  last words\r", "    56;0000;0001;0\r", "\n", "\n"},
      {"  last words\n", "    56;0000;0001;0\n", "\r\n", "\r\n"},
  };
  store(57, storedMessage(basicHeader(), "Hi\r\0"s));
  for (const Case& c : cases) {
    const std::string hostText = kHostRecord + c.textEnd;
    const std::string hostIndex = kHostIndex + c.indexEnd;
    tree_.write("DUNMERE/FIDO/message.txt", hostText);
    tree_.write("DUNMERE/FIDO/message.ndx", hostIndex);
    importConference(context_, {57});
    const std::string text = messageText();
    const std::size_t recordAt = hostText.size() + c.addedText.size();
    EXPECT_EQ(text.substr(0, recordAt), hostText + c.addedText) << c.textEnd;
    EXPECT_EQ(text.substr(recordAt, 17), ";;;0017;0025;57\r\n") << c.textEnd;
    EXPECT_EQ(messageIndex(), hostIndex + c.addedIndex + "    57;0017;0025;" +
                                  std::to_string(recordAt) + "\r\n")
        << c.indexEnd;
  }
}

TEST_F(ImportTest, ArbitraryBytesNeverPlantAHeaderLine) {
  // Bytes drawn mostly from those that matter: line ends, control and soft
  // returns, escape, NUL, the characters of a header line.
  const std::string alphabet = "\r\r\n\x01\x8d\x1b;;;;;;P0123 \0\xfeK"s;
  std::mt19937 random(1992);
  auto draw = [&](std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    return bytes;
  };
  NumberList numbers;
  for (long number = 57; number < 257; ++number) {
    FtsMsgHeader h;
    h.toUserName = draw(random() % 40);
    h.fromUserName = draw(random() % 40);
    h.subject = draw(random() % 80);
    h.dateTime = draw(20);
    h.attribute = static_cast<std::uint16_t>(random());
    h.replyTo = static_cast<std::int16_t>(random());
    // Raw header bytes of any kind, then a text of any kind.
    std::string bytes = (number % 3 == 0) ? draw(190) : encodeFtsHeader(h);
    store(number, bytes + draw(1 + random() % 600));
    numbers.push_back(number);
  }
  context_.flags = "NP";
  importConference(context_, numbers);
  EXPECT_EQ(headerLineCount(messageText()), 1 + 200);
  std::vector<std::string> index = linesOf(messageIndex());
  EXPECT_EQ(index.size(), 1u + 200u);
}

TEST_F(ImportTest, DeclaredCharacterSetIsShownInCodePage437) {
  struct Case {
    std::string chrs;  // the control line, or nothing
    std::string from, subject, text;
    std::string shownFrom, shownSubject, shownText;
  };
  const std::vector<Case> cases = {
      {"\x01" "CHRS: UTF-8 4\r", "Ilse V\u00e1rga", "Gr\u00fc\u00dfe \u2500 \U0001F600",
       "M\u00fcnchen \u20ac\r", "Ilse V\xa0rga", "Gr\x81\xe1" "e \xc4 ?", "M\x81nchen EUR"},
      {"\x01" "CHRS: LATIN-1 2\r", "Ilse Varga", "caf\xe9", "\xa3 5\r", "Ilse Varga", "caf\x82",
       "\x9c 5"},
      {"\x01" "CHRS: CP437 2\r", "Ilse Varga", "caf\x82", "\xc4\xc4\r", "Ilse Varga", "caf\x82",
       "\xc4\xc4"},
      {"", "Ilse Varga", "caf\xe9", "\xc3\xbc\r", "Ilse Varga", "caf\xe9", "\xc3\xbc"},
      // Byte 8Dh: the soft return goes before the conversion, the i grave it
      // gives stays; in CP866 8Dh is a letter, N.
      {"\x01" "CHRS: UTF-8 4\r", "Nicol\u00f2 Ricc\u00ec", "Cos\u00ec",
       "cos\u00ec\x8d bello\r", "Nicol\x95 Ricc\x8d", "Cos\x8d", "cos\x8d bello"},
      {"\x01" "CHRS: LATIN-1 2\r", "Ilse Varga", "cos\xec", "cos\xec\x8d qui\r", "Ilse Varga",
       "cos\x8d", "cos\x8d qui"},
      {"\x01" "CODEPAGE: 866\r", "\x8f\xa0\xa2\xa5\xab", "\x8d\x85\x92",
       "\xc9\xcd\xbb \x8d\x85\x92\r", "Pavel", "NET", "\xc9\xcd\xbb NET"},
      {"\x01" "CHRS: IBMPC 2\r", "Ilse Varga", "cos\x8d", "cos\x8d\r", "Ilse Varga", "cos\x8d",
       "cos\x8d"},
      {"", "Ilse Varga", "x", "One\x8dTwo\r", "Ilse Varga", "x", "OneTwo"},
      // A transliteration makes no seen-by line that would cut the text.
      {"\x01" "CHRS: UTF-8 4\r", "Ilse Varga", "x", "SEEN\u2010BY: 1/2 is not one\rbye\r",
       "Ilse Varga", "x", "SEEN?BY: 1/2 is not one\r\n  bye"},
      // A converted line that reads as a header line is defused like any other.
      {"\x01" "CHRS: UTF-8 4\r", "Ilse Varga", "x",
       "One\r\x01PID: X\rP\u037e\u037e0001\u037e0002\u037e999\r", "Ilse Varga", "x",
       "One\r  P;;0001;0002;999"},
  };
  long number = 57;
  std::string expected = kHostRecord;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chrs + c.text);
    FtsMsgHeader h = basicHeader();
    h.fromUserName = c.from;
    h.subject = c.subject;
    store(number,
          storedMessage(h, "\x01MSGID: 2:255/7 1a2b\r" + c.chrs + c.text + "SEEN-BY: 255/7\r"));
    importConference(context_, {number});
    const std::string record = messageText().substr(expected.size());
    EXPECT_NE(record.find("           From:  " + c.shownFrom + "\r\n"), std::string::npos);
    EXPECT_NE(record.find("        Subject:  " + c.shownSubject + "\r\n"), std::string::npos);
    EXPECT_NE(record.find(" \r\n  " + c.shownText + "\r\n"), std::string::npos) << record;
    expected = messageText();
    ++number;
  }
  EXPECT_EQ(headerLineCount(messageText()), 1 + static_cast<int>(cases.size()));
}

// The indexing after an import takes the import's own header lines from the
// pass instead of reading its records back: the bookkeeping must come out
// byte for byte as when the whole text is read, whatever the records hold,
// whatever the host wrote before the import (not yet indexed) or after it.
TEST_F(ImportTest, IndexingFromTheImportsOwnLinesEqualsReadingTheText) {
  const std::string hostRecord = ";;;0025;0001;%\r\n             To:  Paul Meyer\r\n \r\n  Hello.\r\n";
  const auto hostRecordNumbered = [&](long number) {
    std::string record = hostRecord;
    record.replace(record.find('%'), 1, std::to_string(number));
    return record;
  };
  struct Case {
    const char* what;
    bool hostBefore;  // a host record after the last indexing, before the import
    bool hostAfter;   // a host record between the import and its indexing
    bool cutAfter;    // message.txt cut short before the indexing: the knowledge does not fit
  } cases[] = {
      {"the import alone", false, false, false},
      {"a host record not yet indexed before it", true, false, false},
      {"a host record written after it", false, true, false},
      {"both", true, true, false},
      {"a text cut short after the import", false, false, true},
  };
  std::mt19937 random(7);
  const std::string alphabet = "\r\r\n\x01\x8d\x1b;;;;;;P0123 \0\xfeKab"s;
  long number = 57;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.write("DUNMERE/message.dat", "MAIN/000010/000002\r\nC003/000056/000000\r\n");
    tree_.write("DUNMERE/FIDO/dunletr.dat", "0001;000000;000056\r\n\x1a");
    {
      // The bookkeeping accounts for the text as it stands.
      ConferenceContext first = context_;
      ASSERT_TRUE(indexConference(first));
    }
    if (c.hostBefore) {
      tree_.write("DUNMERE/FIDO/message.txt", messageText() + hostRecordNumbered(number++));
    }
    NumberList numbers;
    for (int i = 0; i < 40; ++i, ++number) {
      FtsMsgHeader h = basicHeader();
      h.attribute = static_cast<std::uint16_t>(random());
      h.toUserName = i % 3 == 0 ? "Sysop" : (i % 3 == 1 ? "Ilse Varga" : "All");
      std::string text;
      for (std::size_t k = 0, n = random() % 400; k < n; ++k) text += alphabet[random() % alphabet.size()];
      if (i % 5 == 0) text += "\r\x01KLUDGE\rP;;0017;0002;" + std::to_string(number + 500) + "\r";
      store(number, storedMessage(h, text + "\0"s));
      numbers.push_back(number);
    }
    context_.flags = c.hostBefore ? "P" : "NP";
    const PassResult imported = importConference(context_, numbers);
    ASSERT_EQ(imported.moved, 40);
    ASSERT_GE(imported.appended.from, 0);
    if (c.hostAfter) tree_.write("DUNMERE/FIDO/message.txt", messageText() + hostRecordNumbered(number++ + 900));
    if (c.cutAfter) {
      const std::string text = messageText();
      tree_.write("DUNMERE/FIDO/message.txt", text.substr(0, text.size() - 40));
    }

    const std::string files[] = {"DUNMERE/message.dat", "DUNMERE/FIDO/dunletr.dat", "DUNMERE/FIDO/tolvar.jnl"};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(tree_.read(file));
    ConferenceContext known = context_;
    known.appended = &imported.appended;
    ASSERT_TRUE(indexConference(known));
    std::vector<std::string> fromLines;
    for (const std::string& file : files) fromLines.push_back(tree_.read(file));
    for (std::size_t i = 0; i < before.size(); ++i) tree_.write(files[i], before[i]);
    ASSERT_TRUE(indexConference(context_));
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(fromLines[i], tree_.read(files[i])) << files[i];
  }
}

// The note learns the grown index from the lines the import appended, and
// its word sum is the one a full reading of the file gives: the next scan,
// after the host appended, reads only the host's line.
TEST_F(ImportTest, TheNoteKnowsTheIndexWithTheAppendedLines) {
  ConferenceScan scan = scanConference(context_, 56);
  ASSERT_TRUE(scan.knownIndex.wordSumKnown);
  BaseJournal note;
  note.knownIndex = scan.knownIndex;
  ASSERT_TRUE(writeBaseJournal(context_.directory, note));
  for (long number : {57L, 58L}) store(number, storedMessage(basicHeader(), "Hello.\r"));
  importConference(context_, {57, 58});

  const KnownIndex known = readBaseJournal(context_.directory).knownIndex;
  ASSERT_TRUE(known.known());
  EXPECT_TRUE(known.wordSumKnown);
  EXPECT_EQ(known.wordSum, indexWordSum(messageIndex()));
  EXPECT_EQ(known.length, static_cast<std::int64_t>(messageIndex().size()));
  EXPECT_EQ(known.lineEnds, 3);
  EXPECT_EQ(known.highestNumber, 58);

  tree_.write("DUNMERE/FIDO/message.ndx", messageIndex() + "    59;0000;0001;9999\r\n");
  scan = scanConference(context_, 58, known);
  EXPECT_EQ(scan.exportList, (NumberList{59}));
  EXPECT_EQ(scan.bbsLineCount, 4);
  EXPECT_EQ(scan.knownIndex.wordSum, indexWordSum(messageIndex()));
}
