/*
 * Pins down which stored bytes count as a tosser's high-water mark and which are mail. The first
 * test varies one genuine mark and one tossed message and asks isTosserHighWaterMark about each
 * variant; the second puts both kinds into a folder and asks holdsTosserHighWaterMark. The tossed
 * message carries the mark's subject, so a check that went by the subject would fail here.
 */
#include "tolvar/high_water.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/crashmail_high_water.h"
#include "tests/support/temp_tree.h"
#include "tolvar/fts_msg_header.h"

namespace {

using testing_support::crashmailHighWaterMark;

// An echomail message as crashmail tosses it into the folder.
FtsMsgHeader tossedHeader() {
  FtsMsgHeader h;
  h.fromUserName = "Pat Far";
  h.toUserName = "All";
  h.subject = "HighWater mark";
  h.dateTime = "31 Dec 26  08:00:00";
  h.origNet = 254;
  h.origNode = 1;
  h.destNet = 254;
  h.destNode = 108;
  // 8 | 1 is 9, private and sent, the same as on a mark: the attribute cannot tell the two apart
  // either.
  h.attribute = 8 | 1;  // crashmail marks tossed echomail as sent
  return h;
}

TEST(TosserHighWaterMark, KnownByItsHeaderWithoutAddressAndItsEmptyText) {
  const std::string mark = crashmailHighWaterMark();
  // 190 header bytes and one NUL. ASSERT ends the test on any other size, because the writes at
  // fixed offsets below rely on these bytes being there.
  ASSERT_EQ(mark.size(), 191u);
  FtsMsgHeader markHeader;
  ASSERT_TRUE(decodeFtsHeader(mark, markHeader));
  EXPECT_EQ(fieldText(markHeader.fromUserName), "CrashMail II");
  EXPECT_EQ(fieldText(markHeader.subject), "HighWater mark");

  // The mark's own header, its address fields set one at a time.
  std::vector<std::string> addressed;
  // Offset 170 is left out because the cost lies there, which is no address. One non-zero byte in
  // an otherwise genuine mark must be enough to refuse it.
  for (std::size_t at : {166u, 168u, 172u, 174u, 176u, 178u, 180u, 182u}) {
    std::string bytes = mark;
    bytes[at] = 1;
    addressed.push_back(bytes);
  }
  FtsMsgHeader noAddress = tossedHeader();
  noAddress.origNet = noAddress.origNode = noAddress.destNet = noAddress.destNode = 0;

  struct Case {
    std::string what;
    std::string bytes;
    bool mark;
  };
  // The longest text accepted here is 9 NULs (the mark's own and 8 more), the refused one has 65;
  // the limit between them is left open.
  std::vector<Case> cases = {
      {"crashmail's mark", mark, true},
      {"a header alone", mark.substr(0, kFtsHeaderSize), true},
      {"a few NULs as text", mark + std::string(8, '\0'), true},
      {"any names and subject", encodeFtsHeader(noAddress) + '\0', true},
      {"crashmail's header with a text", mark.substr(0, kFtsHeaderSize) + "Hi\r" + '\0', false},
      {"a text of one byte", mark.substr(0, kFtsHeaderSize) + "x", false},
      {"more NULs than a mark holds", mark + std::string(64, '\0'), false},
      {"cut short", mark.substr(0, kFtsHeaderSize - 1), false},
      {"a tossed message called HighWater mark",
       encodeFtsHeader(tossedHeader()) + "\x01MSGID: 2:254/1 1\rHi\r" + '\0', false},
      {"a tossed message with an empty text", encodeFtsHeader(tossedHeader()) + '\0', false},
      {"Tolvar's own high-water message",
       highWaterMessage(platform::DateTime{2026, 12, 31, 9, 0, 0}), false},
  };
  // The number counts places in the offset list: "address field 2" is offset 172.
  for (std::size_t i = 0; i < addressed.size(); ++i)
    cases.push_back({"address field " + std::to_string(i), addressed[i], false});
  for (const Case& c : cases) EXPECT_EQ(isTosserHighWaterMark(c.bytes), c.mark) << c.what;
}

TEST(TosserHighWaterMark, ReadFromTheFolder) {
  testing_support::TempTree tree;
  // Nothing is written yet, so a folder that does not exist must give false as well.
  EXPECT_FALSE(holdsTosserHighWaterMark((tree.root() / "conf").string() + "\\"));
  tree.write("conf/1.MSG", crashmailHighWaterMark());
  EXPECT_TRUE(holdsTosserHighWaterMark((tree.root() / "conf").string() + "\\"));
  tree.write("conf/1.MSG", encodeFtsHeader(tossedHeader()) + "Hi\r" + '\0');
  EXPECT_FALSE(holdsTosserHighWaterMark((tree.root() / "conf").string() + "\\"));
}

}  // namespace
