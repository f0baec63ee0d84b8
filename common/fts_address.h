#pragma once
// A network address zone:net/node.point, as configured and as written.

#include <cstdint>
#include <string>
#include <string_view>

struct FtsAddress {
  std::string zoneText;
  std::string netText;
  std::string nodeText;
  std::string pointText = "0";
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
};

// True when the text holds both ":" and "/", which parseFtsAddress needs.
bool hasAddressShape(std::string_view text);

// Zone before the first ":" (leading spaces removed), net up to the first "/",
// node up to the first "." or the end, point after the "." or "0". Values by
// the number-reading convention, rounded, as signed 16-bit numbers.
FtsAddress parseFtsAddress(std::string_view text);

// zone:net/node.point, the point always present (the texts).
std::string fullForm(const FtsAddress& a);
// zone:net/node, with "." and the point text only when the point value > 0.
std::string originForm(const FtsAddress& a);
// net/node (the texts).
std::string netForm(const FtsAddress& a);
// zone:net/node from the values.
std::string numericForm(std::int16_t zone, std::int16_t net, std::int16_t node);
