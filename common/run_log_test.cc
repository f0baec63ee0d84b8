/*
 * Runs RunLog in temporary directories with a fixed clock and compares what it leaves in
 * Tolvar.log. The first two tests fill a screen and check how its lines reach the log. The last
 * two fork a child that raises a signal against itself, because the signal ends the process; the
 * parent then reads the file the child left.
 */
#include "common/run_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/stop_signals.h"
#include "tests/support/temp_tree.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// The clock and kStamp name the same moment and must be changed together.
const platform::FixedClock kClock({2026, 12, 31, 3, 30, 0});
constexpr const char* kStamp = "12-31-2026 03:30:00";

// Builds the expected line without logLineText, so a change in that function's layout shows up as
// a difference.
std::string stamped(const char* mark, const std::string& text) {
  return std::string(mark) + kStamp + text + "\r\n";
}

// The warnings of the configuration and the errors of the lookups are shown
// before the log is open; they reach it once it is, each once, after the
// line that opens the run.
TEST(RunLog, TakesWhatWasShownBeforeItAndLaterWarningsOnce) {
  TempTree tree;
  // The log opens under a relative name, so the current directory must be the temporary one.
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  console::showWarning(screen, "+++ WARNING Tolvar.cfg line 3, unknown key, ignored: \"aera,1\"");
  console::writeErrorLine(screen, "+++ ERROR bbs\\x\\tolvar.dat cannot be written !");
  console::writeErrorDetail(screen, {"bbs/x/tolvar.dat.tmp", "No such file or directory"});
  RunLog log(kClock, &screen);
  ASSERT_TRUE(log.open());
  log.line(logmark::kRun, "  Purnox start.");
  log.catchUp(screen);
  // catchUp has already counted the one warning, so this call must add nothing.
  log.logWarnings(screen);
  reportWarning(screen, log, "+++ WARNING later");
  // This writes its own log line at once, without going through the screen's list of errors.
  reportConferenceError(screen, log, "ERROR during the run !");
  log.logWarnings(screen);
  log.close();
  EXPECT_EQ(tree.read("Tolvar.log"),
            stamped("+ ", "  Purnox start.") +
                stamped("! ", "  WARNING Tolvar.cfg line 3, unknown key, ignored: \"aera,1\"") +
                stamped("# ", "  ERROR bbs\\x\\tolvar.dat cannot be written !") +
                stamped("# ", "     bbs/x/tolvar.dat.tmp: No such file or directory") +
                stamped("! ", "  WARNING later") + stamped("# ", "  ERROR during the run !"));
  // The warning, the error and its detail line take the first three rows.
  EXPECT_EQ(screen.rowText(4), "+++ WARNING later");
  // Two error lines were written; warnings and the detail line do not count.
  EXPECT_EQ(screen.errorCount(), 2);
}

// A run that stops early leaves what the screen told: its warnings, and each
// error with the detail line under it.
TEST(RunLog, AnEarlyStopLogsWarningsErrorsAndDetails) {
  TempTree tree;
  ScopedCurrentDir here(tree.root());
  console::Screen screen;
  console::showWarning(screen, "+++ WARNING Tolvar.cfg line 1, unknown key, ignored: \"adress,1\"");
  console::writeErrorLine(screen, "+++ ERROR bbs\\x\\tolvar.dat cannot be written !");
  console::writeErrorDetail(screen, {"bbs/x/tolvar.dat.tmp", "No such file or directory"});
  // This error has no detail, so the log must go straight on without a detail line for it.
  console::writeErrorLine(screen, "+++ ERROR can't find conference #9 () in conf.data file !");
  logEarlyStop(kClock, screen);
  EXPECT_EQ(tree.read("Tolvar.log"),
            stamped("! ", "  WARNING Tolvar.cfg line 1, unknown key, ignored: \"adress,1\"") +
                stamped("# ", "  ERROR bbs\\x\\tolvar.dat cannot be written !") +
                stamped("# ", "     bbs/x/tolvar.dat.tmp: No such file or directory") +
                stamped("# ", "  ERROR can't find conference #9 () in conf.data file !"));
}

// From the start line on, a run stopped by a signal says so in the log.
TEST(RunLog, ARunStoppedByASignalSaysSoAfterItsLastLine) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    TempTree tree;
    // Empties the output buffers before the fork, so the child holds no copy of pending text that
    // could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ScopedCurrentDir here(tree.root());
      RunLog log(kClock);
      // _exit leaves the child without running the test program's own cleanup. Code 3 means the
      // log did not open, and 4 that the process survived its signal.
      if (!log.open()) ::_exit(3);
      log.line(logmark::kRun, "  Tolvar start.");
      log.noteStops("Tolvar");
      log.line(logmark::kTransfer, "  exported 1 BBS messages from General (1)");
      ::raise(signalNumber);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The stop line must not swallow the signal: the child still has to die of it, and of the same
    // one that was raised.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    const std::string text = tree.read("Tolvar.log");
    const std::string before = stamped("+ ", "  Tolvar start.") +
                               stamped(": ", "  exported 1 BBS messages from General (1)");
    ASSERT_EQ(text.rfind(before, 0), 0u) << text;
    const std::string name = platform::stopSignalName(signalNumber);
    const std::string stop = text.substr(before.size());
    // The first 16 characters run through "03:". The five for minutes and seconds are skipped, so
    // the stop line may carry a later time than the fixed clock, and the text is compared from
    // position 21.
    EXPECT_EQ(stop.substr(0, 16), "+ 12-31-2026 03:") << stop;
    EXPECT_EQ(stop.substr(21), "  Tolvar stopped by " + name + ".\r\n") << stop;
  }
}

TEST(RunLog, AClosedLogGetsNoStopLine) {
  TempTree tree;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ScopedCurrentDir here(tree.root());
    RunLog log(kClock);
    if (!log.open()) ::_exit(3);
    log.noteStops("Purnox");
    log.line(logmark::kRun, "  Purnox end.");
    // Closing disarms the note, so the signal raised next still ends the child but leaves "Purnox
    // end." as the last line.
    log.close();
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(tree.read("Tolvar.log"), stamped("+ ", "  Purnox end."));
}

}  // namespace
