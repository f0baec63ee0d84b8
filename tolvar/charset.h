#pragma once
// Character sets of network mail. The BBS shows code page 437. A stored
// message may declare the set of its text in a control line
// 01h "CHRS: <identifier> <level>" (older software writes "CHARSET:", or
// "CODEPAGE: <number>"); text in another set is turned into code page 437
// before it is imported, names and subject included. Text that declares
// nothing, or code page 437 itself, is taken byte for byte.

#include <string>
#include <string_view>

namespace charset {

// The identifier of the first CHRS or CHARSET control line of `text`, in
// upper case ("UTF-8", "LATIN-1", "CP866"); without either, that of a
// CODEPAGE control line, whose number names an IBM code page ("CODEPAGE: 866"
// gives "CP866"); "" when there is none.
std::string declaredIdentifier(std::string_view text);

// The converter's name of the set an identifier declares ("LATIN-1" is
// "ISO-8859-1"); "" when the bytes are code page 437 already or are to be
// taken as they are: CP437, IBMPC, PC-8, ASCII, or no identifier.
std::string sourceSetName(std::string_view identifier);

// `text` in the set named `sourceSet` turned into code page 437. A character
// that code page 437 lacks is transliterated ("€" gives "EUR", "Ж" gives
// "ZH"); one that has no transliteration, and every byte that is not valid
// in the source set, gives a visible "?". A soft return, byte 8Dh where it is
// no character of the set (LATIN-1's C1 control, a lone 8Dh in UTF-8), gives
// nothing: once converted, 8Dh is the letter "ì". False, with `out` equal to `text`,
// when the set is not known here.
bool toCodePage437(std::string_view text, const std::string& sourceSet, std::string& out);

// A stored message as the import takes it.
struct CodePage437Message {
  // The whole N.msg, header included, with its names, subject and text in
  // code page 437 as its CHRS line declares; unchanged when it declares
  // nothing, code page 437 or a set not known here. A converted name or
  // subject is cut to leave its field's closing NUL. A " * Origin: " or
  // "SEEN-BY: " that only a transliteration made has those bytes as "?",
  // so that the text is not cut there.
  std::string bytes;
  // No soft return is left in the text: the declared set's were dropped on
  // the way into code page 437 (a byte 8Dh that is no character of the set),
  // or the text declares code page 437 itself, which has a letter at 8Dh.
  // False for text that declares nothing, ASCII or a set not known here: 8Dh
  // is still the network's soft return.
  bool softReturnsGone = false;
};

CodePage437Message storedMessageInCodePage437(std::string_view storedMessage);
// The same, taking the bytes over: a message that needs no conversion is
// not copied.
CodePage437Message storedMessageInCodePage437(std::string&& storedMessage);

}  // namespace charset
