// A library that bridge_bench preloads into the programs it times: it counts
// the calls that flush files to the disk and, when the program ends, writes
// the counts to the file named by BRIDGE_BENCH_SYNC_REPORT, followed by one
// line per call in call order: its kind and the file it was made on (what
// /proc/self/fd names). Each call goes on to the C library's own function,
// unless BRIDGE_BENCH_SYNCS is "skip": then every call returns at once, as
// on a machine whose disk keeps nothing back (the pairs against a program
// that syncs nothing).

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> fsyncCalls{0};
std::atomic<long> fdatasyncCalls{0};
std::atomic<long> syncfsCalls{0};
std::atomic<long> syncCalls{0};
std::atomic<long> syncFileRangeCalls{0};

// The calls in order, kept in a fixed table: no allocation inside the
// program being measured. Past its end calls are still counted.
constexpr int kTracedCalls = 4096;
constexpr int kTracedPath = 240;
struct TracedCall {
  const char* kind;
  char path[kTracedPath];
};
TracedCall traced[kTracedCalls];
std::atomic<int> tracedCount{0};

bool skipping() {
  static const int skip = [] {
    const char* mode = std::getenv("BRIDGE_BENCH_SYNCS");
    return mode != nullptr && std::strcmp(mode, "skip") == 0 ? 1 : 0;
  }();
  return skip != 0;
}

void trace(const char* kind, int fd) {
  const int at = tracedCount.fetch_add(1);
  if (at >= kTracedCalls) return;
  TracedCall& call = traced[at];
  call.kind = kind;
  call.path[0] = '\0';
  if (fd < 0) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, call.path, kTracedPath - 1);
  call.path[n > 0 ? n : 0] = '\0';
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void writeReport() {
  const char* path = std::getenv("BRIDGE_BENCH_SYNC_REPORT");
  if (path == nullptr) return;
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return;
  std::fprintf(f, "fsync %ld\nfdatasync %ld\nsyncfs %ld\nsync %ld\nsync_file_range %ld\n", fsyncCalls.load(),
               fdatasyncCalls.load(), syncfsCalls.load(), syncCalls.load(), syncFileRangeCalls.load());
  const int count = tracedCount.load() < kTracedCalls ? tracedCount.load() : kTracedCalls;
  for (int i = 0; i < count; ++i) std::fprintf(f, "call %s %s\n", traced[i].kind, traced[i].path);
  std::fclose(f);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  ++fsyncCalls;
  trace("fsync", fd);
  return skipping() ? 0 : real(fd);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  ++fdatasyncCalls;
  trace("fdatasync", fd);
  return skipping() ? 0 : real(fd);
}

int syncfs(int fd) {
  static const auto real = next<int (*)(int)>("syncfs");
  ++syncfsCalls;
  trace("syncfs", fd);
  return skipping() ? 0 : real(fd);
}

void sync() {
  static const auto real = next<void (*)()>("sync");
  ++syncCalls;
  trace("sync", -1);
  if (!skipping()) real();
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  static const auto real = next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  ++syncFileRangeCalls;
  trace("sync_file_range", fd);
  return skipping() ? 0 : real(fd, offset, count, flags);
}

}  // extern "C"
