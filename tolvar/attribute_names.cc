/*
 * Builds the text by testing the word's sixteen bits from the lowest up and joining the table
 * entries of those set.
 */
#include "tolvar/attribute_names.h"

#include <array>

namespace {

// An entry's index is its bit number, so even the unused bit keeps its place.
constexpr std::array<const char*, 16> kBitNames = {
    " Private",       " Crash",         " Received",
    " Sent",          " File-Attached", " In-Transit",
    " Orphan",        " KillSent",      " Local",
    " Hold-For-Pickup", " unused",      " File-Request",
    " Return-Receipt-Request", " Is-Return-Receipt", " Audit-Request",
    " File-Update-Req"};

}  // namespace

std::string attributeNames(std::uint16_t attribute) {
  std::string names;
  for (std::size_t bit = 0; bit < kBitNames.size(); ++bit)
    if (attribute & (1u << bit)) names += kBitNames[bit];
  return names;
}
