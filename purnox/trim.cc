#include "purnox/trim.h"

#include <algorithm>
#include <vector>

#include "common/dir_listing.h"
#include "common/text.h"
#include "platform/files.h"

StoredTrim trimStoredMessages(std::string conferenceDir, std::int64_t highest, double keep,
                              bool countOnly) {
  StoredTrim trim;
  std::vector<std::string> names = listFiles(conferenceDir, "*.msg");
  const double count = static_cast<double>(names.size());
  if (count == 0 || count <= keep + 5) return trim;

  // A stored message above `highest` is new mail not yet imported; only a
  // keep count below 1 would reach it, and it is never deleted.
  const double h = static_cast<double>(highest);
  const double limit = std::min(h - keep + 2, h + 1);
  for (const std::string& name : names) {
    const long number = messageNumberOfName(name);
    if (static_cast<double>(number) >= limit || number == 1) continue;
    if (countOnly || platform::deleteFile(conferenceDir + name)) {
      ++trim.deleted;
    } else {
      trim.failures.push_back({conferenceDir + name, platform::lastFailure()});
    }
  }
  return trim;
}
