#include "common/dir_listing.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "platform/dir_search.h"

void addPathSeparator(std::string& path) {
  if (!path.empty() && path.back() != ':' && path.back() != '\\') path += '\\';
}

std::vector<std::string> listFiles(std::string& path, std::string_view pattern) {
  addPathSeparator(path);
  std::vector<std::string> names;
  platform::forEachDirEntry(path, pattern, false, [&names](const platform::DirEntryView& entry) {
    names.emplace_back(trimmedAtNul(entry.name));
  });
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

std::string trimAtNul(std::string_view s) { return std::string(trimmedAtNul(s)); }

std::string_view trimmedAtNul(std::string_view s) {
  // A name is short: looked at byte by byte, without a call.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\0') return s.substr(0, i);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

long messageNumberOfName(std::string_view name) {
  // Digits alone up to the dot, as a stored message's name has them, are
  // read in the same pass that finds the dot (up to 15 of them the
  // number-reading convention gives just their value).
  constexpr std::size_t kExactDigits = 15;
  std::uint64_t value = 0;  // wraps harmlessly past 15 digits, which are read anew
  std::size_t at = 0;
  bool digitsOnly = true;
  for (; at < name.size() && name[at] != '.'; ++at) {
    const char c = name[at];
    digitsOnly = digitsOnly && c >= '0' && c <= '9';
    value = value * 10 + static_cast<unsigned char>(c - '0');
  }
  if (digitsOnly && at > 0 && at <= kExactDigits) return static_cast<long>(value);
  return static_cast<long>(text::readWhole(name.substr(0, at)));
}

void sortAscending(std::vector<long>& numbers, std::size_t low, std::size_t high) {
  if (low == 0 || low >= high || high > numbers.size()) return;
  std::sort(numbers.begin() + static_cast<std::ptrdiff_t>(low - 1),
            numbers.begin() + static_cast<std::ptrdiff_t>(high));
}
