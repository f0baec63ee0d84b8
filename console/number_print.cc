#include "console/number_print.h"

namespace console {

std::string numberJoined(long long value) {
  // Through unsigned, so that the most negative value has digits too.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string joined(1, value < 0 ? '-' : ' ');
  joined += std::to_string(magnitude);
  return joined;
}

std::string numberItem(long long value) { return numberJoined(value) + " "; }

}  // namespace console
