#include "purnox/trim.h"

#include <algorithm>
#include <vector>

#include "common/dir_listing.h"
#include "common/text.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kMessagesWord = "messages";
// Message numbers are 32-bit; a keep count beyond this keeps everything
// anyway, and the bound keeps the limits below free of overflow.
constexpr std::int64_t kKeepBound = std::int64_t{1} << 40;

}  // namespace

KeepCount readKeepCount(std::string_view keepText) {
  KeepCount result;
  std::size_t at = text::find(keepText, kMessagesWord);
  if (at == 0) return result;
  result.named = true;
  result.countText = std::string(text::left(keepText, at - 1));
  result.keep = std::clamp(text::readWhole(result.countText), -kKeepBound, kKeepBound);
  return result;
}

long trimStoredMessages(std::string conferenceDir, std::int64_t highest, std::int64_t keep) {
  std::vector<std::string> names = listFiles(conferenceDir, "*.msg");
  std::int64_t count = static_cast<std::int64_t>(names.size());
  if (count == 0 || count - 5 <= keep) return 0;

  // A stored message above `highest` is new mail not yet imported; only a
  // keep count of 0 or less would reach it, and it is never deleted.
  std::int64_t limit = std::min(highest - keep + 2, highest + 1);
  long deleted = 0;
  for (const std::string& name : names) {
    long number = messageNumberOfName(name);
    if (number < limit && number != 1 && platform::deleteFile(conferenceDir + name)) ++deleted;
  }
  return deleted;
}
