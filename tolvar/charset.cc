#include "tolvar/charset.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/text.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/text_conversion.h"

namespace charset {

namespace {

constexpr std::string_view kChrsKludge = "\x01" "CHRS:";
constexpr std::string_view kCharsetKludge = "\x01" "CHARSET:";
constexpr std::string_view kCodePageKludge = "\x01" "CODEPAGE:";
constexpr unsigned char kSoftReturn = 0x8D;
constexpr std::uint32_t kSoftReturnCodePoint = 0x8D;  // a C1 control where a set puts 8Dh
constexpr char kUnknown = '?';
constexpr const char* kCodePoints = "UTF-32LE";
constexpr const char* kTarget = "CP437//TRANSLIT";
constexpr std::size_t kCodePointSize = 4;

// Identifiers of the network whose converter names differ; any other
// identifier is handed to the converter as it is written (CP866, CP1251,
// KOI8-R, ISO-8859-5, ...).
struct Alias {
  std::string_view identifier;
  std::string_view setName;  // "" for text taken as it is
  bool codePage437 = false;  // taken as it is, 8Dh is the letter of code page 437
};
constexpr std::array kAliases = {
    Alias{"CP437", "", true},
    Alias{"IBMPC", "", true},
    Alias{"PC-8", "", true},
    Alias{"ASCII", ""},
    Alias{"UTF-8", "UTF-8"},
    Alias{"UTF8", "UTF-8"},
    Alias{"LATIN-1", "ISO-8859-1"},
    Alias{"LATIN-2", "ISO-8859-2"},
    Alias{"LATIN-5", "ISO-8859-9"},
    Alias{"LATIN-9", "ISO-8859-15"},
    Alias{"MAC", "MACINTOSH"},
    Alias{"CP10000", "MACINTOSH"},
};

// One conversion descriptor, closed with its owner.
struct Converter {
  Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle;
};

// A character locale for the converter: its transliterations come from the
// locale in effect on the thread while it converts.
struct CharacterLocale {
  explicit CharacterLocale(const char* name)
      : locale(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {}
  ~CharacterLocale() {
    if (locale != nullptr) freelocale(locale);
  }
  CharacterLocale(const CharacterLocale&) = delete;
  CharacterLocale& operator=(const CharacterLocale&) = delete;
  locale_t locale;
};

// Runs `converter` over `in` into `out`. Returns the number of input bytes
// taken; stops early at the first input it cannot convert (errno says why).
std::size_t convertRun(const Converter& converter, std::string_view in, std::string& out,
                       int& error) {
  char* inPos = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  error = 0;
  while (inLeft > 0) {
    char piece[4096];
    char* outPos = piece;
    std::size_t outLeft = sizeof piece;
    const std::size_t result = iconv(converter.handle, &inPos, &inLeft, &outPos, &outLeft);
    const int callError = result == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(piece, static_cast<std::size_t>(outPos - piece));
    if (callError != 0 && callError != E2BIG) {
      error = callError;
      break;
    }
  }
  // Flush a converter that keeps state.
  char piece[64];
  char* outPos = piece;
  std::size_t outLeft = sizeof piece;
  iconv(converter.handle, nullptr, nullptr, &outPos, &outLeft);
  out.append(piece, static_cast<std::size_t>(outPos - piece));
  return in.size() - inLeft;
}

void appendCodePoint(std::string& codePoints, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    codePoints += static_cast<char>((value >> shift) & 0xFF);
  }
}

// Source bytes into code points; a byte that is not valid in the source
// set, and an incomplete sequence at the end, give "?". A byte 8Dh that is
// no character of the set (not valid, as a lone 8Dh in UTF-8 or CP1252 is)
// is the network's soft return and gives nothing.
bool decodeSource(std::string_view text, const std::string& sourceSet, std::string& codePoints) {
  Converter decoder(kCodePoints, sourceSet.c_str());
  if (!decoder.ok()) return false;
  while (!text.empty()) {
    int error = 0;
    const std::size_t taken = convertRun(decoder, text, codePoints, error);
    text.remove_prefix(taken);
    if (text.empty()) break;
    if (error == EINVAL) {
      appendCodePoint(codePoints, static_cast<unsigned char>(kUnknown));
      break;
    }
    if (static_cast<unsigned char>(text.front()) != kSoftReturn)
      appendCodePoint(codePoints, static_cast<unsigned char>(kUnknown));
    text.remove_prefix(1);
  }
  return true;
}

// One character through the converter with the transliterations of
// `locale`; "?" when it cannot be converted. An invisible character (a
// zero-width space, a byte-order mark) gives nothing.
std::string convertOne(const Converter& encoder, const CharacterLocale& locale,
                       std::string_view codePoint) {
  if (locale.locale == nullptr) return std::string(1, kUnknown);
  const locale_t previous = uselocale(locale.locale);
  std::string out;
  int error = 0;
  const bool whole = convertRun(encoder, codePoint, out, error) == codePoint.size();
  uselocale(previous);
  return whole ? out : std::string(1, kUnknown);
}

// Code points into code page 437, one character at a time beyond ASCII. The
// plain locale's table knows Cyrillic ("Ж" gives "ZH"), the UTF-8 locale's
// table knows letters with marks ("ő" gives "o"); each gives "?" for what it
// does not know, and the second is asked only then. The C1 control that a
// set such as LATIN-1 has at 8Dh is the soft return and gives nothing.
// `beyondAscii`, when given, tells for every byte of `out` whether a
// character beyond ASCII gave it.
bool encodeCodePage437(std::string_view codePoints, std::string& out,
                       std::vector<bool>* beyondAscii) {
  Converter encoder(kTarget, kCodePoints);
  if (!encoder.ok()) return false;
  const CharacterLocale plain("C");
  const CharacterLocale marks("C.UTF-8");
  const std::string unknown(1, kUnknown);
  for (std::size_t at = 0; at + kCodePointSize <= codePoints.size(); at += kCodePointSize) {
    const std::string_view one = codePoints.substr(at, kCodePointSize);
    std::uint32_t value = 0;
    for (std::size_t i = kCodePointSize; i-- > 0;) {
      value = value << 8 | static_cast<unsigned char>(one[i]);
    }
    if (value < 0x80) {  // ASCII is the same in code page 437
      out += static_cast<char>(value);
      if (beyondAscii) beyondAscii->push_back(false);
      continue;
    }
    if (value == kSoftReturnCodePoint) continue;
    std::string converted = convertOne(encoder, plain, one);
    if (converted == unknown) converted = convertOne(encoder, marks, one);
    out += converted;
    if (beyondAscii) beyondAscii->resize(out.size(), true);
  }
  return true;
}

bool convertText(std::string_view text, const std::string& sourceSet, std::string& out,
                 std::vector<bool>* beyondAscii) {
  out.clear();
  std::string codePoints;
  if (!decodeSource(text, sourceSet, codePoints) ||
      !encodeCodePage437(codePoints, out, beyondAscii)) {
    out.assign(text);
    return false;
  }
  return true;
}

// A cut mark of the text conversion (" * Origin: ", "SEEN-BY: ") that a
// transliteration helped to make (U+2010, a typographic hyphen, gives "-";
// a fullwidth S gives "S") was no origin or seen-by line of the message:
// the bytes the transliteration gave become "?", so that the text after them
// is not cut off.
void breakMadeCutMarks(std::string& text, const std::vector<bool>& beyondAscii) {
  for (const std::string_view mark : {kOriginLineStart, kSeenByLineStart}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
      for (std::size_t i = at; i < at + mark.size(); ++i)
        if (beyondAscii[i]) text[i] = kUnknown;
    }
  }
}

// A header text field converted in place: its value up to the first NUL,
// cut to leave one NUL, padded with NULs. A field without a NUL reads as
// empty and is left as it is.
void convertField(std::string& message, std::size_t at, std::size_t width,
                  const std::string& sourceSet) {
  const std::string_view field = std::string_view(message).substr(at, width);
  const std::size_t end = field.find('\0');
  if (end == std::string_view::npos) return;
  std::string converted;
  toCodePage437(field.substr(0, end), sourceSet, converted);
  converted.resize(width - 1, '\0');
  converted.resize(width, '\0');
  message.replace(at, width, converted);
}

}  // namespace

