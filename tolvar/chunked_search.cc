#include "tolvar/chunked_search.h"

#include <algorithm>
#include <limits>

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/read_window.h"

namespace {

// A header line: status character, ";;", recipient field, ";", sender
// field, ";" and the message number from column 14. The ";" before the
// number stands in column 13.
constexpr std::size_t kNumberColumn = 14;
// The search for ";" and the number steps back this many bytes more than
// the number's length, so that a header line cut by a chunk boundary,
// from its first character to the end of its number, lies whole in the
// next chunk.
constexpr std::size_t kHeaderOverlapExtra = 14;
// A DOS end-of-file mark that may close the host's text file.
constexpr char kEndOfFileMark = 26;

// True when the bytes from file offset `base + index` on are spaces and then
// a CR or the end of the file: the number before them ends the header line.
// The bytes may run past the chunk; they are then read from the file.
bool numberEndsLine(platform::File& file, std::int64_t length, std::string_view chunk,
                    std::int64_t base, std::size_t index) {
  std::string more;
  std::string_view piece = chunk.substr(std::min(index, chunk.size()));
  std::int64_t at = base + static_cast<std::int64_t>(index);
  for (;;) {
    for (char c : piece) {
      if (c != ' ') return c == '\r';
      ++at;
    }
    if (at >= length) return true;
    more = file.readAt(at, 256);
    if (more.empty()) return true;
    piece = more;
  }
}

// True when file offset `at` begins a line: the first byte of the file, or
// the byte after a line end. With LineEnds::Dos (message.txt) a line ends at
// CR LF or at a CR alone, so header text after a lone LF is a caller's words
// inside a line; with LineEnds::Any (the user list) an LF ends a line too.
bool startsLine(platform::File& file, std::int64_t at, platform::LineReader::LineEnds ends) {
  if (at == 0) return true;
  const std::string before = file.readAt(at >= 2 ? at - 2 : 0, at >= 2 ? 2 : 1);
  if (before.empty()) return false;
  if (before.back() == '\r') return true;
  if (before.back() != '\n') return false;
  return ends == platform::LineReader::LineEnds::Any || before == "\r\n";
}

// True when columns 1 to 12 of a header found at chunk index `at` (file
// offset `offset`) lie in one line of the file: no CR among them, and no LF
// in column 1 that completes a CR LF. Otherwise the ";" marks belong to two
// lines (";;;0" and ";;;0x];7"), or to a line that lacks its status character
// (";;0000;0003;7" after a CR LF), and no header line is there.
bool headerInOneLine(platform::File& file, std::string_view chunk, std::size_t at,
                     std::int64_t offset) {
  if (chunk.substr(at, 12).find('\r') != std::string_view::npos) return false;
  return chunk[at] != '\n' || offset == 0 || file.readAt(offset - 1, 1) != "\r";
}

// The header search reads forward in blocks of this size (at most), each in
// one read; the result does not depend on the size, as every header line
// lies whole in some block and the first one in the file is taken.
constexpr std::size_t kHeaderSearchBlock = 256 * 1024;
// Reading a message's lines takes blocks of this size: most records are short.
constexpr std::size_t kMessageReadBlock = 4 * 1024;
// The small reads of the tests at one place, of a message's lines and of
// the look back for an earlier header line come from a block of this size,
// read once for the messages that follow one another in it.
constexpr std::size_t kReadBlockKept = 256 * 1024;

// True when the header line of message `numberText` begins at `at`: the tests
// of the search, for one place.
bool headerStandsAt(platform::File& file, std::int64_t length, std::string_view numberText,
                    std::int64_t at) {
  const std::size_t width = kNumberColumn - 1 + numberText.size();
  if (at < 0 || at + static_cast<std::int64_t>(width) > length) return false;
  const std::string head = file.readAt(at, width);
  if (head.size() != width || head.compare(kNumberColumn - 1, std::string::npos, numberText) != 0)
    return false;
  const bool fieldsAgree = head[12] == ';' && head[7] == ';' && head[1] == ';' && head[2] == ';';
  return fieldsAgree && headerInOneLine(file, head, 0, at) &&
         startsLine(file, at, platform::LineReader::LineEnds::Dos) &&
         numberEndsLine(file, length, head, at, width);
}

// The 0-based file offset of the header line of message `numberText`,
// searched chunk by chunk from `base` on; -1 when there is none before
// `before`.
std::int64_t findHeaderOffset(platform::File& file, std::int64_t length,
                              std::string_view numberText, std::int64_t base,
                              std::int64_t before = std::numeric_limits<std::int64_t>::max()) {
  std::string pattern(1, ';');
  pattern += numberText;
  const std::size_t stepBack = numberText.size() + kHeaderOverlapExtra;
  const std::int64_t span = std::min(before, length) - base;
  if (span <= 0) return -1;
  const std::size_t block = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(kHeaderSearchBlock), span + static_cast<std::int64_t>(stepBack)));
  // A span that ends within one block is looked at where the file keeps its
  // block, without a copy; only a span that holds the pattern before
  // `before` is searched as below, as the tests of a place read the file.
  if (block >= static_cast<std::size_t>(span) + stepBack) {
    const std::string_view kept = file.viewAt(base, block);
    const std::size_t m = kept.empty() ? 0 : text::find(kept, pattern, kNumberColumn - 1);
    if (!kept.empty() && (m == 0 || base + static_cast<std::int64_t>(m) - 13 >= before)) return -1;
  }
  platform::ReadWindow window(file, base, block);
  for (;;) {
    const std::string_view chunk = window.bytes();
    base = window.offset();
    if (chunk.empty() || base >= length || base >= before) break;
    // m is the 1-based chunk position of the ";" before the number.
    for (std::size_t m = text::find(chunk, pattern, kNumberColumn - 1); m != 0;
         m = text::find(chunk, pattern, m + 1)) {
      const bool fieldsAgree = chunk[m - 6] == ';' && chunk[m - 12] == ';' && chunk[m - 11] == ';';
      const std::int64_t headerOffset = base + static_cast<std::int64_t>(m) - 13;
      if (headerOffset >= before) return -1;
      if (fieldsAgree && headerInOneLine(file, chunk, m - 13, headerOffset) &&
          startsLine(file, headerOffset, platform::LineReader::LineEnds::Dos) &&
          numberEndsLine(file, length, chunk, base, m - 1 + pattern.size())) {
        return headerOffset;
      }
    }
    if (base + static_cast<std::int64_t>(chunk.size()) >= length || window.atEnd()) break;
    const std::size_t step = chunk.size() > stepBack ? chunk.size() - stepBack : 1;
    window.advance(step);
  }
  return -1;
}

