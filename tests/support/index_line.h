#pragma once
// One line of message.ndx as the tests write it: the number right-aligned in
// six columns, recipient 0000 (all), sender 0001, the record's offset, CR LF.

#include <string>

namespace testing_support {

inline std::string indexLine(long number, long long offset = 0) {
  const std::string n = std::to_string(number);
  return std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n + ";0000;0001;" +
         std::to_string(offset) + "\r\n";
}

}  // namespace testing_support
