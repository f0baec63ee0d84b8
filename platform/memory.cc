#include "platform/memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {

// A field of /proc/meminfo in KiB, or -1 when it is not there.
long meminfoField(const std::string& field) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
    std::istringstream values(line.substr(field.size() + 1));
    long kib = -1;
    values >> kib;
    return kib;
  }
  return -1;
}

long sysinfoKib(bool withBuffers) {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  unsigned long long bytes = info.freeram;
  if (withBuffers) bytes += info.bufferram;
  bytes *= info.mem_unit ? info.mem_unit : 1;
  return static_cast<long>(bytes / 1024);
}

// Shown in MiB: the start screen has room for five digits after its label.
long mebibytes(long kib) { return kib < 0 ? 0 : kib / 1024; }

}  // namespace

long freeTextStorage() {
  long kib = meminfoField("MemAvailable");
  return mebibytes(kib >= 0 ? kib : sysinfoKib(true));
}

long freeMemory() {
  long kib = meminfoField("MemFree");
  return mebibytes(kib >= 0 ? kib : sysinfoKib(false));
}

}  // namespace platform
