/*
 * Reads, writes, renames and deletes files named by DOS paths, turning each name into a host path
 * through hostPath() first. A change passes a fault point, then makes its system call, then tells
 * the change record and the name cache what happened. Failures are kept in one process-wide record
 * that lastFailure() hands out, while the functions themselves return false, -1 or an empty
 * result. File gathers small writes and can keep a block of the file for small reads; reading,
 * syncing and closing flush the gathered bytes first. LineReader sits on top of File and cuts its
 * pieces into lines.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/change_record.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"

namespace platform {

namespace {

// Holds the latest failure of the whole process. A later success here does not clear it, so it
// means something only right after a call that reported failure.
IoFailure lastIoFailure;

// Writes gathered beyond this reach the file at once.
constexpr std::size_t kGatherLimit = 256 * 1024;

// The result is false in every case, so a caller can record the failure and return in one
// statement.
bool failWith(const std::string& host, int code) {
  noteFailure(host, code);
  return false;
}

// Reads errno at the moment of the call, so it must come before any other call that could change
// errno.
bool failNow(const std::string& host) { return failWith(host, errno); }

bool statHost(const std::string& host, struct stat& info) { return ::stat(host.c_str(), &info) == 0; }

// ---- symbolic links of other users ----

bool trustedOwner(uid_t owner) {
  // The effective user id is asked once and kept for the life of the process; root counts as an
  // owner of our own kind.
  static const uid_t self = ::geteuid();
  return owner == self || owner == 0;
}

// `host` names a symbolic link that another user owns.
bool foreignLink(const std::string& host) {
  // lstat() looks at the link itself, where stat() would give the owner of the file behind it. A
  // missing name is no foreign link and gives false.
  struct stat info;
  return ::lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !trustedOwner(info.st_uid);
}

// errno is set last, after the strings are copied, so a caller that looks at errno finds ELOOP
// too.
bool failForeignLink(const std::string& host) {
  noteFailure(host, ELOOP, kForeignLinkReason);
  errno = ELOOP;
  return false;
}

// ---- what the power-loss tests record (nothing while no test records) ----

using changes::Kind;

// Whether `host` names anything now; asked only while recording, to tell a
// file made anew from one opened again.
bool namedNow(const std::string& host) {
  struct stat info;
  return ::lstat(host.c_str(), &info) == 0;
}

// While syncs are skipped this reports success without asking the disk for anything.
bool syncedFd(int fd) { return changes::syncsSkipped() || ::fsync(fd) == 0; }

// An existing file opened without being emptied leaves no record, since opening it changed
// nothing. `existedBefore` must be found out before the open, which may itself create the name.
void noteOpened(const std::string& host, int fd, bool existedBefore, bool emptied) {
  if (!changes::recording()) return;
  const std::uint64_t file = changes::fileOf(fd);
  if (!existedBefore) {
    changes::note({Kind::NewFile, host, "", file, 0, ""});
  } else if (emptied) {
    changes::note({Kind::Truncate, host, "", file, 0, ""});
  }
}

void noteWritten(int fd, const std::string& host, std::int64_t at, std::string_view bytes) {
  if (!changes::recording()) return;
  // A write at the file's position has already moved it, so the start is worked out backwards:
  // position 150 after 50 bytes means they began at 100. This must run before anything else moves
  // the position.
  if (at < 0) at = static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR)) - static_cast<std::int64_t>(bytes.size());
  changes::note({Kind::Write, host, "", changes::fileOf(fd), at, std::string(bytes)});
}

void noteFileSynced(int fd, const std::string& host) {
  if (changes::recording()) changes::note({Kind::SyncFile, host, "", changes::fileOf(fd), 0, ""});
}

void noteRenamed(const std::string& from, const std::string& to) {
  if (changes::recording()) changes::note({Kind::Rename, from, to, 0, 0, ""});
}

void noteUnlinked(const std::string& host) {
  if (changes::recording()) changes::note({Kind::Unlink, host, "", 0, 0, ""});
}

}  // namespace

// Opens `host` but refuses a link of another user as the last component; links in the directories
// above are followed as usual. On failure it records the reason and returns -1, so callers need
// not record it again.
int openWithoutForeignLink(const std::string& host, int flags, unsigned mode) {
  // With O_NOFOLLOW a link as the last component makes open() fail with ELOOP, so plain files, the
  // usual case, need just this one call.
  int fd = ::open(host.c_str(), flags | O_NOFOLLOW, static_cast<mode_t>(mode));
  if (fd >= 0 || errno != ELOOP) {
    if (fd < 0) failNow(host);
    return fd;
  }
  // The last component is a link: followed only when it is ours, and still
  // the same link once the file is open.
  struct stat link;
  // ELOOP can also come from the directory part, or the link may be gone by now; then the plain
  // error is reported.
  if (::lstat(host.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    errno = ELOOP;
    failNow(host);
    return -1;
  }
  if (!trustedOwner(link.st_uid)) {
    failForeignLink(host);
    return -1;
  }
  fd = ::open(host.c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) {
    failNow(host);
    return -1;
  }
  struct stat again;
  // Inode and device are compared with the first look: a link swapped in between the check and the
  // open has other numbers, and the descriptor is dropped.
  if (::lstat(host.c_str(), &again) != 0 || again.st_ino != link.st_ino ||
      again.st_dev != link.st_dev || !trustedOwner(again.st_uid)) {
    ::close(fd);
    failForeignLink(host);
    return -1;
  }
  return fd;
}

// Records no failure and passes no fault point. Cleanup after a failed write can therefore call it
// without hiding the reason that write left in lastFailure().
bool removeHostFile(const std::string& host) {
  if (::unlink(host.c_str()) != 0) return false;
  noteUnlinked(host);
  noteNameRemoved(host);
  return true;
}

namespace {

// The directory part of a host path ("." for a bare name).
std::string directoryOf(const std::string& host) {
  // "conf/a.txt" gives "conf", "a.txt" gives "." and "/a.txt" gives "/", which an empty string
  // would lose.
  std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// Writes all of `bytes` at `offset`, or at the file's position when `offset`
// is negative.
bool writeAllTo(int fd, std::string_view bytes, const std::string& host, std::int64_t offset = -1) {
  // write() may take fewer bytes than asked, so the rest goes round again. Each round passes its
  // own fault point; empty `bytes` pass none and succeed.
  while (!bytes.empty()) {
    if (faults::failHere()) {
      // A write that runs out of room midway leaves the bytes that fitted; a
      // write over bytes already there (the note) needs no room.
      const int code = errno;
      // Of 11 bytes, 5 are left in the file. The error code was saved above because this write may
      // change errno.
      if (offset < 0 && bytes.size() > 1) {
        const ssize_t part = ::write(fd, bytes.data(), bytes.size() / 2);
        if (part > 0) noteWritten(fd, host, -1, bytes.substr(0, static_cast<std::size_t>(part)));
      }
      return failWith(host, code);
    }
    const ssize_t done =
        offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                   : ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (done < 0) {
      // A signal arrived before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return failNow(host);
    }
    noteWritten(fd, host, offset, bytes.substr(0, static_cast<std::size_t>(done)));
    bytes.remove_prefix(static_cast<std::size_t>(done));
    // A negative offset stays as it is, since it means that the system keeps the position.
    if (offset >= 0) offset += done;
  }
  return true;
}

// Syncing a file secures its bytes but not its name; a rename or a new name is lasting only once
// the directory holding it is synced.
bool syncHostDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failNow(directory);
  bool synced = true;
  if (faults::failHere() || !syncedFd(fd)) {
    // Some file systems cannot sync a directory; that is no fault of ours.
    if (errno != EINVAL && errno != EROFS) synced = failNow(directory);
  } else if (changes::recording()) {
    changes::note({Kind::SyncDirectory, directory, "", 0, 0, ""});
  }
  ::close(fd);
  return synced;
}

// Creates or empties `host` and writes `bytes`; with `durable`, syncs it.
bool writeHostFile(const std::string& host, std::string_view bytes, int flags, bool durable) {
  if (faults::failHere()) return failNow(host);
  // Must be asked before the open, which creates a missing file and would make every file look
  // old.
  const bool existed = changes::recording() && namedNow(host);
  int fd = openWithoutForeignLink(host, flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The name exists from here on even if the writes below fail, so the cache is told at once.
  noteNameAdded(host);
  noteOpened(host, fd, existed, (flags & O_TRUNC) != 0);
  bool written = writeAllTo(fd, bytes, host);
  if (written && durable) {
    if (faults::failHere() || !syncedFd(fd)) {
      written = failNow(host);
    } else {
      noteFileSynced(fd, host);
    }
  }
  // close() can report a write error that was held back. It is recorded only when nothing failed
  // earlier, so the first reason stays.
  if (::close(fd) != 0 && written) written = failNow(host);
  return written;
}

}  // namespace

const IoFailure& lastFailure() { return lastIoFailure; }

std::string failureText(const IoFailure& failure) {
  // A reason given in words wins over the system's text for the code, as for a foreign link, where
  // ELOOP alone would mislead.
  return failure.hostPath + ": " +
         (failure.reason.empty() ? std::string(std::strerror(failure.code)) : failure.reason);
}

void noteFailure(const std::string& hostPath, int code, std::string reason) {
  lastIoFailure.hostPath = hostPath;
  lastIoFailure.code = code;
  lastIoFailure.reason = std::move(reason);
}

namespace {

// What stat() says of the file hostPath() just resolved `host` to: the look
// that found its name serves where the name is no link.
bool statResolved(const std::string& host, struct stat& info) {
  // For a link the earlier look describes the link itself, so stat() is asked about the file
  // behind it.
  if (takeFoundFile(host, info) && !S_ISLNK(info.st_mode)) return true;
  return statHost(host, info);
}

}  // namespace

// True for regular files and links that lead to one; directories, devices and dangling links give
// false. A false answer is not recorded as a failure.
bool fileExists(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  // A name the folder's kept listing does not hold is not there.
  if (listedAsAbsent(host)) return false;
  struct stat info;
  return statResolved(host, info) && S_ISREG(info.st_mode);
}

bool directoryExists(std::string_view dosPath) {
  struct stat info;
  return statHost(hostPath(dosPath), info) && S_ISDIR(info.st_mode);
}

bool directoryReadable(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  // A folder a name cache keeps the listing of was read.
  if (listingKept(host)) return true;
  DIR* dir = ::opendir(host.c_str());
  // Unlike the existence tests, this records why the folder could not be opened.
  if (dir == nullptr) return failNow(host);
  ::closedir(dir);
  return true;
}

// Gives -1 for a missing name and for anything but a regular file, so an empty file, with 0, can
// be told from none.
std::int64_t fileLength(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  if (listedAsAbsent(host)) return -1;
  struct stat info;
  if (!statResolved(host, info) || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// On failure `bytes` ends up empty, never half filled. An empty file is a success with empty
// `bytes`.
bool readFile(std::string_view dosPath, std::string& bytes) {
  File file = File::open(dosPath, File::Mode::Read);
  // The length the opening saw; the room `bytes` has is used again, and
  // what it held is read over rather than cleared first.
  const std::int64_t length = file.ok() ? file.lengthAtOpen() : -1;
  if (length < 0) {
    bytes.clear();
    return false;
  }
  bytes.resize(static_cast<std::size_t>(length));
  // Cut to what was really read: a file that shrank after the opening gives fewer bytes and still
  // counts as read.
  bytes.resize(file.readInto(0, bytes.data(), bytes.size()));
  // A file that grows while it is read is read as far as it was long.
  if (file.readFailed()) {
    bytes.clear();
    return false;
  }
  return true;
}

// The file is emptied in place and not synced, so a failure midway leaves it short. replaceFile()
// keeps the old contents until the new ones are complete.
bool writeFile(std::string_view dosPath, std::string_view bytes) {
  return writeHostFile(hostPath(dosPath), bytes, O_WRONLY | O_CREAT | O_TRUNC, false);
}

bool appendFile(std::string_view dosPath, std::string_view bytes) {
  return writeHostFile(hostPath(dosPath), bytes, O_WRONLY | O_CREAT | O_APPEND, false);
}

// The new bytes are written and synced under a second name before the rename puts them in place,
// so the target holds either the old contents or the new. If just the final directory sync fails,
// the result is false although the target is already replaced.
bool replaceFile(std::string_view dosPath, std::string_view bytes) {
  const std::string target = hostPath(dosPath);
  // Built from the name found on disk: with STATE.DAT there, a call for state.dat uses
  // STATE.DAT.tmp. Both names share a directory, as rename() cannot cross file systems.
  const std::string temporary = target + ".tmp";
  if (foreignLink(target)) return failForeignLink(target);
  if (!writeHostFile(temporary, bytes, O_WRONLY | O_CREAT | O_TRUNC, true)) {
    removeHostFile(temporary);
    return false;
  }
  if (faults::failHere() || ::rename(temporary.c_str(), target.c_str()) != 0) {
    // Recorded before the cleanup, whose unlink() may overwrite errno. An armed fault sets errno
    // too, so both causes are reported alike.
    failNow(target);
    removeHostFile(temporary);
    return false;
  }
  noteRenamed(temporary, target);
  noteNameRemoved(temporary);
  noteNameAdded(target);
  return syncHostDirectory(directoryOf(target));
}

// A file already there is left untouched and passes no fault point.
bool createIfMissing(std::string_view dosPath) {
  if (fileExists(dosPath)) return true;
  const std::string host = hostPath(dosPath);
  if (faults::failHere()) return failNow(host);
  const bool existed = changes::recording() && namedNow(host);
  // Opened without O_TRUNC, so a file that another program made since the check keeps its
  // contents.
  int fd = openWithoutForeignLink(host, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  noteNameAdded(host);
  noteOpened(host, fd, existed, false);
  if (::close(fd) != 0) return failNow(host);
  // Asked again because opening also works on things that are no regular files, such as a device,
  // and those do not count.
  return fileExists(dosPath);
}

// Needs an existing regular file as source and a free target name. As names are looked up without
// regard to case, renaming a.txt to A.TXT finds a.txt itself as the target and is refused with
// EEXIST.
bool renameFile(std::string_view from, std::string_view to) {
  const std::string source = hostPath(from);
  if (foreignLink(source)) return failForeignLink(source);
  if (!fileExists(from)) return failWith(source, ENOENT);
  std::string target = hostPath(to);
  struct stat info;
  // lstat() finds a dangling link as well, so even that counts as a taken name.
  if (::lstat(target.c_str(), &info) == 0) return failWith(target, EEXIST);
  if (faults::failHere() || ::rename(source.c_str(), target.c_str()) != 0) return failNow(target);
  noteRenamed(source, target);
  noteNameRemoved(source);
  noteNameAdded(target);
  return true;
}

// Unlike renameFile(), an existing target is replaced, and a missing source shows up as the error
// of rename() itself.
bool replaceByRename(std::string_view from, std::string_view to) {
  const std::string source = hostPath(from);
  const std::string target = hostPath(to);
  if (foreignLink(source)) return failForeignLink(source);
  if (foreignLink(target)) return failForeignLink(target);
  if (faults::failHere() || ::rename(source.c_str(), target.c_str()) != 0) return failNow(target);
  noteRenamed(source, target);
  noteNameRemoved(source);
  noteNameAdded(target);
  return true;
}

// Never replaces a file: a taken name gives Exists. `leftBehind` is true only when the file got
// its new name but the old one could not be removed; the result is Written even then.
NewFileResult renameToNewName(std::string_view from, std::string_view to, bool& leftBehind) {
  leftBehind = false;
  const std::string source = hostPath(from);
  const std::string target = hostPath(to);
  if (foreignLink(source)) {
    failForeignLink(source);
    return NewFileResult::Failed;
  }
  if (faults::failHere()) {
    failNow(target);
    return NewFileResult::Failed;
  }
  // The kernel checks that the name is free and renames in one step, so no other program can take
  // the name in between.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    noteRenamed(source, target);
    noteNameRemoved(source);
    noteNameAdded(target);
    return NewFileResult::Written;
  }
  const int code = errno;
  // These codes say that the kernel or the file system does not know the flag, so the link way
  // below is tried. Any other code is a real answer.
  if (code != EINVAL && code != ENOSYS && code != ENOTSUP) {
    failWith(target, code);
    return code == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  }
  // A file system without the one-step rename.
  if (::link(source.c_str(), target.c_str()) != 0) {
    // link() refuses an existing name by itself, so Exists means the same here as with the
    // one-step rename.
    const int linkCode = errno;
    failWith(target, linkCode);
    return linkCode == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  }
  if (changes::recording()) changes::note({Kind::Name, target, "", changes::fileAt(target), 0, ""});
  noteNameAdded(target);
  // The file now has both names, so a failed removal loses nothing; deleteFile() has recorded its
  // reason.
  if (!deleteFile(from)) leftBehind = true;
  return NewFileResult::Written;
}

bool deleteFile(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  if (foreignLink(host)) return failForeignLink(host);
  // unlink refuses a directory by itself (EISDIR), and a missing name (ENOENT).
  if (faults::failHere() || ::unlink(host.c_str()) != 0) return failNow(host);
  noteUnlinked(host);
  noteNameRemoved(host);
  return true;
}

// One file that cannot be removed does not stop the others. The count tells how many went, and
// lastFailure() holds the latest refusal.
int deleteFiles(std::string_view dosDirectory, std::string_view pattern) {
  const std::string directory = hostPath(dosDirectory);
  int deleted = 0;
  for (const DirEntry& entry : searchDirectory(dosDirectory, pattern, false)) {
    const std::string host = directory + "/" + entry.name;
    if (foreignLink(host)) {
      failForeignLink(host);
      continue;
    }
    if (faults::failHere() || ::unlink(host.c_str()) != 0) {
      failNow(host);
      continue;
    }
    noteUnlinked(host);
    noteNameRemoved(host);
    ++deleted;
  }
  return deleted;
}

bool truncateFile(std::string_view dosPath, std::int64_t length) {
  const std::string host = hostPath(dosPath);
  if (faults::failHere()) return failNow(host);
  // Without O_CREAT a missing file is an error instead of being made. A length beyond the end
  // makes the file longer, filled with zero bytes.
  const int fd = openWithoutForeignLink(host, O_WRONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool cut = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  if (!cut) failNow(host);
  if (cut && changes::recording())
    changes::note({Kind::Truncate, host, "", changes::fileOf(fd), length, ""});
  ::close(fd);
  return cut;
}

// syncfs() covers the whole file system, so one call here secures many files written without a
// sync of their own. The directory is opened only to tell the kernel which file system is meant.
bool syncFileSystemOf(std::string_view dosFilePath) {
  const std::string directory = directoryOf(hostPath(dosFilePath));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failNow(directory);
  const bool synced = !faults::failHere() && (changes::syncsSkipped() || ::syncfs(fd) == 0);
  if (!synced) failNow(directory);
  if (synced && changes::recording()) changes::note({Kind::SyncFileSystem, directory, "", 0, 0, ""});
  ::close(fd);
  return synced;
}

bool syncDirectoryOf(std::string_view dosFilePath) {
  return syncHostDirectory(directoryOf(hostPath(dosFilePath)));
}

// ---- File ----

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is flushed and closed first; otherwise its descriptor and gathered
    // bytes would be lost.
    close();
    fd_ = other.fd_;
    toEnd_ = other.toEnd_;
    keptSize_ = other.keptSize_;
    kept_ = std::move(other.kept_);
    keptAt_ = other.keptAt_;
    hostPath_ = std::move(other.hostPath_);
    pending_ = std::move(other.pending_);
    readFailed_ = other.readFailed_;
    lengthAtOpen_ = other.lengthAtOpen_;
    changedAtOpen_ = other.changedAtOpen_;
    // The source no longer owns the descriptor, so its destructor closes nothing.
    other.fd_ = -1;
    other.pending_.clear();
    other.kept_.clear();
    other.keptSize_ = 0;
    other.keptAt_ = -1;
  }
  return *this;
}

// Closing flushes what is still gathered, but a destructor returns no result. A caller that must
// know whether the bytes arrived calls close() itself.
File::~File() { close(); }

bool File::fail() { return failNow(hostPath_); }

// On any failure the File comes back without a descriptor and the reason is in lastFailure().
// Reading passes no fault point, since it changes nothing.
File File::open(std::string_view dosPath, Mode mode) {
  File file;
  file.hostPath_ = platform::hostPath(dosPath);
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::Write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR | O_CREAT;
      // The file's position is not kept at the end in this mode, so write() and flush() seek there
      // before they write.
      file.toEnd_ = true;
      break;
    case Mode::CreateNew:
      // O_EXCL makes the open fail with EEXIST when the name is taken, even by a link.
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  if (mode != Mode::Read && faults::failHere()) {
    file.fail();
    return file;
  }
  const bool existed = mode != Mode::Read && changes::recording() && namedNow(file.hostPath_);
  int fd = openWithoutForeignLink(file.hostPath_, flags, 0666);
  if (fd < 0) return file;
  if (mode != Mode::Read) {
    noteNameAdded(file.hostPath_);
    noteOpened(file.hostPath_, fd, existed, mode == Mode::Write);
  }
  // A directory opens for reading on this host but is not a file. A file
  // made anew (Write, CreateNew) is one of ours and needs no look.
  struct stat info;
  const bool madeAnew = mode == Mode::Write || mode == Mode::CreateNew;
  if (!madeAnew && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    failWith(file.hostPath_, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    ::close(fd);
    return file;
  }
  if (!madeAnew) {
    file.lengthAtOpen_ = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    file.changedAtOpen_ =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  }
  file.fd_ = fd;
  return file;
}

// Makes a file that has no name until linkAs() gives it one; closed before that, it vanishes with
// its contents.
File File::openUnnamed(std::string_view dosPath) {
  File file;
  // Until linkAs() succeeds this is the directory, so failures name the folder. The file is made
  // in the target's own directory because a hard link cannot cross file systems.
  file.hostPath_ = directoryOf(platform::hostPath(dosPath));
  // The name is given through /proc; without it, no unnamed files.
  static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
  if (!procThere) {
    failWith(file.hostPath_, ENOTSUP);
    return file;
  }
  if (faults::failHere()) {
    file.fail();
    return file;
  }
  const int fd = ::open(file.hostPath_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    file.fail();
    return file;
  }
  if (changes::recording()) changes::note({Kind::NewFile, "", "", changes::fileOf(fd), 0, ""});
  file.fd_ = fd;
  return file;
}

NewFileResult File::linkAs(std::string_view dosPath) {
  const std::string target = platform::hostPath(dosPath);
  // The gathered bytes go out before the name appears, so nobody can open the name and find them
  // missing. This flushes but does not sync.
  if (!flush()) return NewFileResult::Failed;
  if (faults::failHere()) {
    failNow(target);
    return NewFileResult::Failed;
  }
  // The entry under /proc is a link to the open file. AT_SYMLINK_FOLLOW below makes the new name
  // belong to that file and not to the entry.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int code = errno;
    failWith(target, code);
    return code == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  }
  if (changes::recording()) changes::note({Kind::Name, target, "", changes::fileOf(fd_), 0, ""});
  noteNameAdded(target);
  hostPath_ = target;
  return NewFileResult::Written;
}

std::int64_t File::changedNs() {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

std::int64_t File::lengthAtOpen() {
  // When no length was kept at the opening, the current one is asked for, gathered bytes included.
  return lengthAtOpen_ >= 0 || fd_ < 0 ? lengthAtOpen_ : length();
}

std::int64_t File::length() {
  if (fd_ < 0) return -1;
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    fail();
    return -1;
  }
  // Gathered bytes count as already written: 100 on disk and 20 gathered give 120.
  return static_cast<std::int64_t>(info.st_size) + static_cast<std::int64_t>(pending_.size());
}

// Gives fewer bytes than asked near the end of the file and none beyond it. An empty result can
// also mean a failed read.
std::string File::readAt(std::int64_t offset, std::size_t count) {
  std::string bytes;
  if (fd_ < 0 || offset < 0 || count == 0) return bytes;
  bytes.resize(count);
  bytes.resize(readInto(offset, bytes.data(), count));
  return bytes;
}

std::size_t File::readInto(std::int64_t offset, char* destination, std::size_t count) {
  if (fd_ < 0 || offset < 0 || count == 0) return 0;
  // Gathered writes go out first, so a reader sees what was written through the same File.
  if (!pending_.empty() && !flush()) {
    readFailed_ = true;
    return 0;
  }
  // Small reads come from the kept block: with a block of 65536 bytes, those of up to 16384.
  // Larger ones are read straight into the destination.
  if (keptSize_ > 0 && count <= keptSize_ / 4) {
    const std::string_view kept = viewAt(offset, count);
    if (!kept.empty()) std::memcpy(destination, kept.data(), kept.size());
    return kept.size();
  }
  std::size_t got = 0;
  while (got < count) {
    // pread() leaves the file's position alone, so reading does not disturb where the next write()
    // goes.
    ssize_t n = ::pread(fd_, destination + got, count - got, static_cast<off_t>(offset) + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
      readFailed_ = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

// Returns a view into the kept block without copying, good only until the next call that may
// refill or move the block. Empty when no block is in use, when `count` is more than a quarter of
// its size, at the end of the file and on failure.
std::string_view File::viewAt(std::int64_t offset, std::size_t count) {
  if (fd_ < 0 || offset < 0 || count == 0 || keptSize_ == 0 || count > keptSize_ / 4) return {};
  if (!pending_.empty() && !flush()) {
    readFailed_ = true;
    return {};
  }
  const auto inKept = [&] {
    return keptAt_ >= 0 && offset >= keptAt_ &&
           offset + static_cast<std::int64_t>(count) <= keptAt_ + static_cast<std::int64_t>(kept_.size());
  };
  if (!inKept()) {
    // The block begins a quarter of its size before the read, so that a
    // reader that steps back a little and then on again finds both there.
    constexpr std::int64_t kPage = 4096;
    const std::int64_t back = static_cast<std::int64_t>(keptSize_ / 4);
    // Rounded down to a page. With a block of 65536 and offset 100000, 83616 becomes 81920 and the
    // block reaches to 147456, which leaves room for the largest request allowed, 16384 bytes.
    const std::int64_t at = std::max<std::int64_t>(0, offset - back) / kPage * kPage;
    const std::size_t wanted = keptSize_;
    // What the block held from there on is moved to its front, not read again.
    std::size_t held = 0;
    const std::int64_t keptEnd = keptAt_ + static_cast<std::int64_t>(kept_.size());
    if (keptAt_ >= 0 && at >= keptAt_ && at < keptEnd) {
      // Going on from that block to offset 140000, the new start is 122880: the 24576 bytes up to
      // 147456 are moved and only 40960 are read. The ranges may overlap, hence memmove().
      held = static_cast<std::size_t>(keptEnd - at);
      std::memmove(kept_.data(), kept_.data() + (at - keptAt_), held);
    }
    // With the size at 0, readInto() cannot take its short way back into viewAt() while the block
    // is being filled.
    keptSize_ = 0;  // the block itself is read directly
    kept_.resize(wanted);
    kept_.resize(held + readInto(at + static_cast<std::int64_t>(held), kept_.data() + held, wanted - held));
    keptSize_ = wanted;
    keptAt_ = at;
  }
  // Near the end of the file the block holds what there is.
  const std::int64_t from = offset - keptAt_;
  // Beyond the block substr() would throw; exactly at its end it gives an empty view.
  if (from < 0 || from > static_cast<std::int64_t>(kept_.size())) return {};
  return std::string_view(kept_).substr(static_cast<std::size_t>(from), count);
}

// True may only mean that the bytes were gathered; an error in writing them can surface in a later
// write(), flush(), sync() or close().
bool File::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  // A large piece with nothing gathered before it goes out as it stands,
  // without a copy.
  if (pending_.empty() && bytes.size() >= kGatherLimit) {
    if (toEnd_ && ::lseek(fd_, 0, SEEK_END) < 0) return fail();
    return writeAllTo(fd_, bytes, hostPath_);
  }
  pending_.append(bytes);
  // A piece of 200000 bytes waits; 70000 more make 270000, over the limit of 262144, and both go
  // out together.
  if (pending_.size() >= kGatherLimit) return flush();
  return true;
}

bool File::writeAt(std::int64_t offset, std::string_view bytes) {
  if (fd_ < 0 || offset < 0) return false;
  // Earlier writes go out first, so that where they overlap this one, the later bytes win.
  if (!flush()) return false;
  return writeAllTo(fd_, bytes, hostPath_, offset);
}

bool File::truncate(std::int64_t length) {
  if (fd_ < 0) return false;
  // Bytes still gathered are dropped, not written; a caller that wants them in the file calls
  // flush() first.
  pending_.clear();
  if (faults::failHere() || ::ftruncate(fd_, static_cast<off_t>(length)) != 0) return fail();
  if (changes::recording())
    changes::note({Kind::Truncate, hostPath_, "", changes::fileOf(fd_), length, ""});
  return true;
}

bool File::flush() {
  if (fd_ < 0) return false;
  if (pending_.empty()) return true;
  // The gathered bytes go either way; their room stays for the next ones.
  const bool written = (!toEnd_ || ::lseek(fd_, 0, SEEK_END) >= 0 || fail()) &&
                       writeAllTo(fd_, pending_, hostPath_);
  // Cleared after a failure as well, so an error is reported once: the next flush() finds nothing
  // to write and returns true.
  pending_.clear();
  return written;
}

bool File::sync() {
  // fsync() covers only what the kernel already has, so the gathered bytes must be handed over
  // first.
  if (!flush()) return false;
  if (faults::failHere() || !syncedFd(fd_)) return fail();
  noteFileSynced(fd_, hostPath_);
  return true;
}

// May be called again without harm. The descriptor is given up even when the flush fails, and the
// first failure is the one reported.
bool File::close() {
  if (fd_ < 0) return true;
  bool done = flush();
  if (::close(fd_) != 0 && done) done = fail();
  fd_ = -1;
  pending_.clear();
  return done;
}

// ---- LineReader ----

namespace {

// Where the line that starts at `from` ends: the position of its CR (or of
// its LF with LineEnds::Any), or npos when the bytes hold no line end yet.
std::size_t lineEndAt(std::string_view bytes, std::size_t from, LineReader::LineEnds ends) {
  // With the narrower setting a lone LF is part of the line's text.
  const char* stops = ends == LineReader::LineEnds::Any ? "\r\n" : "\r";
  return bytes.find_first_of(stops, from);
}

}  // namespace

LineReader::LineReader(std::string_view dosPath, LineEnds ends, std::int64_t from)
    : file_(File::open(dosPath, File::Mode::Read)),
      ends_(ends),
      offset_(from),
      consumed_(from) {}

bool LineReader::fill() {
  if (eof_ || !file_.ok()) {
    eof_ = true;
    return false;
  }
  // Used bytes are dropped, so the buffer holds little more than the current line and one piece.
  // Positions taken before the call no longer fit afterwards.
  buffer_.erase(0, pos_);
  pos_ = 0;
  std::string piece = file_.readAt(offset_, kPieceSize);
  offset_ += static_cast<std::int64_t>(piece.size());
  // A short piece means the end, or a failed read. A file of exactly one piece needs another,
  // empty read to find its end.
  if (piece.size() < kPieceSize) eof_ = true;
  buffer_ += piece;
  return !piece.empty();
}

// A last line without a line end is still returned; false comes only when nothing is left or the
// file did not open.
bool LineReader::next(std::string& line) {
  line.clear();
  if (!file_.ok()) return false;
  std::size_t searchFrom = pos_;
  for (;;) {
    std::size_t end = lineEndAt(buffer_, searchFrom, ends_);
    // A CR at the very end of the buffer may be the first half of CR LF.
    if (end != std::string::npos && !(buffer_[end] == '\r' && end + 1 == buffer_.size() && !eof_)) {
      line.assign(buffer_, pos_, end - pos_);
      std::size_t after = end + 1;
      if (buffer_[end] == '\r' && after < buffer_.size() && buffer_[after] == '\n') ++after;
      // Counts the line end too, so "abc" with CR LF adds 5 and consumed_ is the file offset where
      // the next line starts.
      consumed_ += static_cast<std::int64_t>(after - pos_);
      pos_ = after;
      return true;
    }
    if (eof_) {
      // A file that ends with a line end gives no extra empty line after it.
      if (pos_ >= buffer_.size()) return false;
      line.assign(buffer_, pos_, std::string::npos);
      consumed_ += static_cast<std::int64_t>(buffer_.size() - pos_);
      pos_ = buffer_.size();
      return true;
    }
    std::size_t scanned = buffer_.size() - pos_;
    // With "ab" and a CR in the buffer, scanned is 2, so the search after the refill starts at the
    // CR and sees whether an LF follows.
    if (end != std::string::npos) scanned = end - pos_;  // look at the CR again
    fill();
    // Counted from pos_, because fill() shifts the buffer; the part already searched is not gone
    // over again.
    searchFrom = pos_ + scanned;
  }
}

// Follows the rules of LineReader for bytes in memory: "a", CR LF, "b" gives two lines, "a" with
// CR LF gives one, and empty bytes give none.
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
