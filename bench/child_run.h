#pragma once
// Runs one program in a child process of its own and measures it: wall time,
// CPU time, peak resident memory (the child's own ru_maxrss from wait4), the
// bytes and calls of its reads and writes (its /proc/PID/io, read before it
// is reaped) and the calls that flush files to the disk, counted and traced
// by a small preloaded library.

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct SyncCounts {
  bool counted = false;  // the counting library was loaded and reported
  long fsync = 0;
  long fdatasync = 0;
  long syncfs = 0;
  long sync = 0;
  long syncFileRange = 0;
  long total() const { return fsync + fdatasync + syncfs + sync + syncFileRange; }
  // Each call in order: its kind, a space and the path of its file.
  std::vector<std::string> calls;
};

// What the kernel counted of the child's reads and writes.
struct IoCounts {
  bool counted = false;
  long long bytesRead = 0;     // rchar: every byte read() and pread() gave, cached or not
  long long bytesWritten = 0;  // wchar
  long long readCalls = 0;     // syscr
  long long writeCalls = 0;    // syscw
};

struct ChildRun {
  bool started = false;
  int exitStatus = -1;  // -1 when it did not end normally
  double wallSeconds = 0;
  double userSeconds = 0;
  double systemSeconds = 0;
  long peakKiB = 0;
  SyncCounts syncs;
  IoCounts io;
  std::string errorText;  // the start of what it wrote to stderr
};

// A forked child begins with its parent's resident memory, which counts in
// its ru_maxrss even after it execs another program. So every child is
// started by a launcher: a small process forked from this one before it has
// allocated anything, which stays small however large the benchmark grows.
struct ChildSetup {
  std::filesystem::path syncCounter;  // the preloaded library; empty: none
  std::filesystem::path scratch;      // a folder for the child's reports
  int launcherSocket = -1;
  int launcherPid = -1;
};

// Call first thing in main; false when the launcher cannot be started.
bool startLauncher(ChildSetup& setup);
void stopLauncher(ChildSetup& setup);

// Runs `argv` (argv[0] is the program's path) with `cwd` as its current
// directory, standard output thrown away. With `skipSyncs` every sync the
// child makes returns at once without flushing anything.
ChildRun runChild(const ChildSetup& setup, const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                  bool skipSyncs = false);

}  // namespace bench
