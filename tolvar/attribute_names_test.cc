/*
 * Checks the joined names for no bits, single bits, mixed bits and the full word, where a swapped
 * table entry would show.
 */
#include "tolvar/attribute_names.h"

#include <gtest/gtest.h>

TEST(AttributeNames, JoinsTheSetBitsInBitOrder) {
  struct Case {
    std::uint16_t word;
    const char* names;
  } cases[] = {
      {0x0000, ""},
      {0x0001, " Private"},
      {0x0102, " Crash Local"},
      {0x0101, " Private Local"},
      {0x8001, " Private File-Update-Req"},
      {0x0400, " unused"},
      {0xFFFF,
       " Private Crash Received Sent File-Attached In-Transit Orphan KillSent Local"
       " Hold-For-Pickup unused File-Request Return-Receipt-Request Is-Return-Receipt"
       " Audit-Request File-Update-Req"},
  };
  // The word prints in decimal: a failure on 0x8001 reads 32769.
  for (const Case& c : cases) EXPECT_EQ(attributeNames(c.word), c.names) << c.word;
}
