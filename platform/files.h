#pragma once
// File operations on DOS path texts. Every function resolves its path with
// hostPath() when it is called. No function throws; failures are reported
// through the return value, and the last one is kept with its host path and
// the system's reason (lastFailure), for the error line that names them.
//
// Every change to the file system passes a numbered write point first
// (platform/fault_injection.h), so that tests can stop a run at any of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every file is opened, created, renamed, cut and removed without following
// a symbolic link at its last component that another user than the one
// running the program (or root) owns: another local user who can write in a
// conference folder could otherwise send the programs' writes, or the
// message data they read, to any file. Such a file fails with this reason;
// a link of our own is followed. Folders are followed as they are named.
inline constexpr const char* kForeignLinkReason = "is a link owned by another user";
// The open() flags and the checks above, for the few callers that open a
// file by themselves; -1 with errno set (and lastFailure noted) otherwise.
int openWithoutForeignLink(const std::string& hostPath, int flags, unsigned mode);

// The last file operation that failed in this process.
struct IoFailure {
  std::string hostPath;  // the path as it was tried on this host
  int code = 0;          // errno
  std::string reason;    // said in place of the system's text when set
};
const IoFailure& lastFailure();
// "bbs/GENERAL/message.txt: Permission denied"
std::string failureText(const IoFailure& failure);
// Records a failure of `hostPath` with the current errno (for callers that
// find a fault themselves, such as a file that ends too early).
void noteFailure(const std::string& hostPath, int code, std::string reason = "");

bool fileExists(std::string_view dosPath);  // a regular file
bool directoryExists(std::string_view dosPath);
// True when the directory can be listed; otherwise lastFailure says why.
bool directoryReadable(std::string_view dosPath);

// Length in bytes, or -1 when the file does not exist.
std::int64_t fileLength(std::string_view dosPath);

// The whole file; false (and `bytes` empty) when it cannot be read.
// lastFailure().code is ENOENT when the file does not exist.
bool readFile(std::string_view dosPath, std::string& bytes);

// Creates or empties the file and writes `bytes`; the close is checked.
bool writeFile(std::string_view dosPath, std::string_view bytes);

// Adds `bytes` at the end; a missing file is created.
bool appendFile(std::string_view dosPath, std::string_view bytes);

// Writes `bytes` as the whole new content of `dosPath` so that the file is
// never seen half-written: a temporary file beside it ("<name>.tmp") is
// written, synced and renamed over it, and the directory is synced.
bool replaceFile(std::string_view dosPath, std::string_view bytes);

// What opening a file for random or binary access does: a missing file is
// created empty. True when the file exists afterwards.
bool createIfMissing(std::string_view dosPath);

enum class NewFileResult { Written, Exists, Failed };

// Fails when `to` exists or `from` does not.
bool renameFile(std::string_view from, std::string_view to);
// Renames over an existing `to` in one step (it is replaced).
bool replaceByRename(std::string_view from, std::string_view to);

// Renames `from` to `to` only when `to` is free (Exists otherwise, nothing
// replaced): one step where the file system can (renameat2 with
// RENAME_NOREPLACE), else a link and the removal of `from`. After Written
// the name `from` is gone, unless `leftBehind` is set: the link was made but
// `from` could not be removed (lastFailure says why).
NewFileResult renameToNewName(std::string_view from, std::string_view to, bool& leftBehind);

bool deleteFile(std::string_view dosPath);
// Removes a temporary file of ours by its host path, after a write of it
// failed; true when it was removed. No write point: it only cleans up.
bool removeHostFile(const std::string& hostPath);

// Deletes the ordinary files of `dosDirectory` whose names match the DOS
// wildcard `pattern`; returns how many were deleted.
int deleteFiles(std::string_view dosDirectory, std::string_view pattern);

// Cuts the file to `length` bytes.
bool truncateFile(std::string_view dosPath, std::int64_t length);

// Brings everything written to the file system that holds `dosFilePath` to
// the disk (syncfs): one sync for a batch of new files.
bool syncFileSystemOf(std::string_view dosFilePath);

// Makes the creations, renames and deletions in the directory that holds
// `dosFilePath` durable.
bool syncDirectoryOf(std::string_view dosFilePath);

