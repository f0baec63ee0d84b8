#include "tolvar/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/code_page_437.h"
#include "tolvar/fts_msg_header.h"

namespace {

using namespace std::string_literals;

// A stored message: header with the given names and subject, then the text.
std::string storedMessage(std::string_view from, std::string_view to, std::string_view subject,
                          std::string_view text) {
  FtsMsgHeader header;
  header.fromUserName = from;
  header.toUserName = to;
  header.subject = subject;
  header.dateTime = "01 Jun 92  21:05:00";
  return encodeFtsHeader(header) + std::string(text);
}

TEST(Charset, DeclaredIdentifierAndItsSet) {
  struct Case {
    std::string text;
    std::string identifier;
    std::string set;  // "" for text taken as it is
  };
  const std::vector<Case> cases = {
      {"\x01PID: X\r\x01" "CHRS: UTF-8 4\rHello\r", "UTF-8", "UTF-8"},
      {"\x01" "CHRS: LATIN-1 2\r", "LATIN-1", "ISO-8859-1"},
      {"\x01" "CHRS: latin-2 2\r", "LATIN-2", "ISO-8859-2"},
      {"\x01" "CHRS:CP866 2\r", "CP866", "CP866"},
      {"\x01" "CHRS: CP437 2\r", "CP437", ""},
      {"\x01" "CHRS: IBMPC 2\r", "IBMPC", ""},
      {"\x01" "CHARSET: KOI8-R\r", "KOI8-R", "KOI8-R"},  // the older name of the line
      {"\x01" "CHRS: CP1251 2\r\x01" "CHRS: UTF-8 4\r", "CP1251", "CP1251"},  // the first counts
      {"Hello\r", "", ""},
      {"CHRS: UTF-8 4\r", "", ""},  // not a control line
      {"\x01" "CHRS:\r", "", ""},
      {"\x01" "CHRS: UTF-8"s + '\0', "UTF-8", "UTF-8"},  // the text's last line
      // Older software names an IBM code page by its number, when there is no CHRS.
      {"\x01" "CODEPAGE: 866\rPrivet\r", "CP866", "CP866"},
      {"\x01" "CODEPAGE:850\r", "CP850", "CP850"},
      {"\x01" "CODEPAGE: 437\r", "CP437", ""},
      {"\x01" "CODEPAGE: cp1251\r", "CP1251", "CP1251"},
      {"\x01" "CODEPAGE: 866\r\x01" "CHRS: UTF-8 4\r", "UTF-8", "UTF-8"},
      {"\x01" "CHARSET: LATIN-1\r\x01" "CODEPAGE: 866\r", "LATIN-1", "ISO-8859-1"},
      {"\x01" "CODEPAGE:\r", "", ""},
      {"CODEPAGE: 866\r", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(charset::declaredIdentifier(c.text), c.identifier);
    EXPECT_EQ(charset::sourceSetName(charset::declaredIdentifier(c.text)), c.set);
  }
}

TEST(Charset, TextIntoCodePage437) {
  struct Case {
    std::string what;
    std::string set;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"umlauts", "UTF-8", "Gr\u00fc\u00dfe aus M\u00fcnchen, \u00c4rger",
       "Gr\x81\xe1" "e aus M\x81nchen, \x8erger"},
      {"box drawing", "UTF-8", "\u250c\u2500\u2510\r\u2502x\u2502\r\u2514\u2500\u2518",
       "\xda\xc4\xbf\r\xb3x\xb3\r\xc0\xc4\xd9"},
      {"double box and blocks", "UTF-8", "\u2554\u2550\u2557\u2591\u2588",
       "\xc9\xcd\xbb\xb0\xdb"},
      {"emoji: a visible question mark", "UTF-8", "Hi \U0001F600!", "Hi ?!"},
      {"transliterated", "UTF-8", "5 \u20ac \u201cq\u201d \u2014 \u2026 \u00a9",
       "5 EUR \"q\" -- ... (C)"},
      {"Cyrillic in UTF-8", "UTF-8", "\u0416", "ZH"},
      {"no code page 437 form, no transliteration", "UTF-8", "\u3042", "?"},
      {"invalid bytes", "UTF-8", "a\xff" "b\xc3(c", "a?b?(c"},
      {"cut off at the end", "UTF-8", "ab\xe2\x94", "ab?"},
      {"control bytes and line ends stay", "UTF-8", "\x01MSGID: 1:2/3 4\rx\r\n\0"s,
       "\x01MSGID: 1:2/3 4\rx\r\n\0"s},
      {"LATIN-1", "ISO-8859-1", "caf\xe9 \xa3 5\xb0 \xbd \xf1", "caf\x82 \x9c 5\xf8 \xab \xa4"},
      {"CP866", "CP866", "\x8f\xe0\xa8\xa2\xa5\xe2 \xc9\xcd\xbb", "Privet \xc9\xcd\xbb"},
      {"CP850", "CP850", "\x81\xe1\xd1", "\x81\xe1" "D"},  // D with stroke
      // Byte 8Dh: a soft return where the set has no character there, which
      // goes; a letter where it has one, which stays.
      {"LATIN-1 soft return and i grave", "ISO-8859-1", "Wort\x8dlaut cos\xec", "Wortlaut cos\x8d"},
      {"CP1252 has nothing at 8Dh", "CP1252", "Wort\x8dlaut \x80", "Wortlaut EUR"},
      {"UTF-8 lone 8Dh", "UTF-8", "Wort\x8dlaut cos\u00ec", "Wortlaut cos\x8d"},
      {"UTF-8 C1 control at 8Dh", "UTF-8", "Wort\u008dlaut", "Wortlaut"},
      {"UTF-8 8Dh inside a letter", "UTF-8", "\u044d", "e`"},  // D1 8D
      {"UTF-8 8Dh after a broken sequence", "UTF-8", "a\xe2\x8d" "b", "a?b"},
      {"CP866 N", "CP866", "\x8d\x85\x92", "NET"},
      {"CP850 i grave", "CP850", "cos\x8d", "cos\x8d"},
      {"KOI8-R full block", "KOI8-R", "\x8d", "\xdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_TRUE(charset::toCodePage437(c.text, c.set, out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(Charset, LettersWithMarksLoseTheirMarks) {
  // Central European letters that code page 437 lacks.
  std::string out;
  ASSERT_TRUE(charset::toCodePage437("\u0141\u00f3d\u017a, \u0151", "UTF-8", out));
  // o with acute is in code page 437.
  const bool tableOfMarks = out == "L\xa2" "dz, o";
  // Without the UTF-8 locale on the machine they still show, as "?".
  EXPECT_TRUE(tableOfMarks || out == "?\xa2" "d?, ?") << out;
}

TEST(Charset, UnknownSetIsLeftAsItIs) {
  std::string out;
  EXPECT_FALSE(charset::toCodePage437("caf\xe9", "KLINGON", out));
  EXPECT_EQ(out, "caf\xe9");
}

TEST(Charset, StoredMessageNamesSubjectAndTextAreConverted) {
  const std::string text = "\x01" "CHRS: UTF-8 4\r\x01MSGID: 2:254/1 1\rGr\u00fc\u00dfe\r \r\n";
  const std::string message =
      storedMessage("J\u00f6rg M\u00fcller", "Anna \u00c5str\u00f6m", "K\u00e4se \u2500 fein", text);
  const std::string expected = storedMessage("J\x94rg M\x81ller", "Anna \x8fstr\x94m",
                                             "K\x84se \xc4 fein",
                                             "\x01" "CHRS: UTF-8 4\r\x01MSGID: 2:254/1 1\rGr\x81\xe1" "e\r \r\n");
  EXPECT_EQ(charset::storedMessageInCodePage437(message).bytes, expected);
}

TEST(Charset, ConvertedFieldKeepsItsClosingNul) {
  // 17 copyright signs take 34 bytes of the 36-byte name field in UTF-8; as
  // "(C)" they would take 51 and are cut to 35, so the field keeps a NUL.
  std::string from;
  for (int i = 0; i < 17; ++i) from += "\u00a9";
  const std::string message = storedMessage(from, "All", "x", "\x01" "CHRS: UTF-8 4\rx");
  const std::string converted = charset::storedMessageInCodePage437(message).bytes;
  std::string name;
  for (int i = 0; i < 12; ++i) name += "(C)";
  name.resize(35);
  EXPECT_EQ(converted.substr(kFtsFromAt, kFtsFromSize), name + '\0');
  EXPECT_EQ(fieldText(converted.substr(kFtsFromAt, kFtsFromSize)), name);
  EXPECT_EQ(converted.substr(kFtsToAt, kFtsToSize), message.substr(kFtsToAt, kFtsToSize));

  // A field without a NUL reads as empty and is left as it is.
  const std::string full =
      storedMessage(std::string(36, 'a'), "All", "x", "\x01" "CHRS: UTF-8 4\rx");
  EXPECT_EQ(charset::storedMessageInCodePage437(full).bytes, full);
}

TEST(Charset, StoredMessagesTakenByteForByte) {
  struct Case {
    std::string what;
    std::string text;
    bool softReturnsGone;  // 8Dh is a letter of the declared code page 437
  };
  const std::vector<Case> cases = {
      {"no CHRS", "Gr\x81\xe1" "e\x8d\r", false},
      {"CP437 declared", "\x01" "CHRS: CP437 2\rGr\x81\xe1" "e\x8d\r", true},
      {"IBMPC declared", "\x01" "CHRS: IBMPC 2\rGr\x81\xe1" "e\x8d\r", true},
      {"CODEPAGE 437 declared", "\x01" "CODEPAGE: 437\rGr\x81\xe1" "e\x8d\r", true},
      {"ASCII declared", "\x01" "CHRS: ASCII 1\rGr\x81\xe1" "e\x8d\r", false},
      {"a set not known here", "\x01" "CHRS: KLINGON 2\rGr\x81\xe1" "e\x8d\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = storedMessage("J\x94rg", "All", "K\x84se", c.text);
    const charset::CodePage437Message taken = charset::storedMessageInCodePage437(message);
    EXPECT_EQ(taken.bytes, message);
    EXPECT_EQ(taken.softReturnsGone, c.softReturnsGone);
  }
  // A header alone (the import refuses it) is not touched either.
  const std::string header = storedMessage("J\xc3\xb6rg", "All", "x", "");
  EXPECT_EQ(charset::storedMessageInCodePage437(header).bytes, header);
}

TEST(Charset, ConvertedMessageHoldsNoSoftReturn) {
  const std::string message =
      storedMessage("Nicol\xf2", "All", "Cos\xec\x8d", "\x01" "CHRS: LATIN-1 2\rcos\xec\x8d qui\r");
  const charset::CodePage437Message taken = charset::storedMessageInCodePage437(message);
  EXPECT_TRUE(taken.softReturnsGone);
  EXPECT_EQ(taken.bytes, storedMessage("Nicol\x95", "All", "Cos\x8d",
                                       "\x01" "CHRS: LATIN-1 2\rcos\x8d qui\r"));
  // CODEPAGE 866 is converted like CHRS CP866; its 8Dh is a letter, N.
  const charset::CodePage437Message russian = charset::storedMessageInCodePage437(
      storedMessage("\x8f\xa0\xa2\xa5\xab", "All", "\x8d\x85\x92",
                    "\x01" "CODEPAGE: 866\r\x8d\x85\x92\r"));
  EXPECT_TRUE(russian.softReturnsGone);
  EXPECT_EQ(russian.bytes, storedMessage("Pavel", "All", "NET", "\x01" "CODEPAGE: 866\rNET\r"));
}

TEST(Charset, TransliterationMakesNoOriginOrSeenByLine) {
  // Look-alikes of the lines before which the import cuts the text: a
  // typographic hyphen, a fullwidth S, an asterisk operator. Once
  // transliterated they would cut off all that follows them.
  const std::string text =
      "\x01" "CHRS: UTF-8 4\rSEEN\u2010BY: 1/2\r\uff33EEN-BY: 3/4\r \u2217 Origin: x\r"
      "SEEN-BY:\u2002y\rmore\r * Origin: Far (2:254/1)\rSEEN-BY: 254/1\r";
  const std::string expected =
      "\x01" "CHRS: UTF-8 4\rSEEN?BY: 1/2\r?EEN-BY: 3/4\r ? Origin: x\r"
      "SEEN-BY:?y\rmore\r * Origin: Far (2:254/1)\rSEEN-BY: 254/1\r";
  EXPECT_EQ(charset::storedMessageInCodePage437(storedMessage("a", "All", "x", text)).bytes,
            storedMessage("a", "All", "x", expected));
}

TEST(Charset, EveryCharacterOfCodePage437GivesItsByte) {
  using testing_support::codePage437Byte;
  using testing_support::kCodePage437High;
  // UTF-8: all 128 characters, one by one and in one text.
  std::string all;
  std::string allBytes;
  for (std::size_t i = 0; i < kCodePage437High.size(); ++i) {
    const std::string one = testing_support::utf8Of(kCodePage437High[i]);
    const std::string byte(1, static_cast<char>(0x80 + i));
    std::string out;
    ASSERT_TRUE(charset::toCodePage437(one, "UTF-8", out));
    EXPECT_EQ(out, byte) << "U+" << std::hex << static_cast<unsigned>(kCodePage437High[i]);
    all += one;
    allBytes += byte;
  }
  std::string out;
  ASSERT_TRUE(charset::toCodePage437(all, "UTF-8", out));
  EXPECT_EQ(out, allBytes);
  // LATIN-1: every character that code page 437 has.
  for (int b = 0xA0; b <= 0xFF; ++b) {
    const int expected = codePage437Byte(static_cast<char32_t>(b));
    if (expected < 0) continue;
    ASSERT_TRUE(charset::toCodePage437(std::string(1, static_cast<char>(b)), "ISO-8859-1", out));
    EXPECT_EQ(out, std::string(1, static_cast<char>(expected))) << "LATIN-1 " << std::hex << b;
  }
}

// Every character beyond ASCII, U+0080 to U+FFFF, into code page 437 at once:
// none may give a byte that a later step of the import reads as more than a
// character (a control line's 01h, a line end, an escape, a NUL) or as the
// soft return, save the one character that code page 437 has at 8Dh.
TEST(Charset, NoCharacterBecomesAControlByte) {
  std::string text;
  std::size_t iGraves = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || c == 0x8D) continue;
    text += testing_support::utf8Of(c);
    text += ' ';
    if (c == 0xEC) ++iGraves;
  }
  std::string out;
  ASSERT_TRUE(charset::toCodePage437(text, "UTF-8", out));
  std::size_t softReturns = 0;
  for (unsigned char byte : out) {
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << static_cast<int>(byte);
    if (byte == 0x8D) ++softReturns;
  }
  EXPECT_EQ(softReturns, iGraves);
}

}  // namespace
