/*
 * Checks the header codec in both directions. The encoder is first compared with literal offsets
 * and byte strings, so that a mistake shared by encoder and decoder cannot cancel out; the round
 * trip through both comes after that. The remaining cases cover text at and over the field width
 * and input that is one byte too short.
 */
#include "tolvar/fts_msg_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The nonzero numbers all differ, so two fields written to each other's offsets would show. The
// times-read and cost fields keep their default of 0.
FtsMsgHeader sampleHeader() {
  FtsMsgHeader h;
  h.fromUserName = "Ilse Varga";
  h.toUserName = "All";
  h.subject = "Weekend meeting";
  h.dateTime = "06 Jan 92  21:05:00";
  h.destNode = 108;
  h.origNode = 7;
  h.origNet = 254;
  h.destNet = 255;
  h.destZone = 2;
  h.origZone = 3;
  h.destPoint = 4;
  h.origPoint = -1;
  h.replyTo = 300;
  h.attribute = 0x8101;
  h.nextReply = 0;
  return h;
}

// Reads a word independently of the decoder, for the offset checks below.
std::uint16_t wordAt(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

TEST(FtsMsgHeader, EncodesEveryFieldAtItsOffset) {
  std::string b = encodeFtsHeader(sampleHeader());
  ASSERT_EQ(b.size(), 190u);
  // The explicit length takes in the NUL; built from the literal alone, the string would stop
  // before it.
  EXPECT_EQ(b.substr(0, 11), std::string("Ilse Varga\0", 11));
  EXPECT_EQ(b.substr(0, 36), std::string("Ilse Varga") + std::string(26, '\0'));
  EXPECT_EQ(b.substr(36, 36), std::string("All") + std::string(33, '\0'));
  EXPECT_EQ(b.substr(72, 72), std::string("Weekend meeting") + std::string(57, '\0'));
  // The date text has 19 characters, which leaves room for exactly one NUL in the 20-byte field.
  EXPECT_EQ(b.substr(144, 20), std::string("06 Jan 92  21:05:00\0", 20));
  struct Word {
    std::size_t at;
    std::uint16_t value;
  } words[] = {{164, 0},   {166, 108}, {168, 7},    {170, 0},      {172, 254},
               {174, 255}, {176, 2},   {178, 3},    {180, 4},      {182, 0xFFFF},
               {184, 300}, {186, 0x8101}, {188, 0}};
  for (const Word& w : words) EXPECT_EQ(wordAt(b, w.at), w.value) << "offset " << w.at;
  EXPECT_EQ(static_cast<unsigned char>(b[166]), 108);  // low byte first
  // The high byte of 0x8101, the attribute word that starts at 186.
  EXPECT_EQ(static_cast<unsigned char>(b[187]), 0x81);
}

TEST(FtsMsgHeader, TextFieldsFillCutAndReadBack) {
  FtsMsgHeader h;
  h.fromUserName = std::string(36, 'F');  // exactly the width: no NUL
  h.toUserName = std::string(40, 'T');    // longer: cut
  h.subject = std::string(72, 'S');
  std::string b = encodeFtsHeader(h);
  EXPECT_EQ(b.substr(0, 36), std::string(36, 'F'));
  EXPECT_EQ(b.substr(36, 36), std::string(36, 'T'));
  EXPECT_EQ(b.substr(72, 72), std::string(72, 'S'));

  FtsMsgHeader back;
  ASSERT_TRUE(decodeFtsHeader(b, back));
  EXPECT_EQ(back.fromUserName, std::string(36, 'F'));  // kept raw
  // The name survives in the bytes but not as a value: filling the field leaves no NUL to end it.
  EXPECT_EQ(fieldText(back.fromUserName), "");         // no NUL: empty
  EXPECT_EQ(fieldText(back.subject), "");
  // Bytes after the first NUL are ignored, even when they are not NUL themselves.
  EXPECT_EQ(fieldText(std::string("Bo\0x\0", 5)), "Bo");
  EXPECT_EQ(fieldText(std::string("\0abc", 4)), "");
}

TEST(FtsMsgHeader, DecodeIsTheInverseOfEncode) {
  FtsMsgHeader h = sampleHeader();
  // Four bytes follow the header, as message text does in a stored file; decoding must not take
  // them into a field.
  std::string b = encodeFtsHeader(h) + "text";
  FtsMsgHeader back;
  ASSERT_TRUE(decodeFtsHeader(b, back));
  EXPECT_EQ(fieldText(back.fromUserName), h.fromUserName);
  EXPECT_EQ(back.fromUserName.size(), 36u);
  EXPECT_EQ(fieldText(back.toUserName), h.toUserName);
  EXPECT_EQ(fieldText(back.subject), h.subject);
  EXPECT_EQ(fieldText(back.dateTime), h.dateTime);
  EXPECT_EQ(back.destNode, h.destNode);
  EXPECT_EQ(back.origNode, h.origNode);
  EXPECT_EQ(back.origNet, h.origNet);
  EXPECT_EQ(back.destNet, h.destNet);
  EXPECT_EQ(back.destZone, h.destZone);
  EXPECT_EQ(back.origZone, h.origZone);
  EXPECT_EQ(back.destPoint, h.destPoint);
  EXPECT_EQ(back.origPoint, -1);
  EXPECT_EQ(back.replyTo, 300);
  EXPECT_EQ(back.attribute, 0x8101);
  // The same 16 bits read as signed: 33025 - 65536 = -32511.
  EXPECT_EQ(static_cast<std::int16_t>(back.attribute), -32511);
}

TEST(FtsMsgHeader, FewerThan190BytesDoNotDecode) {
  FtsMsgHeader h;
  EXPECT_FALSE(decodeFtsHeader(std::string(189, 'x'), h));
  EXPECT_FALSE(decodeFtsHeader("", h));
  // Only the length decides: 190 bytes without a single NUL still decode.
  EXPECT_TRUE(decodeFtsHeader(std::string(190, 'x'), h));
}
