#pragma once
// Reading a file forward in large blocks. Each block is read in one system
// call into memory that starts on a page boundary: copies from the page cache
// into memory that is not so aligned run several times slower on some
// machines. The window keeps the bytes a reader still needs (a line cut by
// the end of a block) in front of the next block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/files.h"

namespace platform {

constexpr std::size_t kPageSize = 4096;

// A byte buffer that starts on a page boundary; its content is lost when it
// grows.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer();

  // Room for at least `capacity` bytes; false when no memory is left.
  bool reserve(std::size_t capacity);
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  void swap(AlignedBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

class ReadWindow {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Reads `file` from `from` on; the file stays the caller's.
  explicit ReadWindow(File& file, std::int64_t from = 0, std::size_t blockSize = kBlockSize);

  // The bytes in the window, in file order.
  std::string_view bytes() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  // File offset of the window's first byte.
  std::int64_t offset() const { return offset_; }
  // Nothing is left to read: the window holds the file's end.
  bool atEnd() const { return atEnd_; }
  // A read failed (the file's lastFailure says why); atEnd() is then true too.
  bool failed() const { return failed_; }

  // Drops the window's first `count` bytes and reads the next block behind
  // the rest. False when nothing more could be read (the end or a fault).
  bool advance(std::size_t count);

 private:
  bool readBlock();

  File& file_;
  std::size_t blockSize_;
  AlignedBuffer buffer_;
  std::size_t frontRoom_ = 0;  // bytes in front of the block area, for what is kept
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t offset_ = 0;
  std::int64_t next_ = 0;  // file offset of the next block
  bool atEnd_ = false;
  bool failed_ = false;
};

// The lines of a file by the host's rule (a line ends at CR LF or at a CR
// alone; a lone LF is part of the line; a last line without its end is a
// line), read through a ReadWindow. The views stay valid until the next
// call.
class DosLines {
 public:
  explicit DosLines(File& file, std::int64_t from = 0,
                    std::size_t blockSize = ReadWindow::kBlockSize);
  // The next line without its line end; false at the end or on a fault.
  bool next(std::string_view& line);
  // File offset of the line next() gave last, and of the byte after its end.
  std::int64_t lineOffset() const { return lineOffset_; }
  std::int64_t offset() const { return window_.offset() + static_cast<std::int64_t>(pos_); }
  // After next() gave false: true when the file was read to its end.
  bool complete() const { return !window_.failed(); }

  // Passes over the lines that cannot be header lines of message.txt (no
  // ";;" in columns 2-3), without handing them out: next() then gives the
  // first line that can be one. False when no line is left. offset() tells
  // where the skipping stopped.
  bool skipToPossibleHeader();

  // Takes the whole lines from the next one on, with their line ends, as
  // they stand in the file, up to the first that can be a header line of
  // message.txt or the last that ends in the window, and no further than
  // the first line that begins at or after `stopAt` (-1: no such limit).
  // Only lines that each end in CR LF are taken: then the bytes are the
  // lines as next() gives them, each followed by CR LF. False, with nothing
  // taken, when the next line is not such a line or stands at `stopAt`, and
  // at the end of the file; next() then gives it.
  bool takePlainLines(std::string_view& lines, std::int64_t stopAt = -1);

 private:
  ReadWindow window_;
  std::size_t pos_ = 0;  // window index of the next line's start
  std::int64_t lineOffset_ = 0;
};

// The first CR at or after `from` in `bytes`, or bytes.size(): sixteen bytes
// at a time.
std::size_t findCr(std::string_view bytes, std::size_t from);

// Every line of `file` from `linesFrom` on (a line's start) by the host's
// rule, as DosLines gives them, handed to `take(line, lineOffset,
// lineEndLength)` (the length of its CR LF, CR or nothing) in one pass over
// large blocks, without a call per line to find its end; and every byte from
// `from` (at or before `linesFrom`) on handed once, in file order, to
// `see(bytes)`. True when the file was read to its end.
template <typename Take, typename See>
bool forEachDosLineSeeing(File& file, Take take, See see, std::int64_t from,
                          std::int64_t linesFrom,
                          std::size_t blockSize = ReadWindow::kBlockSize) {
  ReadWindow window(file, from, blockSize);
  std::size_t pos = 0;     // window index of the next line's start
  std::size_t seenTo = 0;  // window index of the first byte not yet seen
  for (;;) {
    const std::string_view bytes = window.bytes();
    const std::size_t size = bytes.size();
    if (seenTo < size) see(bytes.substr(seenTo));
    const std::int64_t start = window.offset();
    if (linesFrom > start) {
      // Bytes before the first line are only seen.
      const std::int64_t before = linesFrom - start;
      if (before >= static_cast<std::int64_t>(size) && !window.atEnd()) {
        window.advance(size);
        seenTo = 0;
        continue;
      }
      pos = static_cast<std::size_t>(std::min<std::int64_t>(before, static_cast<std::int64_t>(size)));
    }
    for (std::size_t cr = findCr(bytes, pos); cr < size; cr = findCr(bytes, pos)) {
      // A CR at the window's end may be the first half of a CR LF.
      if (cr + 1 == size && !window.atEnd()) break;
      std::size_t after = cr + 1;
      if (after < size && bytes[after] == '\n') ++after;
      take(bytes.substr(pos, cr - pos), start + static_cast<std::int64_t>(pos), after - cr);
      pos = after;
    }
    if (window.atEnd()) {
      if (pos < size) take(bytes.substr(pos), start + static_cast<std::int64_t>(pos), std::size_t{0});
      return !window.failed();
    }
    window.advance(pos);
    seenTo = size - pos;
    pos = 0;
  }
}

// Every line of `file` from `from` on, as forEachDosLineSeeing gives them.
template <typename Take>
bool forEachDosLine(File& file, Take take, std::int64_t from = 0,
                    std::size_t blockSize = ReadWindow::kBlockSize) {
  return forEachDosLineSeeing(file, take, [](std::string_view) {}, from, from, blockSize);
}

// Line ends of the host's rule in `bytes`: every CR counts once, and a CR LF
// once. With the state of the bytes before, pieces can be counted one by one.
struct DosLineCount {
  long lineEnds = 0;
  bool any = false;      // a byte was seen
  char last = 0;         // the last byte seen
  char beforeLast = 0;   // the one before it

  void add(std::string_view bytes);
  // Lines: every line end, and a last line without one.
  long lines() const;
};

}  // namespace platform
