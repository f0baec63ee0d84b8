/*
 * Does the bare file work of an import, export, pack or scan of a message base, with filler bytes
 * in place of real records, so that its time can serve as a floor. runFloor takes the shared
 * options out of the arguments, takes the lock, runs the one floor that argv[2] names, appends the
 * log lines if it succeeded and gives up the lock. How much is written comes from the arguments or
 * a plan file. The order of writes, syncs and renames is part of the work being timed, so a change
 * to it changes what the floor means.
 */
#include "bench/floors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/base_journal.h"

namespace bench {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kPage = 4096;

// A growing byte buffer that starts on a page boundary. Copies between the
// page cache and memory that is not aligned to 64 bytes run several times
// slower on some machines, and a floor must not be slowed by its buffers.
class Buffer {
 public:
  Buffer() = default;
  // The buffer owns `data_` and frees it; a plain copy would free the same memory twice.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  void clear() { size_ = 0; }

  // Bytes gained here are not set to anything. Callers fill them by reading and then resize to
  // what they got.
  void resize(std::size_t size) {
    reserve(size);
    size_ = size;
  }

  // `bytes` must not point into this same buffer: reserve may free the old memory before the copy
  // is made.
  void append(std::string_view bytes) {
    reserve(size_ + bytes.size());
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Drops the first `count` bytes.
  void dropFront(std::size_t count) {
    count = std::min(count, size_);
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }

 private:
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // At least doubles, so that many small appends cost few copies, and rounds up to whole pages,
    // since aligned_alloc wants a multiple of the alignment. Asked for 5000 bytes when empty it
    // takes 8192; asked for 9000 next it takes 16384.
    const std::size_t rounded = std::max(kPage, (std::max(capacity, capacity_ * 2) + kPage - 1) / kPage * kPage);
    char* grown = static_cast<char*>(std::aligned_alloc(kPage, rounded));
    if (grown == nullptr) std::abort();
    if (size_ > 0) std::memcpy(grown, data_, size_);
    std::free(data_);
    data_ = grown;
    capacity_ = rounded;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Returns false so that a caller can report and give up in one return statement. The text comes
// from errno, so it describes the last call that failed.
bool fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

// One write may take only part of the bytes, so the rest is offered again until none is left.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends `count` bytes to `out`, taken round from `source`.
void appendCycled(Buffer& out, std::string_view source, long long count) {
  // An empty source would give pieces of no bytes and the loop would never end, so a space stands
  // in for it.
  if (source.empty()) source = " ";
  while (count > 0) {
    // The last piece is cut to fit: 7 bytes from "abc" are taken as 3, 3 and 1, giving "abcabca".
    // A count of zero or less adds nothing.
    const auto take = static_cast<std::size_t>(std::min<long long>(count, static_cast<long long>(source.size())));
    out.append(source.substr(0, take));
    count -= static_cast<long long>(take);
  }
}

bool readWhole(const std::string& path, Buffer& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open " + path);
  struct stat st {};
  ::fstat(fd, &st);
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Drops the unset bytes at the end when the file gave less than the size fstat told.
  bytes.resize(got);
  ::close(fd);
  return true;
}

// Reads the file in large blocks, handing each to `take`; false on failure.
template <typename Take>
bool readBlocks(int fd, Buffer& block, Take take) {
  // Each view given to `take` points into this block and is overwritten by the next read, so
  // `take` has to use or copy the bytes before it returns.
  block.resize(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), kBlock);
    if (n < 0) return false;
    if (n == 0) return true;
    take(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
}

bool endsWithMsg(const char* name) {
  const std::size_t n = std::strlen(name);
  // Letter case does not matter, and a name that is nothing but ".msg" is left out.
  return n > 4 && ::strcasecmp(name + n - 4, ".msg") == 0;
}

// The numbered *.msg of a folder, in number order.
std::vector<std::pair<long, std::string>> storedMessages(const std::string& dir) {
  std::vector<std::pair<long, std::string>> messages;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return messages;
  while (const dirent* entry = ::readdir(listing))
    if (endsWithMsg(entry->d_name)) messages.emplace_back(std::atol(entry->d_name), entry->d_name);
  ::closedir(listing);
  // readdir gives no useful order. Sorting the pairs compares the numbers first, so 9.msg comes
  // before 10.msg, which sorting by name would turn round.
  std::sort(messages.begin(), messages.end());
  return messages;
}

bool syncPath(const std::string& path, int flags = O_RDONLY) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail("open " + path);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced || fail("sync " + path);
}

// Syncing a file does not promise that its name is on the disk. A create, rename or removal is
// made lasting by syncing the folder that holds the name.
bool syncFolder(const std::string& dir) { return syncPath(dir, O_RDONLY | O_DIRECTORY); }

// A small file written whole under a temporary name, synced and renamed
// over its name, then its folder synced: how the programs replace tolvar.dat
// and Tolvar.ser.
bool replaceSmallFile(const std::string& dir, const std::string& name, std::string_view bytes) {
  const std::string temporary = dir + "/" + name + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("create " + temporary);
  // The bytes are synced before the rename; otherwise a crash could leave the real name on a file
  // whose contents never reached the disk.
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) return fail("write " + temporary);
  if (::rename(temporary.c_str(), (dir + "/" + name).c_str()) != 0) return fail("rename " + temporary);
  return syncFolder(dir);
}

// Reads a small file whole, writes its bytes back over it and syncs it: the
// bookkeeping files that an import raises in place.
bool rewriteInPlace(const std::string& path) {
  Buffer bytes;
  if (!readWhole(path, bytes)) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail("open " + path);
  const bool done = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
                    ::fsync(fd) == 0;
  ::close(fd);
  return done || fail("write " + path);
}

std::string stateRecordOf(const std::string& dir) {
  Buffer bytes;
  // A folder without the file still gets a record to write: 100 zero bytes.
  if (!readWhole(dir + "/tolvar.dat", bytes)) return std::string(100, '\0');
  return std::string(bytes.view());
}

bool floorImport(const std::string& dir, const std::string& hostDir, long batches, long long textBytes,
                 long long indexBytes) {
  const std::vector<std::pair<long, std::string>> messages = storedMessages(dir);
  Buffer users, note, content, textOut, indexOut;
  // Both files are read for the cost of reading them; what they hold is not used further on.
  if (!readWhole(hostDir + "/quellin.usr", users) || !readWhole(dir + "/tolvar.jnl", note)) return false;
  const std::string state = stateRecordOf(dir);

  const int text = ::open((dir + "/message.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int index = ::open((dir + "/message.ndx").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int noteFd = ::open((dir + "/tolvar.jnl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (text < 0 || index < 0 || noteFd < 0) return fail("open the message base in " + dir);
  const auto units = static_cast<long>(messages.size());
  batches = std::max(1L, batches);
  // Only the sizes matter here: the note gets as many bytes as an encoded journal header and its
  // entries would take, filled with letters.
  const std::string header(encodeBaseJournal(BaseJournal{}).size(), 'j');
  const std::string entry(kJournalEntrySize, 'e');
  long long textDone = 0, indexDone = 0;
  long done = 0;
  for (long b = 0; b < batches; ++b) {
    // Shares the messages out without losing any to rounding: 10 messages in 3 batches end at 3, 6
    // and 10.
    const long until = units * (b + 1) / batches;
    textOut.clear();
    indexOut.clear();
    Buffer entries;
    for (; done < until; ++done) {
      const auto& [number, name] = messages[static_cast<std::size_t>(done)];
      if (!readWhole(dir + "/" + name, content)) return false;
      // The record's bytes come from the message's text, past its header.
      const std::string_view body = content.view().substr(std::min<std::size_t>(190, content.size()));
      // Working from a running target makes the sum exact: 1000 bytes over 3 messages have the
      // targets 333, 666 and 1000, so the pieces are 333, 333 and 334. With no messages the loop
      // body is not entered, so `units` is not zero here.
      const long long textTarget = textBytes * (done + 1) / units;
      appendCycled(textOut, body, textTarget - textDone);
      textDone = textTarget;
      char line[64];
      std::snprintf(line, sizeof line, "%6ld;0000;0000;%lld\r\n", number, textDone);
      const long long indexTarget = indexBytes * (done + 1) / units;
      appendCycled(indexOut, line, indexTarget - indexDone);
      indexDone = indexTarget;
      entries.append(entry);
    }
    // The note of the batch on the disk before a byte of it is appended.
    const long batchFirst = done - static_cast<long>(entries.size() / kJournalEntrySize);
    // `done` already stands past the batch, so taking off its entries gives its first message.
    // With batches ending at 3 and 6, the second has 6 - 3 = 3 and its entries follow directly on
    // those of the first.
    const off_t at = static_cast<off_t>(kJournalEntriesAt) + static_cast<off_t>(kJournalEntrySize) * batchFirst;
    if (::pwrite(noteFd, entries.data(), entries.size(), at) != static_cast<ssize_t>(entries.size()) ||
        ::pwrite(noteFd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        ::fsync(noteFd) != 0)
      return fail("write the note in " + dir);
    // The open above may have created tolvar.jnl, so its name is synced once; later batches change
    // only the contents.
    if (b == 0 && !syncFolder(dir)) return false;
    if (!writeAll(text, textOut.view()) || !writeAll(index, indexOut.view()))
      return fail("write the message base in " + dir);
  }
  if (::fsync(text) != 0 || ::fsync(index) != 0) return fail("sync the message base in " + dir);
  ::close(text);
  ::close(index);
  // Writes the header again only after the base itself is synced, so the order on the way to the
  // disk is note, base, note.
  if (::pwrite(noteFd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return fail("write the note in " + dir);
  ::close(noteFd);
  return rewriteInPlace(hostDir + "/message.dat") && rewriteInPlace(dir + "/dunletr.dat") &&
         replaceSmallFile(dir, "tolvar.dat", state);
}

// Reads the index and the new records, then makes the files of the plan in batches. Each file is
// written without a name, the batch is flushed by one syncfs, and only then do the files get their
// names.
bool floorExport(const std::string& dir, const std::string& planFile, long batchSize, long long textFrom,
                 const std::string& areaName) {
  std::vector<std::pair<std::string, long long>> plan;
  {
    // The plan is pairs of a name and a size split by white space, so a name with a space in it
    // cannot be given.
    std::ifstream in(planFile);
    std::string name;
    long long size = 0;
    while (in >> name >> size) plan.emplace_back(name, size);
  }
  Buffer note, block, records;
  if (!readWhole(dir + "/tolvar.jnl", note)) return false;
  const std::string state = stateRecordOf(dir);
  {
    const int index = ::open((dir + "/message.ndx").c_str(), O_RDONLY | O_CLOEXEC);
    if (index < 0) return fail("open " + dir + "/message.ndx");
    if (!readBlocks(index, block, [](std::string_view) {})) return fail("read " + dir + "/message.ndx");
    ::close(index);
  }
  {
    // The new records only, from the first one's offset to the end.
    const int base = ::open((dir + "/message.txt").c_str(), O_RDONLY | O_CLOEXEC);
    if (base < 0) return fail("open " + dir + "/message.txt");
    struct stat st {};
    ::fstat(base, &st);
    // An offset past the end is pulled back to the end, which gives no records instead of a
    // negative size.
    const long long from = std::min<long long>(textFrom, st.st_size);
    records.resize(static_cast<std::size_t>(st.st_size - from));
    std::size_t got = 0;
    while (got < records.size()) {
      const ssize_t n = ::pread(base, records.data() + got, records.size() - got, static_cast<off_t>(from) + got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    records.resize(got);
    ::close(base);
  }
  // The echo log names the area before its first file is written, and the
  // serials are on record before any is used.
  {
    // Echotoss.log and Tolvar.ser lie in the current directory, not in `dir`.
    const int echo = ::open("Echotoss.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (echo < 0) return fail("open Echotoss.log");
    const std::string line = areaName + "\r\n";
    const bool logged = writeAll(echo, line) && ::fsync(echo) == 0;
    ::close(echo);
    if (!logged) return fail("write Echotoss.log");
  }
  if (!replaceSmallFile(".", "Tolvar.ser", "0000000000\r\n")) return false;

  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail("open " + dir);
  // A step of zero would keep the loop below at the same file for ever. With 5 files and a batch
  // size of 2 the batches are files 0-1, 2-3 and 4.
  batchSize = std::max(1L, batchSize);
  Buffer out;
  std::vector<int> unnamed;
  for (std::size_t first = 0; first < plan.size(); first += static_cast<std::size_t>(batchSize)) {
    const std::size_t last = std::min(plan.size(), first + static_cast<std::size_t>(batchSize));
    unnamed.clear();
    for (std::size_t i = first; i < last; ++i) {
      // O_TMPFILE makes a file that no folder lists. The open descriptor is all that keeps it, so
      // it must stay open until linkat has given it a name.
      const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) return fail("create an unnamed file in " + dir);
      out.clear();
      // Each file starts again at the first record and gets exactly the size in the plan, going
      // round when the records are shorter.
      appendCycled(out, records.view(), plan[i].second);
      if (!writeAll(fd, out.view())) return fail("write " + plan[i].first);
      unnamed.push_back(fd);
    }
    // One call flushes the whole batch in place of an fsync for each file. It has to come before
    // the links, so that no name appears for bytes not yet flushed.
    if (::syncfs(folder) != 0) return fail("syncfs " + dir);
    for (std::size_t i = first; i < last; ++i) {
      const int fd = unnamed[i - first];
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name the
      // file itself. Unlike rename, linkat fails when the name already exists.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, (dir + "/" + plan[i].first).c_str(), AT_SYMLINK_FOLLOW) != 0)
        return fail("link " + plan[i].first);
      ::close(fd);
    }
    if (::fsync(folder) != 0) return fail("sync " + dir);
  }
  ::close(folder);
  return replaceSmallFile(dir, "tolvar.dat", state);
}

// The search's count, kept so that the search is made.
volatile long searchResult = 0;

// The ";" of the bytes, each found by memchr: what a pack that finds every
// header line looks at, whatever else it does (a header line has ";;" in its
// columns 2 and 3).
long semicolonsOf(std::string_view bytes) {
  long count = 0;
  // Each search starts one byte past the last find, so neighbours count one by one: ";;a;" gives
  // 3.
  for (std::size_t at = 0;;) {
    const void* found = std::memchr(bytes.data() + at, ';', bytes.size() - at);
    if (found == nullptr) return count;
    ++count;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1;
  }
}

// Copies the end of the old text and index into new files, syncs them and switches them in by two
// renames. The file message.swap is on the disk before the first rename and is removed after the
// second, so it is there for as long as the two names may belong to different bases.
bool floorPack(const std::string& dir, long long textBytes, long long indexBytes, long long swapBytes,
               bool searching) {
  const std::string textPath = dir + "/message.txt";
  const std::string indexPath = dir + "/message.ndx";
  const std::string newText = textPath + ".new";
  const std::string newIndex = indexPath + ".new";
  Buffer block, indexTail;
  {
    const int index = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (index < 0) return fail("open " + indexPath);
    // The whole index is read, but after each block only its last `indexBytes` bytes are kept, so
    // memory stays near that size plus one block.
    if (!readBlocks(index, block, [&](std::string_view bytes) {
          indexTail.append(bytes);
          if (static_cast<long long>(indexTail.size()) > indexBytes)
            indexTail.dropFront(indexTail.size() - static_cast<std::size_t>(indexBytes));
        }))
      return fail("read " + indexPath);
    ::close(index);
  }
  const int old = ::open(textPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int text = ::open(newText.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (old < 0 || text < 0) return fail("open the message base in " + dir);
  struct stat st {};
  ::fstat(old, &st);
  // The kept part is the end of the old text.
  const long long keepFrom = std::max<long long>(0, st.st_size - textBytes);
  long long at = 0;
  bool ok = true;
  long semicolons = 0;
  const bool read = readBlocks(old, block, [&](std::string_view bytes) {
    if (searching) semicolons += semicolonsOf(bytes);
    const long long end = at + static_cast<long long>(bytes.size());
    // Skips what lies before `keepFrom`. With 3,000,000 old bytes, 1,000,000 to keep and full
    // blocks of 1,048,576, the first block is passed over, the second loses its first 951,424
    // bytes and the third is written whole. After a failed write the reading goes on but nothing
    // more is written.
    if (ok && end > keepFrom)
      ok = writeAll(text, bytes.substr(static_cast<std::size_t>(std::max<long long>(0, keepFrom - at))));
    at = end;
  });
  ::close(old);
  searchResult = semicolons;
  const int index = ::open(newIndex.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (index < 0) return fail("create " + newIndex);
  // The old index's last lines, as many bytes as the new index.
  appendCycled(indexTail, " ", indexBytes - static_cast<long long>(indexTail.size()));
  if (!ok || !read || !writeAll(index, indexTail.view())) return fail("write the message base in " + dir);
  // Both new files are synced before either rename, so neither real name can come to stand for
  // contents that are not on the disk.
  if (::fsync(text) != 0 || ::fsync(index) != 0) return fail("sync the new base in " + dir);
  ::close(index);
  ::close(text);
  // The switch: its note on the disk, then each name in turn.
  if (!syncFolder(dir) || !replaceSmallFile(dir, "message.swap", std::string(static_cast<std::size_t>(swapBytes), 's')))
    return false;
  if (::rename(newText.c_str(), textPath.c_str()) != 0 || !syncFolder(dir)) return fail("rename " + newText);
  if (::rename(newIndex.c_str(), indexPath.c_str()) != 0 || !syncFolder(dir)) return fail("rename " + newIndex);
  {
    Buffer note;
    // The result is not looked at: a missing note is no failure here, as the open below creates
    // the file.
    readWhole(dir + "/tolvar.jnl", note);
    const int fd = ::open((dir + "/tolvar.jnl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open the note in " + dir);
    const std::string header(encodeBaseJournal(BaseJournal{}).size(), 'j');
    const bool written = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    if (!written) return fail("write the note in " + dir);
  }
  // Comes after both renames and the synced note, and the folder sync that follows makes the
  // removal last.
  if (::unlink((dir + "/message.swap").c_str()) != 0) return fail("remove message.swap");
  return syncFolder(dir);
}

// For each folder in the list it reads the state file and the note, goes through the folder's
// names and takes the two ends of the index. It writes nothing, and the first folder that fails
// ends the scan.
bool floorScan(const std::string& listFile) {
  std::vector<std::string> dirs;
  {
    std::ifstream in(listFile);
    std::string dir;
    while (std::getline(in, dir))
      if (!dir.empty()) dirs.push_back(dir);
  }
  Buffer state, note;
  char ends[2][64];
  for (const std::string& dir : dirs) {
    // The conference's highest number, and what stored messages its folder
    // holds: no scan can know what is new without both.
    if (!readWhole(dir + "/tolvar.dat", state)) return false;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return fail("list " + dir);
    long names = 0;
    while (::readdir(listing) != nullptr) ++names;
    ::closedir(listing);
    if (names == 0) return fail("list " + dir);
    if (!readWhole(dir + "/tolvar.jnl", note)) return false;
    const int index = ::open((dir + "/message.ndx").c_str(), O_RDONLY | O_CLOEXEC);
    if (index < 0) return fail("open " + dir + "/message.ndx");
    struct stat st {};
    // Reads the first and the last 64 bytes: of a 1000-byte index the second read starts at 936.
    // An index shorter than 64 bytes is read from 0 both times, and an empty one is no failure.
    if (::fstat(index, &st) != 0 || ::pread(index, ends[0], sizeof ends[0], 0) < 0 ||
        ::pread(index, ends[1], sizeof ends[1], std::max<off_t>(0, st.st_size - 64)) < 0)
      return fail("read " + dir + "/message.ndx");
    ::close(index);
  }
  return true;
}

long long number(const char* text) { return std::atoll(text); }

// What every pass keeps of its run whatever its work: the lock that makes
// runs at once act one after another, taken first, and the lines the run adds
// to its logs, appended at the end in one write each.
struct RunRecords {
  // Empty when no lock was asked for; takeLock then opens nothing.
  std::string lockName;
  std::vector<std::pair<std::string, long long>> appends;  // file, bytes
};

// Takes the options "--lock NAME" and "--append NAME BYTES" out of `args`.
bool takeRunRecords(std::vector<char*>& args, RunRecords& records) {
  std::vector<char*> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--lock" && i + 1 < args.size()) {
      records.lockName = args[++i];
    } else if (arg == "--append" && i + 2 < args.size()) {
      records.appends.emplace_back(args[i + 1], number(args[i + 2]));
      i += 2;
    } else if (arg.starts_with("--") && i >= 2) {
      // An option that is not known ends up here, and so does a known one with too few values
      // after it. The first two arguments are let through whatever they look like, and `args` is
      // left as it was.
      return false;
    } else {
      rest.push_back(args[i]);
    }
  }
  // What is left keeps its order, so runFloor can go by position wherever the options stood: a
  // scan with "--lock NAME" added still has four arguments.
  args = std::move(rest);
  return true;
}

// Gives -2 when no lock is wanted, -1 on failure, and otherwise the descriptor, which holds the
// lock until it is closed. LOCK_NB makes a lock held elsewhere a failure at once, not a wait.
int takeLock(const std::string& name) {
  if (name.empty()) return -2;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Reported before the close, which could change errno.
    fail("lock " + name);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool appendRecords(const RunRecords& records) {
  Buffer bytes;
  for (const auto& [name, count] : records.appends) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open " + name);
    bytes.clear();
    // The filler line is 27 bytes long, so a count of 60 gives two whole lines and the first 6
    // bytes of a third.
    appendCycled(bytes, "+ a line of the run's log\r\n", count);
    const bool written = writeAll(fd, bytes.view());
    ::close(fd);
    if (!written) return fail("write " + name);
  }
  return true;
}

}  // namespace

// Returns 64 for arguments it cannot use, 1 when the lock or the work fails and 0 when all went
// well.
int runFloor(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  RunRecords records;
  if (!takeRunRecords(args, records)) {
    std::fprintf(stderr, "floor: unknown option\n");
    return 64;
  }
  const int lock = takeLock(records.lockName);
  if (lock == -1) return 1;
  // From here on the counts and positions are those without the options; `args` lives until the
  // function returns, so the pointers stay good.
  argc = static_cast<int>(args.size());
  argv = args.data();
  const std::string_view kind = argc > 2 ? argv[2] : "";
  bool ok = false;
  if (kind == "import" && argc == 8) {
    ok = floorImport(argv[3], argv[4], static_cast<long>(number(argv[5])), number(argv[6]), number(argv[7]));
  } else if (kind == "export" && argc == 8) {
    ok = floorExport(argv[3], argv[4], static_cast<long>(number(argv[5])), number(argv[6]), argv[7]);
  } else if ((kind == "pack" || kind == "pack-searching") && argc == 7) {
    ok = floorPack(argv[3], number(argv[4]), number(argv[5]), number(argv[6]), kind == "pack-searching");
  } else if (kind == "scan" && argc == 4) {
    ok = floorScan(argv[3]);
  } else {
    std::fprintf(stderr, "floor: unknown floor or wrong arguments\n");
    return 64;
  }
  // The log lines are added only after work that succeeded, and while the lock is still held.
  ok = ok && appendRecords(records);
  if (lock >= 0) ::close(lock);
  return ok ? 0 : 1;
}

}  // namespace bench
