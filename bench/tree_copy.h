#pragma once
// A working copy of a template tree that is put back to the template's state
// before every timed run, without copying what the run left alone: a file is
// copied afresh only when the run changed it, an appended file is cut back
// to its old length, and files the run made are removed. Hard links of the
// template stay hard links in the copy.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct CopiedFile {
  std::filesystem::path templatePath;
  std::string linkGroup;  // relative path of the first name of its inode
  unsigned long long inode = 0;
  long long size = 0;
  long long mtimeNs = 0;
};

struct WorkTree {
  std::filesystem::path templateRoot;
  std::filesystem::path root;
  std::vector<std::string> directories;      // relative paths
  std::map<std::string, CopiedFile> files;   // by relative path
  long long restoredBytes = 0;               // copied by the last reset
};

// Copies `templateRoot` to `root` (which must not exist).
bool makeWorkTree(const std::filesystem::path& templateRoot, const std::filesystem::path& root, WorkTree& tree);

// Puts the copy back to the template's state and flushes it to the disk, so
// that neither the copying nor its write-back falls into a timed run.
bool resetWorkTree(WorkTree& tree);

// What a run changed, against the state the last reset left.
struct TreeChange {
  std::string path;       // relative
  long long before = -1;  // size, -1 for a new file
  long long after = -1;   // size, -1 for a removed file
  bool replaced = false;  // another file now has the name
};
std::vector<TreeChange> changesOf(const WorkTree& tree);

// Flushes the file system that holds `path` to the disk.
void syncFileSystem(const std::filesystem::path& path);

}  // namespace bench
