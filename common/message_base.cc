#include "common/message_base.h"

#include <string>

namespace {

// The last `width` characters of the decimal text of value + 10^width.
std::string lastDigits(long value, std::size_t width, long bias) {
  std::string text = std::to_string(value + bias);
  if (text.size() > width) text.erase(0, text.size() - width);
  return text;
}

}  // namespace

bool isHeaderLine(std::string_view line) {
  return line.size() >= 13 && line[1] == ';' && line[2] == ';' && line[7] == ';' &&
         line[12] == ';';
}

std::string userField(long userNumber) { return lastDigits(userNumber, 4, 10000); }

std::string numberField(long messageNumber) { return lastDigits(messageNumber, 6, 1000000); }
