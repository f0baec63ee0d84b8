#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/dos_path.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One part (name or extension) against its pattern part: "*" takes the rest,
// "?" one character or nothing when the text has ended.
bool matchesPart(std::string_view text, std::string_view pattern) {
  std::size_t t = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || upperLetter(text[t]) != upperLetter(p)) return false;
    ++t;
  }
  return t == text.size();
}

// Splits at the last "."; without a dot the extension is empty.
void splitName(std::string_view name, std::string_view& stem, std::string_view& extension) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    stem = trimmedRight(name);
    extension = {};
  } else {
    stem = trimmedRight(name.substr(0, dot));
    extension = trimmedRight(name.substr(dot + 1));
  }
}

// A pattern split once for all the names of a folder.
struct SplitPattern {
  std::string_view stem;
  std::string_view extension;
};

SplitPattern splitPattern(std::string_view pattern) {
  SplitPattern split;
  splitName(pattern, split.stem, split.extension);
  return split;
}

bool matchesSplitPattern(std::string_view name, const SplitPattern& pattern) {
  std::string_view stem, extension;
  splitName(name, stem, extension);
  return matchesPart(stem, pattern.stem) && matchesPart(extension, pattern.extension);
}

}  // namespace

bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  return matchesSplitPattern(name, splitPattern(pattern));
}

namespace {

// Whether the entry `name` of `directory` is taken, by the type its listing
// told or, where that cannot say (a link, a file system that does not tell,
// a name the program made), by what the file system says of the file the
// name leads to; `isDirectory` tells which it is.
bool takesEntry(const std::string& directory, std::string_view name, unsigned char type,
                const SplitPattern& pattern, bool withDirectories, bool& isDirectory) {
  if (name.empty() || name.front() == '.') return false;  // hidden on this host
  // The pattern first: only the names it takes are looked at further.
  if (!matchesSplitPattern(name, pattern)) return false;
  isDirectory = type == DT_DIR;
  bool isRegular = type == DT_REG;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info;
    const std::string path = directory + "/" + std::string(name);
    if (::stat(path.c_str(), &info) != 0) return false;
    isDirectory = S_ISDIR(info.st_mode);
    isRegular = S_ISREG(info.st_mode);
  }
  return isDirectory ? withDirectories : isRegular;
}

}  // namespace

void forEachDirEntryThrough(std::string_view dosDirectory, std::string_view pattern,
                            bool withDirectories, void* context,
                            void (*take)(void* context, const DirEntryView& entry)) {
  const std::string directory = hostPath(dosDirectory);
  const SplitPattern split = splitPattern(pattern);
  DirEntryView found;
  // The listing a name cache keeps of the folder serves as the folder's own.
  std::vector<ListedName> kept;
  if (keptListing(directory, kept)) {
    for (const ListedName& entry : kept) {
      if (!takesEntry(directory, entry.name, entry.type, split, withDirectories, found.isDirectory)) continue;
      found.name = entry.name;
      take(context, found);
    }
    return;
  }
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!takesEntry(directory, name, entry->d_type, split, withDirectories, found.isDirectory)) continue;
    found.name = name;
    take(context, found);
  }
  ::closedir(dir);
}

std::vector<DirEntry> searchDirectory(std::string_view dosDirectory, std::string_view pattern,
                                      bool withDirectories) {
  std::vector<DirEntry> entries;
  forEachDirEntry(dosDirectory, pattern, withDirectories, [&entries](const DirEntryView& entry) {
    entries.push_back(DirEntry{std::string(entry.name), entry.isDirectory});
  });
  return entries;
}

bool isSubdirectory(std::string_view dosDirectory) {
  // "\" is the root of the DOS drive: the current directory on this host,
  // but a root all the same.
  if (!dosDirectory.empty() && dosDirectory.find_first_not_of('\\') == std::string_view::npos)
    return false;
  std::error_code ec;
  fs::path resolved = fs::canonical(hostPath(dosDirectory), ec);
  if (ec || !fs::is_directory(resolved, ec)) return false;
  return !resolved.relative_path().empty();
}

}  // namespace platform
