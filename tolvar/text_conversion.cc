#include "tolvar/text_conversion.h"

#include <algorithm>
#include <functional>

#include "common/config.h"

namespace {

constexpr std::string_view kIndent = "  ";
constexpr long kLastColumn = 77;  // a line holds 78 characters after its indent
constexpr long kLineWidth = 78;

// One past the last byte that is converted: the byte just before the cut
// point is left out, and without a cut point the last two bytes of the file.
std::size_t convertedEnd(std::string_view bytes, std::string_view flags) {
  std::string_view marker = hasFlag(flags, 'O') ? kOriginLineStart : kSeenByLineStart;
  // The marker's first byte is common in text (a space, an S): a search
  // that skips by the whole marker.
  std::size_t cut = std::string_view::npos;
  if (bytes.size() > kStoredTextStart) {
    const auto found = std::search(bytes.begin() + kStoredTextStart, bytes.end(),
                                   std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
    if (found != bytes.end()) cut = static_cast<std::size_t>(found - bytes.begin());
  }
  std::size_t end = cut == std::string_view::npos ? bytes.size() - 1 : cut;
  return end < 1 ? 0 : end - 1;
}

// True when the `count` bytes after the space at `at` hold no CR and no
// further space: the word that follows would run past the line's end.
bool nextWordTooLong(std::string_view bytes, std::size_t at, long count) {
  std::string_view window = bytes.substr(at + 1, static_cast<std::size_t>(count));
  for (char c : window)
    if (c == '\r' || c == ' ') return false;
  return true;
}

// The bytes that need no more than to be copied while a line has room.
struct PlainBytes {
  bool plain[256];
  constexpr explicit PlainBytes(Byte8D byte8D) : plain() {
    for (int b = 0; b < 256; ++b)
      plain[b] = b != kControlByte && b != '\r' && b != '\n' && b != ' ' && b != kEscape &&
                 (b != kSoftReturn || byte8D == Byte8D::Letter);
  }
  bool operator()(char byte) const { return plain[static_cast<unsigned char>(byte)]; }
};
constexpr PlainBytes kPlainBytes(Byte8D::SoftReturn);
constexpr PlainBytes kPlainBytesWithLetter8D(Byte8D::Letter);

// Converts the text and appends it to `out`; `flushed` is called whenever the
// text since the last call (`out` from `mark` on) grows beyond the flush size.
template <typename Flushed>
void convertInto(std::string_view bytes, std::string_view flags, Byte8D byte8D, std::string& out,
                 Flushed flushed) {
  const PlainBytes& plainByte = byte8D == Byte8D::Letter ? kPlainBytesWithLetter8D : kPlainBytes;
  const bool softReturns = byte8D == Byte8D::SoftReturn;
  std::size_t mark = out.size();
  out += kIndent;
  bool control = false;
  bool afterCr = false;
  long column = 0;

  std::size_t end = bytes.size() > kStoredTextStart ? convertedEnd(bytes, flags) : 0;
  for (std::size_t at = kStoredTextStart; at < end; ++at) {
    const char byte = bytes[at];
    // A byte that is copied as it is: one that needs nothing else, or a space
    // before a word that still fits the line.
    auto copiedAsItIs = [&](std::size_t place, long col) {
      const char b = bytes[place];
      return plainByte(b) || (b == ' ' && !nextWordTooLong(bytes, place, kLineWidth - col));
    };
    if (!control && !afterCr && column <= kLastColumn && copiedAsItIs(at, column)) {
      // A run of such bytes, as far as the line has room and no further than
      // the byte after which the pending text is handed on: copied at once.
      const std::size_t flushRoom = kConvertedFlushSize + 1 - (out.size() - mark);
      const std::size_t limit = std::min({end, at + flushRoom,
                                          at + static_cast<std::size_t>(kLastColumn - column + 1)});
      std::size_t run = at + 1;
      while (run < limit) {
        const char b = bytes[run];
        if (plainByte(b) ||
            (b == ' ' && !nextWordTooLong(bytes, run,
                                          kLineWidth - column - static_cast<long>(run - at)))) {
          ++run;
          continue;
        }
        break;
      }
      const long runColumn = column + static_cast<long>(run - at);
      out.append(bytes.data() + at, run - at);
      column = runColumn;
      at = run - 1;
    } else if (byte == kControlByte) {
      control = true;
      afterCr = false;
    } else if (byte == '\r' && afterCr) {
      // An empty line: the previous line ends, the next is indented; it ends
      // a control line too, and is written either way.
      out += "\n\r\n";
      out += kIndent;
      control = false;
      afterCr = false;
      column = 0;
    } else if (byte == '\r') {
      if (!control) out += '\r';
      afterCr = true;
      column = 0;
    } else if (softReturns && static_cast<unsigned char>(byte) == kSoftReturn) {
      afterCr = false;
    } else if (byte == kEscape) {
      control = false;
      out += "Esc";
      afterCr = false;
      column += 3;
    } else if (byte == '\n') {
      if (afterCr) {
        out += '\n';
        out += kIndent;
        control = false;
        afterCr = false;
      }
    } else {
      bool lineStart = false;
      if (afterCr) {
        // The LF that completes the CR, unless the CR ended a control line.
        if (!control) {
          out += '\n';
          out += kIndent;
          lineStart = true;
        }
        control = false;
        afterCr = false;
        column = 0;
      }
      // Within a control line nothing is written, but the columns count on.
      const bool write = !control;
      if (column > kLastColumn) {
        if (write) {
          out += "\r\n";
          out += kIndent;
          out += byte;
        }
        column = 1;
      } else if (byte == ' ' && !lineStart &&
                 nextWordTooLong(bytes, at, kLineWidth - column)) {
        if (write) {
          out += "\r\n";
          out += kIndent;
        }
        column = 0;
      } else {
        if (write) out += byte;
        ++column;
      }
    }
    if (out.size() - mark > kConvertedFlushSize) {
      flushed(mark);
      mark = out.size();
    }
  }
  if (!std::string_view(out).substr(mark).ends_with("\r\n")) out += "\r\n";
}

}  // namespace

void convertMessageText(std::string_view bytes, std::string_view flags, const TextSink& write,
                        Byte8D byte8D) {
  std::string out;
  convertInto(bytes, flags, byte8D, out, [&](std::size_t mark) {
    write(std::string_view(out).substr(mark));
    out.clear();
  });
  write(out);
}

void appendConvertedText(std::string_view storedMessage, std::string_view flags, std::string& out,
                         Byte8D byte8D) {
  convertInto(storedMessage, flags, byte8D, out, [](std::size_t) {});
}

std::string convertMessageText(std::string_view storedMessage, std::string_view flags,
                               Byte8D byte8D) {
  std::string converted;
  convertMessageText(
      storedMessage, flags, [&converted](std::string_view piece) { converted += piece; }, byte8D);
  return converted;
}
