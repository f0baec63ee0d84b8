#include "tolvar/header_line_guard.h"

#include "common/message_base.h"

namespace {

// isHeaderLine looks no further than column 13.
constexpr std::size_t kDecidingLength = 13;
constexpr std::string_view kDefusingIndent = "  ";

}  // namespace

void HeaderLineGuard::lineEnds(std::string& out) {
  // A line that ends before column 13 cannot read as a header line.
  if (deciding_) out += held_;
  held_.clear();
  deciding_ = false;
}

std::string HeaderLineGuard::pass(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kDefusingIndent.size());
  for (char byte : text) {
    if (afterCr_) {
      afterCr_ = false;
      deciding_ = true;
      if (byte == '\n') {  // CR LF: the next line begins after the LF
        out += byte;
        continue;
      }
    }
    if (byte == '\r') {
      lineEnds(out);
      out += byte;
      afterCr_ = true;
      continue;
    }
    if (!deciding_) {
      out += byte;
      continue;
    }
    held_ += byte;
    if (held_.size() == kDecidingLength) {
      if (isHeaderLine(held_)) out += kDefusingIndent;
      out += held_;
      held_.clear();
      deciding_ = false;
    }
  }
  return out;
}

std::string HeaderLineGuard::finish() {
  std::string out;
  lineEnds(out);
  afterCr_ = false;
  deciding_ = true;
  return out;
}
