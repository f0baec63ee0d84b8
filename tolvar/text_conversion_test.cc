/*
 * Checks the conversion in two ways: against short texts with exact expected bytes, and against a
 * reference implementation on pseudo-random texts. Each text goes through stored(), which puts 190
 * filler bytes in front because both the conversion and the search for the cut mark start at that
 * offset. Many texts end in CR and NUL since, without a cut mark, the last two bytes of a message
 * are not converted; the CR LF that closes the result is added by the conversion itself.
 */
#include "tolvar/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text_conversion_reference.h"

namespace {

using namespace std::string_literals;

// A stored message: 190 header bytes (their content does not matter here)
// and the text.
std::string stored(const std::string& text) { return std::string(190, 'H') + text; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// `text` is given without its header. Both it and `expected` are std::string, so a NUL inside a
// literal survives when the literal has the s suffix; without the suffix the string would stop at
// that NUL.
struct Case {
  const char* what;
  std::string flags;
  std::string text;
  std::string expected;
};


}  // namespace

// The CR before a control line is written, but its LF waits for the next byte, and the control
// byte cancels it. A bare CR ending the control line then adds neither LF nor indent, giving
// "One\rTwo", while CR LF there supplies both.
TEST(ConvertMessageText, ByteForByte) {
  // Columns count from 0 to 77 after the indent. At a space in column 70 the next 78 - 70 = 8
  // bytes are searched for a space or CR: seven y and a CR fit, so the space stays; eight y fill
  // the window, so the space is replaced by a line break. The search also sees bytes past the
  // converted end, such as the final CR.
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

// Unlike a soft return, the letter completes a pending CR with LF and indent, and it takes a
// column: after 77 x it fills column 77, so the y starts a new line.
TEST(ConvertMessageText, Byte8DAsALetterIsCopiedLikeAnyOther) {
  // Text that came out of a charset conversion: 8Dh is the letter i grave.
  const Case cases[] = {
      {"in a word", "", "cos\x8d bello\r\0"s, "  cos\x8d bello\r\n"},
      {"after a CR", "", "One\r\x8dTwo\r\0"s, "  One\r\n  \x8dTwo\r\n"},
      {"counts as a column", "", repeat('x', 77) + "\x8d" + "y\r\0"s,
       "  " + repeat('x', 77) + "\x8d\r\n  y\r\n"},
      {"within a control line", "", "\x01PID: \x8d\rA\r\0"s, "  A\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convertMessageText(stored(c.text), c.flags, Byte8D::Letter), c.expected) << c.what;
}

TEST(ConvertMessageText, LargeMessageComesWholeInPieces) {
  // 40000 bytes of paragraphs of 50 characters.
  std::string paragraph = repeat('w', 49) + "\r";
  std::string text;
  while (text.size() < 40000) text += paragraph;
  std::string expected = "  " + repeat('w', 49);
  // Starts at 1 because the first paragraph is already there without a line break before it. The
  // 800 paragraphs give 800 * 53 = 42400 bytes.
  for (std::size_t i = 1; i < text.size() / paragraph.size(); ++i)
    expected += "\r\n  " + repeat('w', 49);
  expected += "\r\n";

  std::vector<std::string> pieces;
  convertMessageText(stored(text + "\0"s), "",
                     [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  std::string whole;
  for (const std::string& piece : pieces) {
    // The size is tested after bytes are added, so a piece may pass the flush size by a few bytes.
    EXPECT_LE(piece.size(), kConvertedFlushSize + 8);
    whole += piece;
  }
  EXPECT_GT(pieces.size(), 5u);
  EXPECT_EQ(whole.size(), expected.size());
  // A plain truth check keeps a failure from printing both long strings.
  EXPECT_TRUE(whole == expected);
}

TEST(ConvertMessageText, AgreesWithTheByteByByteRules) {
  // Texts drawn from the bytes that matter: words, spaces, CR, LF, control
  // lines, soft returns, escapes, long words, the cut marks and pieces of
  // them, and lengths around the size at which pending text is handed on.
  const std::string_view alphabet[] = {"word", " ", "\r", "\n", "\x01MSGID: 1:2/3 4\r", "\x8d",
                                       "\x1b", std::string_view("\0", 1), "longwordlongwordlongword",
                                       "  ", "\r\n", "x", "SEEN-BY: ", " * Origin: ", "SEEN-BY:",
                                       " * Orig", "-", "*", "a-b"};
  // The fixed seed makes every run draw the same texts. It must not be zero, since the shifts and
  // XORs below would then yield only zeros.
  std::uint32_t state = 1992;
  auto nextRandom = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = nextRandom() % (round % 4 == 0 ? 20000 : 600);
    // The cut marks and their pieces come last in the alphabet, drawn in
    // every third text only, so that most texts run their whole length.
    const std::size_t letters = round % 3 == 0 ? std::size(alphabet) : std::size(alphabet) - 7;
    // Every fifth text is plain words, spaces and CRs only, as most mail is.
    const std::string_view plainAlphabet[] = {"word", " ", "\r", "longwordlongwordlongword", "  ",
                                              "x", "words ", "a"};
    // This choice goes before `letters`, so these rounds hold no cut mark even when the round
    // number is also divisible by three.
    if (round % 5 == 1) {
      while (text.size() < length) text += plainAlphabet[nextRandom() % std::size(plainAlphabet)];
    } else {
      while (text.size() < length) text += alphabet[nextRandom() % letters];
    }
    const std::string message = stored(text + "\0"s);
    const Byte8D byte8D = round % 2 == 0 ? Byte8D::SoftReturn : Byte8D::Letter;
    for (const char* flags : {"", "O"}) {
      const auto expected = text_conversion_reference::gatheredByReference(message, flags, byte8D);
      const auto got = text_conversion_reference::gatheredByConversion(message, flags, byte8D);
      // Stops the test at the first difference, as `bytes` is the whole result; differing pieces
      // are reported without stopping.
      ASSERT_EQ(got.bytes, expected.bytes) << "round " << round << " flags " << flags;
      EXPECT_EQ(got.pieces, expected.pieces) << "round " << round;
      // Text already in the output must stay untouched and not count towards the converted part.
      std::string appended = "before";
      appendConvertedText(message, flags, appended, byte8D);
      EXPECT_EQ(appended, "before" + expected.bytes) << "round " << round;
    }
  }
}
