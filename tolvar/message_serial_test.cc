#include "tolvar/message_serial.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MessageSerial, FormulaAndHexadecimalText) {
  struct Case {
    platform::DateTime at;
    std::size_t place;
    std::int32_t serial;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{1992, 6, 1, 21, 5, 0}, 1, 710370301, "2a5763fd"},
      {{1992, 6, 1, 21, 5, 0}, 2, 710370302, "2a5763fe"},  // same second, next message
      {{1970, 1, 1, 0, 0, 0}, 1, 2764801, "2a3001"},       // no leading zeros
      {{1999, 12, 31, 23, 59, 59}, 3, 1016236802, "3c928b02"},
      {{2024, 3, 15, 10, 20, 30}, 1, -1438004369, "aa49cb6f"},  // negative: eight digits
      {{2000, 1, 1, 0, 0, 0}, 1, 2047876097, "7a101c01"},       // below 32 bits: wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::int32_t serial = messageSerial(c.at, c.place);
    EXPECT_EQ(serial, c.serial);
    EXPECT_EQ(serialText(serial), c.text);
  }
}

TEST(MessageSerial, DayAndMonthStandWhereTheFormulaPutsThem) {
  // 2 June and 6 February differ: the day is multiplied by 31, the month is not.
  EXPECT_NE(messageSerial({1992, 6, 2, 0, 0, 0}, 1), messageSerial({1992, 2, 6, 0, 0, 0}, 1));
  EXPECT_EQ(messageSerial({1992, 6, 2, 0, 0, 0}, 1) - messageSerial({1992, 6, 1, 0, 0, 0}, 1),
            31 * 24 * 3600);
  EXPECT_EQ(messageSerial({1992, 7, 1, 0, 0, 0}, 1) - messageSerial({1992, 6, 1, 0, 0, 0}, 1),
            24 * 3600);
}

}  // namespace
