/*
 * Cuts the keep text at the word "messages" and reads a value from the part before it only once
 * isNumberText has accepted that part. Naming a count and being well formed are judged separately:
 * "25 messages or so" names 25, but the words left over make it not well formed.
 */
#include "common/keep_count.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"

namespace {

constexpr std::string_view kMessagesWord = "messages";
// Message numbers are 32-bit; a keep count beyond this keeps everything
// anyway, and the bound keeps the limits of the trim free of overflow.
constexpr double kKeepBound = static_cast<double>(std::int64_t{1} << 40);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isNumberText(std::string_view text) {
  const std::string number = text::trim(text);
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  const std::size_t digitsFrom = i;
  while (i < number.size() && isDigit(number[i])) ++i;
  if (i == digitsFrom) return false;
  if (i < number.size() && number[i] == '.') {
    const std::size_t fractionFrom = ++i;
    while (i < number.size() && isDigit(number[i])) ++i;
    if (i == fractionFrom) return false;
  }
  // Anything left over, such as the second number in "3 0", means the text is no number.
  return i == number.size();
}

KeepCount readKeepCount(std::string_view keepText) {
  KeepCount result;
  const std::size_t at = text::find(keepText, kMessagesWord);
  // Positions count from 1: in "300 messages" the word is at 5, so the four characters "300 " are
  // taken.
  if (at != 0) result.countText = std::string(text::left(keepText, at - 1));
  result.named = at != 0 && isNumberText(result.countText);
  if (result.named)
    result.keep = std::clamp(text::readNumber(result.countText), -kKeepBound, kKeepBound);
  const std::string_view after =
      at != 0 ? text::mid(keepText, at + kMessagesWord.size()) : std::string_view{};
  result.wellFormed = keepText.empty() || (result.named && text::trim(after).empty());
  return result;
}
