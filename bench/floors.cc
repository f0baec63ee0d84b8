#include "bench/floors.h"

#include <dirent.h>
#include <fcntl.h>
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
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  void clear() { size_ = 0; }

  void resize(std::size_t size) {
    reserve(size);
    size_ = size;
  }

  void append(std::string_view bytes) {
    reserve(size_ + bytes.size());
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  // Drops the first `count` bytes.
  void dropFront(std::size_t count) {
    count = std::min(count, size_);
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }

 private:
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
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

bool fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The flushes due after unit `unit` of `units` when `syncs` are spread
// evenly over them.
long syncsAfter(long unit, long units, long syncs) {
  if (units <= 0) return unit == 0 ? syncs : 0;
  return syncs * (unit + 1) / units - syncs * unit / units;
}

// Appends `count` bytes to `out`, taken round from `source`.
void appendCycled(Buffer& out, std::string_view source, long long count) {
  if (source.empty()) source = " ";
  while (count > 0) {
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
  bytes.resize(got);
  ::close(fd);
  return true;
}

// Reads the file in large blocks, handing each to `take`; false on failure.
template <typename Take>
bool readBlocks(int fd, Buffer& block, Take take) {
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
  return n > 4 && ::strcasecmp(name + n - 4, ".msg") == 0;
}

bool floorImport(const std::string& dir, long long textBytes, long long indexBytes, long syncs) {
  std::vector<std::pair<long, std::string>> messages;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return fail("opendir " + dir);
  while (const dirent* entry = ::readdir(listing))
    if (endsWithMsg(entry->d_name)) messages.emplace_back(std::atol(entry->d_name), entry->d_name);
  ::closedir(listing);
  std::sort(messages.begin(), messages.end());

  const int text = ::open((dir + "/message.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int index = ::open((dir + "/message.ndx").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (text < 0 || index < 0) return fail("open the message base in " + dir);
  const auto units = static_cast<long>(messages.size());
  Buffer content, textOut, indexOut;
  long long textDone = 0, indexDone = 0;
  long flushes = 0;
  auto flushOut = [&]() {
    const bool ok = writeAll(text, textOut.view()) && writeAll(index, indexOut.view());
    textOut.clear();
    indexOut.clear();
    return ok;
  };
  for (long i = 0; i < std::max(units, 1L); ++i) {
    if (i < units) {
      const auto& [number, name] = messages[static_cast<std::size_t>(i)];
      if (!readWhole(dir + "/" + name, content)) return false;
      // The record's bytes come from the message's text, past its header.
      const std::string_view body = content.view().substr(std::min<std::size_t>(190, content.size()));
      const long long textTarget = textBytes * (i + 1) / units;
      appendCycled(textOut, body, textTarget - textDone);
      textDone = textTarget;
      char line[64];
      std::snprintf(line, sizeof line, "%6ld;0000;0000;%lld\r\n", number, textDone);
      const long long indexTarget = indexBytes * (i + 1) / units;
      appendCycled(indexOut, line, indexTarget - indexDone);
      indexDone = indexTarget;
    }
    const long due = syncsAfter(i, units, syncs);
    if (due > 0 || textOut.size() >= kBlock || i + 1 >= units) {
      if (!flushOut()) return fail("write the message base in " + dir);
    }
    for (long s = 0; s < due; ++s) ::fsync(flushes++ % 2 == 0 ? text : index);
  }
  ::close(text);
  ::close(index);
  return true;
}

bool floorExport(const std::string& dir, const std::string& planFile, long syncs) {
  std::vector<std::pair<std::string, long long>> plan;
  {
    std::ifstream in(planFile);
    std::string name;
    long long size = 0;
    while (in >> name >> size) plan.emplace_back(name, size);
  }
  const int base = ::open((dir + "/message.txt").c_str(), O_RDONLY | O_CLOEXEC);
  if (base < 0) return fail("open " + dir + "/message.txt");
  Buffer block;
  std::size_t lastSize = 0;
  if (!readBlocks(base, block, [&](std::string_view bytes) { lastSize = bytes.size(); }))
    return fail("read " + dir + "/message.txt");
  ::close(base);
  const std::string_view last = block.view().substr(0, lastSize);  // the files' bytes come from here
  const auto units = static_cast<long>(plan.size());
  Buffer out;
  for (long i = 0; i < units; ++i) {
    const auto& [name, size] = plan[static_cast<std::size_t>(i)];
    const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail("create " + dir + "/" + name);
    out.clear();
    appendCycled(out, last, size);
    if (!writeAll(fd, out.view())) return fail("write " + name);
    for (long s = syncsAfter(i, units, syncs); s > 0; --s) ::fsync(fd);
    ::close(fd);
  }
  return true;
}

bool floorPack(const std::string& dir, long long textBytes, long long indexBytes, long syncs) {
  const std::string textPath = dir + "/message.txt";
  const std::string backupPath = dir + "/message.bak";
  const std::string indexPath = dir + "/message.ndx";
  Buffer block, indexTail;
  {
    const int index = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (index < 0) return fail("open " + indexPath);
    if (!readBlocks(index, block, [&](std::string_view bytes) {
          indexTail.append(bytes);
          if (static_cast<long long>(indexTail.size()) > indexBytes)
            indexTail.dropFront(indexTail.size() - static_cast<std::size_t>(indexBytes));
        }))
      return fail("read " + indexPath);
    ::close(index);
  }
  if (::rename(textPath.c_str(), backupPath.c_str()) != 0) return fail("rename " + textPath);
  const int backup = ::open(backupPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int text = ::open(textPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (backup < 0 || text < 0) return fail("open the message base in " + dir);
  struct stat st {};
  ::fstat(backup, &st);
  // The kept part is the end of the old text; each block read that holds
  // some of it is one unit of writing, the new index the last one.
  const long long keepFrom = std::max<long long>(0, st.st_size - textBytes);
  const auto blockBytes = static_cast<long long>(kBlock);
  const long textUnits =
      st.st_size > keepFrom ? static_cast<long>((st.st_size - 1) / blockBytes - keepFrom / blockBytes + 1) : 0;
  const long units = textUnits + 1;
  long unit = 0;
  long flushes = 0;
  auto writeUnit = [&](std::string_view bytes, int fd) {
    if (!writeAll(fd, bytes)) return false;
    for (long s = syncsAfter(unit, units, syncs); s > 0; --s) ::fsync(flushes++ % 2 == 0 ? fd : text);
    ++unit;
    return true;
  };
  long long at = 0;
  bool ok = true;
  const bool read = readBlocks(backup, block, [&](std::string_view bytes) {
    const long long end = at + static_cast<long long>(bytes.size());
    if (ok && end > keepFrom)
      ok = writeUnit(bytes.substr(static_cast<std::size_t>(std::max<long long>(0, keepFrom - at))), text);
    at = end;
  });
  ::close(backup);
  const int index = ::open(indexPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (index < 0) return fail("create " + indexPath);
  // The old index's last lines, as many bytes as the new index.
  appendCycled(indexTail, " ", indexBytes - static_cast<long long>(indexTail.size()));
  unit = units - 1;
  if (!ok || !read || !writeUnit(indexTail.view(), index)) return fail("write the message base in " + dir);
  ::close(index);
  ::close(text);
  if (::unlink(backupPath.c_str()) != 0) return fail("delete " + backupPath);
  return true;
}

bool floorScan(const std::string& listFile, long syncs) {
  std::vector<std::string> dirs;
  {
    std::ifstream in(listFile);
    std::string dir;
    while (std::getline(in, dir))
      if (!dir.empty()) dirs.push_back(dir);
  }
  const auto units = static_cast<long>(dirs.size());
  Buffer block;
  for (long i = 0; i < units; ++i) {
    const std::string& dir = dirs[static_cast<std::size_t>(i)];
    const int index = ::open((dir + "/message.ndx").c_str(), O_RDONLY | O_CLOEXEC);
    if (index < 0) return fail("open " + dir + "/message.ndx");
    if (!readBlocks(index, block, [](std::string_view) {})) return fail("read " + dir + "/message.ndx");
    for (long s = syncsAfter(i, units, syncs); s > 0; --s) ::fsync(index);
    ::close(index);
  }
  return true;
}

long long number(const char* text) { return std::atoll(text); }

}  // namespace

int runFloor(int argc, char** argv) {
  const std::string_view kind = argc > 2 ? argv[2] : "";
  bool ok = false;
  if (kind == "import" && argc == 7) {
    ok = floorImport(argv[3], number(argv[4]), number(argv[5]), static_cast<long>(number(argv[6])));
  } else if (kind == "export" && argc == 6) {
    ok = floorExport(argv[3], argv[4], static_cast<long>(number(argv[5])));
  } else if (kind == "pack" && argc == 7) {
    ok = floorPack(argv[3], number(argv[4]), number(argv[5]), static_cast<long>(number(argv[6])));
  } else if (kind == "scan" && argc == 5) {
    ok = floorScan(argv[3], static_cast<long>(number(argv[4])));
  } else {
    std::fprintf(stderr, "floor: unknown floor or wrong arguments\n");
    return 64;
  }
  return ok ? 0 : 1;
}

}  // namespace bench
