#pragma once
// The conversion of a stored message's text byte by byte, one piece per
// byte, as the rules give it: the reference that the conversion's runs of
// plain bytes must agree with, in its tests and its fuzz target.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar/text_conversion.h"

namespace text_conversion_reference {

inline constexpr std::string_view kIndent = "  ";
inline constexpr long kLastColumn = 77;
inline constexpr long kLineWidth = 78;

inline std::size_t referenceEnd(std::string_view bytes, std::string_view flags) {
  std::string_view marker = flags.find_first_of("Oo") != std::string_view::npos ? " * Origin: " : "SEEN-BY: ";
  std::size_t cut = bytes.find(marker, kStoredTextStart);
  std::size_t end = cut == std::string_view::npos ? bytes.size() - 1 : cut;
  return end < 1 ? 0 : end - 1;
}

inline bool referenceWordTooLong(std::string_view bytes, std::size_t at, long count) {
  std::string_view window = bytes.substr(at + 1, static_cast<std::size_t>(count));
  return window.find_first_of("\r ") == std::string_view::npos;
}

inline void convert(std::string_view bytes, std::string_view flags, Byte8D byte8D,
                         const TextSink& write) {
  std::string out(kIndent);
  bool control = false;
  bool afterCr = false;
  long column = 0;

  std::size_t end = bytes.size() > kStoredTextStart ? referenceEnd(bytes, flags) : 0;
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
    } else if (static_cast<unsigned char>(byte) == kSoftReturn && byte8D == Byte8D::SoftReturn) {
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
                 referenceWordTooLong(bytes, at, kLineWidth - column)) {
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

// The bytes a conversion hands on, and the size of each piece.
struct Gathered {
  std::string bytes;
  std::vector<std::size_t> pieces;
};

// What the reference hands on for `message`.
inline Gathered gatheredByReference(std::string_view message, std::string_view flags, Byte8D byte8D) {
  Gathered gathered;
  convert(message, flags, byte8D, [&](std::string_view piece) {
    gathered.bytes += piece;
    gathered.pieces.push_back(piece.size());
  });
  return gathered;
}

// What convertMessageText hands on for `message`.
inline Gathered gatheredByConversion(std::string_view message, std::string_view flags, Byte8D byte8D) {
  Gathered gathered;
  convertMessageText(
      message, flags,
      [&](std::string_view piece) {
        gathered.bytes += piece;
        gathered.pieces.push_back(piece.size());
      },
      byte8D);
  return gathered;
}

}  // namespace text_conversion_reference
