/*
 * Checks both printed forms of a number: the sign place in front, and the trailing space that only
 * numberItem adds.
 */
#include "console/number_print.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NumberPrint, ItemAndJoinedForms) {
  struct Case {
    long long value;
    const char* item;
    const char* joined;
  };
  // LLONG_MIN has no positive counterpart in long long, so a plain negation would overflow.
  const Case cases[] = {
      {5, " 5 ", " 5"},
      {0, " 0 ", " 0"},
      {-5, "-5 ", "-5"},
      {123456, " 123456 ", " 123456"},
      {-32768, "-32768 ", "-32768"},
      {LLONG_MIN, "-9223372036854775808 ", "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::numberItem(c.value), c.item) << c.value;
    EXPECT_EQ(console::numberJoined(c.value), c.joined) << c.value;
  }
}

}  // namespace
