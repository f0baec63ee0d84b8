// The pack of a conference on arbitrary message.txt and message.ndx bytes.
// Every kept record comes through line for line (each line then ends in
// CR LF), the dropped ones are gone, and each line of the new index points
// at its record's header line in the new text.
//
// Input byte 0 gives the highest message number, byte 1 the keep count and
// byte 2 how the text is grown (across the reader's 64 KiB pieces); bytes 3
// and 4 are how many of the rest go into the old message.ndx.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_base.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "purnox/message_base_pack.h"

using fuzz_support::check;
using fuzz_support::DosLine;

namespace {

constexpr const char* kDir = "CONF\\";
constexpr std::size_t kReaderPiece = 65536;

bool packHeader(std::string_view line) {
  if (!isHeaderLine(line)) return false;
  const std::size_t end = line.find_last_not_of(' ');
  return end != std::string_view::npos && end + 1 <= 22;
}

struct Expected {
  std::string text;
  std::vector<std::string> headers;
  std::vector<std::size_t> headerOffsets;
  long dropped = 0;
};

Expected expectedPack(std::string_view old, double highest, double keep) {
  Expected e;
  bool keeping = false;
  for (const DosLine& line : fuzz_support::dosLines(old)) {
    if (packHeader(line.text)) {
      const double number = text::readNumber(std::string_view(line.text).substr(13));
      keeping = !(number < highest - keep) && line.text[0] != 'K';
      if (!keeping) {
        ++e.dropped;
        continue;
      }
      e.headers.push_back(line.text);
      e.headerOffsets.push_back(e.text.size());
    }
    if (keeping) e.text += line.text + "\r\n";
  }
  return e;
}

std::string expectedIndexLine(std::string_view header, std::size_t offset) {
  std::string number = text::trim(header.substr(13));
  if (number.size() < 6) number.insert(0, 6 - number.size(), ' ');
  return number + ";" + std::string(header.substr(3, 4)) + ";" +
         std::string(header.substr(8, 4)) + ";" + std::to_string(offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::int64_t highest = data[0] * 4;
  const double keep = data[1] / 2.0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  const std::size_t indexSize = std::min<std::size_t>(rest.size(), data[3] | (data[4] << 8));
  const std::string oldIndex(rest.substr(0, indexSize));
  std::string oldText(rest.substr(indexSize));
  if (data[2] & 1) oldText = fuzz_support::repeatedTo(oldText, kReaderPiece - 64 + (data[2] >> 1));

  fuzz_support::removeFile("CONF/message.bak");
  fuzz_support::writeFile("CONF/message.txt", oldText);
  fuzz_support::writeFile("CONF/message.ndx", oldIndex);

  const PackResult result = packMessageBase(kDir, highest, keep);
  check(result.status == PackStatus::Packed, "the pack finishes", oldText);
  check(!fuzz_support::exists("CONF/message.bak"), "the backup is deleted");

  const Expected expected = expectedPack(oldText, static_cast<double>(highest), keep);
  const std::string newText = fuzz_support::readFile("CONF/message.txt");
  const std::string newIndex = fuzz_support::readFile("CONF/message.ndx");
  check(newText == expected.text, "kept records come through unchanged", oldText);
  check(result.dropped == expected.dropped, "dropped records counted", oldText);

  const std::vector<DosLine> indexLines = fuzz_support::dosLines(newIndex);
  check(indexLines.size() == expected.headers.size(), "one index line per kept record", newIndex);
  check(countIndexLines(kDir) == static_cast<long>(expected.headers.size()),
        "index lines counted", newIndex);
  for (std::size_t i = 0; i < indexLines.size(); ++i) {
    const std::string& line = indexLines[i].text;
    check(line == expectedIndexLine(expected.headers[i], expected.headerOffsets[i]),
          "index line of a kept record", line);
    const std::size_t offset = static_cast<std::size_t>(
        text::readWhole(std::string_view(line).substr(line.rfind(';') + 1)));
    check(std::string_view(newText).substr(offset).starts_with(expected.headers[i] + "\r\n"),
          "the index points at the header line", line);
  }
  return 0;
}
