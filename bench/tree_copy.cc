/*
 * Copies a template tree into a work tree, puts the work tree back after a run, and lists what a
 * run changed. makeWorkTree copies the files and records each one's inode, size and modification
 * time; resetWorkTree and changesOf compare the tree with that record instead of reading all
 * contents. Restoring refreshes the record, so changesOf has to be asked after a run and before
 * the reset. Hard links of the template are rebuilt as hard links, tied together by linkGroup.
 */
#include "bench/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

namespace bench {

namespace fs = std::filesystem;

namespace {

// What lstat said about one name at one moment; the defaults stand for a name that is not there.
struct FileState {
  bool exists = false;
  bool regular = false;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtimeNs = 0;
};

// Uses lstat, so a symbolic link is described itself and counts as not regular, rather than as the
// file it points to.
FileState stateOf(const fs::path& path) {
  FileState s;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.regular = S_ISREG(st.st_mode);
  s.inode = st.st_ino;
  s.size = st.st_size;
  // Seconds and nanoseconds join in one number, so 2 s and 5 ns become 2000000005 and two times
  // compare with a single ==.
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

void remember(CopiedFile& file, const FileState& s) {
  file.inode = s.inode;
  file.size = s.size;
  file.mtimeNs = s.mtimeNs;
}

// Copies the whole of `from` into `to`, which is created or emptied in place
// (so that its other names keep seeing it).
long long copyContents(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return -1;
  }
  long long copied = 0;
  bool ok = true;
  for (;;) {
    // With null offsets the call moves both descriptors' own positions, so the fallback below goes
    // on where the kernel copy stopped, even after some rounds succeeded.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) break;
    // Only errors that say the kernel copy is not possible here lead to the fallback; others, such
    // as a full disk, fail the copy.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      ok = false;
      break;
    }
    // A file system that cannot copy in the kernel: plain reads and writes.
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      // A short write counts as failure, since the rest of the buffer is not retried.
      if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
        ok = false;
        break;
      }
      copied += got;
    }
    break;
  }
  ::close(in);
  // Some file systems report a failed write only at close.
  if (::close(out) != 0) ok = false;
  return ok ? copied : -1;
}

// A read that fails or comes up short counts as a difference.
bool sameBytes(int a, int b, long long offset, std::size_t count) {
  std::vector<char> x(count), y(count);
  return ::pread(a, x.data(), count, offset) == static_cast<ssize_t>(count) &&
         ::pread(b, y.data(), count, offset) == static_cast<ssize_t>(count) && x == y;
}

// A file the run only appended to is cut back to its old length; the cut is
// trusted only when the first and last bytes of the old part are still the
// template's.
bool cutBack(const fs::path& work, const fs::path& templatePath, long long size) {
  const int w = ::open(work.c_str(), O_RDWR | O_CLOEXEC);
  if (w < 0) return false;
  const int t = ::open(templatePath.c_str(), O_RDONLY | O_CLOEXEC);
  // The cut comes before the comparison, so on false the file may already be shortened and the
  // caller must copy it whole.
  bool ok = t >= 0 && ::ftruncate(w, size) == 0;
  const auto span = static_cast<std::size_t>(std::min<long long>(size, 1 << 16));
  // For a size of 100000 the span is 65536, and bytes 0 to 65535 and 34464 to 99999 are compared.
  // An old size of 0 leaves nothing to compare.
  if (ok && span > 0) ok = sameBytes(w, t, 0, span) && sameBytes(w, t, size - static_cast<long long>(span), span);
  if (t >= 0) ::close(t);
  ::close(w);
  return ok;
}

// A copy keeps its template's time of change, as the file of a tree that
// has not changed since its last run would.
void keepTimeOfChange(const fs::path& templatePath, const fs::path& work) {
  struct stat st {};
  if (::stat(templatePath.c_str(), &st) != 0) return;
  // utimensat takes the access time first, then the modification time. This must follow the
  // writing of the contents, which would set a new time.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, work.c_str(), times, 0);
}

}  // namespace

