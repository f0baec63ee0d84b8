/*
 * Converts between a message header in memory and its fixed 190-byte stored form. Encoding starts
 * from a block of NULs and lays every field over it at its offset, so padding and unused text
 * space need no step of their own. Decoding slices the same offsets and leaves text raw, so a
 * caller passes a text field through fieldValue or fieldText before using it as a name, subject or
 * date.
 */
#include "tolvar/fts_msg_header.h"

#include <cstddef>

namespace {

// Byte offsets and widths of the header's fields.
constexpr std::size_t kFromAt = kFtsFromAt, kFromSize = kFtsFromSize;
constexpr std::size_t kToAt = kFtsToAt, kToSize = kFtsToSize;
constexpr std::size_t kSubjectAt = kFtsSubjectAt, kSubjectSize = kFtsSubjectSize;
constexpr std::size_t kDateAt = 144, kDateSize = 20;
constexpr std::size_t kTimesReadAt = 164;
constexpr std::size_t kDestNodeAt = 166;
constexpr std::size_t kOrigNodeAt = 168;
constexpr std::size_t kCostAt = 170;
constexpr std::size_t kOrigNetAt = 172;
constexpr std::size_t kDestNetAt = 174;
constexpr std::size_t kDestZoneAt = 176;
constexpr std::size_t kOrigZoneAt = 178;
constexpr std::size_t kDestPointAt = 180;
constexpr std::size_t kOrigPointAt = 182;
constexpr std::size_t kReplyToAt = 184;
constexpr std::size_t kAttributeAt = 186;
constexpr std::size_t kNextReplyAt = 188;

// Each text field must begin where the one before it ends, so a changed width stops the build
// here. Of the 16-bit fields only the first and the last are tied down; the offsets between them
// must be kept two bytes apart by hand.
static_assert(kToAt == kFromAt + kFromSize);
static_assert(kSubjectAt == kToAt + kToSize);
static_assert(kDateAt == kSubjectAt + kSubjectSize);
static_assert(kTimesReadAt == kDateAt + kDateSize);
static_assert(kNextReplyAt + 2 == kFtsHeaderSize);

// `out` is all NUL where the field lies; a longer value is cut to the width.
void putText(std::string& out, std::size_t at, std::size_t width, std::string_view value) {
  value = value.substr(0, width);
  // Replaces exactly as many bytes as it writes, so `out` keeps its length and later offsets stay
  // true. A 40-byte name in a 36-byte field writes 36 bytes and leaves the next field alone.
  out.replace(at, value.size(), value);
}

// Low byte first on any machine: 300 is 0x012C and is stored as 2C 01.
void putWord(std::string& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

std::uint16_t getWord(std::string_view bytes, std::size_t at) {
  // Without the unsigned casts a byte of 0x80 or more could be negative, and its sign bits would
  // overwrite the other half of the word.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::int16_t getSigned(std::string_view bytes, std::size_t at) {
  return static_cast<std::int16_t>(getWord(bytes, at));
}

}  // namespace

std::string encodeFtsHeader(const FtsMsgHeader& header) {
  std::string out(kFtsHeaderSize, '\0');
  putText(out, kFromAt, kFromSize, header.fromUserName);
  putText(out, kToAt, kToSize, header.toUserName);
  putText(out, kSubjectAt, kSubjectSize, header.subject);
  putText(out, kDateAt, kDateSize, header.dateTime);
  // The cast keeps the bit pattern of a negative number: -1 is stored as FF FF, and getSigned
  // turns it back into -1.
  putWord(out, kTimesReadAt, static_cast<std::uint16_t>(header.timesRead));
  putWord(out, kDestNodeAt, static_cast<std::uint16_t>(header.destNode));
  putWord(out, kOrigNodeAt, static_cast<std::uint16_t>(header.origNode));
  putWord(out, kCostAt, static_cast<std::uint16_t>(header.cost));
  putWord(out, kOrigNetAt, static_cast<std::uint16_t>(header.origNet));
  putWord(out, kDestNetAt, static_cast<std::uint16_t>(header.destNet));
  putWord(out, kDestZoneAt, static_cast<std::uint16_t>(header.destZone));
  putWord(out, kOrigZoneAt, static_cast<std::uint16_t>(header.origZone));
  putWord(out, kDestPointAt, static_cast<std::uint16_t>(header.destPoint));
  putWord(out, kOrigPointAt, static_cast<std::uint16_t>(header.origPoint));
  putWord(out, kReplyToAt, static_cast<std::uint16_t>(header.replyTo));
  putWord(out, kAttributeAt, header.attribute);
  putWord(out, kNextReplyAt, static_cast<std::uint16_t>(header.nextReply));
  return out;
}

bool decodeFtsHeader(std::string_view bytes, FtsMsgHeader& header) {
  // Checked before any assignment, so a failed call leaves `header` as it was.
  if (bytes.size() < kFtsHeaderSize) return false;
  // Assigned, so that a header read again keeps the room of its fields.
  header.fromUserName.assign(bytes.substr(kFromAt, kFromSize));
  header.toUserName.assign(bytes.substr(kToAt, kToSize));
  header.subject.assign(bytes.substr(kSubjectAt, kSubjectSize));
  header.dateTime.assign(bytes.substr(kDateAt, kDateSize));
  header.timesRead = getSigned(bytes, kTimesReadAt);
  header.destNode = getSigned(bytes, kDestNodeAt);
  header.origNode = getSigned(bytes, kOrigNodeAt);
  header.cost = getSigned(bytes, kCostAt);
  header.origNet = getSigned(bytes, kOrigNetAt);
  header.destNet = getSigned(bytes, kDestNetAt);
  header.destZone = getSigned(bytes, kDestZoneAt);
  header.origZone = getSigned(bytes, kOrigZoneAt);
  header.destPoint = getSigned(bytes, kDestPointAt);
  header.origPoint = getSigned(bytes, kOrigPointAt);
  header.replyTo = getSigned(bytes, kReplyToAt);
  header.attribute = getWord(bytes, kAttributeAt);
  header.nextReply = getSigned(bytes, kNextReplyAt);
  return true;
}

// The result points into `rawField` and is valid only as long as those bytes are.
std::string_view fieldValue(std::string_view rawField) {
  const std::size_t nul = rawField.find('\0');
  if (nul == std::string_view::npos) return {};
  return rawField.substr(0, nul);
}

std::string fieldText(std::string_view rawField) { return std::string(fieldValue(rawField)); }
