#pragma once
// Reads the lines of one of the host's message files (message.txt,
// message.bak) in pieces, by the host's rule: a line ends at CR LF or at a CR
// alone, and a lone LF is part of the line. Unlike a plain reader it tells
// whether the whole file was read, so that a pack never mistakes a read
// fault for the end of the text.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

class MessageLineStream {
 public:
  explicit MessageLineStream(std::string_view dosPath);
  bool ok() const { return file_.ok(); }
  // The next line without its line end; false at the end or on a read fault.
  bool next(std::string& line);
  // After next() returned false: true when every byte of the file was read.
  bool complete();
  // File offset at which the next line starts.
  std::int64_t offset() const { return offset_ - static_cast<std::int64_t>(piece_.size() - pos_); }

 private:
  bool fill();

  platform::File file_;
  std::string piece_;
  std::size_t pos_ = 0;
  std::int64_t offset_ = 0;  // file offset just after piece_
  bool end_ = false;
};