void syncFileSystem(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

bool makeWorkTree(const fs::path& templateRoot, const fs::path& root, WorkTree& tree) {
  tree = WorkTree{};
  tree.templateRoot = templateRoot;
  tree.root = root;
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return false;
  std::map<std::pair<unsigned long long, unsigned long long>, std::string> firstNameOfInode;
  std::vector<fs::path> entries;
  for (auto it = fs::recursive_directory_iterator(templateRoot, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    entries.push_back(it->path());
  if (ec) return false;
  // In sorted order a directory comes before what it holds, so it exists when its files are
  // copied, and the first name of a linked file is the same on each run.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    const std::string rel = fs::relative(entry, templateRoot).string();
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      tree.directories.push_back(rel);
      fs::create_directories(root / rel, ec);
      if (ec) return false;
      continue;
    }
    // Symbolic links and special files of the template are left out of the work tree.
    if (!S_ISREG(st.st_mode)) continue;
    CopiedFile file;
    file.templatePath = entry;
    // An inode number is unique only within one file system, hence the device beside it.
    const auto key = std::make_pair(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    const auto seen = firstNameOfInode.find(key);
    if (seen != firstNameOfInode.end()) {
      // If a.txt and b.txt share an inode, a.txt is copied with linkGroup "a.txt", and b.txt
      // becomes a link to it with the same linkGroup.
      file.linkGroup = seen->second;
      if (::link((root / seen->second).c_str(), (root / rel).c_str()) != 0) return false;
    } else {
      firstNameOfInode.emplace(key, rel);
      file.linkGroup = rel;
      if (copyContents(entry, root / rel) < 0) return false;
      keepTimeOfChange(entry, root / rel);
    }
    tree.files.emplace(rel, file);
  }
  // Recorded from the work tree once times are set, because inodes differ from the template's and
  // the file system may store times more coarsely.
  for (auto& [rel, file] : tree.files) remember(file, stateOf(root / rel));
  syncFileSystem(root);
  return true;
}

// Works in order: remove unknown names, remake directories, restore first names, then relink the
// others. False means the tree may be only partly restored.
bool resetWorkTree(WorkTree& tree) {
  tree.restoredBytes = 0;
  std::error_code ec;
  const std::set<std::string> knownDirectories(tree.directories.begin(), tree.directories.end());

  // Whatever the run made goes; so does a name that changed kind.
  std::vector<fs::path> unknown;
  for (auto it = fs::recursive_directory_iterator(tree.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), tree.root).string();
    // is_directory follows symbolic links, so a link put in a directory's place must be ruled out
    // to be seen as a changed kind.
    const bool isDirectory = it->is_directory() && !it->is_symlink();
    const bool known = isDirectory ? knownDirectories.count(rel) > 0 : tree.files.count(rel) > 0;
    if (!known) {
      // Gathered first and removed after the walk, so that the iterator does not lose its footing;
      // an unknown directory goes as a whole and needs no descent.
      unknown.push_back(it->path());
      if (isDirectory) it.disable_recursion_pending();
    }
  }
  if (ec) return false;
  for (const fs::path& path : unknown) fs::remove_all(path, ec);
  for (const std::string& dir : tree.directories) fs::create_directories(tree.root / dir, ec);

  for (auto& [rel, file] : tree.files) {
    if (file.linkGroup != rel) continue;
    const fs::path work = tree.root / rel;
    const FileState now = stateOf(work);
    // A file replaced by renaming a new one over it has another inode, even with equal size and
    // time.
    const bool sameInode = now.exists && now.regular && now.inode == file.inode;
    if (sameInode && now.size == file.size && now.mtimeNs == file.mtimeNs) continue;
    bool restored = false;
    // A file of 1000 bytes that grew to 1064 is cut back to 1000 and adds nothing to
    // restoredBytes, which counts whole copies only.
    if (sameInode && now.size > file.size) restored = cutBack(work, file.templatePath, file.size);
    if (!restored) {
      // Another file under this name is removed first, since copying in place would write through
      // to whatever it is linked to. With the same inode the copy goes in place and the other
      // names see it.
      if (!sameInode) fs::remove_all(work, ec);
      const long long copied = copyContents(file.templatePath, work);
      if (copied < 0) return false;
      tree.restoredBytes += copied;
    }
    keepTimeOfChange(file.templatePath, work);
    remember(file, stateOf(work));
  }
  // Other names of a file follow its first name.
  for (auto& [rel, file] : tree.files) {
    if (file.linkGroup == rel) continue;
    // The first loop has already refreshed this record, so a first name that got a new inode makes
    // its other names be linked anew.
    const CopiedFile& first = tree.files.at(file.linkGroup);
    const fs::path work = tree.root / rel;
    FileState now = stateOf(work);
    if (!now.exists || now.inode != first.inode) {
      fs::remove_all(work, ec);
      if (::link((tree.root / file.linkGroup).c_str(), work.c_str()) != 0) return false;
      now = stateOf(work);
    }
    remember(file, now);
  }
  syncFileSystem(tree.root);
  return true;
}

// A size of -1 marks the side where the file is missing: the old one for a new file, the new one
// for a removed file. The flag is true when the name now holds a different inode. A change to a
// file with several names is listed under each name that still shares it.
std::vector<TreeChange> changesOf(const WorkTree& tree) {
  std::vector<TreeChange> changes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tree.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(it->path(), tree.root).string();
    if (tree.files.count(rel) == 0) changes.push_back({rel, -1, stateOf(it->path()).size, false});
  }
  for (const auto& [rel, file] : tree.files) {
    const FileState now = stateOf(tree.root / rel);
    if (!now.exists) {
      changes.push_back({rel, file.size, -1, false});
    } else if (now.inode != file.inode) {
      changes.push_back({rel, file.size, now.size, true});
    } else if (now.size != file.size || now.mtimeNs != file.mtimeNs) {
      changes.push_back({rel, file.size, now.size, false});
    }
  }
  std::sort(changes.begin(), changes.end(), [](const TreeChange& a, const TreeChange& b) { return a.path < b.path; });
  return changes;
}

}  // namespace bench
