#include "tolvar/netmail_lookup.h"

#include "tolvar/progress_place.h"

#include "common/run_log.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/read_check.h"
#include "tolvar/chunked_search.h"

namespace {

// The address stands in the last 15 of the 60 characters from the name on.
constexpr std::size_t kAddressWidth = 15;
// The node is read from at most this many characters after the "/": node
// numbers run to 32767, five digits.
constexpr std::size_t kNodeDigits = 5;

// "  INFO ALERT  conference  msg# 12 John Smith": the start of the alert
// lines in Tolvar.log.
std::string alertStart(const ConferenceContext& context, long messageNumber,
                       const ToNameParts& parts) {
  return "  INFO ALERT  " + context.confName + "  msg#" + console::numberJoined(messageNumber) +
         " " + parts.first + " " + parts.last;
}

void writeLog(const ConferenceContext& context, std::string_view mark, std::string_view text) {
  if (context.log != nullptr) context.log->line(mark, text);
}

}  // namespace

bool splitToName(std::string_view toName, ToNameParts& parts) {
  const std::size_t p1 = text::find(toName, " ");
  if (p1 == 0) return false;
  const std::size_t p2 = text::find(toName, " ", p1 + 1);
  const std::size_t split = p2 != 0 ? p2 : p1;
  parts.first = text::trimLeft(text::left(toName, split - 1));
  parts.last = text::trimRight(text::mid(toName, split + 1));
  return !parts.last.empty();
}

std::string userListKey(const ToNameParts& parts) { return parts.last + ", " + parts.first; }

std::string userListAddressText(std::string_view foundText) {
  return text::trim(text::right(foundText, kAddressWidth));
}

bool applyUserListAddress(std::string_view addressText, NetmailDestination& destination) {
  const std::size_t c = text::find(addressText, ":");
  const std::size_t s = text::find(addressText, "/");
  if (s == 0) return false;
  if (c >= 2) {
    // Zones of two or more digits (10:100/5) are as much an address as 2:254/108.
    destination.zone = text::readInt16(text::left(addressText, c - 1));
    destination.net = s > c ? text::readInt16(text::mid(addressText, c + 1, s - c - 1)) : 0;
  } else if (c == 0) {
    destination.net = text::readInt16(text::left(addressText, s - 1));
  }
  const std::string_view nodeText = text::mid(addressText, s + 1, kNodeDigits);
  destination.node = text::readInt16(text::leadingDigits(nodeText));
  // The recipient's point is the one the entry names, none when it names
  // none: the area's own point must not be carried over to the recipient.
  const std::size_t dot = text::find(addressText, ".", s + 1);
  destination.point = dot != 0 ? text::readInt16(text::mid(addressText, dot + 1)) : 0;
  destination.intlFlag = c > 0;
  return true;
}

void lookupNetmailAddress(const ConferenceContext& context, std::string_view toName,
                          long messageNumber, NetmailDestination& destination) {
  console::Screen& screen = *context.screen;
  screen.write(" searching");

  const std::string userList = context.config != nullptr ? context.config->userListPath : "";
  // A configured list that is missing is the same mistake as none at all,
  // and is never created: the next run must show it again.
  const std::string unreadable = userList.empty() ? "" : platform::unreadableReason(userList);
  if (userList.empty() || !unreadable.empty()) {
    const std::string error = " ### ERROR - Fidouser.lst file not found or configured !";
    const std::string detail = "     " + userList + " - " + unreadable;
    if (context.progress != nullptr) {
      // Below the number, where the status row and the next number leave it.
      context.progress->showError(error);
      if (!unreadable.empty()) context.progress->showDetailLine(detail);
    } else {
      screen.countError(error);
      screen.setColour(12, 0);
      screen.write("\r" + error);
      if (!unreadable.empty()) {
        screen.lineEnd();
        screen.write(detail);
      }
      screen.setColour(7, 0);
    }
    writeLog(context, logmark::kAlert,
             alertStart(context, messageNumber, ToNameParts{}) + "  -  Fidouser.lst not found !");
    if (!unreadable.empty())
      writeLog(context, logmark::kAlert, "  " + userList + " - " + unreadable);
    return;
  }

  ToNameParts parts;
  if (!splitToName(toName, parts)) return;

  const std::string key = userListKey(parts);
  const std::string found = findTextInFile(userList, key);
  if (text::contains(text::lowerAZ(found), text::lowerAZ(key)) &&
      applyUserListAddress(userListAddressText(found), destination)) {
    writeLog(context, logmark::kTransfer,
             "  " + parts.first + " " + parts.last + " found with address as..." +
                 numericForm(destination.zone, destination.net, destination.node));
    return;
  }

  const std::string notFound = "  NOT FOUND in Fidouser.lst !";
  screen.write(" !  INFO ALERT msg#" + console::numberJoined(messageNumber) + " " + parts.first +
               " " + parts.last + notFound);
  writeLog(context, logmark::kAlert, alertStart(context, messageNumber, parts) + notFound);
}
