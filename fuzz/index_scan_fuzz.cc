// The conference scan's reading of message.ndx: every line counted, every
// number above highest found wherever it stands (the last line holding
// highest says nothing of the lines before it), and a scan that carries
// what the last one learnt of the index gives the same answer as one that
// reads it whole.
//
// Input bytes 0-1 give highest; the rest is message.ndx.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "tolvar/conference_scan.h"

using fuzz_support::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const long highest = data[0] | (data[1] << 8);
  const std::string_view index(reinterpret_cast<const char*>(data) + 2, size - 2);
  fuzz_support::writeFile("conf/message.ndx", index);

  // The plain reading: lines by the host's rule, numbers from the first six
  // characters.
  const std::vector<fuzz_support::DosLine> lines = fuzz_support::dosLines(index);
  std::vector<long> above;
  for (const fuzz_support::DosLine& line : lines) {
    const long number = static_cast<long>(text::readWhole(text::left(line.text, 6)));
    if (number > highest) above.push_back(number);
  }
  std::sort(above.begin(), above.end());

  console::Screen screen;
  ConferenceContext context;
  context.directory = (fuzz_support::scratchDir() / "conf").string() + "/";
  context.screen = &screen;
  const ConferenceScan first = scanConference(context, highest);
  check(first.bbsLineCount == static_cast<long>(lines.size()), "every line counted", index);
  check(first.exportList == above, "the numbers above highest", index);
  // Unchanged since: what the first scan learnt stands in for the reading.
  const ConferenceScan second = scanConference(context, highest, first.knownIndex);
  check(second.bbsLineCount == first.bbsLineCount, "known lines as counted", index);
  check(second.exportList == first.exportList, "known numbers as read", index);
  return 0;
}
