// conf.dat and the conference lookup; with them the other small readers of
// the conference files: a state record tolvar.dat and the last line of a
// message.ndx.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/conference.h"
#include "common/config.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"

using fuzz_support::check;

namespace {

// What the lookup must give for the conference number text `numberText`.
void checkLookup(std::string_view numberText, std::string_view name,
                 const std::vector<ConferenceGroup>& groups, std::string_view bytes) {
  AreaEntry area;
  area.confNumberText = std::string(numberText);
  area.name = std::string(name);
  ConferenceEntry found;
  const bool ok = findConference(area, groups, found);

  const std::string key = std::string(numberText) + ";";
  const ConferenceGroup* expected = nullptr;
  for (const ConferenceGroup& group : groups) {
    if (std::string_view(group.line1).starts_with(key)) {
      expected = &group;
      break;
    }
  }
  if (groups.empty()) {
    check(!ok, "nothing is found in an empty list", bytes);
  } else if (numberText == "0") {
    check(ok && found.name == "MainBoard" && found.directoryText.empty(), "conference 0",
          bytes);
  } else if (expected == nullptr) {
    check(!ok, "a conference that is not listed is not found", bytes);
  } else {
    check(ok, "a listed conference is found", bytes);
    check(found.directoryText == expected->line2, "directory of the first group", bytes);
    // The name is the text after the first ";" of line 1.
    const std::string listedName = expected->line1.substr(expected->line1.find(';') + 1);
    check(found.name == (name.empty() ? listedName : std::string(name)), "conference name",
          bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::vector<ConferenceGroup> groups = parseConferenceList(bytes);
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  check(groups.size() == (lines.size() + 4) / 5, "one group per five lines", bytes);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    check(groups[i].line1 == lines[5 * i], "group line 1", bytes);
    check(groups[i].line2 == (5 * i + 1 < lines.size() ? lines[5 * i + 1] : ""), "group line 2",
          bytes);
  }

  // Every number that a group names, every first line of the input as a
  // number text, and the usual ones.
  std::vector<std::string> numbers = {"0", "1", "2", ""};
  for (const ConferenceGroup& group : groups)
    numbers.push_back(group.line1.substr(0, group.line1.find(';')));
  if (!lines.empty()) numbers.push_back(lines.front());
  for (const std::string& number : numbers) {
    checkLookup(number, "", groups, bytes);
    checkLookup(number, "Given", groups, bytes);
  }

  // tolvar.dat: what is read is written back byte for byte.
  const ConfStateRecord record = decodeStateRecord(bytes);
  std::string first(bytes.substr(0, kStateRecordSize));
  first.resize(kStateRecordSize, '\0');
  check(encodeStateRecord(record) == first, "state record round trip", bytes);

  // message.ndx: the number on its last line.
  (void)lastIndexNumberOf(bytes);
  return 0;
}
