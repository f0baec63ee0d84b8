#pragma once
// The last step of the programs' own 64-bit hashes: every bit of the input
// moves about half of the output's bits.

#include <cstdint>

inline std::uint64_t mixedHash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}
