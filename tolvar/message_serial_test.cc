/*
 * Checks the serial arithmetic and the state file text without touching a file. Tables of cases
 * cover the clock count, the choice of the next block and the parsing of good and bad text. One
 * test chains nextSerials calls by feeding each block's last serial into the next, as a run does.
 */
#include "tolvar/message_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(MessageSerial, ClockValueCountsSecondsFrom1970) {
  struct Case {
    platform::DateTime at;
    std::uint32_t seconds;
  };
  // The second case is one day of 86400 seconds plus 1. The case before 1970 comes to -1 second
  // and is raised to 0.
  const std::vector<Case> cases = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1970, 1, 2, 0, 0, 1}, 86401},
      {{1992, 6, 1, 21, 5, 0}, 707432700},
      {{2000, 2, 29, 12, 0, 0}, 951825600},   // leap day
      {{2024, 3, 15, 10, 20, 30}, 1710498030},
      {{2106, 2, 7, 6, 28, 15}, 0xFFFFFFFF},  // the last second of 32 bits
      {{1969, 12, 31, 23, 59, 59}, 0},        // before 1970
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(clockSerial(c.at), c.seconds);
  }
}

TEST(MessageSerial, NextSerialsFollowTheClockAndNeverTheLastOneBack) {
  struct Case {
    const char* what;
    std::uint32_t clock, lastWritten, count;
    std::uint32_t first, last;
  };
  // The first serial is the larger of clock and lastWritten + 1: 1000 against 1003 gives 1003, and
  // 900 against 1005 gives 1005. In the 32-bit case 0xFFFFFFFF would fit but the second serial
  // would not, so the whole block moves to 5000.
  const std::vector<Case> cases = {
      {"first run, no serial yet", 1000, 0, 1, 1000, 1000},
      {"clock ahead of the last serial", 1000, 500, 3, 1000, 1002},
      {"same second as the last pass", 1000, 1002, 2, 1003, 1004},
      {"clock set back", 900, 1004, 1, 1005, 1005},
      {"a pass of 500 runs ahead of the clock", 2000, 0, 500, 2000, 2499},
      {"the next second after it", 2001, 2499, 1, 2500, 2500},
      {"clock before 1970", 0, 0, 1, 1, 1},
      {"past 32 bits: from the clock again", 5000, 0xFFFFFFFE, 2, 5000, 5001},
      {"count 0 still gives one", 7, 0, 0, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SerialBlock block = nextSerials(c.clock, c.lastWritten, c.count);
    EXPECT_EQ(block.first, c.first);
    EXPECT_EQ(block.last, c.last);
  }
}

TEST(MessageSerial, ConferencesAndRunsInOneSecondGetDistinctSerials) {
  // Three passes of three conferences, then a second run in the same second:
  // every serial differs from all before it.
  const std::uint32_t clock = clockSerial({2024, 5, 20, 12, 0, 0});
  std::uint32_t last = 0;
  std::set<std::uint32_t> seen;
  for (int pass = 0; pass < 6; ++pass) {
    const SerialBlock block = nextSerials(clock, last, 4);
    // insert reports false in second for a serial already in the set, so a repeat fails here.
    // Counting up to and including last ends only because last is below 0xFFFFFFFF; at that value
    // s would wrap to 0.
    for (std::uint32_t s = block.first; s <= block.last; ++s) EXPECT_TRUE(seen.insert(s).second);
    last = block.last;
  }
  // Six blocks of four serials, with none lost to a repeat.
  EXPECT_EQ(seen.size(), 24u);
  // 20 May of one year and 8 May of the next are different seconds.
  EXPECT_NE(clockSerial({2024, 5, 20, 0, 0, 0}), clockSerial({2025, 5, 8, 0, 0, 0}));
}

TEST(MessageSerial, TextIsLowerCaseHexadecimalOfAtMostEightDigits) {
  struct Case {
    std::uint32_t serial;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1, "1"}, {0x2a5763fd, "2a5763fd"}, {0xABCDEF, "abcdef"}, {0xFFFFFFFF, "ffffffff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialText(c.serial), c.text);
    EXPECT_EQ(serialStateText(c.serial), c.text + "\r\n");
    std::uint32_t back = 0;
    // Reading back what was written must give the same serial, up to the full 32 bits.
    EXPECT_TRUE(parseSerialState(serialStateText(c.serial), back));
    EXPECT_EQ(back, c.serial);
  }
}

TEST(MessageSerial, StateTextThatHoldsNoSerialIsRefused) {
  struct Case {
    std::string bytes;
    bool ok;
    std::uint32_t value;
  };
  // A line end alone is stripped to nothing and refused like empty text. Nine digits are too long,
  // and the space, the minus sign and the x are no hexadecimal digits, so a 0x prefix is not
  // accepted.
  const std::vector<Case> cases = {
      {"66a1b2c3\r\n", true, 0x66a1b2c3}, {"66A1B2C3\n", true, 0x66a1b2c3}, {"7", true, 7},
      {"", false, 0},          {"\r\n", false, 0},        {"123456789", false, 0},
      {"12 34", false, 0},     {"-5", false, 0},          {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::uint32_t value = 0;
    EXPECT_EQ(parseSerialState(c.bytes, value), c.ok);
    // The value is compared only on success, since parseSerialState sets it only then.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
