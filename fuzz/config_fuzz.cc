// Tolvar.cfg: the whole file in both forms, each line as an area text and as
// an address.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/fts_address.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"

using fuzz_support::check;

namespace {

void checkAreaText(std::string_view text) {
  AreaEntry area;
  const bool complete = splitAreaText(text, area);
  check(area.text == text, "area text kept", text);
  if (complete) {
    // The fields and their commas give back the whole text.
    std::string joined = area.confNumberText + "," + area.name + "," + area.originAddress + "," +
                         area.flags;
    if (joined.size() < text.size()) joined += "," + area.keepText;
    check(joined == text, "area fields join to the text", text);
  }
  (void)hasFlag(area.flags, 'N');
  (void)hasLockFlag(area.flags);
}

void checkAddress(std::string_view text) {
  const FtsAddress a = parseFtsAddress(text);
  (void)fullForm(a);
  (void)netForm(a);
  (void)numericForm(a.zone, a.net, a.node);
  (void)originForm(a);
  check(a.zoneText.empty() || a.zoneText.front() != ' ', "zone text without leading spaces", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ConfigForm form : {ConfigForm::Tolvar, ConfigForm::Purnox}) {
    RunConfig config;
    const std::string error = parseConfig(bytes, form, config);
    check(!config.echoLogName.empty(), "echo log name set", bytes);
    if (error.empty() && form == ConfigForm::Tolvar)
      check(!config.addresses.empty() && !config.addresses.front().empty(),
            "a usable configuration has a main address", bytes);
    for (const AreaEntry& area : config.areas) checkAreaText(area.text);
  }
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  for (const std::string& line : lines) {
    checkAreaText(line);
    checkAddress(line);
  }
  checkAddress(bytes);
  return 0;
}
