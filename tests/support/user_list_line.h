#pragma once
// One line of the network user list: the name in columns 1-45, the address
// from column 46, padded to 60 characters, CR LF.

#include <string>
#include <string_view>

namespace testing_support {

inline std::string userListLine(std::string_view name, std::string_view address) {
  std::string line(name);
  line.resize(45, ' ');
  line += address;
  line.resize(60, ' ');
  return line + "\r\n";
}

}  // namespace testing_support
