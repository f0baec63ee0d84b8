// Tolvar.cfg: the whole file in both forms with its warnings, each line as
// an area text, as an address and as a keep text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/fts_address.h"
#include "common/keep_count.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"

using fuzz_support::check;

namespace {

// Feeds raw fuzz input to the configuration parser and its line-level helpers, and aborts through
// check when a property fails. The entry point parses the bytes once per ConfigForm and tests the
// resulting areas and warnings, using its own splitLines cut of the same bytes to look up each
// area's line. It then hands every cut line to the three helpers here, whatever kind of line it
// is. Results cast to void are wanted only for the calls themselves, which must survive the input.
void checkAreaText(std::string_view text) {
  AreaEntry area;
  const bool complete = splitAreaText(text, area);
  check(area.text == text, "area text kept", text);
  if (complete) {
    // The fields and their commas give back the whole text.
    std::string joined = area.confNumberText + "," + area.name + "," + area.originAddress + "," +
                         area.flags;
    // A longer text means that a fourth comma followed the flags. "5,Main,2:200/20,N" joins to its
    // full length and gets nothing more; with ",50 messages" behind it the comma and the keep text
    // are added, and a bare comma at the end comes back too.
    if (joined.size() < text.size()) joined += "," + area.keepText;
    check(joined == text, "area fields join to the text", text);
  }
  (void)hasFlag(area.flags, 'N');
  (void)hasLockFlag(area.flags);
}

// A keep text trims only by a number in front of "messages": a typo keeps
// every message.
void checkKeepText(std::string_view text) {
  const KeepCount keep = readKeepCount(text);
  if (keep.named) check(isNumberText(keep.countText), "a named count is a number", text);
  if (!keep.named) check(keep.keep == 0, "no count without a number", text);
  // An implication: only an empty text may be well formed without naming a count.
  check(!keep.wellFormed || text.empty() || keep.named, "a well-formed text names a count", text);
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
    // The main address is demanded only of the Tolvar form parsed without an error, while the echo
    // log name must be set even after one.
    if (error.empty() && form == ConfigForm::Tolvar)
      check(!config.addresses.empty() && !config.addresses.front().empty(),
            "a usable configuration has a main address", bytes);
    std::vector<std::string> lines;
    platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
    for (std::size_t i = 0; i < config.areas.size(); ++i) {
      const AreaEntry& area = config.areas[i];
      checkAreaText(area.text);
      // Each conference once, each area from its own line.
      for (std::size_t j = 0; j < i; ++j)
        check(config.areas[j].confNumberText != area.confNumberText, "a conference once", bytes);
      // Line numbers count from 1. The range test stands first so that 0 or a number past the end
      // never indexes lines; rfind at position 0 is a prefix test.
      check(area.lineNumber >= 1 && area.lineNumber <= lines.size() &&
                text::lowerAZ(lines[area.lineNumber - 1]).rfind("area,", 0) == 0,
            "an area's line number names its line", bytes);
    }
    for (const std::string& warning : configWarnings(bytes, form)) {
      check(warning.rfind("+++ WARNING Tolvar.cfg line ", 0) == 0, "a warning names its line",
            bytes);
      // Without the cast, bytes from 128 up would be negative where char is signed and fail the
      // test.
      for (char c : warning)
        check(static_cast<unsigned char>(c) >= 32 && c != 127, "a warning shows no control byte",
              bytes);
    }
  }
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  for (const std::string& line : lines) {
    checkAreaText(line);
    checkAddress(line);
    checkKeepText(line);
  }
  checkAddress(bytes);
  return 0;
}
