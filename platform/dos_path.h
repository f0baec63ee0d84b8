#pragma once
// DOS path texts ("C:\BBS\CONF1\message.txt", "conf1\57.msg") meet the host's
// file system here. Every program builds its paths as DOS texts; they are
// turned into host paths only at the moment a file is used.

#include <string>
#include <string_view>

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
class NameCache {
 public:
  NameCache();
  ~NameCache();
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;
};

// A name that now exists at (or no longer exists at) `hostPath`, as hostPath()
// gave it; nothing happens while no cache lives.
void noteNameAdded(const std::string& hostPath);
void noteNameRemoved(const std::string& hostPath);

// True when the two names are equal ignoring the case of A-Z.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
