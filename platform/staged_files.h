#pragma once
// New files that must be whole before anyone sees them under their names
// (the stored messages of an export). Each is written as a file without a
// name (or, where the file system cannot make one, under its name with
// ".tmp" added); commit() brings them all to the disk with one sync of the
// file system, then gives each its own name without ever replacing a file
// that has it, and syncs the directory. A run that stops before leaves
// nothing of an unnamed file, and the next run removes a named one.

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

class StagedFiles {
 public:
  struct Committed {
    std::string finalPath;  // as given to add()
    NewFileResult result = NewFileResult::Failed;
    IoFailure failure;      // when not Written
    // Written, but the temporary name could not be removed (`failure` says
    // why); the next run removes it.
    bool temporaryLeft = false;
  };

  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();  // what was not committed is removed

  // Writes `bytes` as the file that is to be `finalDosPath`, without a name
  // or under its temporary name; false when that failed (lastFailure says
  // why; nothing is left behind).
  bool add(std::string_view finalDosPath, std::string_view bytes);
  std::size_t size() const { return staged_.size(); }

  // The outcome of each added file, in the order added.
  std::vector<Committed> commit();

 private:
  struct Staged {
    std::string finalPath;
    File unnamed;               // open until it has its name
    std::string temporaryDos;   // or the temporary name it was written under
    std::string temporaryHost;
  };
  std::vector<Staged> staged_;
};

}  // namespace platform
