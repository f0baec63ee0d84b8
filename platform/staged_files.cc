#include "platform/staged_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace platform {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

StagedFiles::~StagedFiles() {
  for (Staged& entry : staged_) {
    entry.file.close();
    if (::unlink(entry.temporaryHost.c_str()) == 0) noteNameRemoved(entry.temporaryHost);
  }
}

bool StagedFiles::add(std::string_view finalDosPath, std::string_view bytes) {
  Staged entry;
  entry.finalPath = std::string(finalDosPath);
  const std::string temporaryDos = entry.finalPath + std::string(kTemporarySuffix);
  entry.file = File::open(temporaryDos, File::Mode::Write);
  if (!entry.file.ok()) return false;
  entry.temporaryDos = temporaryDos;
  entry.temporaryHost = entry.file.hostPath();
  if (!entry.file.write(bytes) || !entry.file.flush()) {
    entry.file.close();
    if (::unlink(entry.temporaryHost.c_str()) == 0) noteNameRemoved(entry.temporaryHost);
    return false;
  }
  // The writing starts now, so that the syncs of commit() mostly wait for
  // work already under way.
  entry.file.startWriteback();
  staged_.push_back(std::move(entry));
  return true;
}

std::vector<StagedFiles::Committed> StagedFiles::commit() {
  std::vector<Committed> results;
  std::vector<Staged> staged;
  staged.swap(staged_);
  bool anyLinked = false;
  std::string directoryOfLast;
  for (Staged& entry : staged) {
    Committed committed;
    committed.finalPath = entry.finalPath;
    if (!entry.file.sync() || !entry.file.close()) {
      committed.failure = lastFailure();
      if (::unlink(entry.temporaryHost.c_str()) == 0) noteNameRemoved(entry.temporaryHost);
      results.push_back(committed);
      continue;
    }
    // A file of that name in any case is found by the lookup of the final
    // name, and the link then refuses it like the exact name.
    committed.result = linkNewName(entry.temporaryDos, entry.finalPath);
    if (committed.result != NewFileResult::Written) committed.failure = lastFailure();
    if (committed.result == NewFileResult::Written) anyLinked = true;
    // Should the temporary name stay, the message still has its own name;
    // the next run removes the stray one.
    if (!deleteFile(entry.temporaryDos) && committed.result == NewFileResult::Written) {
      committed.temporaryLeft = true;
      committed.failure = lastFailure();
    }
    directoryOfLast = entry.finalPath;
    results.push_back(committed);
  }
  if (anyLinked && !syncDirectoryOf(directoryOfLast)) {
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
