#include "common/dir_listing.h"

#include <algorithm>

#include "common/text.h"
#include "platform/dir_search.h"

void addPathSeparator(std::string& path) {
  if (!path.empty() && path.back() != ':' && path.back() != '\\') path += '\\';
}

std::vector<std::string> listFiles(std::string& path, std::string_view pattern) {
  addPathSeparator(path);
  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::searchDirectory(path, pattern, false))
    names.push_back(trimAtNul(entry.name));
  return names;
}

void listDirectoriesAndFiles(std::string& path, std::string_view pattern,
                             std::vector<std::string>& files,
                             std::vector<std::string>& directories) {
  addPathSeparator(path);
  directories.clear();
  if (platform::isSubdirectory(path)) directories.push_back("..");
  // "*.*" is every name, as "????????.???" is every name of an 8.3 file system.
  for (const platform::DirEntry& entry : platform::searchDirectory(path, "*.*", true)) {
    std::string name = trimAtNul(entry.name);
    if (entry.isDirectory && !name.empty() && name[0] != '.') directories.push_back(name);
  }
  files = listFiles(path, pattern);
}

std::string trimAtNul(std::string_view s) {
  std::size_t nul = s.find('\0');
  if (nul != std::string_view::npos) return std::string(s.substr(0, nul));
  return text::trimRight(s);
}

long messageNumberOfName(std::string_view name) {
  std::size_t dot = name.find('.');
  return static_cast<long>(text::readWhole(name.substr(0, dot)));
}

void sortAscending(std::vector<long>& numbers, std::size_t low, std::size_t high) {
  if (low == 0 || low >= high || high > numbers.size()) return;
  std::sort(numbers.begin() + static_cast<std::ptrdiff_t>(low - 1),
            numbers.begin() + static_cast<std::ptrdiff_t>(high));
}
