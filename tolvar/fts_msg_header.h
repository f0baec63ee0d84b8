#pragma once
// The stored network message N.msg: a 190-byte header followed by the text.
// All integers are 16-bit little-endian; texts are NUL padded.

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kFtsHeaderSize = 190;

// Byte offsets and widths of the text fields: names and subject, which are
// written in the message's character set like the text.
constexpr std::size_t kFtsFromAt = 0, kFtsFromSize = 36;
constexpr std::size_t kFtsToAt = 36, kFtsToSize = 36;
constexpr std::size_t kFtsSubjectAt = 72, kFtsSubjectSize = 72;

struct FtsMsgHeader {
  std::string fromUserName;  // 36 bytes on disk
  std::string toUserName;    // 36
  std::string subject;       // 72
  std::string dateTime;      // 20
  std::int16_t timesRead = 0;
  std::int16_t destNode = 0;
  std::int16_t origNode = 0;
  std::int16_t cost = 0;
  std::int16_t origNet = 0;
  std::int16_t destNet = 0;
  std::int16_t destZone = 0;
  std::int16_t origZone = 0;
  std::int16_t destPoint = 0;
  std::int16_t origPoint = 0;
  std::int16_t replyTo = 0;
  std::uint16_t attribute = 0;
  std::int16_t nextReply = 0;
};

// The 190 bytes, field by field. Text fields are written as the value then
// NUL bytes to the field width; a value as long as the field fills it without
// a NUL; a longer one is cut.
std::string encodeFtsHeader(const FtsMsgHeader& header);

// Reads the first 190 bytes (false when fewer). Text fields are kept raw,
// all bytes of the field, NULs included; fieldText() gives their value.
bool decodeFtsHeader(std::string_view bytes, FtsMsgHeader& header);

// The value of a raw text field: the bytes before the first NUL; a field that
// holds no NUL at all reads as empty.
std::string fieldText(std::string_view rawField);
// The same, as a view of `rawField`.
std::string_view fieldValue(std::string_view rawField);
