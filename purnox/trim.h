#pragma once
// The stored-message side of a conference: the trimming of old N.msg files
// to the keep count an area line names (common/keep_count.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/keep_count.h"
#include "platform/files.h"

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
// With `countOnly` (a check), nothing is deleted: `deleted` counts what
// would be.
StoredTrim trimStoredMessages(std::string conferenceDir, std::int64_t highest, double keep,
                              bool countOnly = false);
