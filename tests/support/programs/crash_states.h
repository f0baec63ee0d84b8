#pragma once
// The states a power loss may leave on the disk, built from the changes a
// run made (platform/change_record.h) on a model of the disk:
//  - what a sync made durable stays: a file's writes once the file is synced
//    or its file system is, a name once its folder is synced;
//  - of the rest, a file keeps its writes in order, the last one kept
//    possibly cut at a 4096- or 512-byte boundary (the first or the last
//    inside it), and each name change is kept or lost on its own.
// For every crash point the states are: the changes so far (what a kill
// leaves); each file's unsynced writes dropped from each place on, or cut at
// a boundary there; each unsynced name change dropped on its own, and the
// last ones dropped together; and everything unsynced dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/change_record.h"

namespace testing_support {

// A tree's files by their path relative to its top ("bbs/GENERAL/1.msg").
using DiskFiles = std::map<std::string, std::string>;

struct CrashState {
  std::string what;  // the crash point and what was lost, for a failure message
  DiskFiles files;
};

// The files of the tree at `top` and their inodes, as the run begins.
struct DiskStart {
  DiskFiles files;
  std::map<std::string, std::uint64_t> inodes;
};
DiskStart readDisk(const std::string& top);

// Hands `check` each state after each of the recorded changes (the run
// worked in the tree's top, so its paths are relative to it), each distinct
// state once; states that differ only in files named `ignored` (logs that no
// run reads) count as one. Stops when `check` returns false. Returns the
// number of crash points and of states checked.
struct CrashCount {
  long points = 0;
  long built = 0;   // states built, before the same ones are merged
  long states = 0;  // distinct states checked
};
CrashCount forEachCrashState(const DiskStart& start,
                             const std::vector<platform::changes::Change>& changes,
                             const std::vector<std::string>& ignored,
                             const std::function<bool(const CrashState&)>& check);

// The files after the first `count` changes, all kept (what a kill there
// leaves).
DiskFiles filesAfter(const DiskStart& start, const std::vector<platform::changes::Change>& changes,
                     std::size_t count);

// One line per recorded change, numbered as the states' descriptions count
// them, for reading a failure.
std::string describeChanges(const std::vector<platform::changes::Change>& changes);

// Writes the files into the empty folder `top`.
void writeDisk(const std::string& top, const DiskFiles& files);

}  // namespace testing_support
