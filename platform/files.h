#pragma once
// File operations on DOS path texts. Every function resolves its path with
// hostPath() when it is called. No function throws; failures are reported
// through the return value.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool fileExists(std::string_view dosPath);  // a regular file
bool directoryExists(std::string_view dosPath);

// Length in bytes, or -1 when the file does not exist.
std::int64_t fileLength(std::string_view dosPath);

// The whole file; false (and `bytes` empty) when it cannot be read.
bool readFile(std::string_view dosPath, std::string& bytes);

// Creates or empties the file and writes `bytes`.
bool writeFile(std::string_view dosPath, std::string_view bytes);

// Adds `bytes` at the end; a missing file is created.
bool appendFile(std::string_view dosPath, std::string_view bytes);

// What opening a file for random or binary access does: a missing file is
// created empty. True when the file exists afterwards.
bool createIfMissing(std::string_view dosPath);

enum class NewFileResult { Written, Exists, Failed };

// Creates the file and writes `bytes` only when no file of that name exists
// (an exclusive create, so a file that appears meanwhile is never
// overwritten). A file that could not be written whole is removed again.
NewFileResult createNewFile(std::string_view dosPath, std::string_view bytes);

// Fails when `to` exists or `from` does not.
bool renameFile(std::string_view from, std::string_view to);

bool deleteFile(std::string_view dosPath);

// Deletes the ordinary files of `dosDirectory` whose names match the DOS
// wildcard `pattern`; returns how many were deleted.
int deleteFiles(std::string_view dosDirectory, std::string_view pattern);

// An open file, for the files that stay open across a step (Tolvar.log, the
// echo log, message.ndx during an import) and for reading at byte offsets.
class File {
 public:
  enum class Mode {
    Read,       // must exist
    Write,      // created or emptied
    Append,     // created when missing, writes go to the end
    ReadWrite,  // created empty when missing, random access
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens `dosPath`; check ok() afterwards.
  static File open(std::string_view dosPath, Mode mode);

  bool ok() const { return handle_ != nullptr; }
  std::int64_t length();

  // Up to `count` bytes from byte `offset` (counted from 0); fewer at the end.
  std::string readAt(std::int64_t offset, std::size_t count);

  // Appends for Write and Append; writes at `offset` for writeAt.
  bool write(std::string_view bytes);
  bool writeAt(std::int64_t offset, std::string_view bytes);

  // Flushes to the operating system and then to the disk (fsync).
  bool flush();
  bool sync();
  void close();

 private:
  std::FILE* handle_ = nullptr;
};

// Reads a text file line by line without holding it whole. A line does not
// include its line end. With LineEnds::Dos a line ends at CR LF or at a CR
// alone (a lone LF is part of the line): the rule of the host's message files.
// With LineEnds::Any an LF alone ends a line too: the rule of the files people
// edit (Tolvar.cfg, conf.dat, quellin.usr, origin files). A last line without
// a line end is still a line; an empty file has no lines.
class LineReader {
 public:
  enum class LineEnds { Dos, Any };
  // The file is read in pieces of this many bytes.
  static constexpr std::size_t kPieceSize = 32768;

  LineReader(std::string_view dosPath, LineEnds ends);
  bool ok() const { return file_.ok(); }
  bool next(std::string& line);

 private:
  bool fill();

  File file_;
  LineEnds ends_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::int64_t offset_ = 0;
  bool eof_ = false;
};

// Splits bytes into lines by the same rules as LineReader; `lines` is
// emptied first.
void splitLines(std::string_view bytes, LineReader::LineEnds ends,
                std::vector<std::string>& lines);

}  // namespace platform
