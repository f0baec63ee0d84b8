// The two chunked searches against a plain search of the whole text: the
// header line of a BBS message in message.txt (and the lines read from it),
// and a name at the start of a line of the user list. Both read 10000-byte
// chunks and step back between them, so the text is often grown to lie
// across one or two chunk boundaries.
//
// The first six input bytes steer the run (see Steering); the rest is the
// file's text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_base.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "tolvar/chunked_search.h"

using fuzz_support::check;
using fuzz_support::DosLine;

namespace {

constexpr const char* kFileName = "message.txt";
constexpr char kEndOfFileMark = 26;

struct Steering {
  std::uint8_t layout;    // bits 0-1: how the text is grown; bits 2-3: search start; bit 4: number
  std::uint8_t grow;      // fine placement of the text against the chunk boundary
  std::uint8_t position;  // the search position carried from a previous search
  std::uint8_t number;    // which line's number is searched, or the number itself
  std::uint8_t keyLine;   // which line the user-list search text comes from
  std::uint8_t keySize;   // how long that search text is, and where it starts
};

// Lines of "x" with CR LF; no header line, no line a name search stops at
// unless it searches for x.
std::string filler(std::size_t bytes) {
  std::string out;
  while (out.size() + 72 <= bytes) out += std::string(70, 'x') + "\r\n";
  out += std::string(bytes - out.size(), 'x');
  return out;
}

std::string fileText(std::string_view content, const Steering& s) {
  switch (s.layout & 3) {
    case 1:  // the text begins just before or after the first boundary
      return filler(kSearchChunkSize - 150 + s.grow) + std::string(content);
    case 2:  // the text repeated across one or two boundaries
      return fuzz_support::repeatedTo(content, kSearchChunkSize + s.grow * 40u);
    case 3:  // the text around the second boundary
      return filler(2 * kSearchChunkSize - 200 + s.grow) + std::string(content);
    default:
      return std::string(content);
  }
}

// The number of a line from column 14 on, as the export would search it.
std::string numberOfLine(std::string_view line) {
  return std::string(text::leadingDigits(text::mid(line, 14)));
}

// Whole-text reference of findBbsMessage: the first line at or after `start`
// that is the header line of `number` (the number then only spaces).
long long referenceHeader(const std::vector<DosLine>& lines, std::string_view number,
                          std::size_t start) {
  for (const DosLine& line : lines) {
    if (line.offset < start) continue;
    const std::string_view t = line.text;
    if (!isHeaderLine(t) || t.size() < 13 + number.size()) continue;
    if (t.substr(13, number.size()) != number) continue;
    if (t.find_first_not_of(' ', 13 + number.size()) != std::string_view::npos) continue;
    return static_cast<long long>(line.offset);
  }
  return -1;
}

// The message's lines from its header line on, up to the next header line
// (from line 3 on); a last line without its CR counts unless it holds only
// end-of-file marks.
std::vector<std::string> referenceMessage(std::string_view text, std::size_t offset) {
  std::vector<std::string> out;
  for (const DosLine& line : fuzz_support::dosLines(text.substr(offset))) {
    if (out.size() >= 2 && isHeaderLine(line.text)) break;
    if (!line.ended && line.text.find_first_not_of(kEndOfFileMark) == std::string::npos) break;
    out.push_back(line.text);
  }
  return out;
}

std::string referenceFindText(std::string_view text, std::string_view searchText) {
  const std::string key = text::lowerAZ(searchText);
  if (key.empty() || key.size() > kSearchChunkSize) return std::string(kPatternNotFound);
  const std::string lowered = text::lowerAZ(text);
  for (std::size_t at = lowered.find(key); at != std::string::npos; at = lowered.find(key, at + 1)) {
    if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n') return lowered.substr(at, 60);
  }
  return std::string(kPatternNotFound);
}

void checkHeaderSearch(const std::string& text, const Steering& s) {
  const std::vector<DosLine> lines = fuzz_support::dosLines(text);
  std::string number;
  if ((s.layout & 16) == 0 && !lines.empty()) number = numberOfLine(lines[s.number % lines.size()].text);
  if (number.empty()) number = text::digits(s.number);

  std::int64_t searchPosition = 0;
  switch ((s.layout >> 2) & 3) {
    case 1:
      searchPosition = 1 + s.position * 128;
      break;
    case 2:  // the header line of a message found before
      if (!lines.empty()) searchPosition = 1 + static_cast<std::int64_t>(lines[s.position % lines.size()].offset);
      break;
    case 3:
      searchPosition = kSearchChunkSize + 1 + s.position;
      break;
    default:
      break;
  }
  const std::size_t start = searchPosition > static_cast<std::int64_t>(kSearchChunkSize) + 1
                                ? static_cast<std::size_t>(searchPosition) - kSearchChunkSize - 1
                                : 0;
  long long expected = referenceHeader(lines, number, start);
  if (expected < 0 && start > 0) expected = referenceHeader(lines, number, 0);

  MessageLineBuffer buffer;
  buffer.lines = {"untouched"};
  const bool found = findBbsMessage(kFileName, number, buffer, searchPosition, nullptr);
  const std::string detail = "number " + number + " in " + text.substr(0, 300);
  check(found == (expected >= 0), found ? "header found where there is none"
                                        : "header not found", detail);
  if (!found) {
    check(searchPosition == 0, "position cleared when not found", detail);
    check(buffer.lines.size() == 1 && buffer.lines[0] == "untouched", "buffer untouched", detail);
    return;
  }
  check(searchPosition == expected + 1, "position of the first header line", detail);
  check(buffer.lines == referenceMessage(text, static_cast<std::size_t>(expected)),
        "the message's lines", detail);
}

void checkTextSearch(const std::string& text, const Steering& s) {
  std::vector<std::string> lines;
  platform::splitLines(text, platform::LineReader::LineEnds::Any, lines);
  std::string key;
  if (!lines.empty()) {
    const std::string& line = lines[s.keyLine % lines.size()];
    // Mostly the start of a line, as a name is; now and then a piece from
    // inside one, which must not be found there.
    const std::size_t from = (s.keySize & 0xC0) == 0xC0 ? (s.keySize & 7) : 0;
    key = std::string(text::mid(line, from + 1, (s.keySize & 0x1F) + 1));
  }
  const std::string result = findTextInFile(kFileName, key);
  check(result == referenceFindText(text, key), "text search result", "key " + key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const Steering s{data[0], data[1], data[2], data[3], data[4], data[5]};
  const std::string_view content(reinterpret_cast<const char*>(data) + 6, size - 6);
  const std::string text = fileText(content, s);
  fuzz_support::writeFile(kFileName, text);
  checkHeaderSearch(text, s);
  checkTextSearch(text, s);
  return 0;
}
