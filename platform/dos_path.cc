#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

char lowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What the last look for a name in its exact spelling found, for the caller
// of hostPath() who asks about the same file at once (takeFoundFile).
struct FoundFile {
  std::string hostPath;
  struct stat info {};
};
FoundFile lastFound;

bool existsExactly(const std::string& hostPathText) {
  struct stat info;
  if (::lstat(hostPathText.c_str(), &info) != 0) return false;
  lastFound.hostPath = hostPathText;
  lastFound.info = info;
  return true;
}

// False for a name without a blank and without a dot at its end, which holds
// no padding: the usual case, taken as it stands.
bool mayHoldPadding(std::string_view component) {
  return component.empty() || component.back() == '.' || component.find(' ') != std::string_view::npos;
}

// A DOS name is padded with spaces in its name and extension fields; the
// padding is not part of the name, and a dot with no extension after it names
// the file without an extension ("origin.   " is origin).
std::string withoutPadding(const std::string& component) {
  if (!mayHoldPadding(component)) return component;
  if (component == "." || component == "..") return component;
  std::size_t dot = component.rfind('.');
  auto trimRight = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  if (dot == std::string::npos) {
    std::string trimmed = trimRight(component);
    return trimmed.empty() ? component : trimmed;
  }
  std::string stem = trimRight(component.substr(0, dot));
  std::string extension = trimRight(component.substr(dot + 1));
  if (stem.empty()) return component;  // ".profile" and the like stay as they are
  if (extension.empty()) return stem;
  return stem + "." + extension;
}

// `component` put behind the path `path`, with a "/" between them unless the
// path is empty or ends in one.
void appendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

std::string joined(const std::string& base, std::string_view component) {
  std::string path = base;
  appendComponent(path, component);
  return path;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Names with this many letters or fewer are found by trying each of their
// spellings (at most 16) instead of reading the directory: a stored
// message's name "57.msg" has three, and its directory may hold thousands.
constexpr int kMostLettersToProbe = 4;

// Every spelling of `name` that differs from it only in the case of A-Z.
void addCaseSpellings(const std::string& name, std::vector<std::string>& spellings) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (isLetter(name[i])) letters.push_back(i);
  }
  for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string spelling = name;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = spelling[letters[bit]];
      const bool upper = (mask >> bit) & 1u;
      c = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
    }
    spellings.push_back(std::move(spelling));
  }
}

int letterCount(const std::string& name) {
  return static_cast<int>(std::count_if(name.begin(), name.end(), isLetter));
}

// The name in `directory` that `component` means, or "" when there is none.
// Several names that differ only in case: the first in byte order, so that
// the choice does not depend on the directory's order.
std::string findInDirectory(const std::string& directory, const std::string& component) {
  std::string unpadded = withoutPadding(component);
  // A name without an extension is the same DOS name with a dot after it.
  bool emptyExtension = unpadded.find('.') == std::string::npos;
  std::string withDot = unpadded + ".";
  std::vector<std::string> candidates = {component, unpadded};
  if (emptyExtension) candidates.push_back(withDot);
  std::string best;

  const bool probe = std::all_of(candidates.begin(), candidates.end(), [](const std::string& c) {
    return letterCount(c) <= kMostLettersToProbe;
  });
  if (probe) {
    std::vector<std::string> spellings;
    for (const std::string& candidate : candidates) addCaseSpellings(candidate, spellings);
    for (const std::string& spelling : spellings) {
      if (spelling == "." || spelling == "..") continue;
      if (existsExactly(joined(directory, spelling)) && (best.empty() || spelling < best)) {
        best = spelling;
      }
    }
    return best;
  }

  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != component.size() && name.size() != unpadded.size() &&
        name.size() != withDot.size()) {
      continue;
    }
    bool matches = sameNameIgnoringCase(name, component) || sameNameIgnoringCase(name, unpadded) ||
                   (emptyExtension && sameNameIgnoringCase(name, withDot));
    if (matches && name != "." && name != ".." && (best.empty() || name < best)) best = name;
  }
  ::closedir(dir);
  return best;
}


}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerLetter(a[i]) != lowerLetter(b[i])) return false;
  }
  return true;
}

