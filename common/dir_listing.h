#pragma once
// Listing a conference directory for stored messages, and number lists.

#include <string>
#include <string_view>
#include <vector>

// Adds "\" to a path that is not empty and ends in neither ":" nor "\".
void addPathSeparator(std::string& path);

// Names of the ordinary files in `path` (a "\" is added to it in place) that
// match `pattern`, in directory order, case kept.
std::vector<std::string> listFiles(std::string& path, std::string_view pattern);

// The directory list (".." first in a subdirectory, then the subdirectories)
// and the file list as listFiles gives it.
void listDirectoriesAndFiles(std::string& path, std::string_view pattern,
                             std::vector<std::string>& files,
                             std::vector<std::string>& directories);

// The text before its first NUL; without a NUL, the text without trailing spaces.
std::string trimAtNul(std::string_view s);
// The same as a view into `s`.
std::string_view trimmedAtNul(std::string_view s);

// The number of the text before the first "." (123.MSG gives 123; 0 when the
// name does not begin with a number).
long messageNumberOfName(std::string_view name);

// Sorts places low to high (1-based, inclusive) ascending; nothing happens
// when low is not less than high.
void sortAscending(std::vector<long>& numbers, std::size_t low, std::size_t high);
