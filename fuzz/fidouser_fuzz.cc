// Fidouser.lst, the netmail user list: a recipient's name looked up in it
// and the address taken from the line found, end to end, and the helpers
// that split the name and read the address on their own.
//
// Input byte 0 picks the line the name is made from and byte 1 how; the
// rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/text.h"
#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "tolvar/chunked_search.h"
#include "tolvar/conference_context.h"
#include "tolvar/netmail_lookup.h"

using fuzz_support::check;

namespace {

constexpr const char* kFileName = "Fidouser.lst";

bool sameDestination(const NetmailDestination& a, const NetmailDestination& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.intlFlag == b.intlFlag;
}

void checkAddressText(std::string_view addressText) {
  const NetmailDestination before{2, 200, 20, 3, false};
  NetmailDestination destination = before;
  const bool applied = applyUserListAddress(addressText, destination);
  check(applied == (addressText.find('/') != std::string_view::npos), "usable with a /",
        addressText);
  if (!applied) {
    check(sameDestination(destination, before), "nothing changed when not usable", addressText);
    return;
  }
  check(destination.intlFlag == (addressText.find(':') != std::string_view::npos),
        "zone-crossing switch by the :", addressText);
  // The recipient's point is the one the address names, none when it names none.
  const std::size_t slash = addressText.find('/');
  const std::size_t dot = addressText.find('.', slash + 1);
  const std::int16_t named =
      dot == std::string_view::npos ? 0 : text::readInt16(addressText.substr(dot + 1));
  check(destination.point == named, "the point is the address's own", addressText);
}

// "Last, First ..." gives the name "First Last", as a caller writes it.
std::string nameFromLine(std::string_view line, std::uint8_t how) {
  if (how & 1) return std::string(text::left(line, 40));
  const std::size_t comma = line.find(", ");
  if (comma == std::string_view::npos) return std::string(text::left(line, 20));
  const std::string last(line.substr(0, comma));
  std::string first(line.substr(comma + 2));
  first = first.substr(0, first.find("  "));
  if (how & 2) first = text::upperAZ(first);
  return first + " " + last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
  fuzz_support::writeFile(kFileName, file);

  std::vector<std::string> lines;
  platform::splitLines(file, platform::LineReader::LineEnds::Any, lines);
  const std::string toName =
      lines.empty() ? "John Smith" : nameFromLine(lines[data[0] % lines.size()], data[1]);

  ToNameParts parts;
  const bool split = splitToName(toName, parts);
  if (split) {
    check(!parts.last.empty() && parts.last.back() != ' ', "last part trimmed", toName);
    check(parts.first.empty() || parts.first.front() != ' ', "first part trimmed", toName);
    check(parts.first.size() + parts.last.size() < toName.size(), "parts come from the name",
          toName);
  }

  for (const std::string& line : lines) {
    const std::string addressText = userListAddressText(line);
    check(addressText.size() <= 15, "address from the last 15 characters", line);
    check(addressText == text::trim(addressText), "address text trimmed", line);
    checkAddressText(addressText);
    checkAddressText(line);
  }

  // The whole lookup; what it finds is what the helpers give for the line
  // the user-list search returns.
  RunConfig config;
  config.userListPath = kFileName;
  console::Screen screen;
  ConferenceContext context;
  context.confName = "Netmail";
  context.config = &config;
  context.screen = &screen;
  const NetmailDestination start{2, 254, 108, 0, false};
  NetmailDestination destination = start;
  lookupNetmailAddress(context, toName, 12, destination);

  NetmailDestination expected = start;
  if (split) {
    const std::string key = userListKey(parts);
    const std::string found = findTextInFile(kFileName, key);
    if (text::contains(found, text::lowerAZ(key)))
      applyUserListAddress(userListAddressText(found), expected);
  }
  check(sameDestination(destination, expected), "destination from the line found", toName);
  return 0;
}
