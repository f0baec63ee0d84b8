/*
 * Replays a recorded list of file changes on a disk held in memory and builds the files that a
 * crash could leave at points along it. modelOps turns the changes into operations, one for one,
 * so an index serves both lists; firstCovers finds the sync that makes each durable; lossesAt
 * chooses which unsynced ones to drop, and stateAt replays the rest. forEachCrashState drives
 * these steps and hands states not seen before to the check. Contents are held by inode, apart
 * from the names, so a file's data and its name can be lost separately.
 */
#include "tests/support/programs/crash_states.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_set>

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using platform::changes::Change;
using platform::changes::Kind;

// Larger than any crash point, so a change with this cover fails `covers[i] < point` and stays
// open to loss.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
// Files made during the run get model inodes of their own, apart from the
// real ones of the files that were there, so that a real inode used again
// after a delete is a new file of the model.
constexpr std::uint64_t kFirstNewInode = std::uint64_t{1} << 48;

// Gives one spelling per path, since names and folders are matched as strings: "./mail//in/"
// becomes "mail/in" and an empty path becomes ".".
std::string normal(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "." : p;
}

// A bare name lies in ".", the same text that normal gives for the top folder, so a sync of that
// folder matches it.
std::string folderOf(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

struct Op {
  enum class Type { Data, Name, Sync } type = Type::Data;
  Kind kind = Kind::Write;
  std::uint64_t inode = 0;  // model inode: data, NewFile, Name, SyncFile
  std::int64_t offset = 0;  // Write: where; Truncate: the length
  std::string bytes;
  std::string path;
  std::string toPath;
  std::vector<std::string> folders;  // the folders a name change touches
  std::string folder;                // SyncDirectory
};

// Two names may lead to one inode, and contents may have no name; those do not appear in the files
// of a state.
struct Disk {
  std::map<std::uint64_t, std::string> contents;
  std::map<std::string, std::uint64_t> names;
};

std::vector<Op> modelOps(const DiskStart& start, const std::vector<Change>& changes) {
  std::map<std::uint64_t, std::uint64_t> live;  // real inode -> model inode
  for (const auto& [path, inode] : start.inodes) live[inode] = inode;
  std::uint64_t nextInode = kFirstNewInode;
  const auto model = [&](std::uint64_t real) {
    auto found = live.find(real);
    if (found == live.end()) found = live.emplace(real, real).first;
    return found->second;
  };
  std::vector<Op> ops;
  for (const Change& change : changes) {
    Op op;
    op.kind = change.kind;
    switch (change.kind) {
      case Kind::NewFile:
        op.type = Op::Type::Name;
        // Rebinding the real inode sends later writes to the new file. If inode 70 is deleted and
        // given out again, the old contents stay under 70 and the new ones go under a number from
        // 2^48 up.
        op.inode = live[change.file] = nextInode++;
        // A file can be made without a path and get one through a later Name change.
        op.path = change.path.empty() ? "" : normal(change.path);
        if (!op.path.empty()) op.folders = {folderOf(op.path)};
        break;
      case Kind::Name:
        op.type = Op::Type::Name;
        op.inode = model(change.file);
        op.path = normal(change.path);
        op.folders = {folderOf(op.path)};
        break;
      case Kind::Rename:
        op.type = Op::Type::Name;
        op.path = normal(change.path);
        op.toPath = normal(change.toPath);
        // A move between folders is durable only when both are synced.
        op.folders = {folderOf(op.path), folderOf(op.toPath)};
        break;
      case Kind::Unlink:
        op.type = Op::Type::Name;
        op.path = normal(change.path);
        op.folders = {folderOf(op.path)};
        break;
      case Kind::Write:
      case Kind::Truncate:
        op.type = Op::Type::Data;
        op.inode = model(change.file);
        op.offset = change.offset;
        op.bytes = change.bytes;
        break;
      case Kind::SyncFile:
        op.type = Op::Type::Sync;
        op.inode = model(change.file);
        break;
      case Kind::SyncDirectory:
        op.type = Op::Type::Sync;
        op.folder = normal(change.path);
        break;
      case Kind::SyncFileSystem:
        op.type = Op::Type::Sync;
        break;
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

// For each change, the first later sync that makes it durable.
std::vector<std::size_t> firstCovers(const std::vector<Op>& ops) {
  std::vector<std::size_t> covers(ops.size(), kNever);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.type == Op::Type::Sync) continue;
    if (op.type == Op::Type::Data) {
      for (std::size_t j = i + 1; j < ops.size(); ++j) {
        const Op& sync = ops[j];
        if (sync.type != Op::Type::Sync) continue;
        if (sync.kind == Kind::SyncFileSystem ||
            (sync.kind == Kind::SyncFile && sync.inode == op.inode)) {
          covers[i] = j;
          break;
        }
      }
      continue;
    }
    // A name change is durable once every folder it touches is synced.
    std::size_t last = 0;
    // The latest of the folders' first syncs decides: with syncs at 5 and 9 the cover is 9, and a
    // folder never synced makes it kNever.
    for (const std::string& folder : op.folders) {
      std::size_t found = kNever;
      for (std::size_t j = i + 1; j < ops.size(); ++j) {
        const Op& sync = ops[j];
        if (sync.type != Op::Type::Sync) continue;
        if (sync.kind == Kind::SyncFileSystem ||
            (sync.kind == Kind::SyncDirectory && sync.folder == folder)) {
          found = j;
          break;
        }
      }
      last = std::max(last, found);
    }
    if (op.folders.empty()) last = i;  // a file without a name changes no folder
    covers[i] = last;
  }
  return covers;
}

// A gap before the write is filled with zero bytes. In a file of 10 bytes, a write at 100 of which
// 20 bytes are kept gives 120 bytes, 10 to 99 of them zero. A truncation ignores `keptBytes`.
void applyData(Disk& disk, const Op& op, std::size_t keptBytes) {
  std::string& content = disk.contents[op.inode];
  if (op.kind == Kind::Truncate) {
    content.resize(static_cast<std::size_t>(op.offset), '\0');
    return;
  }
  const std::size_t at = static_cast<std::size_t>(op.offset);
  const std::size_t count = std::min(keptBytes, op.bytes.size());
  if (content.size() < at + count) content.resize(std::max(content.size(), at + count), '\0');
  content.replace(at, count, op.bytes, 0, count);
}

void applyName(Disk& disk, const Op& op) {
  switch (op.kind) {
    case Kind::NewFile:
      disk.contents.emplace(op.inode, "");
      if (!op.path.empty()) disk.names[op.path] = op.inode;
      break;
    case Kind::Name:
      disk.names[op.path] = op.inode;
      break;
    case Kind::Rename: {
      const auto from = disk.names.find(op.path);
      // The source can be missing because the change that named it was lost; the target then keeps
      // what it had.
      if (from == disk.names.end()) break;
      const std::uint64_t inode = from->second;
      disk.names.erase(from);
      disk.names[op.toPath] = inode;
      break;
    }
    case Kind::Unlink:
      disk.names.erase(op.path);
      break;
    default:
      break;
  }
}

// What a crash keeps of the unsynced changes.
struct Loss {
  std::string what;
  // Per inode, the rank (among its unsynced data changes) from which they
  // are lost; the one at `cutRank` keeps `cutBytes` bytes instead.
  std::map<std::uint64_t, std::size_t> dataFrom;
  // Read only when `cut` is set; `dataFrom` must then hold the same inode, as its rank marks the
  // write that is cut.
  std::uint64_t cutInode = 0;
  std::size_t cutBytes = 0;
  bool cut = false;
  std::set<std::size_t> names;  // unsynced name changes lost
};

// `point` counts the operations issued before the crash. A write at index 0 with its sync at index
// 1 can be lost at point 1, but at point 2 its cover is below the point and it is kept.
DiskFiles stateAt(const Disk& start, const std::vector<Op>& ops,
                  const std::vector<std::size_t>& covers, std::size_t point, const Loss& loss) {
  Disk disk = start;
  std::map<std::uint64_t, std::size_t> rank;
  for (std::size_t i = 0; i < point; ++i) {
    const Op& op = ops[i];
    if (op.type == Op::Type::Sync) continue;
    const bool durable = covers[i] < point;
    if (op.type == Op::Type::Name) {
      if (durable || loss.names.count(i) == 0) applyName(disk, op);
      continue;
    }
    std::size_t keep = op.bytes.size();
    if (!durable) {
      // Only unsynced changes raise the rank, in the order in which lossesAt gathers them;
      // counting durable ones too would move the loss to another write.
      const std::size_t r = rank[op.inode]++;
      const auto from = loss.dataFrom.find(op.inode);
      if (from != loss.dataFrom.end()) {
        const bool cutHere = loss.cut && loss.cutInode == op.inode && r == from->second;
        if (r > from->second || (r == from->second && !cutHere)) continue;
        if (cutHere) keep = loss.cutBytes;
      }
    }
    applyData(disk, op, keep);
  }
  DiskFiles files;
  // A name whose contents were never created gives an empty file, as when a new file's first name
  // is lost but a later one is kept.
  for (const auto& [path, inode] : disk.names) files[path] = disk.contents[inode];
  return files;
}

// Tries losses in one inode or of one name, then runs of the latest name changes, then all
// together. Trying every combination would double the work with each unsynced change.
std::vector<Loss> lossesAt(const std::vector<Op>& ops, const std::vector<std::size_t>& covers,
                           std::size_t point) {
  std::map<std::uint64_t, std::vector<std::size_t>> unsyncedData;
  std::vector<std::size_t> unsyncedNames;
  for (std::size_t i = 0; i < point; ++i) {
    if (ops[i].type == Op::Type::Sync || covers[i] < point) continue;
    if (ops[i].type == Op::Type::Data) unsyncedData[ops[i].inode].push_back(i);
    if (ops[i].type == Op::Type::Name && !ops[i].folders.empty()) unsyncedNames.push_back(i);
  }
  std::vector<Loss> losses;
  losses.push_back({"nothing lost", {}, 0, 0, false, {}});
  for (const auto& [inode, changes] : unsyncedData) {
    const std::size_t m = changes.size();
    std::set<std::size_t> ranks;
    // Up to six changes, each is tried as the first one lost; of 10, ranks 0, 1, 5, 8 and 9 are.
    if (m <= 6) {
      for (std::size_t r = 0; r < m; ++r) ranks.insert(r);
    } else {
      ranks = {0, 1, m / 2, m - 2, m - 1};
    }
    const std::string file = "file " + std::to_string(inode % kFirstNewInode);
    for (std::size_t r : ranks) {
      Loss lost;
      lost.what = file + ": unsynced writes lost from change " + std::to_string(changes[r] + 1);
      lost.dataFrom[inode] = r;
      losses.push_back(lost);
      const Op& op = ops[changes[r]];
      if (op.kind != Kind::Write) continue;
      const std::int64_t begin = op.offset;
      const std::int64_t end = op.offset + static_cast<std::int64_t>(op.bytes.size());
      std::set<std::int64_t> cuts;
      // The first and the last boundary of each size inside the write.
      for (std::int64_t block : {4096, 512}) {
        // `end - 1` leaves out a boundary at the very end, where nothing would be cut off. A write
        // of 8000 bytes at 1000 ends at 9000 and gives 8192 and 4096 for the larger block, 8704
        // and 1024 for the smaller.
        const std::int64_t last = (end - 1) / block * block;
        const std::int64_t first = (begin / block + 1) * block;
        if (last > begin) cuts.insert(last);
        if (first < end) cuts.insert(first);
      }
      for (std::int64_t boundary : cuts) {
        Loss cut;
        cut.what = file + ": change " + std::to_string(changes[r] + 1) + " cut at byte " +
                   std::to_string(boundary) + ", later ones lost";
        cut.dataFrom[inode] = r;
        cut.cut = true;
        cut.cutInode = inode;
        // The boundary is an offset in the file, the kept length counts from the write's start: a
        // write at 1000 cut at 4096 keeps 3096 bytes.
        cut.cutBytes = static_cast<std::size_t>(boundary - begin);
        losses.push_back(cut);
      }
    }
  }
  for (std::size_t i : unsyncedNames) {
    Loss lost;
    lost.what = "name change " + std::to_string(i + 1) + " (" + ops[i].path + ") lost";
    lost.names.insert(i);
    losses.push_back(lost);
  }
  // Starts at 2, since the last change alone is already among the single losses.
  for (std::size_t n = 2; n <= unsyncedNames.size(); ++n) {
    Loss lost;
    lost.what = "the last " + std::to_string(n) + " name changes lost";
    lost.names.insert(unsyncedNames.end() - static_cast<std::ptrdiff_t>(n), unsyncedNames.end());
    losses.push_back(lost);
  }
  if (!unsyncedData.empty() || !unsyncedNames.empty()) {
    Loss all;
    all.what = "everything unsynced lost";
    for (const auto& [inode, changes] : unsyncedData) all.dataFrom[inode] = 0;
    all.names.insert(unsyncedNames.begin(), unsyncedNames.end());
    losses.push_back(all);
  }
  return losses;
}

// The disk as the run found it, every file on it durable.
Disk diskOf(const DiskStart& start) {
  Disk disk;
  for (const auto& [path, bytes] : start.files) {
    // at() throws for a path without an inode, so both maps of `start` must know each file.
    const std::uint64_t inode = start.inodes.at(path);
    disk.contents[inode] = bytes;
    disk.names[path] = inode;
  }
  return disk;
}

// The NULs and the length keep path and bytes apart, so different sets of files do not run
// together into one text. Ignored names match in any folder.
std::size_t stateKey(const DiskFiles& files, const std::vector<std::string>& ignored) {
  std::string key;
  for (const auto& [path, bytes] : files) {
    const std::string name = fs::path(path).filename().string();
    if (std::find(ignored.begin(), ignored.end(), name) != ignored.end()) continue;
    key += path;
    key += '\0';
    key += std::to_string(bytes.size());
    key += '\0';
    key += bytes;
  }
  return std::hash<std::string>{}(key);
}

}  // namespace

DiskStart readDisk(const std::string& top) {
  DiskStart start;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = normal(fs::relative(entry.path(), top).string());
    std::ifstream in(entry.path(), std::ios::binary);
    start.files[relative] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat info;
    // Two names of one file get the same inode, so a write through either shows under both.
    if (::lstat(entry.path().c_str(), &info) == 0)
      start.inodes[relative] = static_cast<std::uint64_t>(info.st_ino);
  }
  return start;
}

