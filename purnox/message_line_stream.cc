/*
 * Hands out lines from a file read in 64 KiB pieces, refilling when one is used up, so a line may
 * span several pieces.
 */
#include "purnox/message_line_stream.h"

namespace {
constexpr std::size_t kPieceSize = 65536;
}

MessageLineStream::MessageLineStream(std::string_view dosPath)
    : file_(platform::File::open(dosPath, platform::File::Mode::Read)) {}

// An empty piece can mean the end or a read fault; complete() tells them apart by the file's
// length.
bool MessageLineStream::fill() {
  if (end_ || !file_.ok()) return false;
  piece_ = file_.readAt(offset_, kPieceSize);
  pos_ = 0;
  offset_ += static_cast<std::int64_t>(piece_.size());
  if (piece_.empty()) end_ = true;
  return !piece_.empty();
}

bool MessageLineStream::next(std::string& line) {
  line.clear();
  bool started = false;
  for (;;) {
    // Text without a line end still counts as a last line, but nothing follows a final CR LF.
    if (pos_ == piece_.size() && !fill()) return started;
    started = true;
    std::size_t cr = piece_.find('\r', pos_);
    if (cr == std::string::npos) {
      line.append(piece_, pos_, std::string::npos);
      pos_ = piece_.size();
      continue;
    }
    line.append(piece_, pos_, cr - pos_);
    pos_ = cr + 1;
    // The LF of a CR LF may be the first byte of the next piece.
    if (pos_ == piece_.size()) fill();
    if (pos_ < piece_.size() && piece_[pos_] == '\n') ++pos_;
    return true;
  }
}

bool MessageLineStream::complete() {
  return end_ && file_.ok() && offset_ == file_.length();
}
