#pragma once
// A record of every change the file layer makes to the file system, for the
// power-loss tests: they replay a run's changes on a model of a disk and
// build the states a crash may leave (what a sync made durable, and any
// part of the rest the disk may have kept). Nothing records in the programs
// themselves; while no test starts a recording, noting a change costs a test
// of one flag.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::changes {

enum class Kind {
  NewFile,         // `path` names a new empty file (`file`); no `path` for a file without a name
  Name,            // `path` is given to the existing file `file` (a link)
  Rename,          // `path` is renamed to `toPath` (replacing what `toPath` named)
  Unlink,          // `path` is removed
  Write,           // `bytes` written into `file` at `offset`
  Truncate,        // `file` cut (or grown) to `offset` bytes
  SyncFile,        // `file` on the disk (fsync)
  SyncDirectory,   // the names in directory `path` on the disk
  SyncFileSystem,  // everything on the disk (syncfs)
};

struct Change {
  Kind kind = Kind::Write;
  std::string path;    // host path as the program used it
  std::string toPath;  // Rename: the new name
  std::uint64_t file = 0;  // the file's inode
  std::int64_t offset = 0;
  std::string bytes;
};

// From now on every change is kept, until stopRecording() hands them over.
void startRecording();
std::vector<Change> stopRecording();
bool recording();

// While set, the file layer makes no sync it is asked for, and takes each as
// done: a test whose model decides what a sync made durable need not wait
// for the disk. Off unless a test sets it.
void skipSyncs(bool skip);
bool syncsSkipped();

// Called by the file layer after a change succeeded.
void note(Change change);
// The inode of an open descriptor or of a path (0 when it cannot be told).
std::uint64_t fileOf(int fd);
std::uint64_t fileAt(const std::string& hostPath);

}  // namespace platform::changes
