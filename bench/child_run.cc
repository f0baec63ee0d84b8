/*
 * Starts programs through a small forked launcher and brings back what they cost. startLauncher
 * joins the two processes by a socket pair; the launcher stays in serveLaunches, which reads a
 * length and that many bytes, calls launch and writes back one Reply. runChild is the other end:
 * it packs the request, blocks until the Reply comes, then reads the files left in the scratch
 * folder. startLauncher must therefore come before the first runChild, and stopLauncher ends the
 * launcher by closing the socket.
 */
#include "bench/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace fs = std::filesystem;

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// A stream socket may give fewer bytes than asked for, so this reads on until `size` bytes are in.
// End of file also gives false, which is how the launcher learns that its parent has closed the
// socket.
bool readFull(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeFull(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What the launcher hands back for one run.
struct Reply {
  // Sent over the socket as raw bytes: both ends are forks of one program and share this layout,
  // but a pointer or a std::string would not survive the trip. The defaults are the answer when a
  // launch fails early.
  std::int32_t started = 0;
  std::int32_t exitStatus = -1;
  double wallSeconds = 0;
  double userSeconds = 0;
  double systemSeconds = 0;
  std::int64_t peakKiB = 0;
  std::int64_t ioCounted = 0;
  std::int64_t bytesRead = 0;
  std::int64_t bytesWritten = 0;
  std::int64_t readCalls = 0;
  std::int64_t writeCalls = 0;
};

// The child's /proc/PID/io while it is a zombie: still there until it is reaped.
void readIoCounts(pid_t child, Reply& reply) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(child));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return;
  char name[64];
  long long value = 0;
  while (std::fscanf(f, "%63s %lld", name, &value) == 2) {
    // Set by the first pair read, so that counts of zero can be told from a file that could not be
    // read.
    reply.ioCounted = 1;
    if (std::strcmp(name, "rchar:") == 0) reply.bytesRead = value;
    if (std::strcmp(name, "wchar:") == 0) reply.bytesWritten = value;
    if (std::strcmp(name, "syscr:") == 0) reply.readCalls = value;
    if (std::strcmp(name, "syscw:") == 0) reply.writeCalls = value;
  }
  std::fclose(f);
}

// A request is its fields, each ended by a NUL: current directory, the
// library to preload, its report file, the file for stderr, the sync mode,
// then argv.
Reply launch(const std::vector<std::string>& fields) {
  Reply reply;
  // Five fixed fields and at least argv[0]; with fewer, args[0] would be the closing null pointer.
  if (fields.size() < 6) return reply;
  std::vector<char*> args;
  for (std::size_t i = 5; i < fields.size(); ++i) args.push_back(const_cast<char*>(fields[i].c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return reply;
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    // Opened before the chdir, so a relative path is taken from the launcher's directory, and
    // truncated, so no text of an earlier run remains.
    const int errors = ::open(fields[3].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
    }
    if (errors >= 0) ::dup2(errors, 2);
    // Set in the forked child, so the launcher's own environment stays unchanged for the next
    // request.
    if (!fields[1].empty()) {
      ::setenv("LD_PRELOAD", fields[1].c_str(), 1);
      ::setenv("BRIDGE_BENCH_SYNC_REPORT", fields[2].c_str(), 1);
      if (!fields[4].empty()) ::setenv("BRIDGE_BENCH_SYNCS", fields[4].c_str(), 1);
    }
    if (::chdir(fields[0].c_str()) != 0) ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  siginfo_t ended{};
  // WNOWAIT leaves the ended child unreaped, so readIoCounts still finds its /proc entry. The
  // clock is read before that, which keeps the bookkeeping out of the wall time; wait4 then reaps
  // the child and gives its usage.
  if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) return reply;
  reply.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  readIoCounts(child, reply);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return reply;
  reply.started = 1;
  reply.userSeconds = seconds(usage.ru_utime);
  reply.systemSeconds = seconds(usage.ru_stime);
  reply.peakKiB = usage.ru_maxrss;  // KiB on Linux
  reply.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return reply;
}

[[noreturn]] void serveLaunches(int socket) {
  for (;;) {
    std::uint32_t length = 0;
    if (!readFull(socket, &length, sizeof length)) ::_exit(0);
    std::string payload(length, '\0');
    if (!readFull(socket, payload.data(), length)) ::_exit(0);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, since the fields are known by position: "a", NUL, NUL, "b", NUL gives
    // "a", "" and "b".
    for (std::size_t nul; (nul = payload.find('\0', start)) != std::string::npos; start = nul + 1)
      fields.push_back(payload.substr(start, nul - start));
    const Reply reply = launch(fields);
    if (!writeFull(socket, &reply, sizeof reply)) ::_exit(0);
  }
}

// Splits each line at its first space: "fsync 3" sets fsync to 3, while "call fsync /tmp/a b"
// stores "fsync /tmp/a b" whole. A missing report leaves `counted` false.
SyncCounts readSyncCounts(const fs::path& report) {
  SyncCounts counts;
  std::ifstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string name = line.substr(0, space);
    const std::string rest = line.substr(space + 1);
    counts.counted = true;
    if (name == "call") {
      counts.calls.push_back(rest);
      continue;
    }
    const long value = std::atol(rest.c_str());
    if (name == "fsync") counts.fsync = value;
    if (name == "fdatasync") counts.fdatasync = value;
    if (name == "syncfs") counts.syncfs = value;
    if (name == "sync") counts.sync = value;
    if (name == "sync_file_range") counts.syncFileRange = value;
  }
  return counts;
}

}  // namespace

