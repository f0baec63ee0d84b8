/*
 * Reports free memory in whole MiB, taken from /proc/meminfo, with sysinfo() standing in for a
 * figure that the text does not give. memoryFigures() reads the text once and has meminfoKib()
 * pick both fields from it, and the two single-value functions go through it.
 */
#include "platform/memory.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <string>

namespace platform {

namespace {

// /proc/meminfo in one read: it is a few KiB, made anew by every read.
std::string meminfoText() {
  std::string text;
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[8192];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Returns 0 when the call fails. The counts are in units of mem_unit bytes, and a unit of 0 is
// taken as 1.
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

// The colon must follow the name directly, so a longer name with the same start does not match.
// "MemAvailable:  2048000 kB" gives 2048000, shown as 2000 MiB. A missing field or one without a
// number gives -1, which keeps a real 0 apart.
long meminfoKib(std::string_view meminfo, std::string_view field) {
  for (std::size_t start = 0; start < meminfo.size();) {
    std::size_t end = meminfo.find('\n', start);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(start, end - start);
    start = end + 1;
    if (line.size() <= field.size() || !line.starts_with(field) || line[field.size()] != ':') continue;
    std::size_t at = field.size() + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] < '0' || line[at] > '9') return -1;
    long kib = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') kib = kib * 10 + (line[at++] - '0');
    return kib;
  }
  return -1;
}

MemoryFigures memoryFigures() {
  const std::string meminfo = meminfoText();
  const long available = meminfoKib(meminfo, "MemAvailable");
  const long free = meminfoKib(meminfo, "MemFree");
  MemoryFigures figures;
  figures.freeTextStorage = mebibytes(available >= 0 ? available : sysinfoKib(true));
  figures.freeMemory = mebibytes(free >= 0 ? free : sysinfoKib(false));
  return figures;
}

// Each call reads the system's figures anew, so use memoryFigures() when both values should come
// from one reading.
long freeTextStorage() { return memoryFigures().freeTextStorage; }

long freeMemory() { return memoryFigures().freeMemory; }

}  // namespace platform