CrashCount forEachCrashState(const DiskStart& start, const std::vector<Change>& changes,
                             const std::vector<std::string>& ignored,
                             const std::function<bool(const CrashState&)>& check) {
  const std::vector<Op> ops = modelOps(start, changes);
  const std::vector<std::size_t> covers = firstCovers(ops);
  const Disk disk = diskOf(start);
  CrashCount count;
  std::unordered_set<std::size_t> seen;
  for (std::size_t point = 0; point <= ops.size(); ++point) {
    if (point > 0 && ops[point - 1].type == Op::Type::Sync) continue;  // no new state
    ++count.points;
    for (const Loss& loss : lossesAt(ops, covers, point)) {
      DiskFiles files = stateAt(disk, ops, covers, point, loss);
      ++count.built;
      // Different losses often leave the same files. Ignored names do not count as a difference,
      // but they stay in the state that `check` receives.
      if (!seen.insert(stateKey(files, ignored)).second) continue;
      ++count.states;
      CrashState state{"after change " + std::to_string(point) + " of " +
                           std::to_string(ops.size()) + ", " + loss.what,
                       std::move(files)};
      // A false answer ends the search, and the count then includes the state that was refused.
      if (!check(state)) return count;
    }
  }
  return count;
}

DiskFiles filesAfter(const DiskStart& start, const std::vector<Change>& changes, std::size_t count) {
  const std::vector<Op> ops = modelOps(start, changes);
  const std::vector<std::size_t> covers = firstCovers(ops);
  const Disk disk = diskOf(start);
  // An empty loss keeps each change, synced or not; a count beyond the list means all of them.
  return stateAt(disk, ops, covers, std::min(count, ops.size()), Loss{});
}

std::string describeChanges(const std::vector<Change>& changes) {
  // Indexed by the value of Kind, so the order must be that of the enum.
  static const char* const kNames[] = {"new file", "name",     "rename",    "unlink",  "write",
                                       "truncate", "sync file", "sync folder", "sync all"};
  std::string lines;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    // Numbers start at 1, as in the texts of the losses, so a change named there can be looked up
    // here.
    lines += std::to_string(i + 1) + ": " + kNames[static_cast<int>(change.kind)] + " " +
             change.path;
    if (!change.toPath.empty()) lines += " -> " + change.toPath;
    if (change.kind == Kind::Write)
      lines += " @" + std::to_string(change.offset) + " +" + std::to_string(change.bytes.size());
    if (change.kind == Kind::Truncate) lines += " to " + std::to_string(change.offset);
    lines += "\n";
  }
  return lines;
}

void writeDisk(const std::string& top, const DiskFiles& files) {
  // Files already under `top` that are not in `files` stay, so an exact state needs an empty
  // folder to begin with.
  for (const auto& [path, bytes] : files) {
    const fs::path target = fs::path(top) / path;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace testing_support