namespace {

// The first word of a control line's value, from `start` on.
std::string_view kludgeValue(std::string_view text, std::size_t start) {
  const std::size_t first = text.find_first_not_of(' ', start);
  if (first == std::string_view::npos) return "";
  constexpr std::string_view kEnds(" \r\n\0\x01", 5);
  const std::size_t last = text.find_first_of(kEnds, first);
  return text.substr(first, last == std::string_view::npos ? std::string_view::npos : last - first);
}

}  // namespace

std::string declaredIdentifier(std::string_view text) {
  // The first place of each kludge, found in one pass over the text's
  // control bytes (every kludge begins with one).
  std::size_t chrs = std::string_view::npos;
  std::size_t older = std::string_view::npos;
  std::size_t codePage = std::string_view::npos;
  for (std::size_t at = text.find('\x01'); at != std::string_view::npos; at = text.find('\x01', at + 1)) {
    const std::string_view here = text.substr(at);
    if (chrs == std::string_view::npos && here.starts_with(kChrsKludge)) chrs = at;
    if (older == std::string_view::npos && here.starts_with(kCharsetKludge)) older = at;
    if (codePage == std::string_view::npos && here.starts_with(kCodePageKludge)) codePage = at;
  }
  if (chrs != std::string_view::npos && (older == std::string_view::npos || chrs < older))
    return text::upperAZ(kludgeValue(text, chrs + kChrsKludge.size()));
  if (older != std::string_view::npos)
    return text::upperAZ(kludgeValue(text, older + kCharsetKludge.size()));
  // Older software names the IBM code page by its number: "CODEPAGE: 866".
  if (codePage == std::string_view::npos) return "";
  const std::string_view value = kludgeValue(text, codePage + kCodePageKludge.size());
  const bool number =
      !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
  return number ? "CP" + std::string(value) : text::upperAZ(value);
}

