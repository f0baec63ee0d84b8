#pragma once
// The two memory figures shown on the start screen and in the log's end lines.

#include <string_view>

namespace platform {

// Both figures, in MiB (never negative), from one look at the system.
struct MemoryFigures {
  long freeTextStorage = 0;  // available physical memory
  long freeMemory = 0;       // free physical memory
};
MemoryFigures memoryFigures();

// Free text storage: available physical memory in MiB (never negative).
long freeTextStorage();
// Free memory: free physical memory in MiB (never negative).
long freeMemory();

// A field of a /proc/meminfo text in KiB ("MemFree"), or -1 when it is not
// there.
long meminfoKib(std::string_view meminfo, std::string_view field);

}  // namespace platform
