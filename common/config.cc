/*
 * Turns the bytes of the settings file into a RunConfig and reports what is wrong with them.
 * readConfig drives the run: it checks the length, reads the file and hands the same bytes first
 * to configWarnings, which collects likely mistakes, and then to parseConfig, which fills the
 * settings and returns the first error that ends the run. The two walk the lines separately, so a
 * change to how keys match or how repeated conferences are dropped has to be made in both. Nothing
 * is kept between calls; results travel in the RunConfig and the returned texts.
 */
#include "common/config.h"

#include <algorithm>
#include <utility>

#include "common/fts_address.h"
#include "common/keep_count.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/files.h"
#include "platform/read_check.h"

namespace {

constexpr std::int64_t kMinimumConfigSize = 20;
constexpr std::size_t kShownOriginLength = 55;
constexpr const char* kSizeError = "+++ ERROR reading Tolvar.cnf file !";
constexpr const char* kErrorPrefix = "+++ ERROR in Tolvar.cfg ! - ";

// The value of a line after its key: case kept, trailing spaces removed,
// leading spaces kept.
std::string valueAfter(std::string_view line, std::string_view key) {
  // The line must start with the key, in whatever case: the cut goes by the key's length, and
  // substr throws when the line is shorter than that.
  return text::trimRight(line.substr(key.size()));
}

// `key` has to be lower case, since `lowered` is. A line shorter than the key compares unequal
// instead of being read past its end.
bool startsWithKey(const std::string& lowered, std::string_view key) {
  return lowered.compare(0, key.size(), key) == 0;
}

// Every key of the file, whichever program reads it.
constexpr std::string_view kKnownKeys[] = {"address,", "origin,", "echolog,", "dunmere,",
                                           "dayfirst", "fidolist,", "area,"};

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A line that looks like a setting: a letter at its start, or a word right
// at its start followed by a comma.
bool looksLikeSetting(std::string_view line) {
  // Past this test the first byte is no letter, so the word that counts starts with a digit, "_"
  // or "-": "1,General" passes, while "-- a rule" stops at the blank and fails.
  if (!line.empty() && isLetter(line.front())) return true;
  std::size_t i = 0;
  while (i < line.size() && isWordCharacter(line[i])) ++i;
  return i > 0 && i < line.size() && line[i] == ',';
}

// A key that parseConfig reads but kKnownKeys lacks would take effect and still be warned about as
// unknown.
bool isKnownKey(const std::string& lowered) {
  for (std::string_view key : kKnownKeys)
    if (startsWithKey(lowered, key)) return true;
  return false;
}

// A line as a warning quotes it: control bytes in caret form ("^I" for a
// tab), so that none moves the screen or shows as a glyph.
std::string visibleText(std::string_view line) {
  std::string shown;
  for (char c : line) {
    // Plain char may be signed: without the cast 0xAD would be negative, pass the test for bytes
    // under 32 and come out as a caret pair.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32) {
      shown += '^';
      // Tab is 9, and 9 + 64 is 73, "I"; escape is 27 and gives 91, "[".
      shown += static_cast<char>(byte + 64);
    } else if (byte == 127) {
      shown += "^?";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string warningText(std::size_t lineNumber, std::string_view what, std::string_view line) {
  return "+++ WARNING Tolvar.cfg line " + std::to_string(lineNumber) + ", " + std::string(what) +
         ": \"" + visibleText(line) + "\"";
}

void showWarnings(console::Screen& screen, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) console::showWarning(screen, warning);
}

// The conference number text of an area line, as splitAreaText reads it.
std::string areaConference(const std::string& line) {
  // Going through splitAreaText yields the same text that parseConfig compares, so the line warned
  // about as repeated is the line that gets left out.
  AreaEntry area;
  splitAreaText(valueAfter(line, "area,"), area);
  return area.confNumberText;
}

void showSummaryLine(console::Screen& screen, std::string_view label, std::string_view value) {
  screen.write(label);
  screen.tabTo(18);
  screen.write(value);
  screen.lineEnd();
}

}  // namespace

bool splitAreaText(std::string_view areaText, AreaEntry& area) {
  area.text = std::string(areaText);
  // Positions count from 1 and a 0 from text::find means not found. In "1,General,2:254/108,EP,200
  // messages" the commas stand at 2, 10, 20 and 23.
  std::size_t commas[4] = {0, 0, 0, 0};
  std::size_t from = 1;
  int found = 0;
  for (; found < 4; ++found) {
    std::size_t at = text::find(areaText, ",", from);
    if (at == 0) break;
    commas[found] = at;
    from = at + 1;
  }
  // The text strictly between two commas: for 2 and 10, seven characters from position 3,
  // "General". Neighbouring commas give length 0 and an empty field.
  auto between = [&](std::size_t a, std::size_t b) {
    return std::string(text::mid(areaText, a + 1, b - a - 1));
  };
  area.confNumberText = std::string(found >= 1 ? text::left(areaText, commas[0] - 1) : areaText);
  area.confNumber = static_cast<long>(text::readWhole(area.confNumberText));
  area.name = found >= 2 ? between(commas[0], commas[1]) : "";
  area.originAddress = found >= 3 ? between(commas[1], commas[2]) : "";
  // A fourth comma ends the flags, and what follows it goes to keepText with its own commas:
  // "3,a,b,c,d,e" gives flags "c" and keep text "d,e". Without one the flags run to the end.
  if (found >= 4) {
    area.flags = between(commas[2], commas[3]);
    area.keepText = std::string(text::mid(areaText, commas[3] + 1));
  } else {
    area.flags = found >= 3 ? std::string(text::mid(areaText, commas[2] + 1)) : "";
    area.keepText.clear();
  }
  return found >= 3;
}

bool hasFlag(std::string_view flags, char letter) {
  return text::contains(text::upperAZ(flags), text::upperAZ(std::string_view(&letter, 1)));
}

bool hasLockFlag(std::string_view flags) { return flags.find('L') != std::string_view::npos; }

std::string parseConfig(std::string_view bytes, ConfigForm form, RunConfig& config) {
  // Drops whatever an earlier call left, so a RunConfig can be reused.
  config = RunConfig{};
  config.echoLogName.clear();
  const bool tolvar = form == ConfigForm::Tolvar;
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  std::vector<std::string> areaLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string lowered = text::lowerAZ(line);
    // Addresses pile up in file order, while for the single settings below a later line replaces
    // an earlier one.
    if (tolvar && startsWithKey(lowered, "address,"))
      config.addresses.push_back(valueAfter(line, "address,"));
    if (startsWithKey(lowered, "origin,")) config.defaultOrigin = valueAfter(line, "origin,");
    if (tolvar && startsWithKey(lowered, "echolog,"))
      config.echoLogName = valueAfter(line, "echolog,");
    if (startsWithKey(lowered, "dunmere,")) config.dunmereDir = valueAfter(line, "dunmere,");
    // The key has no comma and what follows it is not looked at: "dayfirst=yes" and a bare
    // "dayfirst" both switch it on.
    if (tolvar && startsWithKey(lowered, "dayfirst")) config.dayFirst = true;
    if (tolvar && startsWithKey(lowered, "fidolist,"))
      config.userListPath = valueAfter(line, "fidolist,");
    if (startsWithKey(lowered, "area,")) {
      AreaEntry area;
      splitAreaText(valueAfter(line, "area,"), area);
      area.lineNumber = i + 1;
      config.areas.push_back(area);
      // Kept in step with config.areas, index by index, so that an error can quote the line as
      // written.
      areaLines.push_back(line);
    }
  }
  if (config.echoLogName.empty()) config.echoLogName = "Echotoss.log";