bool onlyEndOfFileMarks(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == kEndOfFileMark; });
}

// The message's lines from its header line at `offset`: a line ends at CR,
// an LF right after the CR belongs to the line end. Reading stops before the
// next header line (from line 3 on) or at the end of the file, where a last
// line without its CR still counts.
void readMessageLines(platform::File& file, std::int64_t length, std::int64_t offset,
                      std::vector<std::string>& lines, std::vector<std::string>& spare) {
  // Each line goes into the room of a line of an earlier message.
  const auto roomOfEarlierLine = [&spare] {
    std::string room;
    if (!spare.empty()) {
      room = std::move(spare.back());
      spare.pop_back();
      room.clear();
    }
    return room;
  };
  std::string pending = roomOfEarlierLine();
  bool afterCr = false;
  auto nextHeaderStarts = [&lines](std::string_view line) {
    return lines.size() >= 2 && isHeaderLine(line);
  };
  // The record in pieces, seen where the file keeps its block.
  std::string owned;
  const auto pieceAt = [&](std::int64_t from) -> std::string_view {
    const std::string_view kept = file.viewAt(from, kMessageReadBlock);
    if (!kept.empty() || file.readFailed()) return kept;
    owned = file.readAt(from, kMessageReadBlock);
    return owned;
  };
  for (std::int64_t at = offset; at < length;) {
    std::string_view piece = pieceAt(at);
    const bool lastPiece = piece.size() < kMessageReadBlock;
    if (piece.empty()) break;
    if (at + static_cast<std::int64_t>(piece.size()) > length)
      piece = piece.substr(0, static_cast<std::size_t>(length - at));
    at += static_cast<std::int64_t>(piece.size());
    std::size_t pos = 0;
    if (afterCr && !piece.empty()) {
      afterCr = false;
      if (piece[0] == '\n') pos = 1;
    }
    while (pos < piece.size()) {
      const std::size_t cr = piece.find('\r', pos);
      if (cr == std::string_view::npos) {
        pending.append(piece.substr(pos));
        break;
      }
      pending.append(piece.substr(pos, cr - pos));
      if (nextHeaderStarts(pending)) return;
      lines.push_back(std::move(pending));
      pending = roomOfEarlierLine();
      pos = cr + 1;
      if (pos < piece.size()) {
        if (piece[pos] == '\n') ++pos;
      } else {
        afterCr = true;  // its LF, if any, begins the next piece
      }
    }
    if (lastPiece) break;
  }
  if (!pending.empty() && !onlyEndOfFileMarks(pending) && !nextHeaderStarts(pending)) {
    lines.push_back(std::move(pending));
  }
}

}  // namespace

