#pragma once
// The stored-message side of a conference: the keep count an area line names
// and the trimming of old N.msg files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// What the area line's keep text says: "300 messages" keeps 300.
struct KeepCount {
  bool named = false;     // the keep text holds "messages" (lower case only)
  std::string countText;  // the text in front of the first "messages"
  // The number at the start of countText, 0 when none. A fraction stays a
  // fraction: "2.5 messages" keeps what 2.5 keeps, not what 3 would.
  double keep = 0;
};

KeepCount readKeepCount(std::string_view keepText);

struct StoredTrim {
  long deleted = 0;
  struct Failure {
    std::string path;
    platform::IoFailure failure;
  };
  std::vector<Failure> failures;  // files that could not be deleted
};

// Deletes the old stored messages of the conference in `conferenceDir` when
// it holds more than keep + 5 of them: every N.msg below highest - keep + 2,
// except 1.msg (where tossers keep their high-water mark) and except
// messages above `highest`, which Tolvar has not handled yet.
StoredTrim trimStoredMessages(std::string conferenceDir, std::int64_t highest, double keep);