namespace {

// A directory's names in the order it gave them (then the names the program
// added since), each with its type as the listing told it (DT_UNKNOWN for a
// name the program made or replaced), and by their lower-case form (A-Z): a
// flat table of the first place of each lower-case form, the places of one
// form chained through their entries, so that a look-up reads a slot and
// an entry or two.
struct Listing {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    bool present = true;
    std::uint32_t nextLike = kNone;  // the next place of the same lower-case form
  };
  bool readable = false;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> slots;  // a power of two of them, at most half in use

  const Entry* exact(std::string_view name) const {
    for (std::uint32_t place = firstLikePlace(name); place != kNone; place = entries[place].nextLike)
      if (entries[place].name == name) return &entries[place];
    return nullptr;
  }
  bool holds(std::string_view name) const {
    const Entry* entry = exact(name);
    return entry != nullptr && entry->present;
  }
  // The first spelling in byte order of a name equal to `name` ignoring case.
  const std::string* firstLike(std::string_view name) const {
    const std::string* first = nullptr;
    for (std::uint32_t place = firstLikePlace(name); place != kNone; place = entries[place].nextLike) {
      const Entry& entry = entries[place];
      if (entry.present && (first == nullptr || entry.name < *first)) first = &entry.name;
    }
    return first;
  }
  void add(std::string_view name, unsigned char type) {
    for (std::uint32_t place = firstLikePlace(name); place != kNone; place = entries[place].nextLike) {
      if (entries[place].name != name) continue;
      entries[place].present = true;
      entries[place].type = type;
      return;
    }
    entries.push_back(Entry{std::string(name), type, true, kNone});
    if (2 * entries.size() > slots.size()) {
      index();
    } else {
      link(static_cast<std::uint32_t>(entries.size() - 1));
    }
  }
  void remove(std::string_view name) {
    for (std::uint32_t place = firstLikePlace(name); place != kNone; place = entries[place].nextLike)
      if (entries[place].name == name) entries[place].present = false;
  }
  // The table made anew for every entry, in their order.
  void index() {
    std::size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots.assign(size, kNone);
    for (Entry& entry : entries) entry.nextLike = kNone;
    for (std::uint32_t place = 0; place < entries.size(); ++place) link(place);
  }

 private:
  static std::uint64_t lowerHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(lowerLetter(c));
      hash *= 1099511628211ULL;
    }
    return hash ^ (hash >> 29);
  }
  // The slot of the lower-case form of `name`: the one holding its first
  // place, or the empty one where it would go.
  std::size_t slotOf(std::string_view name) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = lowerHash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t place = slots[slot];
      if (place == kNone || sameNameIgnoringCase(entries[place].name, name)) return slot;
    }
  }
  std::uint32_t firstLikePlace(std::string_view name) const {
    return slots.empty() ? kNone : slots[slotOf(name)];
  }
  // Puts the entry at `place` last among the places of its form.
  void link(std::uint32_t place) {
    std::uint32_t& first = slots[slotOf(entries[place].name)];
    if (first == kNone) {
      first = place;
      return;
    }
    std::uint32_t last = first;
    while (entries[last].nextLike != kNone) last = entries[last].nextLike;
    entries[last].nextLike = place;
  }
};

// Where the components before a path's last one lead.
struct ResolvedDirectory {
  std::string result;
  bool directoryFound = true;
};

// Looks a key up by a view of it, without making a string of it first.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct CacheState {
  int depth = 0;
  int listingDepth = 0;  // of the caches that keep listings
  // By the path up to and with each directory's "/".
  std::unordered_map<std::string, ResolvedDirectory, ViewHash, std::equal_to<>> directories;
  std::unordered_map<std::string, Listing, ViewHash, std::equal_to<>> listings;  // by host directory
};

CacheState cacheState;

// A folder of more names than this is not kept: its names would cost
// memory in step with the mail in it (a conference of 20 000 stored
// messages), and each of its names is looked up on its own instead.
constexpr std::size_t kMostNamesKept = 4096;