bool startLauncher(ChildSetup& setup) {
  int sockets[2];
  // SOCK_CLOEXEC closes the launcher's end in each program it execs, so no measured program holds
  // the socket.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(sockets[0]);
    serveLaunches(sockets[1]);
  }
  ::close(sockets[1]);
  setup.launcherSocket = sockets[0];
  setup.launcherPid = pid;
  return true;
}

// The close has to come before the wait: the launcher leaves its loop at end of file, and waitpid
// would otherwise block. With the socket back at -1 a second call does nothing.
void stopLauncher(ChildSetup& setup) {
  if (setup.launcherSocket < 0) return;
  ::close(setup.launcherSocket);
  int status = 0;
  ::waitpid(setup.launcherPid, &status, 0);
  setup.launcherSocket = -1;
  setup.launcherPid = -1;
}

ChildRun runChild(const ChildSetup& setup, const std::vector<std::string>& argv, const fs::path& cwd,
                  bool skipSyncs) {
  ChildRun run;
  const fs::path syncReport = setup.scratch / "sync-counts.txt";
  const fs::path errorFile = setup.scratch / "child-stderr.txt";
  std::error_code ec;
  // A run that writes no report must not be credited with the counts of the run before.
  fs::remove(syncReport, ec);

  std::string payload;
  // The order is the one launch indexes: 0 directory, 1 library, 2 report, 3 stderr, 4 sync mode.
  for (const std::string& field : {cwd.string(), setup.syncCounter.string(), syncReport.string(), errorFile.string(),
                                   std::string(skipSyncs ? "skip" : "")}) {
    payload += field;
    payload += '\0';
  }
  for (const std::string& arg : argv) {
    payload += arg;
    payload += '\0';
  }
  // The length includes the NULs: the arguments "/bin/ls" and "-l" add 8 + 3 = 11 bytes.
  const auto length = static_cast<std::uint32_t>(payload.size());
  Reply reply;
  if (setup.launcherSocket < 0 || !writeFull(setup.launcherSocket, &length, sizeof length) ||
      !writeFull(setup.launcherSocket, payload.data(), payload.size()) ||
      !readFull(setup.launcherSocket, &reply, sizeof reply))
    return run;
  run.started = reply.started != 0;
  run.exitStatus = reply.exitStatus;
  run.wallSeconds = reply.wallSeconds;
  run.userSeconds = reply.userSeconds;
  run.systemSeconds = reply.systemSeconds;
  run.peakKiB = static_cast<long>(reply.peakKiB);
  run.io.counted = reply.ioCounted != 0;
  run.io.bytesRead = reply.bytesRead;
  run.io.bytesWritten = reply.bytesWritten;
  run.io.readCalls = reply.readCalls;
  run.io.writeCalls = reply.writeCalls;
  if (!setup.syncCounter.empty()) run.syncs = readSyncCounts(syncReport);
  if (run.started && run.exitStatus != 0) {
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    run.errorText = text.str().substr(0, 400);
    if (run.exitStatus == 127) run.errorText += "(could not start " + argv[0] + ")";
  }
  return run;
}

}  // namespace bench
