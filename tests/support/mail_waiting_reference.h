#pragma once
// dunletr.dat raised by looking at every record for every user, as it was
// done before the records were found through their user fields: the
// reference that updatedMailWaiting must agree with, in its tests and its
// fuzz target.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_base.h"
#include "common/text.h"
#include "tolvar/indexing.h"

namespace mail_waiting_reference {

inline std::string updatedByScan(std::string content, const std::vector<AddressedUser>& addressed) {
  for (const AddressedUser& entry : addressed) {
    bool found = false;
    for (std::size_t at = 0; at + 1 < content.size(); at += kBaseRecordSize) {
      if (content.compare(at, 4, entry.userField) != 0) continue;
      found = true;
      const std::size_t highestAt = at + kMailWaitingHighestAt;
      const long stored = static_cast<long>(
          text::readWhole(std::string_view(content).substr(std::min(highestAt, content.size()), 6)));
      if (entry.highest <= stored) break;
      if (highestAt + 6 > content.size()) {
        content.resize(at);
        content += formatMailWaitingRecord({entry.userField, entry.highest});
        content += kEndOfFile;
      } else {
        content.replace(highestAt, 6, numberField(entry.highest));
      }
      break;
    }
    if (found) continue;
    if (!content.empty() && content.back() == kEndOfFile) content.pop_back();
    content += formatMailWaitingRecord({entry.userField, entry.highest});
    content += kEndOfFile;
  }
  return content;
}

}  // namespace mail_waiting_reference
