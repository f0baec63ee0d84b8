// The lines of a BBS message record as the export reads them: the names,
// the subject, the "Date:" line, the address of a netmail "To:" line, and
// every line as a body line of the stored message. No body line may begin,
// for the network's readers, with the control byte 01h.
//
// The first input byte chooses the date order (bit 0) and the short join of
// flag "F" (bit 1); the rest is cut into lines as message.txt is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tolvar/bbs_message_fields.h"
#include "tolvar/stored_message_lines.h"

using fuzz_support::check;

namespace {

void checkLine(std::string_view line, bool dayFirst) {
  const std::string name = bbsNameField(line);
  check(name.size() <= kNameWidth, "name within its width", line);
  check(name.empty() || name.back() != ' ', "name without trailing spaces", line);
  check(name.find("(SysOp)") == std::string::npos, "name cut before (SysOp)", line);

  const std::string subject = bbsSubjectField(line);
  check(subject.size() <= kSubjectWidth, "subject within its width", line);
  check(subject.empty() || subject.back() != ' ', "subject without trailing spaces", line);

  const std::string field = ftsDateTimeField(line, dayFirst);
  check(field.size() == 20, "date and time field of 20 bytes", line);

  if (line.find('/') != std::string_view::npos) {
    const ToLineAddress address = parseToLineAddress(line);
    check(address.toName.empty() || address.toName.back() != ' ',
          "to name without trailing spaces", line);
    check(address.toName.size() <= line.size(), "to name taken from the line", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool dayFirst = data[0] & 1;
  const std::size_t joinThreshold =
      (data[0] & 2) ? msgline::kShortJoinThreshold : msgline::kJoinThreshold;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string body;
  for (const fuzz_support::DosLine& line : fuzz_support::dosLines(bytes)) {
    checkLine(line.text, dayFirst);
    body += msgline::bodyLine(line.text, joinThreshold);
  }
  body += msgline::separator();

  // The stored message's lines end at CR; its readers skip linefeeds and soft
  // returns at the start of a line. The control lines before the body end in
  // CR, so the body begins a line.
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t cr = body.find('\r', start);
    const std::string_view line =
        std::string_view(body).substr(start, cr == std::string::npos ? std::string::npos
                                                                     : cr - start);
    const std::size_t first = line.find_first_not_of("\n\x8d");
    check(first == std::string_view::npos || line[first] != '\x01',
          "a body line reads as a control line", line);
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  return 0;
}
