// A run whose screen goes to a pipe, a file or a terminal that shows rows of
// text (a cron job, a log, TERM=dumb, a small terminal) writes each row as
// soon as it is complete, so a log of a long run grows as it goes; a second
// run says that it waits when the wait begins; and a run stopped by a signal
// leaves the rows it completed and a line in Tolvar.log that says so.
// Each run is held at a known point (the lock held by the test, or the run
// stopping itself when a row begins) and the pipe read there: nothing here
// depends on how fast anything runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "purnox/purnox_run.h"
#include "tests/support/pipe_child.h"
#include "tests/support/pty_child.h"
#include "tests/support/temp_tree.h"
#include "tolvar/mail_bridge.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PipeChild;
using testing_support::PtyChild;
using testing_support::TempTree;

void copySample(const TempTree& tree) {
  fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
           fs::copy_options::recursive);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The memory figures of row 2 and of the closing line differ from run to run.
std::vector<std::string> withoutMemoryFigures(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    const std::size_t at = row.find("st:");
    if (at != std::string::npos && row.find("compiled on") != std::string::npos) row.erase(at);
    const std::size_t memory = row.find("(free memory:");
    if (memory != std::string::npos) row.erase(memory);
  }
  return rows;
}

// The rows of a whole run of `program` on a fresh copy of the sample, off a
// terminal: what the held runs below are compared with.
std::vector<std::string> wholeRun(const std::string& program) {
  TempTree tree;
  copySample(tree);
  PipeChild child([&] {
    if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
    const std::string path = (fs::path(BRIDGE_BINARY_DIR) / program).string();
    ::execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  });
  EXPECT_TRUE(child.readToEnd());
  child.wait();
  return withoutMemoryFigures(linesOf(child.output()));
}

// Holds the BBS's lock, as a run of the other program would; the programs
// this test starts do not inherit it.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() { release(); }
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

const std::string kWaiting = "Waiting for the other run of Tolvar or Purnox on this BBS to end...";

// While the run waits for the lock, the pipe already holds the start screen,
// the summary and the line that says it waits; once the lock is free the
// run goes on and no row comes twice.
TEST(Progress, AWaitingRunSaysSoWhenTheWaitBeginsAndRowsComeOnce) {
  const std::vector<std::string> whole = wholeRun("tolvar");
  const auto summaryEnd = std::find(whole.begin(), whole.end(), "Areas found:     4");
  ASSERT_NE(summaryEnd, whole.end());
  std::vector<std::string> beforeWait(whole.begin(), summaryEnd + 1);
  beforeWait.push_back(kWaiting);

  TempTree tree;
  copySample(tree);
  HeldLock lock(tree.path("tolvar.lck"));
  ASSERT_TRUE(lock.held());
  PipeChild child([&] {
    if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
    const std::string path = (fs::path(BRIDGE_BINARY_DIR) / "tolvar").string();
    ::execl(path.c_str(), "tolvar", static_cast<char*>(nullptr));
    ::_exit(127);
  });
  ASSERT_TRUE(child.readUntil(kWaiting + "\n")) << child.output();
  EXPECT_EQ(withoutMemoryFigures(linesOf(child.output())), beforeWait);
  EXPECT_FALSE(tree.exists("Tolvar.log"));  // nothing touched while it waits

  lock.release();
  ASSERT_TRUE(child.readToEnd());
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> expected = whole;
  expected.insert(expected.begin() + static_cast<long>(beforeWait.size()) - 1, kWaiting);
  EXPECT_EQ(withoutMemoryFigures(linesOf(child.output())), expected);
}

