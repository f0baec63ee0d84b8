#include "platform/staged_files.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include "platform/dos_path.h"

namespace platform {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

StagedFiles::~StagedFiles() {
  for (Staged& entry : staged_)
    if (!entry.unnamed.ok()) removeHostFile(entry.temporaryHost);
}

bool StagedFiles::add(std::string_view finalDosPath, std::string_view bytes) {
  Staged entry;
  entry.finalPath = std::string(finalDosPath);
  entry.unnamed = File::openUnnamed(entry.finalPath);
  if (entry.unnamed.ok()) {
    if (!entry.unnamed.write(bytes) || !entry.unnamed.flush()) return false;  // it vanishes
    staged_.push_back(std::move(entry));
    return true;
  }
  // Only where the file system or the system cannot make a file without a
  // name does a temporary name serve instead; any other failure is one.
  const int code = lastFailure().code;
  if (code != EOPNOTSUPP && code != ENOTSUP && code != EISDIR && code != EINVAL) return false;
  entry.temporaryDos = entry.finalPath + std::string(kTemporarySuffix);
  File file = File::open(entry.temporaryDos, File::Mode::Write);
  if (!file.ok()) return false;
  entry.temporaryHost = file.hostPath();
  const bool written = file.write(bytes);
  if (!file.close() || !written) {
    const IoFailure failure = lastFailure();
    removeHostFile(entry.temporaryHost);
    noteFailure(failure.hostPath, failure.code);
    return false;
  }
  staged_.push_back(std::move(entry));
  return true;
}

std::vector<StagedFiles::Committed> StagedFiles::commit() {
  std::vector<Committed> results;
  std::vector<Staged> staged;
  staged.swap(staged_);
  if (staged.empty()) return results;
  // One sync of the file system brings the whole batch to the disk, instead
  // of one sync per file; only then do the files get their names.
  const bool synced = syncFileSystemOf(staged.front().finalPath);
  const IoFailure syncFailure = synced ? IoFailure{} : lastFailure();
  bool anyLinked = false;
  for (Staged& entry : staged) {
    Committed committed;
    committed.finalPath = entry.finalPath;
    if (!synced) {
      committed.failure = syncFailure;
      if (!entry.unnamed.ok()) removeHostFile(entry.temporaryHost);
      results.push_back(committed);
      continue;
    }
    // A file of that name in any case is found by the lookup of the final
    // name, and the link then refuses it like the exact name.
    bool leftBehind = false;
    if (entry.unnamed.ok()) {
      committed.result = entry.unnamed.linkAs(entry.finalPath);
      if (committed.result != NewFileResult::Written) committed.failure = lastFailure();
      if (!entry.unnamed.close() && committed.result == NewFileResult::Written) {
        committed.result = NewFileResult::Failed;
        committed.failure = lastFailure();
      }
      if (committed.result == NewFileResult::Written) anyLinked = true;
      results.push_back(committed);
      continue;
    }
    committed.result = renameToNewName(entry.temporaryDos, entry.finalPath, leftBehind);
    if (committed.result == NewFileResult::Written) {
      anyLinked = true;
      // Should the temporary name stay, the message still has its own name;
      // the next run removes the stray one.
      if (leftBehind) {
        committed.temporaryLeft = true;
        committed.failure = lastFailure();
      }
    } else {
      committed.failure = lastFailure();
      // Not given its name: the temporary file goes.
      removeHostFile(entry.temporaryHost);
    }
    results.push_back(committed);
  }
  if (anyLinked && !syncDirectoryOf(staged.back().finalPath)) {
    const IoFailure failure = lastFailure();
    for (Committed& committed : results) {
      if (committed.result == NewFileResult::Written) {
        committed.result = NewFileResult::Failed;
        committed.failure = failure;
      }
    }
  }
  return results;
}

}  // namespace platform
