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

// The name in `directory` that `component` means, or "" when there is none.
// Several names that differ only in case: the first in byte order, so that
// the choice does not depend on the directory's order.
std::string findInDirectory(const std::string& directory, const std::string& component) {
  std::string unpadded = withoutPadding(component);
  // A name without an extension is the same DOS name with a dot after it.
  bool emptyExtension = unpadded.find('.') == std::string::npos;
  std::string withDot = unpadded + ".";
  std::string best;
  // readdir rather than a directory_iterator: a new file's name is looked for
  // in a directory that may hold thousands of stored messages, once per file.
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

std::string joined(const std::string& base, const std::string& component) {
  if (base.empty()) return component;
  if (base.back() == '/') return base + component;
  return base + "/" + component;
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
