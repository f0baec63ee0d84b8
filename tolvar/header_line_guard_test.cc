/*
 * Feeds texts through the guard in pieces of several sizes and expects the same output for each,
 * since where a text is split must not change which lines are indented.
 */
#include "tolvar/header_line_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `pieceSize` must be above zero, or the loop would not advance. The output of finish() belongs to
// the result: without it a short last line such as "P;;0" would be lost while still held back.
std::string guarded(const std::string& text, std::size_t pieceSize) {
  HeaderLineGuard guard;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += pieceSize)
    out += guard.pass(std::string_view(text).substr(at, pieceSize));
  return out + guard.finish();
}

}  // namespace

TEST(HeaderLineGuard, IndentsOnlyLinesThatReadAsHeaderLines) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"ordinary lines pass", "  Hello\r\n  World\r\n", "  Hello\r\n  World\r\n"},
      {"after a lone CR", "  One\rP;;0001;0002;999\r\n", "  One\r  P;;0001;0002;999\r\n"},
      {"after CR LF", "x\r\n;;;0000;0001;7\r\n", "x\r\n  ;;;0000;0001;7\r\n"},
      {"at the very start", "K;;0001;0002;5", "  K;;0001;0002;5"},
      {"a short line is no header line", "\rP;;0001;0002\r\n", "\rP;;0001;0002\r\n"},
      {"not the shape", "\rP;;0001:0002;999\r\n", "\rP;;0001:0002;999\r\n"},
      {"empty lines", "\r\r\n\r", "\r\r\n\r"},
      {"a lone LF ends no line", "  A\nP;;0001;0002;9\r\n", "  A\nP;;0001;0002;9\r\n"},
      {"CR then CR", "\r\r;;;0001;0002;3", "\r\r  ;;;0001;0002;3"},
      {"text held at the end", "\rP;;0", "\rP;;0"},
  };
  // Single bytes split every line start and every CR LF; 1000 hands over each text whole.
  for (const Case& c : cases)
    for (std::size_t piece : {1u, 3u, 1000u})
      EXPECT_EQ(guarded(c.text, piece), c.expected) << c.what << ", pieces of " << piece;
}
