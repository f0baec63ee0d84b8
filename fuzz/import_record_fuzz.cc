// A stored message N.msg as the import turns it into a record of
// message.txt: names, subject and text in code page 437 as a CHRS or CODEPAGE
// line declares, the 190-byte header decoded, the record's head lines, the
// converted text and the trailer, all behind the header-line guard, as the
// import writes them. No line of the record but its first may read as a
// header line, whatever bytes the charset conversion gives.
//
// The input is the stored message followed by three bytes: the length of the
// text to grow it to (in steps of 64 bytes, 0 = as it is), the area flags
// (one bit per letter) and the conference name's length (its top bit: day
// first), the name standing just before the three bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/message_base.h"
#include "fuzz/fuzz_support.h"
#include "tolvar/charset.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/header_line_guard.h"
#include "tolvar/import_record.h"
#include "tolvar/text_conversion.h"

using fuzz_support::check;

namespace {

std::string flagsOf(std::uint8_t bits) {
  static constexpr char kLetters[] = {'P', 'N', 'O', 'E', 'F', 'L', 'p', 'o'};
  std::string flags;
  for (int i = 0; i < 8; ++i)
    if (bits & (1u << i)) flags += kLetters[i];
  return flags;
}

std::string guardedInPieces(std::string_view text, std::size_t pieceSize) {
  HeaderLineGuard guard;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += pieceSize)
    out += guard.pass(text.substr(at, pieceSize));
  return out + guard.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t grownSize = static_cast<std::uint8_t>(input[size - 3]) * 64u;
  const std::string flags = flagsOf(static_cast<std::uint8_t>(input[size - 2]));
  const bool dayFirst = static_cast<std::uint8_t>(input[size - 1]) & 0x80;
  std::size_t nameLength = static_cast<std::uint8_t>(input[size - 1]) % 24;
  input.remove_suffix(3);
  if (nameLength > input.size()) nameLength = input.size();
  const std::string confName(input.substr(input.size() - nameLength));
  input.remove_suffix(nameLength);

  std::string stored(input);
  if (grownSize > stored.size() && stored.size() > kFtsHeaderSize) {
    const std::string text = stored.substr(kFtsHeaderSize);
    stored = stored.substr(0, kFtsHeaderSize) + fuzz_support::repeatedTo(text, grownSize);
  }
  // The import turns away a stored message with no text behind its header.
  if (stored.size() <= kFtsHeaderSize) return 0;

  {
    FtsMsgHeader raw;
    check(decodeFtsHeader(stored, raw), "the header is read");
    check(encodeFtsHeader(raw) == stored.substr(0, kFtsHeaderSize), "header round trip", stored);
  }
  const charset::CodePage437Message taken = charset::storedMessageInCodePage437(stored);
  check(taken.bytes.size() > kFtsHeaderSize, "a converted message keeps a text", stored);
  if (!taken.softReturnsGone)
    check(taken.bytes == stored, "a message not converted is kept", stored);
  const Byte8D byte8D = taken.softReturnsGone ? Byte8D::Letter : Byte8D::SoftReturn;
  stored = taken.bytes;
  FtsMsgHeader header;
  check(decodeFtsHeader(stored, header), "the converted header is read");

  const ImportedMessage message = importedMessageOf(header, flags, dayFirst);

  BbsHeaderLine headerLine;
  headerLine.status = message.status;
  headerLine.recipientField = "0005";
  headerLine.senderField = "0001";
  headerLine.number = 57;
  const std::string firstLine = formatHeaderLine(headerLine);

  // The record as the import writes it.
  std::string pieces;
  std::string record = firstLine + "\r\n";
  HeaderLineGuard guard;
  const std::string headLines = recordHeadLines(message, flags, confName);
  record += guard.pass(headLines);
  convertMessageText(
      stored, flags,
      [&](std::string_view piece) {
        pieces += piece;
        record += guard.pass(piece);
      },
      byte8D);
  record += guard.pass(trailerLine());
  record += guard.finish();

  const std::string converted = convertMessageText(stored, flags, byte8D);
  check(converted == pieces, "converted text the same in pieces and whole", stored);
  check(converted.ends_with("\r\n"), "converted text ends in CR LF", stored);
  check(record.ends_with("\r\n"), "record ends in CR LF", record);

  const std::vector<fuzz_support::DosLine> lines = fuzz_support::dosLines(record);
  check(!lines.empty() && lines.front().text == firstLine, "record opens with its header line",
        record);
  for (std::size_t i = 1; i < lines.size(); ++i)
    check(!isHeaderLine(lines[i].text), "a later line reads as a header line", lines[i].text);

  // The guard gives the same bytes however the text is cut into pieces.
  const std::string body = headLines + converted + trailerLine();
  check(guardedInPieces(body, 1 + nameLength % 5) == record.substr(firstLine.size() + 2),
        "guard output the same in small pieces", body);
  return 0;
}
