// The conversion of a stored message's text against the byte-by-byte rules:
// the same bytes, handed on in the same pieces, and the same bytes appended
// whole. The conversion copies runs of plain bytes found with vector
// compares, so the rules must hold wherever a line, a word or a byte of its
// own rules falls against those 16-byte steps and the line's room.
//
// The first input byte steers the run: bit 0 the origin flag, bit 1 whether
// 8Dh is a letter, bits 2-7 a repeat count for the text (long texts reach
// the size at which pending text is handed on). The rest is the text behind
// a 190-byte header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tests/support/text_conversion_reference.h"
#include "tolvar/text_conversion.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned steering = data[0];
  const std::string_view flags = (steering & 1) != 0 ? "O" : "";
  const Byte8D byte8D = (steering & 2) != 0 ? Byte8D::Letter : Byte8D::SoftReturn;
  const std::size_t repeats = 1 + (steering >> 2);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string message(kStoredTextStart, 'H');
  for (std::size_t i = 0; i < repeats; ++i) message += text;

  const auto expected = text_conversion_reference::gatheredByReference(message, flags, byte8D);
  const auto got = text_conversion_reference::gatheredByConversion(message, flags, byte8D);
  check(got.bytes == expected.bytes, "the conversion gives the bytes of the rules", message);
  check(got.pieces == expected.pieces, "the conversion hands on the pieces of the rules", message);
  std::string appended = "before";
  appendConvertedText(message, flags, appended, byte8D);
  check(appended == "before" + expected.bytes, "the appended conversion gives the bytes of the rules", message);
  return 0;
}
