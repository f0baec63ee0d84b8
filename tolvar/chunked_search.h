#pragma once
// The two searches that read a text file in chunks of 10000 bytes and step
// back a little between chunks, so that a match cut by a chunk boundary is
// found whole in the next chunk: the header line of a BBS message in a
// conference's message.txt, and a name in the netmail user list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "platform/files.h"

constexpr std::size_t kSearchChunkSize = 10000;
// What findTextInFile gives when the text is not in the file.
constexpr std::string_view kPatternNotFound = "Search for Pattern not found.";
// How many characters findTextInFile gives from the match on.
constexpr std::size_t kFoundTextLength = 60;

// The lines of the BBS message being exported, line 1 (its header line)
// first. A line holds no line end.
struct MessageLineBuffer {
  std::vector<std::string> lines;

  std::size_t count() const { return lines.size(); }
  // Line `number` counted from 1; an empty text beyond the count.
  std::string_view line(std::size_t number) const;
};

// Where message.ndx says records begin in message.txt: for each number its
// first index line's offset, ascending by number.
struct IndexOffsets {
  struct Entry {
    long number = 0;
    std::int64_t offset = -1;
  };
  std::vector<Entry> entries;

  // Keeps the first offset of each number; entries may come in any order.
  void add(long number, std::int64_t offset);
  // Sorts them for find(); call once after the last add().
  void finish();
  // The offset for `number`, or -1.
  std::int64_t find(long number) const;
};

// Finds the header line of message `numberText` (decimal, no spaces) in
// `messageTxtPath` and reads the message into `buffer`: its header line and
// every following line up to the next header line or the end of the file.
//
// `searchPosition` is the 1-based file position of the header line found
// last (0 = none), carried by the caller from one message to the next: the
// search starts 10000 bytes before it, since the numbers come in ascending
// order. When the message does not lie after that point the search goes
// once more from the start of the file.
//
// `indexOffset` is where message.ndx says the record begins (-1: not
// known). When the header line of the number stands there, the search need
// not read the base up to it: with no header line found before, it is taken
// at once; after one, only the bytes from where the search starts up to it
// are searched for an earlier header line of the number. Where it does not
// stand there, the search goes as without it.
//
// Found: true, `buffer` filled, `searchPosition` set to the new header
// line. Not found: false, `buffer` untouched, `searchPosition` 0 and the
// tone on `screen` (when given). A missing file finds nothing and is not
// created.
bool findBbsMessage(std::string_view messageTxtPath, std::string_view numberText,
                    MessageLineBuffer& buffer, std::int64_t& searchPosition,
                    console::Screen* screen, std::int64_t indexOffset = -1);

// message.txt held open for the searches of one pass: opened once, its
// length taken once, and small reads served from the block read last, as
// the messages of a pass follow one another in the file.
class MessageText {
 public:
  explicit MessageText(std::string_view messageTxtPath);
  bool find(std::string_view numberText, MessageLineBuffer& buffer, std::int64_t& searchPosition,
            console::Screen* screen, std::int64_t indexOffset = -1);

 private:
  platform::File file_;
  std::int64_t length_ = 0;
  std::vector<std::string> spareLines_;  // the room of earlier messages' lines
};

// Finds `searchText` at the start of a line of the file without regard to
// case (A-Z) and gives the 60 characters of the file from the match on, in
// lower case (fewer at the end of the file), or kPatternNotFound. Every line
// of the user list begins with a name, so "smith, john" inside "Goldsmith,
// John" is another user and is passed by. Callers tell the cases apart by
// looking for the search text in the result. A missing file finds nothing
// and is not created.
std::string findTextInFile(std::string_view dosPath, std::string_view searchText);
