#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/dir_search.h"
#include "platform/dos_path.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool statHost(const std::string& host, struct stat& info) { return ::stat(host.c_str(), &info) == 0; }

bool writeAll(std::FILE* handle, std::string_view bytes) {
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), handle) == bytes.size();
}

bool writeWithMode(std::string_view dosPath, std::string_view bytes, const char* mode) {
  std::FILE* handle = std::fopen(hostPath(dosPath).c_str(), mode);
  if (!handle) return false;
  bool written = writeAll(handle, bytes);
  bool closed = std::fclose(handle) == 0;
  return written && closed;
}

}  // namespace

bool fileExists(std::string_view dosPath) {
  struct stat info;
  return statHost(hostPath(dosPath), info) && S_ISREG(info.st_mode);
}

bool directoryExists(std::string_view dosPath) {
  struct stat info;
  return statHost(hostPath(dosPath), info) && S_ISDIR(info.st_mode);
}

std::int64_t fileLength(std::string_view dosPath) {
  struct stat info;
  if (!statHost(hostPath(dosPath), info) || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool readFile(std::string_view dosPath, std::string& bytes) {
  bytes.clear();
  std::FILE* handle = std::fopen(hostPath(dosPath).c_str(), "rb");
  if (!handle) return false;
  char piece[65536];
  std::size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, handle)) > 0) bytes.append(piece, got);
  bool failed = std::ferror(handle) != 0;
  std::fclose(handle);
  if (failed) bytes.clear();
  return !failed;
}

bool writeFile(std::string_view dosPath, std::string_view bytes) {
  return writeWithMode(dosPath, bytes, "wb");
}

bool appendFile(std::string_view dosPath, std::string_view bytes) {
  return writeWithMode(dosPath, bytes, "ab");
}

bool createIfMissing(std::string_view dosPath) {
  if (fileExists(dosPath)) return true;
  std::FILE* handle = std::fopen(hostPath(dosPath).c_str(), "ab");
  if (!handle) return false;
  std::fclose(handle);
  return fileExists(dosPath);
}