// A terminal that gets rows of text (TERM=dumb, a small one) is told of the
// wait as it begins, too.
TEST(Progress, ATerminalOfRowsIsToldOfTheWaitAsItBegins) {
  struct Case {
    const char* title;
    int columns, rows;
    const char* term;
  };
  const Case cases[] = {{"TERM=dumb", 80, 25, "dumb"}, {"60x15", 60, 15, "xterm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempTree tree;
    copySample(tree);
    HeldLock lock(tree.path("tolvar.lck"));
    ASSERT_TRUE(lock.held());
    const std::string program = (fs::path(BRIDGE_BINARY_DIR) / "purnox").string();
    PtyChild child(c.columns, c.rows, [&] {
      if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
      ::setenv("TERM", c.term, 1);
      ::execl(program.c_str(), "purnox", static_cast<char*>(nullptr));
      ::_exit(127);
    });
    ASSERT_TRUE(child.readUntil(kWaiting)) << child.output();
    EXPECT_NE(child.output().find("Areas found:"), std::string::npos) << child.output();
    lock.release();
    EXPECT_TRUE(child.readToEnd());
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Shows the screen as the program does off a terminal, and stops the process
// (SIGSTOP) when a row that begins with `prefix` is begun: a known point in
// the middle of a run.
class StopWhenRowBegins : public console::ScreenOutput {
 public:
  StopWhenRowBegins(console::ScreenOutput& shown, std::string prefix)
      : shown_(shown), prefix_(std::move(prefix)) {}
  void rowScrolledOff(const console::Row& row) override { shown_.rowScrolledOff(row); }
  void rowCleared(const console::Row& row) override { shown_.rowCleared(row); }
  void rowsSettled(const console::Screen& screen, int lastRow) override {
    shown_.rowsSettled(screen, lastRow);
  }
  void screenCleared() override { shown_.screenCleared(); }
  void beep() override { shown_.beep(); }
  void finish(const console::Screen& screen) override { shown_.finish(screen); }
  void changed(const console::Screen& screen) override {
    shown_.changed(screen);
    if (!stopped_ && screen.rowText(screen.row()).rfind(prefix_, 0) == 0) {
      stopped_ = true;
      ::raise(SIGSTOP);
    }
  }

 private:
  console::ScreenOutput& shown_;
  std::string prefix_;
  bool stopped_ = false;
};

// A run held when the row of its third area begins has written the rows of
// the first two areas to the pipe, and nothing of the third; stopped there
// by SIGTERM it leaves a line in Tolvar.log that says so, after its start
// line and the lines of the areas it did.
TEST(Progress, RowsOfEachAreaComeAsItEndsAndAStopBySignalIsLogged) {
  struct Case {
    std::string program;
    std::string name;
    std::string startLine;
  };
  const Case cases[] = {{"tolvar", "Tolvar", "  Tolvar start. "},
                        {"purnox", "Purnox", "  Purnox start. kill!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::vector<std::string> whole = wholeRun(c.program);
    const auto third = std::find_if(whole.begin(), whole.end(), [](const std::string& row) {
      return row.rfind(" *  2", 0) == 0;
    });
    ASSERT_NE(third, whole.end());
    const std::vector<std::string> done(whole.begin(), third);

    TempTree tree;
    copySample(tree);
    PipeChild child([&] {
      if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
      auto shown = console::outputFor(stdout, console::OutputChoice{}, false);
      StopWhenRowBegins output(*shown, " *  2");
      console::Screen screen(&output);
      platform::SystemClock clock;
      if (c.program == "tolvar") {
        runMailBridge(screen, clock);
      } else {
        runPurnox(screen, clock);
      }
      screen.finish();
    });
    ASSERT_TRUE(child.waitStopped()) << child.output();
    child.readWaiting();
    EXPECT_EQ(withoutMemoryFigures(linesOf(child.output())), done) << child.output();

    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
    child.readToEnd();
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    const std::vector<std::string> log = linesOf(tree.read("Tolvar.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log.front().find(c.startLine), std::string::npos) << log.front();
    const std::string& last = log.back();
    EXPECT_EQ(last.rfind("+ ", 0), 0u) << last;
    EXPECT_EQ(last.substr(21), "  " + c.name + " stopped by SIGTERM.\r") << last;
    EXPECT_EQ(tree.read("Tolvar.log").find(" end. "), std::string::npos);
  }
}

}  // namespace
