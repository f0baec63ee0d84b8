/*
 * Collects changes in one process-wide list between startRecording() and stopRecording(), and
 * looks up the inodes that identify files in it.
 */
#include "platform/change_record.h"

#include <sys/stat.h>

#include <utility>

namespace platform::changes {

namespace {

bool on = false;
bool skipping = false;
std::vector<Change> kept;

}  // namespace

void startRecording() {
  // A second start without a stop drops what was kept so far.
  kept.clear();
  on = true;
}

std::vector<Change> stopRecording() {
  on = false;
  std::vector<Change> taken;
  // The swap empties the list, so a second stop returns nothing.
  taken.swap(kept);
  return taken;
}

bool recording() { return on; }

void skipSyncs(bool skip) { skipping = skip; }
bool syncsSkipped() { return skipping; }

void note(Change change) {
  if (on) kept.push_back(std::move(change));
}

std::uint64_t fileOf(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

std::uint64_t fileAt(const std::string& hostPath) {
  struct stat info;
  // lstat does not follow a symbolic link: the link's own inode is given, not its target's.
  return ::lstat(hostPath.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

}  // namespace platform::changes
