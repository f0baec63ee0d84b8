#include "tolvar/header_line_guard.h"

#include "common/message_base.h"

namespace {

// isHeaderLine looks no further than column 13.
constexpr std::size_t kDecidingLength = 13;
constexpr std::string_view kDefusingIndent = "  ";

}  // namespace

bool holdsHeaderLikeLine(std::string_view text) {
  // A header line has ";;" in columns 2-3: text without the pair holds none.
  if (text.find(";;") == std::string_view::npos) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    // A line that ends before column 13 cannot read as a header line.
    const std::string_view start = text.substr(at, kDecidingLength);
    if (start.size() == kDecidingLength && start[1] == ';' && start.find('\r') == std::string_view::npos &&
        isHeaderLine(start))
      return true;
    const std::size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) return false;
    at = cr + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return false;
}

void HeaderLineGuard::lineEnds(std::string& out) {
  // A line that ends before column 13 cannot read as a header line.
  if (deciding_) out += held_;
  held_.clear();
  deciding_ = false;
}

std::string HeaderLineGuard::pass(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kDefusingIndent.size());
  pass(text, out);
  return out;
}

void HeaderLineGuard::pass(std::string_view text, std::string& out) {
  // Whole lines of which none reads as a header line pass as they are, and
  // leave the guard at a line start again.
  if (atLineStart() && text.ends_with("\r\n") && !holdsHeaderLikeLine(text)) {
    out += text;
    return;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char byte = text[at];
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
      // The rest of a line that is decided passes up to its CR at once.
      std::size_t cr = text.find('\r', at);
      if (cr == std::string_view::npos) cr = text.size();
      out.append(text.data() + at, cr - at);
      at = cr - 1;
      continue;
    }
    if (held_.empty()) {
      // Most lines decide at once: their first 13 bytes, or their CR or a
      // second byte other than ";", are in this piece.
      const std::string_view line = text.substr(at, kDecidingLength);
      const std::size_t cr = line.find('\r');
      const bool notHeader = cr != std::string_view::npos || (line.size() > 1 && line[1] != ';');
      if (notHeader || line.size() == kDecidingLength) {
        if (!notHeader && isHeaderLine(line)) out += kDefusingIndent;
        deciding_ = false;
        --at;  // the decided line passes up to its CR below
        continue;
      }
    }
    held_ += byte;
    if (held_.size() == kDecidingLength) {
      if (isHeaderLine(held_)) out += kDefusingIndent;
      out += held_;
      held_.clear();
      deciding_ = false;
    }
  }
}

std::string HeaderLineGuard::finish() {
  std::string out;
  finish(out);
  return out;
}

void HeaderLineGuard::finish(std::string& out) {
  lineEnds(out);
  afterCr_ = false;
  deciding_ = true;
}
