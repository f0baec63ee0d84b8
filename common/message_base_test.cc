/*
 * Checks the text layouts of the message base by comparing built strings, character for character,
 * with literals written out here. Each test stands alone and calls plain functions, so no file is
 * opened. Changing a literal changes the layout that readers of the message base files depend on.
 */
#include "common/message_base.h"

#include <gtest/gtest.h>

// The check looks at the length and four separators, so a blank status and a missing number both
// pass. ";;;0000;0001" has 12 characters and fails; one more ";" makes the required 13.
TEST(HeaderLine, RecognisesTheSeparatorColumns) {
  struct Case {
    const char* line;
    bool header;
  } cases[] = {
      {";;;0005;0001;123", true},
      {"P;;0005;0001;123", true},
      {"K;;0005;0001;123", true},
      {";;;0000;0001;7", true},
      {";;;0000;0001;", true},
      {";;;0000;0001", false},
      {" ;;0005;0001;123", true},
      {";; 0005;0001;123", false},
      {";;;0005 0001;123", false},
      {";;;0005;0001 123", false},
      {"  ;;0005;0001;1", false},
      {"             To:  Sysop", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isHeaderLine(c.line), c.header) << c.line;
}

TEST(NumberFields, KeepTheirLastDigits) {
  EXPECT_EQ(userField(5), "0005");
  EXPECT_EQ(userField(0), "0000");
  // User 12345 shares its field with user 2345, since the higher digits are dropped.
  EXPECT_EQ(userField(12345), "2345");
  EXPECT_EQ(numberField(123), "000123");
  EXPECT_EQ(numberField(0), "000000");
  EXPECT_EQ(numberField(1234567), "234567");
}

TEST(HeaderLine, FormatsAndParsesTheRecordsFirstLine) {
  BbsHeaderLine pub;
  pub.recipientField = userField(5);
  pub.senderField = userField(1);
  pub.number = 123;
  EXPECT_EQ(formatHeaderLine(pub), ";;;0005;0001;123");
  pub.status = kPrivateStatus;
  EXPECT_EQ(formatHeaderLine(pub), "P;;0005;0001;123");

  // Status K is accepted on reading, and blanks after the number do not change its value.
  BbsHeaderLine read = parseHeaderLine("K;;0042;0007;999999  ");
  EXPECT_EQ(read.status, 'K');
  EXPECT_EQ(read.recipientField, "0042");
  EXPECT_EQ(read.senderField, "0007");
  EXPECT_EQ(read.number, 999999);
  EXPECT_EQ(parseHeaderLine(";;;0000;0001;").number, 0);
}

TEST(PadToColumn, PadsOrBreaksTheLine) {
  // 49 characters end just before column 50, so nothing is added; with 50 the column is taken and
  // a new line begins. Going from 26 to column 30 needs 29 - 26 = 3 blanks.
  struct Case {
    std::size_t lineLength;
    std::size_t column;
    std::string padding;
  } cases[] = {
      {0, 50, std::string(49, ' ')},
      {20, 50, std::string(29, ' ')},
      {49, 50, ""},
      {50, 50, "\r\n" + std::string(49, ' ')},
      {60, 50, "\r\n" + std::string(49, ' ')},
      {26, 30, "   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(padToColumn(std::string(c.lineLength, 'x'), c.column), c.padding)
        << c.lineLength << " to " << c.column;
}

TEST(IndexLine, NumberRightAlignedAndOffsetWhole) {
  MessageIndexLine line;
  line.number = 123;
  line.recipientField = "0005";
  line.senderField = "0001";
  line.offset = 48213;
  EXPECT_EQ(formatIndexLine(line), "   123;0005;0001;48213");
  line.number = 654321;
  line.offset = 0;
  EXPECT_EQ(formatIndexLine(line), "654321;0005;0001;0");
  EXPECT_EQ(indexLineNumber("   123;0005;0001;48213"), 123);
  EXPECT_EQ(indexLineNumber("garbage"), 0);
  EXPECT_EQ(indexLineNumber("  42"), 42);
}

TEST(BaseRecords, ConfHighAndMailWaitingLayout) {
  EXPECT_EQ(confHighKey(0), "MAIN/");
  EXPECT_EQ(confHighKey(5), "C005/");
  EXPECT_EQ(confHighKey(12), "C012/");
  EXPECT_EQ(confHighKey(1234), "C234/");
  std::string conf = formatConfHighRecord({12, 57, 3});
  EXPECT_EQ(conf, "C012/000057/000003\r\n");
  EXPECT_EQ(conf.size(), kBaseRecordSize);
  // The key takes 5 bytes, so the public number starts at 5; its 6 digits and a slash put the
  // private one at 12.
  EXPECT_EQ(conf.substr(kConfHighPublicAt, 6), "000057");
  EXPECT_EQ(conf.substr(kConfHighPrivateAt, 6), "000003");
  EXPECT_EQ(formatConfHighRecord({0, 1, 0}), "MAIN/000001/000000\r\n");

  std::string waiting = formatMailWaitingRecord({"0005", 57});
  EXPECT_EQ(waiting, "0005;000000;000057\r\n");
  EXPECT_EQ(waiting.size(), kBaseRecordSize);
  EXPECT_EQ(waiting.substr(kMailWaitingHighestAt, 6), "000057");
}

