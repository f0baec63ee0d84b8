// quellin.usr: every line as the user list reads it, the whole file as the
// import loads it (and as a list made from its lines), and the lookup of a
// sender and a recipient by name under both the memory rules and the disk
// rules.
//
// Input bytes 0-2 steer the run: byte 0 bit 0 grows the file past the
// memory limit and across the reader's piece boundary; bytes 1 and 2 pick
// the lines the two names come from. The rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_base.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "tolvar/user_lookup.h"

using fuzz_support::check;

namespace {

constexpr const char* kFileName = "quellin.usr";

// What a line gives: the name part (up to and including the first ";" from
// column 2 on) and the number between the third ";" and the next "<".
struct UserListLine {
  std::string_view namePart;
  long number = 0;
};

bool referenceLine(std::string_view line, UserListLine& user) {
  if (line.size() < 2) return false;
  const std::size_t first = line.find(';', 1);
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(';', first + 1);
  if (second == std::string_view::npos) return false;
  const std::size_t third = line.find(';', second + 1);
  if (third == std::string_view::npos) return false;
  const std::size_t bracket = line.find('<', third + 1);
  if (bracket == std::string_view::npos) return false;
  user.namePart = line.substr(0, first + 1);
  user.number = static_cast<long>(text::readWhole(line.substr(third + 1, bracket - third - 1)));
  return true;
}

UserNumbers referenceLookup(const std::vector<std::string>& lines, bool diskRules,
                            std::string_view recipient, std::string_view sender) {
  UserNumbers numbers;
  const std::string lowerRecipient = text::lowerAZ(recipient);
  const std::string lowerSender = text::lowerAZ(sender);
  for (const std::string& line : lines) {
    UserListLine user;
    if (!referenceLine(line, user)) continue;
    const std::string lowerName = text::lowerAZ(user.namePart);
    const bool recipientMatches = lowerName.find(lowerRecipient) != std::string::npos &&
                                  (!diskRules || line.find(recipient) != std::string::npos);
    const bool senderMatches = lowerName.find(lowerSender) != std::string::npos &&
                               (!diskRules || line.find(sender) != std::string::npos);
    if (recipientMatches) numbers.recipient = user.number;
    if (senderMatches) numbers.sender = user.number;
    if (!diskRules && numbers.sender > 0 && numbers.recipient != 0) break;
  }
  for (auto [name, number] : {std::pair{recipient, &numbers.recipient},
                              std::pair{sender, &numbers.sender}}) {
    const std::string lower = text::lowerAZ(name);
    if (lower == "all") *number = 0;
    if (lower == "sysop") *number = 1;
  }
  return numbers;
}

// A name as a message may carry it: a piece of a line's name part, in any
// case, or the whole line.
std::string nameFrom(const std::vector<std::string>& lines, std::uint8_t pick) {
  if (lines.empty()) return pick & 1 ? "Sysop" : "";
  const std::string& line = lines[(pick >> 2) % lines.size()];
  std::string name = (pick & 2) ? line : line.substr(0, line.find(';'));
  if (pick & 1) name = text::upperAZ(name);
  return text::trim(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view content(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string file(content);
  if (data[0] & 1)
    file = fuzz_support::repeatedTo(content, platform::LineReader::kPieceSize - 128 + data[0]);

  std::vector<std::string> lines;
  platform::splitLines(file, platform::LineReader::LineEnds::Any, lines);
  fuzz_support::writeFile(kFileName, file);
  const UserList loaded = loadUserList(kFileName);
  const bool diskRules = static_cast<std::int64_t>(file.size()) > kUserListMemoryLimit;
  check(loaded.diskRules == diskRules, "rules by the file's size");
  check(loaded.entries.size() == lines.size(), "one entry per line", file.substr(0, 200));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const UserListEntry& entry = loaded.entries[i];
    check(entry.line == lines[i], "entry holds its line", lines[i]);
    UserListLine expected;
    const bool usable = referenceLine(lines[i], expected);
    check(entry.usable == usable, "line usable", lines[i]);
    if (usable)
      check(entry.lowerNamePart == text::lowerAZ(expected.namePart) && entry.number == expected.number,
            "name part and number", lines[i]);
  }

  const std::string recipient = nameFrom(lines, data[1]);
  const std::string sender = nameFrom(lines, data[2]);
  const UserNumbers found = lookupUserNumber(loaded, recipient, sender);
  const UserNumbers expected = referenceLookup(lines, diskRules, recipient, sender);
  check(found.recipient == expected.recipient && found.sender == expected.sender,
        "user numbers", recipient + " / " + sender);
  const UserNumbers made = lookupUserNumber(makeUserList(lines, diskRules), recipient, sender);
  check(made.recipient == expected.recipient && made.sender == expected.sender,
        "user numbers of the list made from the lines", recipient + " / " + sender);
  return 0;
}
