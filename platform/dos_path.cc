#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

char lowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool existsExactly(const std::string& hostPathText) {
  struct stat info;
  return ::lstat(hostPathText.c_str(), &info) == 0;
}

// A DOS name is padded with spaces in its name and extension fields; the
// padding is not part of the name, and a dot with no extension after it names
// the file without an extension ("origin.   " is origin).
std::string withoutPadding(const std::string& component) {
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

std::string joined(const std::string& base, const std::string& component) {
  if (base.empty()) return component;
  if (base.back() == '/') return base + component;
  return base + "/" + component;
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

std::string hostPath(std::string_view dosPath) {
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

  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) components.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }

  std::string result = absolute ? "/" : "";
  bool directoryFound = true;  // while false, nothing further can be found
  for (const std::string& component : components) {
    std::string exact = joined(result, component);
    if (component == "." || component == "..") {
      result = exact;
      continue;
    }
    if (directoryFound && existsExactly(exact)) {
      result = exact;
      continue;
    }
    std::string found;
    if (directoryFound) found = findInDirectory(result, component);
    if (found.empty()) {
      directoryFound = false;
      result = joined(result, withoutPadding(component));
    } else {
      result = joined(result, found);
    }
  }
  if (result.empty()) return ".";
  if (trailingSlash && result.back() != '/') result += '/';
  return result;
}

}  // namespace platform
