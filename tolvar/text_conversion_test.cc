#include "tolvar/text_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A stored message: 190 header bytes (their content does not matter here)
// and the text.
std::string stored(const std::string& text) { return std::string(190, 'H') + text; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

struct Case {
  const char* what;
  std::string flags;
  std::string text;
  std::string expected;
};

}  // namespace

TEST(ConvertMessageText, ByteForByte) {
  const Case cases[] = {
      {"191-byte file", "", "x", "  \r\n"},
      {"paragraphs", "", "One\rTwo\rThree\r\0"s, "  One\r\n  Two\r\n  Three\r\n"},
      {"double CR gives an empty line", "", "One\r\rTwo\r\0"s, "  One\r\n\r\n  Two\r\n"},
      {"CR LF", "", "One\r\nTwo\r\n", "  One\r\n  Two\r\n"},
      {"LF alone carries nothing", "", "A\nB\r\0"s, "  AB\r\n"},
      {"word longer than 77", "", repeat('a', 80) + "\r\0"s,
       "  " + repeat('a', 78) + "\r\n  aa\r\n"},
      {"break at a word", "", repeat('x', 70) + " " + repeat('y', 10) + "\r\0"s,
       "  " + repeat('x', 70) + "\r\n  " + repeat('y', 10) + "\r\n"},
      {"a word that ends at column 78 stays", "",
       repeat('x', 70) + " " + repeat('y', 7) + "\r\0"s,
       "  " + repeat('x', 70) + " " + repeat('y', 7) + "\r\n"},
      {"a word one longer moves down", "", repeat('x', 70) + " " + repeat('y', 8) + " z\r\0"s,
       "  " + repeat('x', 70) + "\r\n  " + repeat('y', 8) + " z\r\n"},
      {"space in column 78", "", repeat('x', 77) + " yy\r\0"s,
       "  " + repeat('x', 77) + "\r\n  yy\r\n"},
      {"control lines at the start", "",
       "\x01MSGID: 2:254/108 1a2b\r\x01PID: Tolvar v1.0c\rHello\r\0"s, "  Hello\r\n"},
      {"control line after a CR leaves the CR alone", "", "One\r\x01PID: X\rTwo\r\0"s,
       "  One\rTwo\r\n"},
      {"control line ended by CR LF", "", "One\r\x01PID: X\r\nTwo\r\0"s,
       "  One\r\n  Two\r\n"},
      {"soft CR is dropped", "", "One\x8dTwo\r\0"s, "  OneTwo\r\n"},
      {"soft CR after a CR", "", "One\r\x8dTwo\r\0"s, "  One\rTwo\r\n"},
      {"escape", "", "A\x1b[1mB\r\0"s, "  AEsc[1mB\r\n"},
      {"escape ends a control line", "", "\x01PID\x1bZ\r\0"s, "  EscZ\r\n"},
      {"NUL and high bytes are copied", "", "A\0B\x82\xe9\r\0"s, "  A\0B\x82\xe9\r\n"s},
      {"without O: cut before SEEN-BY", "",
       "Hi\r--- Via X\r * Origin: Somewhere (2:254/108)\rSEEN-BY: 254/108\r\x01PATH: 254/108\r",
       "  Hi\r\n  --- Via X\r\n   * Origin: Somewhere (2:254/108)\r\n"},
      {"with O: cut before the origin line", "PO",
       "Hi\r--- Via X\r * Origin: Somewhere (2:254/108)\rSEEN-BY: 254/108\r",
       "  Hi\r\n  --- Via X\r\n"},
      {"flag o in lower case", "o", "Hi\r * Origin: X (1:2/3)\r", "  Hi\r\n"},
      {"cut point at the first text byte", "", "SEEN-BY: 1/2\r", "  \r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMessageText(stored(c.text), c.flags), c.expected) << c.what;
}

TEST(ConvertMessageText, LargeMessageComesWholeInPieces) {
  // 40000 bytes of paragraphs of 50 characters.
  std::string paragraph = repeat('w', 49) + "\r";
  std::string text;
  while (text.size() < 40000) text += paragraph;
  std::string expected = "  " + repeat('w', 49);
  for (std::size_t i = 1; i < text.size() / paragraph.size(); ++i)
    expected += "\r\n  " + repeat('w', 49);
  expected += "\r\n";

  std::vector<std::string> pieces;
  convertMessageText(stored(text + "\0"s), "",
                     [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  std::string whole;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), kConvertedFlushSize + 8);
    whole += piece;
  }
  EXPECT_GT(pieces.size(), 5u);
  EXPECT_EQ(whole.size(), expected.size());
  EXPECT_TRUE(whole == expected);
}
