#include "common/message_base.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(userField(12345), "2345");
  EXPECT_EQ(numberField(123), "000123");
  EXPECT_EQ(numberField(0), "000000");
  EXPECT_EQ(numberField(1234567), "234567");
}