// An open file, for the files that stay open across a step (Tolvar.log, the
// echo log, message.txt and message.ndx during an import) and for reading at
// byte offsets. Writes are gathered in memory and reach the file at flush(),
// sync(), close() or when much is gathered; every write is checked.
class File {
 public:
  enum class Mode {
    Read,       // must exist
    Write,      // created or emptied
    Append,     // created when missing, writes go to the end
    ReadWrite,  // created empty when missing, random access
    CreateNew,  // must not exist; created for writing
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();  // closes; a failure there is lost, so callers that wrote call close()

  // Opens `dosPath`; check ok() afterwards (lastFailure() says why not).
  static File open(std::string_view dosPath, Mode mode);
  // A new file without a name, for writing, in the directory that would
  // hold `dosPath`; it gets a name with linkAs(), and vanishes with its
  // last descriptor when it never gets one. Not ok() where the file system
  // or the system cannot make one.
  static File openUnnamed(std::string_view dosPath);
  // Gives an unnamed file the name `dosPath`, never over a file of that
  // name (Exists).
  NewFileResult linkAs(std::string_view dosPath);

  bool ok() const { return fd_ >= 0; }
  const std::string& hostPath() const { return hostPath_; }
  // Length in bytes including what is gathered; -1 on failure.
  std::int64_t length();
  // The length the file had when it was opened (saves a look for a file
  // read once); what length() says for a file made anew.
  std::int64_t lengthAtOpen();
  // When the file was last changed (its modification time, in nanoseconds);
  // 0 on failure.
  std::int64_t changedNs();
  // The same as it stood when the file was opened (0 for a file made anew).
  std::int64_t changedNsAtOpen() const { return changedAtOpen_; }

  // Up to `count` bytes from byte `offset` (counted from 0); fewer at the end,
  // none on a read fault (readFailed() tells the cases apart).
  std::string readAt(std::int64_t offset, std::size_t count);
  // The same into `destination`; returns how many bytes came.
  std::size_t readInto(std::int64_t offset, char* destination, std::size_t count);
  bool readFailed() const { return readFailed_; }
  // From now on reads of up to a quarter of `size` bytes are served from a
  // block of `size` bytes read once around them (from a quarter of it before
  // them on), for a reader that reads a little here and there in one part of
  // a file (a file only read).
  void keepReadBlock(std::size_t size) { keptSize_ = size; }
  // The same bytes readInto() would give from the kept block, without a
  // copy: valid until the next read of the file. Empty when no block is
  // kept, when `count` is more than a quarter of it, at the end of the file
  // and on a read fault.
  std::string_view viewAt(std::int64_t offset, std::size_t count);

  // Gathers bytes for the end of the file (Write, Append, CreateNew).
  bool write(std::string_view bytes);
  // Writes at `offset` at once (ReadWrite).
  bool writeAt(std::int64_t offset, std::string_view bytes);
  bool truncate(std::int64_t length);

  // Writes what is gathered to the operating system.
  bool flush();
  // flush(), then to the disk (fsync).
  bool sync();
  // flush() and close; false when either failed.
  bool close();

 private:
  bool fail();

  int fd_ = -1;
  bool toEnd_ = false;  // random access: gathered writes go to the end
  std::size_t keptSize_ = 0;  // 0: no block is kept
  std::string kept_;
  std::int64_t keptAt_ = -1;
  std::string hostPath_;
  std::string pending_;
  bool readFailed_ = false;
  std::int64_t lengthAtOpen_ = -1;
  std::int64_t changedAtOpen_ = 0;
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
  static constexpr std::size_t kPieceSize = 65536;

  // Reads from byte `from` on (a line start).
  LineReader(std::string_view dosPath, LineEnds ends, std::int64_t from = 0);
  bool ok() const { return file_.ok(); }
  bool next(std::string& line);
  // After next() returned false: true when the file was read to its end.
  bool complete() const { return !file_.readFailed(); }
  // File offset just after the last line returned (its line end included).
  std::int64_t offset() const { return consumed_; }

 private:
  bool fill();

  File file_;
  LineEnds ends_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::int64_t offset_ = 0;    // file offset just after buffer_
  std::int64_t consumed_ = 0;  // file offset of buffer_[pos_]
  bool eof_ = false;
};

// Splits bytes into lines by the same rules as LineReader; `lines` is
// emptied first.
void splitLines(std::string_view bytes, LineReader::LineEnds ends,
                std::vector<std::string>& lines);

}  // namespace platform
