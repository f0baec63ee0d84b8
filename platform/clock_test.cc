/*
 * Checks the texts against fixed moments, and the live clock and memory figures only by range,
 * sign and length, since those differ from run to run. The meminfo reader gets a made-up text, so
 * its results are exact.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/memory.h"

namespace {

TEST(Clock, DateAndTimeTexts) {
  // Single digits in all fields but the year, so that a lost leading zero shows.
  platform::DateTime at{1992, 6, 1, 7, 5, 9};
  EXPECT_EQ(platform::dateText(at), "06-01-1992");
  EXPECT_EQ(platform::timeText(at), "07:05:09");
  platform::FixedClock clock(at);
  // The new moment must replace the constructor's; hour 23 also tells a 24-hour clock from a
  // 12-hour one.
  clock.set(platform::DateTime{2024, 12, 31, 23, 59, 58});
  EXPECT_EQ(platform::dateText(clock.now()), "12-31-2024");
  EXPECT_EQ(platform::timeText(clock.now()), "23:59:58");
}

TEST(Clock, SystemClockGivesAPlausibleLocalTime) {
  platform::DateTime now = platform::SystemClock().now();
  EXPECT_GE(now.year, 2000);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  // Two digits, two digits and four with two dashes make 10; three pairs with two colons make 8.
  EXPECT_EQ(platform::dateText(now).size(), 10u);
  EXPECT_EQ(platform::timeText(now).size(), 8u);
}

TEST(Memory, FiguresAreRealAndNotNegative) {
  EXPECT_GT(platform::freeTextStorage(), 0);
  EXPECT_GT(platform::freeMemory(), 0);
  // Not compared with the single calls above, as free memory may change in between.
  const platform::MemoryFigures both = platform::memoryFigures();
  EXPECT_GT(both.freeTextStorage, 0);
  EXPECT_GT(both.freeMemory, 0);
}

// A field is found by its whole name at a line's start; one that is not
// there, or holds no number, reads as -1.
TEST(Memory, MeminfoFieldsAreReadByName) {
  const std::string_view meminfo =
      "MemTotal:       16303048 kB\n"
      "MemFree:          812344 kB\n"
      "MemAvailable:   10251268 kB\n"
      "HugePages_Free:        0\n"
      "Broken:    kB\n";
  EXPECT_EQ(platform::meminfoKib(meminfo, "MemFree"), 812344);
  EXPECT_EQ(platform::meminfoKib(meminfo, "MemAvailable"), 10251268);
  // "Free" ends two of the names and "Mem" begins three, so a match on part of a name would give a
  // number here.
  EXPECT_EQ(platform::meminfoKib(meminfo, "Free"), -1);
  EXPECT_EQ(platform::meminfoKib(meminfo, "Mem"), -1);
  EXPECT_EQ(platform::meminfoKib(meminfo, "Broken"), -1);
  EXPECT_EQ(platform::meminfoKib("", "MemFree"), -1);
}

}  // namespace
