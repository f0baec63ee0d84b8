#pragma once
// The directory search: names in a directory matched with DOS 8.3 wildcards.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

struct DirEntry {
  std::string name;  // as on disk, case kept
  bool isDirectory = false;
};

// DOS wildcard match, on the name and the extension separately (split at the
// last "."): "*" matches the rest of that part, "?" one character or nothing
// at its end; case is ignored. "*.msg" matches 123.MSG, not 12.msg.bak and not
// a name without an extension.
bool matchesDosPattern(std::string_view name, std::string_view pattern);

// Entries of `dosDirectory` that match `pattern`. Names beginning with "."
// count as hidden and are never returned. Ordinary files always; directories
// only when `withDirectories` is set. A missing directory gives no entries.
// Order is whatever the directory delivers.
std::vector<DirEntry> searchDirectory(std::string_view dosDirectory, std::string_view pattern,
                                      bool withDirectories);
// An entry as forEachDirEntry hands it over: its name is good for the call
// only.
struct DirEntryView {
  std::string_view name;  // as on disk, case kept
  bool isDirectory = false;
};

// The same entries handed to `take(const DirEntryView&)` one by one, none of
// them kept: for a folder of very many names.
void forEachDirEntryThrough(std::string_view dosDirectory, std::string_view pattern,
                            bool withDirectories, void* context,
                            void (*take)(void* context, const DirEntryView& entry));
template <typename Take>
void forEachDirEntry(std::string_view dosDirectory, std::string_view pattern, bool withDirectories,
                     Take&& take) {
  // A call through a plain pointer per entry, nothing made for it.
  using Callable = std::remove_reference_t<Take>;
  forEachDirEntryThrough(dosDirectory, pattern, withDirectories,
                         const_cast<void*>(static_cast<const void*>(std::addressof(take))),
                         [](void* context, const DirEntryView& entry) { (*static_cast<Callable*>(context))(entry); });
}

// True when `dosDirectory` is a subdirectory (it has a parent), the case in
// which a DOS search delivers "." and ".." first. "\", the root of the DOS
// drive, is not one.
bool isSubdirectory(std::string_view dosDirectory);

}  // namespace platform