NewFileResult createNewFile(std::string_view dosPath, std::string_view bytes) {
  // hostPath gives the name of a file that exists in another case, which the
  // exclusive open then refuses like the exact name.
  const std::string host = platform::hostPath(dosPath);
  // "x": the open fails when the name exists, checked and created at once.
  std::FILE* handle = std::fopen(host.c_str(), "wbx");
  if (!handle) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  const bool written = writeAll(handle, bytes);
  const bool closed = std::fclose(handle) == 0;
  if (!written || !closed) {
    std::remove(host.c_str());
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

bool renameFile(std::string_view from, std::string_view to) {
  if (!fileExists(from)) return false;
  std::string target = hostPath(to);
  struct stat info;
  if (::lstat(target.c_str(), &info) == 0) return false;
  return std::rename(hostPath(from).c_str(), target.c_str()) == 0;
}

bool deleteFile(std::string_view dosPath) {
  if (!fileExists(dosPath)) return false;
  return std::remove(hostPath(dosPath).c_str()) == 0;
}

int deleteFiles(std::string_view dosDirectory, std::string_view pattern) {
  fs::path directory = hostPath(dosDirectory);
  int deleted = 0;
  for (const DirEntry& entry : searchDirectory(dosDirectory, pattern, false)) {
    std::error_code ec;
    if (fs::remove(directory / entry.name, ec)) ++deleted;
  }
  return deleted;
}

// ---- File ----

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

File::~File() { close(); }

File File::open(std::string_view dosPath, Mode mode) {
  File file;
  std::string host = hostPath(dosPath);
  switch (mode) {
    case Mode::Read:
      file.handle_ = std::fopen(host.c_str(), "rb");
      break;
    case Mode::Write:
      file.handle_ = std::fopen(host.c_str(), "wb");
      break;
    case Mode::Append:
      file.handle_ = std::fopen(host.c_str(), "ab");
      break;
    case Mode::ReadWrite:
      if (!createIfMissing(dosPath)) break;
      file.handle_ = std::fopen(hostPath(dosPath).c_str(), "r+b");
      break;
  }
  // A directory opens for reading on this host but is not a file.
  if (file.handle_) {
    struct stat info;
    if (::fstat(fileno(file.handle_), &info) != 0 || !S_ISREG(info.st_mode)) file.close();
  }
  return file;
}

std::int64_t File::length() {
  if (!handle_) return -1;
  std::fflush(handle_);
  struct stat info;
  if (::fstat(fileno(handle_), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::string File::readAt(std::int64_t offset, std::size_t count) {
  std::string bytes;
  if (!handle_ || offset < 0 || count == 0) return bytes;
  if (fseeko(handle_, static_cast<off_t>(offset), SEEK_SET) != 0) return bytes;
  bytes.resize(count);
  std::size_t got = std::fread(bytes.data(), 1, count, handle_);
  bytes.resize(got);
  std::clearerr(handle_);
  return bytes;
}

bool File::write(std::string_view bytes) {
  if (!handle_) return false;
  // Seeking also makes a write after a read valid on a C stream.
  if (fseeko(handle_, 0, SEEK_END) != 0) return false;
  return writeAll(handle_, bytes);
}

bool File::writeAt(std::int64_t offset, std::string_view bytes) {
  if (!handle_ || offset < 0) return false;
  if (fseeko(handle_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return writeAll(handle_, bytes);
}

bool File::flush() { return handle_ && std::fflush(handle_) == 0; }

bool File::sync() {
  if (!flush()) return false;
  return ::fsync(fileno(handle_)) == 0;
}

void File::close() {
  if (handle_) {
    std::fclose(handle_);
    handle_ = nullptr;
  }
}

// ---- LineReader ----

namespace {

// Where the line that starts at `from` ends: the position of its CR (or of
// its LF with LineEnds::Any), or npos when the bytes hold no line end yet.
std::size_t lineEndAt(std::string_view bytes, std::size_t from, LineReader::LineEnds ends) {
  const char* stops = ends == LineReader::LineEnds::Any ? "\r\n" : "\r";
  return bytes.find_first_of(stops, from);
}

}  // namespace

LineReader::LineReader(std::string_view dosPath, LineEnds ends)
    : file_(File::open(dosPath, File::Mode::Read)), ends_(ends) {}

bool LineReader::fill() {
  if (eof_ || !file_.ok()) {
    eof_ = true;
    return false;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  std::string piece = file_.readAt(offset_, kPieceSize);
  offset_ += static_cast<std::int64_t>(piece.size());
  if (piece.size() < kPieceSize) eof_ = true;
  buffer_ += piece;
  return !piece.empty();
}

bool LineReader::next(std::string& line) {
  line.clear();
  if (!file_.ok()) return false;
  std::size_t searchFrom = pos_;
  for (;;) {
    std::size_t end = lineEndAt(buffer_, searchFrom, ends_);
    // A CR at the very end of the buffer may be the first half of CR LF.
    if (end != std::string::npos && !(buffer_[end] == '\r' && end + 1 == buffer_.size() && !eof_)) {
      line.assign(buffer_, pos_, end - pos_);
      pos_ = end + 1;
      if (buffer_[end] == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (eof_) {
      if (pos_ >= buffer_.size()) return false;
      line.assign(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
      return true;
    }
    std::size_t scanned = buffer_.size() - pos_;
    if (end != std::string::npos) scanned = end - pos_;  // look at the CR again
    fill();
    searchFrom = pos_ + scanned;
  }
}

void splitLines(std::string_view bytes, LineReader::LineEnds ends,
                std::vector<std::string>& lines) {
  lines.clear();
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = lineEndAt(bytes, pos, ends);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(pos));
      break;
    }
    lines.emplace_back(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
}

}  // namespace platform
