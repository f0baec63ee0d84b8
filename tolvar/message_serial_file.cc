/*
 * Reserves message serials and puts the last of them on disk before the caller gets the block. The
 * first successful call reads the state file into the caller's MessageSerialState; later calls
 * count on from memory and only write. Each call computes the block, raises lastWritten, then
 * replaces the file through a temporary one. Failures come back as false with a text naming the
 * file.
 */
#include "tolvar/message_serial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos_path.h"

namespace {

std::string reason(std::string_view what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

// A write may take only part of the bytes, so the rest is offered again until none is left.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, and the caller reports errno; EIO gives it a reason to
    // show.
    if (done == 0) errno = EIO;
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// The directory part of a host path, "." when it has none.
std::string directoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the part before the slash is empty, which is no path to open, so the root is named
  // instead.
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool readState(MessageSerialState& state, std::string& failure) {
  const std::string host = platform::hostPath(state.path);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      state.lastWritten = 0;
      return true;
    }
    failure = reason(state.path + " cannot be read", errno);
    return false;
  }
  std::string bytes;
  char piece[64];
  ssize_t got;
  while ((got = ::read(fd, piece, sizeof piece)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    // A directory can be opened for reading and fails only here. The reason is taken before close,
    // which may change errno.
    if (got < 0) {
      failure = reason(state.path + " cannot be read", errno);
      ::close(fd);
      return false;
    }
    bytes.append(piece, static_cast<std::size_t>(got));
    if (bytes.size() > 64) break;  // far more than a serial
  }
  ::close(fd);
  std::uint32_t last = 0;
  if (!parseSerialState(bytes, last)) {
    failure = state.path + " holds no message serial";
    return false;
  }
  state.lastWritten = std::max(state.lastWritten, last);
  return true;
}

// Temporary file written and fsynced, renamed over the state file, the
// directory fsynced: the file on disk holds the old serial or the new one.
bool writeState(const MessageSerialState& state, std::uint32_t last, std::string& failure) {
  const std::string host = platform::hostPath(state.path);
  const std::string tempHost = platform::hostPath(state.tempPath);
  const int fd = ::open(tempHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = reason(state.path + " cannot be written", errno);
    return false;
  }
  // The platform layer is told of each name that appears or goes, and only after the system call
  // has succeeded.
  platform::noteNameAdded(tempHost);
  int error = 0;
  if (!writeAll(fd, serialStateText(last)) || ::fsync(fd) != 0) error = errno;
  // The first error is kept, so a failing close does not hide why the write or the sync failed.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    failure = reason(state.path + " cannot be written", error);
    if (::unlink(tempHost.c_str()) == 0) platform::noteNameRemoved(tempHost);
    return false;
  }
  if (::rename(tempHost.c_str(), host.c_str()) != 0) {
    failure = reason(state.path + " cannot be replaced", errno);
    if (::unlink(tempHost.c_str()) == 0) platform::noteNameRemoved(tempHost);
    return false;
  }
  platform::noteNameRemoved(tempHost);
  platform::noteNameAdded(host);
  // The rename itself lasts through a crash only once the directory is synced. When this step
  // fails the new serial may already be in the file, yet the caller is told false.
  const int dir = ::open(directoryOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    failure = reason(state.path + " cannot be written", errno);
    if (dir >= 0) ::close(dir);
    return false;
  }
  ::close(dir);
  return true;
}

}  // namespace

bool reserveSerials(MessageSerialState& state, std::uint32_t clockValue, std::uint32_t count,
                    SerialBlock& block, std::string& failure) {
  if (!state.loaded) {
    if (!readState(state, failure)) return false;
    // Set only after a good read, so after a failed one the next call reads the file again.
    state.loaded = true;
  }
  const SerialBlock reserved = nextSerials(clockValue, state.lastWritten, count);
  // Whatever happens to the write, these serials may be on disk now: they are
  // not handed out again in this run.
  state.lastWritten = reserved.last;
  if (!writeState(state, reserved.last, failure)) return false;
  // The caller's block is filled in last; on every failure it keeps what it held.
  block = reserved;
  return true;
}
