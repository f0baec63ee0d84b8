/*
 * Lets a run go on once it holds the lock file, and turns a timeout or a failed attempt into an
 * error line and false. The caller's colours are read before the attempt, because the waiting
 * notice sets its own.
 */
#include "common/bbs_lock.h"

#include <string>

#include "common/run_log.h"

bool takeBbsLock(console::Screen& screen, platform::RunLock& lock, double waitSeconds) {
  const int fg = screen.foreground();
  const int bg = screen.background();
  const auto waiting = [&] {
    screen.setColour(14, 0);
    screen.writeLine("Waiting for the other run of Tolvar or Purnox on this BBS to end...");
    screen.setColour(fg, bg);
    // Shown now, not after the wait, also where the screen goes as rows of text.
    screen.settle();
  };
  switch (lock.acquire(platform::kRunLockName, waitSeconds, waiting)) {
    case platform::RunLock::Result::Held:
      return true;
    case platform::RunLock::Result::TimedOut:
      console::writeErrorLine(screen,
                              "+++ ERROR another run of Tolvar or Purnox still works on this BBS !");
      return false;
    case platform::RunLock::Result::Failed:
      console::showFileError(screen, std::string("+++ ERROR can't lock ") + platform::kRunLockName + " !",
                    platform::lastFailure());
      return false;
  }
  // The named results have returned above; a value outside them counts as no lock.
  return false;
}
