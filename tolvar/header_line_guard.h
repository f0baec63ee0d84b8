#pragma once
// Keeps network text from planting a header line in message.txt. Names,
// subjects and message text come from the network; a CR inside them, or text
// that follows a control line directly, can start a line at column 1, and a
// line such as "P;;0001;0002;999" would open a record that nobody wrote.
// Every line that passes through the guard and would read as a header line
// (isHeaderLine, with lines ending at CR LF or at a CR alone) gets two spaces
// in front, the indent of the body lines; every other byte passes unchanged.

#include <string>
#include <string_view>

// True when a line of `text`, which begins at a line start, would read as a
// header line: the lines the guard would indent.
bool holdsHeaderLikeLine(std::string_view text);

class HeaderLineGuard {
 public:
  // Lines that follow the record's own header line; the guard starts at the
  // beginning of a line.
  HeaderLineGuard() = default;

  // The text that can be written now; the first characters of a line are
  // held back until it is known whether the line reads as a header line.
  std::string pass(std::string_view text);
  // The same, appended to `out`.
  void pass(std::string_view text, std::string& out);
  // What is still held back, at the end of the record.
  std::string finish();
  void finish(std::string& out);

  // Nothing is held back and the next byte begins a line: text that starts
  // here, ends with a line end and holds no line that reads as a header line
  // (holdsHeaderLikeLine) would pass unchanged.
  bool atLineStart() const { return held_.empty() && deciding_ && !afterCr_; }

 private:
  void lineEnds(std::string& out);

  std::string held_;     // the start of the current line, not yet written
  bool deciding_ = true;  // the current line's first characters are being held
  bool afterCr_ = false;  // the last byte was a CR; an LF would complete it
};
