#pragma once
// A large generated BBS tree for the benchmark: the configuration, the host's
// files, two conferences full of old mail, new stored messages to import and
// new BBS messages to export.

#include <filesystem>
#include <string>

namespace bench {

struct TreeSizes {
  long users = 3000;              // lines of quellin.usr (besides the sysop)
  long userListLines = 50000;     // lines of Fidouser.lst
  long existing = 20000;          // old BBS messages of General
  long imports = 5000;            // new N.msg files in General
  long echoExports = 4000;        // new BBS messages of General
  long netmailExisting = 2000;    // old BBS messages of Netmail
  long netmailExports = 1000;     // new BBS messages of Netmail
};

// What the packer is told to keep, one fourth of each conference's old mail.
long generalKeep(const TreeSizes& sizes);
long netmailKeep(const TreeSizes& sizes);

struct TreeFigures {
  long long messageTextBytes = 0;  // both conferences
  long long userListBytes = 0;
  long long storedBytes = 0;       // the N.msg files
};

// Writes the tree below `root`, which exists and is empty. The programs run
// with `root` as their current directory; the host's files lie in root/bbs.
TreeFigures writeTree(const std::filesystem::path& root, const TreeSizes& sizes);

}  // namespace bench
