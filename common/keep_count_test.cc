/*
 * Runs readKeepCount over a table of keep texts and compares the four fields of each result, then
 * tries a count far beyond the bound. The rows cover both flags because they can differ: trailing
 * words spoil the form but not the count, and an empty text is well formed without naming one.
 */
#include "common/keep_count.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ReadKeepCount, OnlyANumberInFrontOfTheWordMessagesNamesACount) {
  struct Case {
    const char* keepText;
    bool named;
    const char* countText;
    double keep;
    bool wellFormed;
  };
  const Case cases[] = {
      {"300 messages", true, "300 ", 300, true},
      {"300messages", true, "300", 300, true},
      {"  25 messages or so", true, "  25 ", 25, false},
      {"0 messages", true, "0 ", 0, true},
      {"-5 messages", true, "-5 ", -5, true},
      {"+5 messages", true, "+5 ", 5, true},
      {"2.5 messages", true, "2.5 ", 2.5, true},
      {" 10.75messages", true, " 10.75", 10.75, true},
      // A count that is not a number keeps everything, where it once kept 0.
      {"abc messages", false, "abc ", 0, false},
      {"x300 messages", false, "x300 ", 0, false},
      {"three messages", false, "three ", 0, false},
      {"3 0 messages", false, "3 0 ", 0, false},
      {"30. messages", false, "30. ", 0, false},
      {".5 messages", false, ".5 ", 0, false},
      {"messages", false, "", 0, false},
      {"300 Messages", false, "", 0, false},
      {"300 MESSAGES", false, "", 0, false},
      {"300 mesages", false, "", 0, false},
      {"300", false, "", 0, false},
      {"", false, "", 0, true},
  };
  for (const Case& c : cases) {
    // Shows the keep text when a check fails, since the rows share the same expectations.
    SCOPED_TRACE(c.keepText);
    const KeepCount keep = readKeepCount(c.keepText);
    EXPECT_EQ(keep.named, c.named);
    EXPECT_EQ(keep.countText, c.countText);
    // Exact comparison works because fractions such as 2.5 and 10.75 have exact binary values.
    EXPECT_EQ(keep.keep, c.keep);
    EXPECT_EQ(keep.wellFormed, c.wellFormed);
  }
}

TEST(ReadKeepCount, AHugeCountStaysAHugeCount) {
  KeepCount keep = readKeepCount("99999999999999999999999 messages");
  EXPECT_TRUE(keep.named);
  // The value is cut to the bound of 2^40, which is still above 2^32.
  EXPECT_GT(keep.keep, static_cast<double>(std::int64_t{1} << 32));
}

}  // namespace