  // The same conference twice would be worked on twice and counted twice:
  // a later line for it is left out (and warned about), whatever it holds.
  std::vector<AreaEntry> once;
  std::vector<std::string> onceLines;
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    // Texts are compared, not numbers, so "01" and "1" are two conferences.
    const bool repeated = std::any_of(once.begin(), once.end(), [&](const AreaEntry& earlier) {
      return earlier.confNumberText == config.areas[i].confNumberText;
    });
    if (repeated) continue;
    // Both vectors must take or skip the same index, or the errors below would quote the wrong
    // line.
    once.push_back(std::move(config.areas[i]));
    onceLines.push_back(std::move(areaLines[i]));
  }
  config.areas = std::move(once);
  areaLines = std::move(onceLines);

  // The first address is the main one, so an empty first value is refused even when a good address
  // follows.
  if (tolvar && (config.addresses.empty() || config.addresses.front().empty()))
    return "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS";
  if (tolvar) {
    for (const std::string& address : config.addresses) {
      if (!hasAddressShape(address))
        return std::string(kErrorPrefix) + "address needs \":\" and \"/\": address," +
               visibleText(address);
    }
  }
  // Runs after the repeats are gone, so a malformed line for a conference already seen does not
  // end the run. The text is split again because the result of the first split was not kept.
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    AreaEntry check;
    if (!splitAreaText(config.areas[i].text, check))
      return std::string(kErrorPrefix) + "area line needs 3 commas: " + visibleText(areaLines[i]);
    // Purnox accepts "area,1,,junk," because this test is skipped for it.
    if (tolvar && !hasAddressShape(check.originAddress))
      return std::string(kErrorPrefix) + "area address needs \":\" and \"/\": " +
             visibleText(areaLines[i]);
  }
  return "";
}

