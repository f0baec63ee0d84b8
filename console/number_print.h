#pragma once
// How numbers are printed on the screen and in log lines.

#include <string>

namespace console {

// A number as an item of its own: a space (or "-" when negative), the digits
// and one trailing space. 5 gives " 5 ", -5 gives "-5 ".
std::string numberItem(long long value);

// A number joined with other text: the sign place and the digits, no
// trailing space. 5 gives " 5", -5 gives "-5".
std::string numberJoined(long long value);

}  // namespace console
