/*
 * Checks the stop note at two levels: the date arithmetic against the system's timegm, and the
 * whole path from arming to the line in the log. The signal ends the process that receives it, so
 * those cases fork a child to arm and raise, while the parent reads the wait status and the log
 * file.
 */
#include "platform/stop_note.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

using platform::DateTime;
using testing_support::TempTree;

TEST(StopNote, DateArithmeticAgreesWithTheSystemsCalendar) {
  // Includes the leap day of 2000, the day after a February without one in 2100, the second before
  // 1970, and 2038-01-19 03:14:08, which is 2^31 seconds and no longer fits a signed 32-bit count.
  const DateTime dates[] = {
      {1970, 1, 1, 0, 0, 0},    {1992, 6, 1, 10, 20, 30}, {2000, 2, 29, 23, 59, 59},
      {2026, 12, 31, 8, 0, 0},  {2100, 3, 1, 0, 0, 1},    {1969, 12, 31, 23, 59, 59},
      {2024, 2, 29, 12, 0, 0},  {2038, 1, 19, 3, 14, 8},
  };
  for (const DateTime& at : dates) {
    SCOPED_TRACE(platform::dateText(at) + " " + platform::timeText(at));
    std::tm broken{};
    broken.tm_year = at.year - 1900;
    broken.tm_mon = at.month - 1;
    broken.tm_mday = at.day;
    broken.tm_hour = at.hour;
    broken.tm_min = at.minute;
    broken.tm_sec = at.second;
    const std::int64_t seconds = platform::secondsOfDateTime(at);
    EXPECT_EQ(seconds, static_cast<std::int64_t>(timegm(&broken)));
    const DateTime back = platform::dateTimeOfSeconds(seconds);
    EXPECT_EQ(platform::dateText(back), platform::dateText(at));
    EXPECT_EQ(platform::timeText(back), platform::timeText(at));
  }
}

// A stop by SIGTERM leaves the log its line, after what the log held, and
// the program still ends by the signal.
TEST(StopNote, ASignalLeavesTheLineInTheLogAndEndsTheProgram) {
  TempTree tree;
  tree.write("Tolvar.log", "+ 12-31-2026 08:00:00  Tolvar start.\r\n");
  const std::string log = tree.path("Tolvar.log").string();
  // Empties the stdio buffers so the child does not start with a copy of pending output.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!platform::armStopNote(log, "+ ", "  Tolvar stopped by ", {2026, 12, 31, 8, 0, 0}))
      ::_exit(3);
    ::raise(SIGTERM);
    ::_exit(4);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string text = tree.read("Tolvar.log");
  const std::string start = "+ 12-31-2026 08:00:00  Tolvar start.\r\n";
  ASSERT_EQ(text.rfind(start, 0), 0u) << text;
  // The stop's time counts on from the clock the run was given.
  const std::string stop = text.substr(start.size());
  const std::string pattern = "+ 12-31-2026 08:00:00  Tolvar stopped by SIGTERM.\r\n";
  // The fields have fixed widths, so the length is known even though the time is not; it also
  // makes the substr offsets below valid.
  ASSERT_EQ(stop.size(), pattern.size()) << stop;
  // Characters 16 to 20, the minutes and seconds, are left out because the clock may move on
  // between arming and the signal.
  EXPECT_EQ(stop.substr(0, 16), "+ 12-31-2026 08:");
  EXPECT_EQ(stop.substr(21), "  Tolvar stopped by SIGTERM.\r\n");
}

TEST(StopNote, DisarmedOrWithoutALogNothingIsWritten) {
  TempTree tree;
  tree.write("Tolvar.log", "kept\r\n");
  // Opening does not create the log, so a missing folder makes arming fail.
  EXPECT_FALSE(platform::armStopNote(tree.path("gone/Tolvar.log").string(), "+ ", "  x ",
                                     {2026, 1, 1, 0, 0, 0}));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::armStopNote(tree.path("Tolvar.log").string(), "+ ", "  x ", {2026, 1, 1, 0, 0, 0});
    // The handler stays installed after this; it finds no descriptor, writes nothing and still
    // ends the child by the signal.
    platform::disarmStopNote();
    ::raise(SIGHUP);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  EXPECT_EQ(tree.read("Tolvar.log"), "kept\r\n");
}

}  // namespace
