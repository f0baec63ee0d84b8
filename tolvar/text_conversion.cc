#include "tolvar/text_conversion.h"

#include "common/config.h"

namespace {

constexpr std::string_view kOriginStart = " * Origin: ";
constexpr std::string_view kSeenByStart = "SEEN-BY: ";
constexpr std::string_view kIndent = "  ";
constexpr long kLastColumn = 77;  // a line holds 78 characters after its indent
constexpr long kLineWidth = 78;

// One past the last byte that is converted: the byte just before the cut
// point is left out, and without a cut point the last two bytes of the file.
std::size_t convertedEnd(std::string_view bytes, std::string_view flags) {
  std::string_view marker = hasFlag(flags, 'O') ? kOriginStart : kSeenByStart;
  std::size_t cut = bytes.find(marker, kStoredTextStart);
  std::size_t end = cut == std::string_view::npos ? bytes.size() - 1 : cut;
  return end < 1 ? 0 : end - 1;
}

// True when the `count` bytes after the space at `at` hold no CR and no
// further space: the word that follows would run past the line's end.
bool nextWordTooLong(std::string_view bytes, std::size_t at, long count) {
  std::string_view window = bytes.substr(at + 1, static_cast<std::size_t>(count));
  return window.find_first_of("\r ") == std::string_view::npos;
}

}  // namespace

void convertMessageText(std::string_view bytes, std::string_view flags, const TextSink& write) {
  std::string out(kIndent);
  bool control = false;
  bool afterCr = false;
  long column = 0;

  std::size_t end = bytes.size() > kStoredTextStart ? convertedEnd(bytes, flags) : 0;
  for (std::size_t at = kStoredTextStart; at < end; ++at) {
    const char byte = bytes[at];
    std::string piece;
    if (byte == kControlByte) {
      control = true;
      afterCr = false;
    } else if (byte == '\r' && afterCr) {
      // An empty line: the previous line ends, the next is indented.
      piece = "\n\r\n";
      piece += kIndent;
      control = false;
      afterCr = false;
      column = 0;
    } else if (byte == '\r') {
      piece = "\r";
      afterCr = true;
      column = 0;
    } else if (static_cast<unsigned char>(byte) == kSoftReturn) {
      afterCr = false;
    } else if (byte == kEscape) {
      piece = "Esc";
      control = false;
      afterCr = false;
      column += 3;
    } else if (byte == '\n') {
      if (afterCr) {
        piece = "\n";
        piece += kIndent;
        control = false;
        afterCr = false;
      }
    } else {
      bool lineStart = false;
      if (afterCr) {
        // The LF that completes the CR, unless the CR ended a control line.
        if (!control) {
          piece = "\n";
          piece += kIndent;
          lineStart = true;
        }
        control = false;
        afterCr = false;
        column = 0;
      }
      if (column > kLastColumn) {
        piece = "\r\n";
        piece += kIndent;
        piece += byte;
        column = 1;
      } else if (byte == ' ' && !lineStart &&
                 nextWordTooLong(bytes, at, kLineWidth - column)) {
        piece = "\r\n";
        piece += kIndent;
        column = 0;
      } else {
        piece += byte;
        ++column;
      }
    }
    if (!control) out += piece;
    if (out.size() > kConvertedFlushSize) {
      write(out);
      out.clear();
    }
  }
  if (!out.ends_with("\r\n")) out += "\r\n";
  write(out);
}

std::string convertMessageText(std::string_view storedMessage, std::string_view flags) {
  std::string converted;
  convertMessageText(storedMessage, flags,
                     [&converted](std::string_view piece) { converted += piece; });
  return converted;
}
