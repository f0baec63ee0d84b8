#pragma once
// The keep text of an area line (after its 4th comma): Purnox's number of
// messages to keep, written as the number and the word "messages".

#include <string>
#include <string_view>

struct KeepCount {
  // The keep text names a number to keep: a number, then "messages" (lower
  // case only). Anything else keeps everything: a typo never deletes mail.
  bool named = false;
  std::string countText;  // the text in front of the first "messages"
  // The number of countText when named. A fraction stays a fraction: "2.5
  // messages" keeps what 2.5 keeps, not what 3 would.
  double keep = 0;
  // The keep text is empty or "<number> messages" (blanks around the number
  // allowed, none needed); otherwise the sysop is warned.
  bool wellFormed = true;
};

KeepCount readKeepCount(std::string_view keepText);

// True when `text`, blanks around it removed, is a number as the sysop
// writes one: an optional sign, digits, and an optional point with digits.
bool isNumberText(std::string_view text);