std::string sourceSetName(std::string_view identifier) {
  const std::string upper = text::upperAZ(identifier);
  for (const Alias& alias : kAliases) {
    if (alias.identifier == upper) return std::string(alias.setName);
  }
  return upper;
}

bool toCodePage437(std::string_view text, const std::string& sourceSet, std::string& out) {
  return convertText(text, sourceSet, out, nullptr);
}

namespace {

// True for an identifier of code page 437 itself, whose bytes are taken as
// they are.
bool isCodePage437(std::string_view identifier) {
  const std::string upper = text::upperAZ(identifier);
  for (const Alias& alias : kAliases) {
    if (alias.identifier == upper) return alias.codePage437;
  }
  return false;
}

}  // namespace

CodePage437Message storedMessageInCodePage437(std::string_view storedMessage) {
  return storedMessageInCodePage437(std::string(storedMessage));
}

CodePage437Message storedMessageInCodePage437(std::string&& storedMessage) {
  CodePage437Message result;
  std::string& message = result.bytes;
  message = std::move(storedMessage);
  if (message.size() <= kFtsHeaderSize) return result;
  const std::string_view text = std::string_view(message).substr(kFtsHeaderSize);
  const std::string identifier = declaredIdentifier(text);
  // Text that declares nothing, most of it, is taken as it is.
  if (identifier.empty()) return result;
  const std::string sourceSet = sourceSetName(identifier);
  if (sourceSet.empty()) {
    result.softReturnsGone = isCodePage437(identifier);
    return result;
  }
  std::string converted;
  std::vector<bool> beyondAscii;
  if (!convertText(text, sourceSet, converted, &beyondAscii)) return result;
  breakMadeCutMarks(converted, beyondAscii);
  message.replace(kFtsHeaderSize, std::string::npos, converted);
  convertField(message, kFtsFromAt, kFtsFromSize, sourceSet);
  convertField(message, kFtsToAt, kFtsToSize, sourceSet);
  convertField(message, kFtsSubjectAt, kFtsSubjectSize, sourceSet);
  result.softReturnsGone = true;
  return result;
}

}  // namespace charset
