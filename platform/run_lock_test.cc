#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/files.h"
#include "tests/support/temp_tree.h"

namespace {

using platform::RunLock;
using testing_support::ScopedCurrentDir;
using testing_support::TempTree;

// A lock held by another process: the second run says that it waits, and
// gives up after the time it was given. Once the holder has ended, however
// it ended, the lock is free again.
TEST(RunLock, ASecondRunWaitsBoundedAndGetsTheLockOnceTheFirstEnds) {
  TempTree tree;
  ScopedCurrentDir here(tree.root());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    RunLock lock;
    if (lock.acquire("tolvar.lck", 0, {}) != RunLock::Result::Held) _exit(1);
    (void)!write(ready[1], "x", 1);
    pause();  // held until killed
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  RunLock second;
  int told = 0;
  EXPECT_EQ(second.acquire("tolvar.lck", 0.2, [&] { ++told; }), RunLock::Result::TimedOut);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(second.held());

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(second.acquire("TOLVAR.LCK", 0.2, [&] { ++told; }), RunLock::Result::Held);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(second.held());
  second.release();
  EXPECT_FALSE(second.held());
}

TEST(RunLock, ALockFileThatCannotBeMadeFails) {
  TempTree tree;
  ScopedCurrentDir here(tree.root());
  RunLock lock;
  EXPECT_EQ(lock.acquire("no-such-folder\\tolvar.lck", 0, {}), RunLock::Result::Failed);
  EXPECT_EQ(platform::lastFailure().code, ENOENT);
}

}  // namespace
