#pragma once
// The text of a stored message turned into the body lines of a BBS record:
// control lines dropped, every line indented by two spaces, lines broken
// before column 79, the text cut before the origin or the first seen-by line.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Pending output is handed on once it grows beyond this many characters, so
// a message of any size is converted without being held whole in the output.
constexpr std::size_t kConvertedFlushSize = 7500;

// The text starts behind the 190-byte header.
constexpr std::size_t kStoredTextStart = 190;

// The text is cut before the origin line (flag O) or the first seen-by line.
constexpr std::string_view kOriginLineStart = " * Origin: ";
constexpr std::string_view kSeenByLineStart = "SEEN-BY: ";

constexpr char kControlByte = 1;
constexpr unsigned char kSoftReturn = 141;
constexpr char kEscape = 27;

// What byte 8Dh is in the text handed to the conversion. In text as it comes
// from the network it is the soft return, which the conversion drops. Text
// whose declared character set was turned into code page 437 had its soft
// returns dropped before that (where the set has no character at 8Dh); an
// 8Dh in it is the letter "ì" and stays.
enum class Byte8D { SoftReturn, Letter };

// Receives the converted text in pieces, in order; nothing is added between
// the pieces.
using TextSink = std::function<void(std::string_view)>;

// `storedMessage` is the whole N.msg, header included. With flag O in
// `flags` the text ends before the first " * Origin: ", without it before the
// first "SEEN-BY: ". The result always ends in CR LF.
void convertMessageText(std::string_view storedMessage, std::string_view flags,
                        const TextSink& write, Byte8D byte8D = Byte8D::SoftReturn);
// The same text, appended to `out` whole.
void appendConvertedText(std::string_view storedMessage, std::string_view flags, std::string& out,
                         Byte8D byte8D = Byte8D::SoftReturn);
std::string convertMessageText(std::string_view storedMessage, std::string_view flags,
                               Byte8D byte8D = Byte8D::SoftReturn);
