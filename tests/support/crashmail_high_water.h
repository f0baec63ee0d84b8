#pragma once
// 1.msg as crashmail (CrashMail II 1.7, Debian) writes it into a *.msg area
// with MSG_HIGHWATER set, after a scan that found the area's highest message
// at 2: from "CrashMail II" to "All", subject "HighWater mark", the date of
// the scan, the mark 2 in the reply-to field, attributes private and sent,
// every address field 0, one NUL as text. The bytes behind each name's NUL
// are whatever crashmail's memory held.

#include <string>
#include <string_view>

namespace testing_support {

inline std::string crashmailHighWaterMark() {
  constexpr std::string_view kHex =
      "43726173684d61696c204949000ac518020000000000000080ffffffffffffff"
      "02000000416c6c000100000000000000380549a1a7550000402349a1a7550000"
      "c05a48a1a7550000486967685761746572206d61726b00000033aaf9520ac518"
      "b0575f77ff7f00000000000000000000b0575f77ff7f0000639847a1a7550000"
      "380549a1a7550000c0575f77ff7f0000333120446563203236202031323a3238"
      "3a313300000000000000000000000000000000000000000002000900000000";
  std::string bytes;
  for (std::size_t at = 0; at + 1 < kHex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(std::string(kHex.substr(at, 2)), nullptr, 16));
  return bytes;
}

}  // namespace testing_support
