/*
 * Runs the message check against real files in a temporary tree and compares both logs and the
 * printed line afterwards. A table of session logs covers the marker rule; single tests cover a
 * missing BBS.log, a large log, a repeated run, a failed append and a real terminal. The check
 * uses relative file names, so each test switches to its tree before the run.
 */
#include "wendrick/message_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "console/screen_output.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

struct SessionCase {
  const char* title;
  bool sessionLogExists;
  std::string sessionLog;
  bool quellinAfter;          // exists after the run (always empty then)
  std::string bbsLogAdded;    // what BBS.log gains
  std::string screen;         // the one line Wendrick may print
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.title; }

class MessageCheckTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(MessageCheckTest, LeavesMarkerOnlyWhenAMessageWasEntered) {
  const SessionCase& c = GetParam();
  TempTree tree;
  // Earlier content shows that the run appends: OneByte must end as "old", CR LF, a blank, CR LF,
  // "x", CR LF.
  tree.write("BBS.log", "old\r\n");
  if (c.sessionLogExists) tree.write("quellin.log", c.sessionLog);
  // Declared after the tree, so it is destroyed before the tree is.
  ScopedCurrentDir here(tree.root());
  console::Screen screen;

  runMessageCheck(screen);

  EXPECT_EQ(tree.exists("quellin.log"), c.quellinAfter);
  if (c.quellinAfter) {
    EXPECT_EQ(tree.read("quellin.log"), "");
  }
  EXPECT_EQ(tree.read("BBS.log"), "old\r\n" + c.bbsLogAdded);
  EXPECT_EQ(screen.rowText(1), c.screen);
}

// The phrase must match byte for byte: OtherCase differs in one letter, and SplitAcrossLines has
// CR LF where the phrase has a blank, so both lose quellin.log. NotEntered already ends in CR LF
// and still gains another. Titles become test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sessions, MessageCheckTest,
    ::testing::Values(
        SessionCase{"Missing", false, "", true, "", "Created new quellin.log file"},
        SessionCase{"Empty", true, "", true, "", "Created new quellin.log file"},
        SessionCase{"Entered", true, "Logon\r\nUser entered message.\r\n", true,
                    " \r\nLogon\r\nUser entered message.\r\n\r\n", ""},
        SessionCase{"NotEntered", true, "Logon\r\nLogoff\r\n", false,
                    " \r\nLogon\r\nLogoff\r\n\r\n", ""},
        SessionCase{"OtherCase", true, "user entered message.", false,
                    " \r\nuser entered message.\r\n", ""},
        SessionCase{"SplitAcrossLines", true, "User entered\r\nmessage.", false,
                    " \r\nUser entered\r\nmessage.\r\n", ""},
        SessionCase{"OneByte", true, "x", false, " \r\nx\r\n", ""}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.title; });

TEST(MessageCheck, CreatesMissingBbsLog) {
  TempTree tree;
  tree.write("quellin.log", "Logoff");
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  runMessageCheck(screen);
  EXPECT_EQ(tree.read("BBS.log"), " \r\nLogoff\r\n");
  EXPECT_FALSE(tree.exists("quellin.log"));
}

// The phrase starts at offset 40000, so a read cut short before it would miss the phrase and
// delete quellin.log.
TEST(MessageCheck, ReadsALargeSessionLogWhole) {
  TempTree tree;
  std::string big(40000, 'a');
  big += "User entered message.";
  tree.write("quellin.log", big);
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  runMessageCheck(screen);
  EXPECT_EQ(tree.read("BBS.log"), " \r\n" + big + "\r\n");
  EXPECT_TRUE(tree.exists("quellin.log"));
}

// The first run empties quellin.log because the phrase is there; the second sees length 0 and
// returns before the append, so BBS.log stays the same.
TEST(MessageCheck, SecondRunOnlyReportsTheNewFile) {
  TempTree tree;
  tree.write("quellin.log", "User entered message.");
  ScopedCurrentDir here(tree.root());
  console::Screen first;
  runMessageCheck(first);
  const std::string bbsLog = tree.read("BBS.log");
  console::Screen second;
  runMessageCheck(second);
  EXPECT_EQ(tree.read("BBS.log"), bbsLog);
  EXPECT_EQ(second.rowText(1), "Created new quellin.log file");
}

TEST(MessageCheck, KeepsTheSessionLogWhenBbsLogCannotBeWritten) {
  TempTree tree;
  tree.write("quellin.log", "Logoff");
  tree.write("BBS.log/blocker", "");  // BBS.log is a folder: it cannot be appended to
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  runMessageCheck(screen);
  // "Logoff" lacks the phrase, so a run that went on past the failed append would have deleted the
  // file.
  EXPECT_EQ(tree.read("quellin.log"), "Logoff");
  EXPECT_NE(screen.rowText(1).find("ERROR"), std::string::npos);
}

// On a terminal Wendrick clears nothing and moves no cursor: the batch job's
// screen stays, and its one line follows at the cursor.
TEST(MessageCheck, OnATerminalOnlyItsLineIsWritten) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // The terminal side can be opened only after grant and unlock; a failure of either still closes
  // the master.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo-terminal on this machine";
  }
  std::FILE* terminal = std::fopen(::ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(::isatty(fileno(terminal)));

  TempTree tree;
  ScopedCurrentDir here(tree.root());
  // The passes share one tree. The second leaves an empty quellin.log, which the third fills again
  // before its run, so neither prints the line about a new file.
  for (const char* sessionLog : {"", "User entered message.\r\n", "Logoff.\r\n"}) {
    SCOPED_TRACE(sessionLog);
    if (*sessionLog != '\0') tree.write("quellin.log", sessionLog);
    auto output = console::lineOutputFor(terminal);
    console::Screen screen(output.get());
    runMessageCheck(screen);
    screen.finish();
  }
  // Closing the terminal side lets the read loop end; with it open, read would block once the
  // output is drained. Nothing reads before this point, so the output of all passes has to fit the
  // terminal's buffer.
  std::fclose(terminal);

  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      shown.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the terminal side is closed and drained
    }
  }
  ::close(master);
  // The terminal turns the line end into CR LF.
  EXPECT_EQ(shown, "Created new quellin.log file\r\n");
}

}  // namespace
