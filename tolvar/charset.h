#pragma once
// Character sets of network mail. The BBS shows code page 437. A stored
// message may declare the set of its text in a control line
// 01h "CHRS: <identifier> <level>" (older software writes "CHARSET:");
// text in another set is turned into code page 437 before it is imported,
// names and subject included. Text that declares nothing, or code page 437
// itself, is taken byte for byte.

#include <string>
#include <string_view>

namespace charset {

// The identifier of the first CHRS or CHARSET control line of `text`, in
// upper case ("UTF-8", "LATIN-1", "CP866"); "" when there is none.
std::string declaredIdentifier(std::string_view text);

// The converter's name of the set an identifier declares ("LATIN-1" is
// "ISO-8859-1"); "" when the bytes are code page 437 already or are to be
// taken as they are: CP437, IBMPC, PC-8, ASCII, or no identifier.
std::string sourceSetName(std::string_view identifier);

// `text` in the set named `sourceSet` turned into code page 437. A character
// that code page 437 lacks is transliterated ("€" gives "EUR", "Ж" gives
// "ZH"); one that has no transliteration, and every byte that is not valid
// in the source set, gives a visible "?". False, with `out` equal to `text`,
// when the set is not known here.
bool toCodePage437(std::string_view text, const std::string& sourceSet, std::string& out);

// The whole N.msg, header included, with its names, subject and text in code
// page 437 as its CHRS line declares; unchanged when it declares nothing, code
// page 437 or a set not known here. A converted name or subject is cut to
// leave its field's closing NUL.
std::string storedMessageInCodePage437(std::string_view storedMessage);

}  // namespace charset
