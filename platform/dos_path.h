#pragma once
// DOS path texts ("C:\BBS\CONF1\message.txt", "conf1\57.msg") meet the host's
// file system here. Every program builds its paths as DOS texts; they are
// turned into host paths only at the moment a file is used.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "\" becomes "/", "//" collapses to "/", an empty text is the current
// directory ("."). A text that begins with "\" (the root of the DOS drive)
// is below the current directory; one that begins with "/" is an absolute
// host path. Each component is looked up in its directory, exactly first
// and then without regard to case (A-Z only); a component that is not found is
// kept as written, so a new file is created under the name the program gives.
// A name with an empty extension ("origin." or "origin.   ") is the file
// without an extension, in any case.
std::string hostPath(std::string_view dosPath);

// While a NameCache lives, hostPath() resolves each directory of a path once
// and finds names in one listing of that directory, read when it is first
// needed, instead of asking the file system for every component of every
// path. The file layer tells the cache of each name it creates, renames or
// removes (noteNameAdded, noteNameRemoved), so that new names are found as
// before. What other programs change meanwhile is not seen: a cache lives
// for one conference's work. Caches nest; the outermost one ends them.
//
// A cache of Kind::Folders resolves only the directories of the paths once;
// their last components are looked up as without a cache, and no listing is
// read: for a step that asks after a few names in many folders.
class NameCache {
 public:
  enum class Kind { FoldersAndNames, Folders };
  explicit NameCache(Kind kind = Kind::FoldersAndNames);
  ~NameCache();
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;

 private:
  Kind kind_;
};

// A name that now exists at (or no longer exists at) `hostPath`, as hostPath()
// gave it; nothing happens while no cache lives.
void noteNameAdded(const std::string& hostPath);
void noteNameRemoved(const std::string& hostPath);

// The names of a host directory (as hostPath() gives it) as the living
// cache keeps them: in the order the directory gave them, then the names the
// program added since, with the type its listing told (a dirent d_type;
// DT_UNKNOWN for a name the program made or replaced). False when no cache
// lives or it keeps no listing of the directory (one that cannot be read, or
// of very many names); the directory is then read as without a cache.
struct ListedName {
  std::string name;
  unsigned char type = 0;
};
bool keptListing(const std::string& hostDirectory, std::vector<ListedName>& names);
// True when the living cache keeps a listing of the directory: it was read.
bool listingKept(const std::string& hostDirectory);

// True when the living cache keeps a listing of the directory of `hostPath`
// (as hostPath() gave it) and the name is not in it: the file does not
// exist, as far as this program knows.
bool listedAsAbsent(const std::string& hostPath);

// When the hostPath() just called found its last component under the very
// name `hostPath` by a look of its own (lstat), what that look found: a
// caller that asks about the file at once need not look again. Once only.
bool takeFoundFile(const std::string& hostPath, struct stat& info);

// True when the two names are equal ignoring the case of A-Z.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