Listing& listingOf(const std::string& directory) {
  auto [at, isNew] = cacheState.listings.try_emplace(directory);
  Listing& listing = at->second;
  if (!isNew) return listing;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return listing;  // not readable: looked up as without a cache
  listing.readable = true;
  // The names first, then their index by lower case once the folder is
  // known to be small enough: a large folder given up midway costs only the
  // names read so far. A folder lists each name once.
  std::vector<Listing::Entry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entries.size() == kMostNamesKept) {
      // Looked up as without a cache, as a folder that cannot be listed.
      listing.readable = false;
      break;
    }
    entries.push_back(Listing::Entry{std::move(name), entry->d_type, true, Listing::kNone});
  }
  ::closedir(dir);
  if (!listing.readable) return listing;
  listing.entries = std::move(entries);
  listing.index();
  return listing;
}

// The listing of a host directory as hostPath() names it ("conf/", "." and
// "" for the current one), when a cache lives and keeps it.
const Listing* keptListingOf(const std::string& hostDirectory) {
  if (cacheState.listingDepth == 0) return nullptr;
  std::string directory = hostDirectory;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory == ".") directory.clear();
  const Listing& listing = listingOf(directory);
  return listing.readable ? &listing : nullptr;
}

// findInDirectory, from the listing; `unpadded` is the component without
// its padding.
std::string findInListing(const Listing& listing, std::string_view component, std::string_view unpadded) {
  std::string best;
  auto consider = [&](std::string_view candidate) {
    const std::string* found = listing.firstLike(candidate);
    if (found != nullptr && (best.empty() || *found < best)) best = *found;
  };
  consider(component);
  if (unpadded != component) consider(unpadded);
  if (unpadded.find('.') == std::string_view::npos) {
    std::string withDot(unpadded);
    withDot += '.';
    consider(withDot);
  }
  return best;
}

// One component looked up in the directory `result` leads to, and put
// behind it.
void resolveComponent(std::string& result, bool& directoryFound, std::string_view component,
                      bool cached) {
  if (component == "." || component == "..") {
    appendComponent(result, component);
    return;
  }
  std::string unpaddedText;
  std::string_view unpadded = component;
  if (mayHoldPadding(component)) {
    unpaddedText = withoutPadding(std::string(component));
    unpadded = unpaddedText;
  }
  if (!directoryFound) {
    appendComponent(result, unpadded);
    return;
  }
  // A directory that cannot be listed is asked name by name, as without a cache.
  const Listing* listing = cached ? &listingOf(result) : nullptr;
  if (listing != nullptr && !listing->readable) listing = nullptr;
  std::string found;
  if (listing != nullptr) {
    if (listing->holds(component)) {
      appendComponent(result, component);
      return;
    }
    found = findInListing(*listing, component, unpadded);
  } else {
    std::string exact = result;
    appendComponent(exact, component);
    if (existsExactly(exact)) {
      result = std::move(exact);
      return;
    }
    found = findInDirectory(result, std::string(component));
  }
  if (found.empty()) {
    directoryFound = false;
    appendComponent(result, unpadded);
  } else {
    appendComponent(result, found);
  }
}

// The host directory and name of a host path, as hostPath() joins them.
bool splitHostPath(std::string_view host, std::string_view& directory, std::string_view& name) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string_view::npos) {
    directory = {};
    name = host;
  } else {
    directory = host.substr(0, slash);
    name = host.substr(slash + 1);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    if (directory.empty()) directory = "/";
  }
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

NameCache::NameCache(Kind kind) : kind_(kind) {
  ++cacheState.depth;
  if (kind_ == Kind::FoldersAndNames) ++cacheState.listingDepth;
}

NameCache::~NameCache() {
  if (kind_ == Kind::FoldersAndNames && --cacheState.listingDepth == 0) cacheState.listings.clear();
  if (--cacheState.depth == 0) {
    cacheState.directories.clear();
    cacheState.listings.clear();
  }
}

void noteNameAdded(const std::string& hostPath) {
  if (cacheState.depth == 0) return;
  std::string_view directory, name;
  if (!splitHostPath(hostPath, directory, name)) return;
  auto at = cacheState.listings.find(directory);
  // What the name now leads to is looked at when it is asked for.
  if (at != cacheState.listings.end() && at->second.readable) at->second.add(name, DT_UNKNOWN);
}

