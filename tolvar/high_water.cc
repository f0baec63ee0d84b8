/*
 * Writes a placeholder message that keeps a conference's highest message number in use, and
 * recognises the mark a tosser leaves in 1.msg. For the first, keepHighWater decides whether a
 * file is needed and stages and commits what highWaterMessage builds. For the second,
 * holdsTosserHighWaterMark reads the file and isTosserHighWaterMark judges its bytes.
 */
#include "tolvar/high_water.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "platform/files.h"
#include "platform/staged_files.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/stored_message_lines.h"

namespace {

constexpr std::uint16_t kAttributeSent = 8;
constexpr std::uint16_t kAttributeLocal = 256;
// A tosser's mark is a header and at most this many NUL bytes.
constexpr std::size_t kMarkTextMost = 16;

// "31 Dec 26  08:00:00", the date and time field of a stored message.
std::string dateTimeField(const platform::DateTime& at) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char field[32];
  // The remainders hold the numbers to two digits, so 2026 gives "26". Month 1 picks entry 0 and
  // month 12 entry 11; a month of 0 wraps to entry 11 instead of reading before the table.
  std::snprintf(field, sizeof field, "%02d %s %02d  %02d:%02d:%02d", at.day % 100,
                kMonths[(at.month + 11) % 12], at.year % 100, at.hour % 100, at.minute % 100,
                at.second % 100);
  return field;
}

}  // namespace

std::string highWaterMessage(const platform::DateTime& at) {
  FtsMsgHeader header;
  header.fromUserName = "Tolvar";
  header.toUserName = "All";
  header.subject = "High-water mark of the conference (not a message)";
  header.dateTime = dateTimeField(at);
  header.attribute = kAttributeLocal | kAttributeSent;
  return encodeFtsHeader(header) + msgline::productId(kTolvarVersion) + msgline::separator();
}

bool keepHighWater(const ConferenceContext& context, long highest, long highestStored) {
  // With highest 40 and highestStored 37, 40.msg is written; once a stored message reaches 40,
  // nothing is needed and that counts as success.
  if (highest <= 1 || highestStored >= highest) return true;
  platform::StagedFiles staged;
  // The name is joined on directly, so the directory must already end with its separator.
  if (!staged.add(context.directory + text::digits(highest) + ".msg",
                  highWaterMessage(context.clock->now()))) {
    return false;
  }
  const std::vector<platform::StagedFiles::Committed> done = staged.commit();
  // A file of that number that appeared meanwhile serves as well.
  if (done.front().result == platform::NewFileResult::Failed) {
    platform::noteFailure(done.front().failure.hostPath, done.front().failure.code);
    return false;
  }
  return true;
}

bool isTosserHighWaterMark(std::string_view storedMessage) {
  FtsMsgHeader header;
  // Together the two tests admit 190 to 206 bytes.
  if (storedMessage.size() > kFtsHeaderSize + kMarkTextMost ||
      !decodeFtsHeader(storedMessage, header)) {
    return false;
  }
  const std::string_view text = storedMessage.substr(kFtsHeaderSize);
  // A bare header has no text to test and passes.
  if (std::any_of(text.begin(), text.end(), [](char byte) { return byte != '\0'; })) return false;
  // One nonzero address field makes it an ordinary message; names, subject and attribute are not
  // looked at.
  for (std::int16_t field : {header.destNode, header.origNode, header.origNet, header.destNet,
                             header.destZone, header.origZone, header.destPoint,
                             header.origPoint}) {
    if (field != 0) return false;
  }
  return true;
}

bool holdsTosserHighWaterMark(const std::string& directory) {
  platform::File file = platform::File::open(directory + "1.msg", platform::File::Mode::Read);
  if (!file.ok()) return false;
  const std::int64_t length = file.length();
  // The size is tested before reading, so a long message is never loaded just to be rejected.
  if (length < static_cast<std::int64_t>(kFtsHeaderSize) ||
      length > static_cast<std::int64_t>(kFtsHeaderSize + kMarkTextMost)) {
    return false;
  }
  const std::string bytes = file.readAt(0, static_cast<std::size_t>(length));
  // A read that returns fewer bytes than the length promised counts as no mark.
  return bytes.size() == static_cast<std::size_t>(length) && isTosserHighWaterMark(bytes);
}