std::string_view MessageLineBuffer::line(std::size_t number) const {
  if (number == 0 || number > lines.size()) return {};
  return lines[number - 1];
}

void IndexOffsets::add(long number, std::int64_t offset) { entries.push_back({number, offset}); }

void IndexOffsets::finish() {
  // Stable, so that of several lines of one number the first stays first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) { return a.number == b.number; }),
                entries.end());
}

std::int64_t IndexOffsets::find(long number) const {
  auto at = std::lower_bound(entries.begin(), entries.end(), number,
                             [](const Entry& e, long n) { return e.number < n; });
  return at != entries.end() && at->number == number ? at->offset : -1;
}

namespace {

bool findInOpenText(platform::File& file, std::int64_t length, std::string_view numberText,
                    MessageLineBuffer& buffer, std::int64_t& searchPosition,
                    console::Screen* screen, std::int64_t indexOffset,
                    std::vector<std::string>& spareLines) {
  std::int64_t start = 0;
  if (searchPosition > static_cast<std::int64_t>(kSearchChunkSize) + 1) {
    start = searchPosition - static_cast<std::int64_t>(kSearchChunkSize) - 1;
  }
  const bool searchedBefore = searchPosition > 0;
  searchPosition = 0;

  std::int64_t offset = -1;
  if (!numberText.empty() && file.ok()) {
    if (headerStandsAt(file, length, numberText, indexOffset)) {
      // Where the index says; after an earlier message, a header line of
      // the number between the search's start and there comes first.
      offset = indexOffset;
      if (searchedBefore && start < indexOffset) {
        const std::int64_t earlier = findHeaderOffset(file, length, numberText, start, indexOffset);
        if (earlier >= 0) offset = earlier;
      }
    } else {
      offset = findHeaderOffset(file, length, numberText, start);
      // The numbers come in ascending order, but a message that was
      // appended before the one found last is still to be found.
      if (offset < 0 && start > 0) offset = findHeaderOffset(file, length, numberText, 0);
    }
  }
  if (offset < 0) {
    if (screen != nullptr) screen->beep();
    return false;
  }
  searchPosition = offset + 1;
  for (std::string& line : buffer.lines) spareLines.push_back(std::move(line));
  buffer.lines.clear();
  readMessageLines(file, length, offset, buffer.lines, spareLines);
  return true;
}

}  // namespace

bool findBbsMessage(std::string_view messageTxtPath, std::string_view numberText,
                    MessageLineBuffer& buffer, std::int64_t& searchPosition,
                    console::Screen* screen, std::int64_t indexOffset) {
  MessageText text(messageTxtPath);
  return text.find(numberText, buffer, searchPosition, screen, indexOffset);
}

// Only read: a missing message.txt holds no message and is not created.
MessageText::MessageText(std::string_view messageTxtPath)
    : file_(platform::File::open(messageTxtPath, platform::File::Mode::Read)) {
  if (file_.ok()) {
    length_ = file_.length();
    file_.keepReadBlock(kReadBlockKept);
  }
}

bool MessageText::find(std::string_view numberText, MessageLineBuffer& buffer,
                       std::int64_t& searchPosition, console::Screen* screen,
                       std::int64_t indexOffset) {
  return findInOpenText(file_, length_, numberText, buffer, searchPosition, screen, indexOffset,
                        spareLines_);
}

std::string findTextInFile(std::string_view dosPath, std::string_view searchText) {
  const std::string key = text::lowerAZ(searchText);
  if (key.empty() || key.size() > kSearchChunkSize) return std::string(kPatternNotFound);
  platform::File file = platform::File::open(dosPath, platform::File::Mode::Read);
  if (!file.ok()) return std::string(kPatternNotFound);
  const std::int64_t length = file.length();
  const std::size_t stepBack = key.size() - 1;
  for (std::int64_t base = 0; base < length;) {
    const std::string chunk = text::lowerAZ(file.readAt(base, kSearchChunkSize));
    if (chunk.empty()) break;
    for (std::size_t at = chunk.find(key); at != std::string::npos; at = chunk.find(key, at + 1)) {
      const std::int64_t matchOffset = base + static_cast<std::int64_t>(at);
      if (!startsLine(file, matchOffset, platform::LineReader::LineEnds::Any)) continue;
      // The 60 characters are read from the file, so that a match near the
      // end of a chunk still brings its whole window.
      return text::lowerAZ(file.readAt(matchOffset, kFoundTextLength));
    }
    if (base + static_cast<std::int64_t>(chunk.size()) >= length) break;
    const std::size_t step = chunk.size() > stepBack ? chunk.size() - stepBack : 1;
    base += static_cast<std::int64_t>(step);
  }
  return std::string(kPatternNotFound);
}
