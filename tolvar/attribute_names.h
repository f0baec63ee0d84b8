#pragma once
// The names of the bits of a stored message's attribute word, as the status
// line of an imported record shows them.

#include <cstdint>
#include <string>

// The names of all set bits, bit 0 first, each beginning with a space
// (0x0102 gives " Crash Local").
std::string attributeNames(std::uint16_t attribute);

// Bit 0 of the attribute word marks a private message.
constexpr std::uint16_t kPrivateAttribute = 0x0001;
