// A library that bridge_bench preloads into the programs it times: it counts
// the calls that flush files to the disk and, when the program ends, writes
// the counts to the file named by BRIDGE_BENCH_SYNC_REPORT. Each call goes on
// to the C library's own function.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> fsyncCalls{0};
std::atomic<long> fdatasyncCalls{0};
std::atomic<long> syncfsCalls{0};
std::atomic<long> syncCalls{0};
std::atomic<long> syncFileRangeCalls{0};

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
  std::fclose(f);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  ++fsyncCalls;
  return real(fd);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  ++fdatasyncCalls;
  return real(fd);
}

int syncfs(int fd) {
  static const auto real = next<int (*)(int)>("syncfs");
  ++syncfsCalls;
  return real(fd);
}

void sync() {
  static const auto real = next<void (*)()>("sync");
  ++syncCalls;
  real();
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  static const auto real = next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  ++syncFileRangeCalls;
  return real(fd, offset, count, flags);
}

}  // extern "C"