void noteNameRemoved(const std::string& hostPath) {
  if (cacheState.depth == 0) return;
  std::string_view directory, name;
  if (!splitHostPath(hostPath, directory, name)) return;
  auto at = cacheState.listings.find(directory);
  if (at != cacheState.listings.end()) at->second.remove(name);
}

bool keptListing(const std::string& hostDirectory, std::vector<ListedName>& names) {
  names.clear();
  const Listing* listing = keptListingOf(hostDirectory);
  if (listing == nullptr) return false;
  for (const Listing::Entry& entry : listing->entries)
    if (entry.present) names.push_back(ListedName{entry.name, entry.type});
  return true;
}

bool listingKept(const std::string& hostDirectory) { return keptListingOf(hostDirectory) != nullptr; }

bool listedAsAbsent(const std::string& hostPath) {
  if (cacheState.depth == 0) return false;
  std::string_view directory, name;
  if (!splitHostPath(hostPath, directory, name)) return false;
  auto at = cacheState.listings.find(directory);
  if (at == cacheState.listings.end() || !at->second.readable) return false;
  return !at->second.holds(name);
}

bool takeFoundFile(const std::string& hostPath, struct stat& info) {
  const bool same = !lastFound.hostPath.empty() && lastFound.hostPath == hostPath;
  if (same) info = lastFound.info;
  lastFound.hostPath.clear();
  return same;
}

std::string hostPath(std::string_view dosPath) {
  lastFound.hostPath.clear();
  // A DOS text that begins with "\" starts at the root of the DOS drive,
  // which is where the programs run: "\quellin.usr" (a path built on an
  // empty Dunmere directory) is ./quellin.usr, never /quellin.usr. An
  // absolute host path begins with "/".
  while (!dosPath.empty() && dosPath.front() == '\\') dosPath.remove_prefix(1);
  std::string text(dosPath);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty()) return ".";

  bool absolute = text.front() == '/';
  bool trailingSlash = text.size() > 1 && text.back() == '/';

  // Kept from call to call: its room is made once, not for every path.
  static std::vector<std::string_view> components;
  components.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) components.push_back(std::string_view(text).substr(start, slash - start));
    start = slash + 1;
  }

  std::string result;
  result.reserve(text.size() + 8);
  if (absolute) result.push_back('/');
  bool directoryFound = true;  // while false, nothing further can be found
  const bool cached = cacheState.depth > 0;
  std::size_t first = 0;
  // A path that ends in "\" names a directory: all its components are
  // resolved as the directories of the files in it are.
  const std::size_t directories = trailingSlash ? components.size() : components.size() - 1;
  if (cached && (components.size() > 1 || trailingSlash)) {
    // The directories before the last component, each once per cache: a
    // folder that many paths share ("bbs" of every conference) as well.
    // The key is the path up to and with each directory's "/", which the
    // text already holds.
    const ResolvedDirectory* resolved = nullptr;
    for (std::size_t i = 0; i < directories; ++i) {
      const std::size_t keyEnd =
          static_cast<std::size_t>(components[i].data() - text.data()) + components[i].size() + 1;
      const std::string_view key = std::string_view(text).substr(0, keyEnd);
      auto at = cacheState.directories.find(key);
      if (at == cacheState.directories.end()) {
        ResolvedDirectory next = resolved != nullptr ? *resolved : ResolvedDirectory{result, true};
        resolveComponent(next.result, next.directoryFound, components[i], false);
        at = cacheState.directories.emplace(std::string(key), std::move(next)).first;
      }
      resolved = &at->second;
    }
    if (resolved != nullptr) {
      result = resolved->result;
      directoryFound = resolved->directoryFound;
    }
    first = directories;
  }
  const bool listed = cacheState.listingDepth > 0;
  for (std::size_t i = first; i < components.size(); ++i)
    resolveComponent(result, directoryFound, components[i], listed);
  if (result.empty()) return ".";
  if (trailingSlash && result.back() != '/') result += '/';
  return result;
}

}  // namespace platform