std::vector<std::string> configWarnings(std::string_view bytes, ConfigForm form) {
  const bool tolvar = form == ConfigForm::Tolvar;
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  std::vector<std::pair<std::size_t, std::string>> found;  // line number, warning
  // The settings in effect: the last line of each key wins.
  std::size_t dunmereLine = 0;
  std::size_t userListLine = 0;
  std::vector<std::pair<std::string, std::size_t>> conferences;  // number text, first line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string lowered = text::lowerAZ(line);
    if (!isKnownKey(lowered) && looksLikeSetting(line))
      found.emplace_back(i + 1, warningText(i + 1, "unknown key, ignored", line));
    if (startsWithKey(lowered, "dunmere,")) dunmereLine = i + 1;
    if (tolvar && startsWithKey(lowered, "fidolist,")) userListLine = i + 1;
    if (!startsWithKey(lowered, "area,")) continue;
    const std::string number = areaConference(line);
    const auto earlier = std::find_if(conferences.begin(), conferences.end(),
                                      [&](const auto& seen) { return seen.first == number; });
    if (earlier != conferences.end()) {
      found.emplace_back(i + 1, warningText(i + 1,
                                            "conference " + visibleText(number) + " is on line " +
                                                std::to_string(earlier->second) +
                                                " already, line left out",
                                            line));
      continue;
    }
    // Holds the first line of a conference, so a third area line is also told about the first, not
    // the second.
    conferences.emplace_back(number, i + 1);
    if (tolvar) continue;
    AreaEntry area;
    splitAreaText(valueAfter(line, "area,"), area);
    const KeepCount keep = readKeepCount(area.keepText);
    if (keep.wellFormed) continue;
    // `named` picks the wording: "3 messages kept" has its extra words ignored, while "three
    // messages" trims nothing.
    found.emplace_back(i + 1, warningText(i + 1,
                                          keep.named ? "keep count is not \"<number> messages\", "
                                                       "words after \"messages\" ignored"
                                                     : "keep count is not \"<number> messages\", "
                                                       "nothing trimmed",
                                          line));
  }
  // An empty Dunmere directory is the current one; an empty user list is
  // reported by the netmail lookup as not configured.
  if (dunmereLine != 0 &&
      !platform::directoryExists(valueAfter(lines[dunmereLine - 1], "dunmere,"))) {
    found.emplace_back(dunmereLine, warningText(dunmereLine, "no such folder",
                                                lines[dunmereLine - 1]));
  }
  if (userListLine != 0) {
    const std::string value = valueAfter(lines[userListLine - 1], "fidolist,");
    if (!value.empty() && !platform::fileExists(value)) {
      found.emplace_back(userListLine, warningText(userListLine, "no such file",
                                                   lines[userListLine - 1]));
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> warnings;
  for (auto& [lineNumber, warning] : found) warnings.push_back(std::move(warning));
  return warnings;
}

bool readConfig(console::Screen& screen, ConfigForm form, RunConfig& config) {
  const bool tolvar = form == ConfigForm::Tolvar;
  std::string bytes;
  if (platform::fileLength(kConfigFileName) < kMinimumConfigSize ||
      !platform::readFile(kConfigFileName, bytes)) {
    const platform::FileProblem problem =
        platform::unusableFile(kConfigFileName, kMinimumConfigSize);
    if (tolvar) {
      console::writeErrorLine(screen, kSizeError);
      if (problem.found()) screen.setColour(12, 0);
    } else {
      screen.countError(kSizeError);
      screen.writeLine(kSizeError);
    }
    // What was tried and why it failed, in the colour of the line above.
    if (problem.found()) console::writeErrorDetail(screen, {problem.hostPath, problem.reason});
    if (tolvar) screen.setColour(7, 0);
    return false;
  }
  screen.setCursor(4, 1);
  screen.hideCursor();
  // Set before the clearing, so that the emptied cells of the row take colour 7 too.
  screen.setColour(7, 0);
  // The summary's first row stands where the start screen said what it reads.
  screen.clearToRowEnd();

  const std::vector<std::string> warnings = configWarnings(bytes, form);
  std::string error = parseConfig(bytes, form, config);
  if (!error.empty()) {
    // A mistyped "address," key is the likely cause of the missing address.
    showWarnings(screen, warnings);
    console::writeErrorLine(screen, error);
    return false;
  }

  const std::string shownOrigin(text::left(config.defaultOrigin, kShownOriginLength));
  showSummaryLine(screen, "Default Origin:", shownOrigin);
  if (tolvar) {
    std::string akas;
    for (const std::string& address : config.addresses) akas += address + "  ";
    showSummaryLine(screen, "AKA's:", akas);
    showSummaryLine(screen, "Dunmere dir:", config.dunmereDir);
    showSummaryLine(screen, "echotoss log:", config.echoLogName);
    showSummaryLine(screen, "Fido list:", config.userListPath);
    showSummaryLine(screen, "Date format:", config.dayFirst ? "DD:MM:YY" : "MM:DD:YY");
    screen.write("Areas found: ");
  } else {
    showSummaryLine(screen, "DunMere dir:", config.dunmereDir);
    screen.write("Areas found:");
  }
  // One column short of the 18 used by the other rows: the number's text puts its first digit in
  // column 18, in line with the values above.
  screen.tabTo(17);
  screen.write(console::numberItem(static_cast<long long>(config.areas.size())));
  screen.lineEnd();
  showWarnings(screen, warnings);
  screen.settle();
  return true;
}
