#pragma once
// The serial of a message id line. The network's dupe checkers key on
// origin address and serial, so a serial must never repeat for one address:
// serials are counted over the whole system, every conference and every run,
// from the larger of the clock's second count and the last serial handed out
// plus one. The last serial is kept in a state file (message_serial_file.h)
// and recorded there before the serials are used.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Seconds from 1 January 1970, 00:00:00, to `at`, the local time taken as it
// reads; 0 for moments before 1970. Counted in 32 bits (they last into 2106).
std::uint32_t clockSerial(const platform::DateTime& at);

// A run of consecutive serials for the messages of one export pass.
struct SerialBlock {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// `count` (at least 1) serials from the larger of `clockValue` and
// `lastWritten` + 1. A block that would run past the 32-bit range starts
// again from the clock value (from 1 when even that does not fit).
SerialBlock nextSerials(std::uint32_t clockValue, std::uint32_t lastWritten,
                        std::uint32_t count);

// Lower-case hexadecimal without leading zeros, at most eight digits.
std::string serialText(std::uint32_t serial);

// The state file's text: the last serial handed out, as serialText, CR LF.
std::string serialStateText(std::uint32_t lastWritten);
// False when `bytes` is not such a text (one to eight hexadecimal digits,
// upper or lower case, and an optional line end).
bool parseSerialState(std::string_view bytes, std::uint32_t& lastWritten);
