#pragma once
// The serial of a message id line: a number made of the moment the stored
// message is written and its place in the export list, so that messages
// written in the same second still differ.

#include <cstdint>
#include <string>

#include "platform/clock.h"

// 60 * (((((Y - 70) * 12 + D) * 31 + M) * 24 + h) * 60 + m) + s + k, with Y the
// last two digits of the year, D the day, M the month, h, m, s the time and
// k the message's 1-based place in the export list (the day and the month
// do stand where the formula puts them). Kept as a 32-bit two's complement
// number: years below 70 give negative serials.
std::int32_t messageSerial(const platform::DateTime& at, std::size_t placeInList);

// Lower-case hexadecimal without leading zeros; a negative serial is its
// 32-bit two's complement, eight digits.
std::string serialText(std::int32_t serial);
