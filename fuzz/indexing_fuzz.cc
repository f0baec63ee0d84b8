// The host's bookkeeping files after an import: the header lines of
// message.txt counted, message.dat and dunletr.dat raised on arbitrary
// bytes. The files keep their length or grow, and a second update with the
// same numbers changes nothing (dunletr.dat: while it is made of whole
// records). dunletr.dat comes out as by looking at every record for every
// user, also for user fields of other lengths cut from message.txt's bytes.
//
// Input byte 0 is the conference number; bytes 1 and 2 are how many of the
// rest are message.dat and then dunletr.dat; what follows is message.txt.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "common/message_base.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/mail_waiting_reference.h"
#include "tolvar/indexing.h"

using fuzz_support::check;

namespace {

// Users cut from the bytes: a length byte (0 to 5), the field, a number byte.
std::vector<AddressedUser> oddUsers(std::string_view bytes) {
  std::vector<AddressedUser> users;
  while (!bytes.empty()) {
    const std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(bytes[0]) % 6, bytes.size() - 1);
    AddressedUser user;
    user.userField = std::string(bytes.substr(1, length));
    bytes.remove_prefix(1 + length);
    user.highest = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) * 4099L;
    if (!bytes.empty()) bytes.remove_prefix(1);
    users.push_back(std::move(user));
  }
  return users;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const long confNumber = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string confHighs(rest.substr(0, std::min<std::size_t>(data[1], rest.size())));
  rest.remove_prefix(confHighs.size());
  const std::string waiting(rest.substr(0, std::min<std::size_t>(data[2], rest.size())));
  rest.remove_prefix(waiting.size());

  MessageTextHighs highs;
  std::vector<std::string> addressedLines;  // the same, line by line
  for (const fuzz_support::DosLine& line : fuzz_support::dosLines(rest)) {
    addHeaderLine(line.text, highs);
    MessageTextHighs one;
    addHeaderLine(line.text, one);
    if (!one.addressed.empty()) addressedLines.emplace_back(line.text);
  }
  for (const AddressedUser& user : highs.addressed)
    check(text::readWhole(user.userField) > 0, "an addressed user has a number above 0",
          user.userField);

  const std::string raised =
      updatedConfHighs(confHighs, confNumber, highs.highestPublic, highs.highestPrivate);
  check(raised.size() >= confHighs.size(), "message.dat keeps its length or grows", confHighs);
  check(updatedConfHighs(raised, confNumber, highs.highestPublic, highs.highestPrivate) == raised,
        "message.dat raised once", confHighs);
  check(raised.find(confHighKey(confNumber)) != std::string::npos,
        "message.dat holds the conference", confHighs);

  const std::string told = updatedMailWaiting(waiting, highs.addressed);
  check(told.size() >= waiting.size(), "dunletr.dat keeps its length or grows", waiting);
  check(told == mail_waiting_reference::updatedByScan(waiting, highs.addressed), "dunletr.dat as by the scan", waiting);
  const std::vector<AddressedUser> odd = oddUsers(rest);
  check(updatedMailWaiting(waiting, odd) == mail_waiting_reference::updatedByScan(waiting, odd),
        "dunletr.dat as by the scan for fields of any length", waiting);
  // A file that has left the 20-byte layout gets its records at the end,
  // where the next update does not look for them; only whole records count.
  std::string_view records = waiting;
  if (records.size() % kBaseRecordSize == 1 && records.back() == kEndOfFile) records.remove_suffix(1);
  bool wholeRecords = records.size() % kBaseRecordSize == 0;
  for (std::size_t at = 0; wholeRecords && at < records.size(); at += kBaseRecordSize)
    wholeRecords = records.substr(at + kBaseRecordSize - 2, 2) == "\r\n";
  if (wholeRecords) {
    check(updatedMailWaiting(told, highs.addressed) == told, "dunletr.dat raised once", waiting);
    check(updatedMailWaiting(waiting, addressedLines) == told,
          "per user as per line of message.txt", waiting);
  }
  return 0;
}
