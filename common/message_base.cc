/*
 * Turns message and conference records into lines of text and takes header and index lines apart
 * again by column. The format functions and packIndexLine hand an empty string to their append
 * counterparts, so both ways give the same text. Fields are padded to fixed widths because the
 * reading side finds them by position and does not look for the semicolons.
 */
#include "common/message_base.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "common/dir_listing.h"
#include "common/text.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kIndexNumberWidth = 6;

// The last `width` characters of the decimal text of value + bias, where the
// bias is 10^width: the zero-padded last digits.
std::string lastDigits(long value, std::size_t width, long bias) {
  // With width 4, 42 becomes 10042 and is cut to "0042"; 12345 becomes 22345 and is cut to "2345",
  // so higher digits are dropped.
  std::string digits = std::to_string(value + bias);
  if (digits.size() > width) digits.erase(0, digits.size() - width);
  return digits;
}

// The decimal text of `value`, as std::to_string writes it, appended.
void appendDecimal(std::string& out, long long value) {
  // A 64-bit value needs at most 20 characters with its sign, so to_chars has enough room.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "<recipient>;<sender>;<number>": how a header line and an index line end.
void appendUsersAndNumber(std::string& out, std::string_view recipient, std::string_view sender,
                          long long number) {
  out += recipient;
  out += ';';
  out += sender;
  out += ';';
  appendDecimal(out, number);
}

}  // namespace

std::string userField(long userNumber) { return lastDigits(userNumber, 4, 10000); }

std::string numberField(long messageNumber) { return lastDigits(messageNumber, 6, 1000000); }

std::string formatHeaderLine(const BbsHeaderLine& header) {
  std::string line;
  appendHeaderLine(line, header);
  return line;
}

void appendHeaderLine(std::string& out, const BbsHeaderLine& header) {
  out += header.status;
  out += ";;";
  appendUsersAndNumber(out, header.recipientField, header.senderField, header.number);
}

BbsHeaderLine parseHeaderLine(std::string_view line) {
  BbsHeaderLine header;
  header.status = line.empty() ? ' ' : line[0];
  // Columns count from 1: status in 1, semicolons in 2 and 3, recipient in 4 to 7, sender in 9 to
  // 12, number from 14. This holds only while both user fields are four characters wide.
  header.recipientField = std::string(text::mid(line, 4, 4));
  header.senderField = std::string(text::mid(line, 9, 4));
  header.number = static_cast<long>(text::readWhole(text::mid(line, 14)));
  return header;
}

std::string padToColumn(std::string_view lineSoFar, std::size_t column) {
  std::string text(lineSoFar);
  appendPaddingToColumn(text, 0, column);
  // Only the added part is returned, which may begin with a line break.
  return text.substr(lineSoFar.size());
}

// Returns where the last line of text now starts, which the caller needs for the next column. For
// column 10, a line of 4 characters gets 5 spaces; one of 12 is already too long, so a new line
// begins with 9 spaces. The column must be at least 1.
std::size_t appendPaddingToColumn(std::string& text, std::size_t lineStart, std::size_t column) {
  const std::size_t before = column - 1;
  const std::size_t length = text.size() - lineStart;
  if (length <= before) {
    text.append(before - length, ' ');
    return lineStart;
  }
  text += "\r\n";
  lineStart = text.size();
  text.append(before, ' ');
  return lineStart;
}

std::string formatIndexLine(const MessageIndexLine& line) {
  std::string text;
  appendIndexLine(text, line);
  return text;
}

void appendIndexLine(std::string& out, const MessageIndexLine& line) {
  char number[24];
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(number, number + sizeof number, line.number).ptr - number);
  // The number is right-aligned, 42 getting four spaces in front, so that indexLineNumber can read
  // it from the first six columns.
  if (length < kIndexNumberWidth) out.append(kIndexNumberWidth - length, ' ');
  out.append(number, length);
  out += ';';
  appendUsersAndNumber(out, line.recipientField, line.senderField, line.offset);
}

long indexLineNumber(std::string_view line) {
  return static_cast<long>(text::readWhole(text::left(line, 6)));
}

std::string confHighKey(long confNumber) {
  if (confNumber == 0) return "MAIN/";
  std::string key(1, 'C');
  // Conference 7 gives "C007/".
  key += lastDigits(confNumber, 3, 1000);
  key += '/';
  return key;
}

std::string formatConfHighRecord(const ConfHighRecord& record) {
  return confHighKey(record.confNumber) + numberField(record.highestPublic) + "/" +
         numberField(record.highestPrivate) + "\r\n";
}

std::string formatMailWaitingRecord(const MailWaitingRecord& record) {
  return record.userField + ";000000;" + numberField(record.highest) + "\r\n";
}

bool backupExists(const std::string& conferenceDir) {
  // listFiles adds a separator to the string it is given, so it works on a copy.
  std::string listingDir = conferenceDir;
  return !listFiles(listingDir, kMessageBackupName).empty() ||
         platform::fileExists(conferenceDir + kMessageBackupName);
}

// The number is carried over as text, without being converted. headerLine must not point into
// `out`, because growing `out` may move the characters that the views refer to.
void appendPackIndexLine(std::string& out, std::string_view headerLine, std::int64_t offset) {
  std::string_view number = headerNumberText(headerLine);
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  const std::string_view recipient = text::mid(headerLine, 4, 4);
  const std::string_view sender = text::mid(headerLine, 9, 4);
  // The comparison keeps the unsigned subtraction from wrapping when the number is longer than six
  // characters.
  const std::size_t padding = number.size() < kIndexNumberWidth ? kIndexNumberWidth - number.size() : 0;
  // The line is put together in place behind what `out` holds: room for
  // its longest form, then cut to what was written.
  constexpr std::size_t kOffsetRoom = 24;
  const std::size_t start = out.size();
  // The 3 is for the semicolons. The write pointer is taken after this resize, since growing may
  // move the buffer.
  out.resize(start + padding + number.size() + recipient.size() + sender.size() + 3 + kOffsetRoom);
  char* at = out.data() + start;
  at = std::fill_n(at, padding, ' ');
  at = std::copy(number.begin(), number.end(), at);
  *at++ = ';';
  at = std::copy(recipient.begin(), recipient.end(), at);
  *at++ = ';';
  at = std::copy(sender.begin(), sender.end(), at);
  *at++ = ';';
  at = std::to_chars(at, out.data() + out.size(), offset).ptr;
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string packIndexLine(std::string_view headerLine, std::int64_t offset) {
  std::string line;
  appendPackIndexLine(line, headerLine, offset);
  return line;
}

