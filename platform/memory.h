#pragma once
// The two memory figures shown on the start screen and in the log's end lines.

namespace platform {

// Free text storage: available physical memory in MiB (never negative).
long freeTextStorage();
// Free memory: free physical memory in MiB (never negative).
long freeMemory();

}  // namespace platform
