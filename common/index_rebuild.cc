/*
 * Reads the message text line by line and writes an index line for each pack header line, leaving
 * the old index untouched until the new one is complete. The journal is reset only after the
 * rename has succeeded.
 */
#include "common/index_rebuild.h"

#include "common/base_journal.h"
#include "common/message_base.h"
#include "platform/files.h"

bool rebuildMessageIndex(const std::string& conferenceDir) {
  const std::string textPath = conferenceDir + kMessageTextName;
  const std::string indexPath = conferenceDir + kMessageIndexName;
  const std::string temporaryPath = indexPath + ".tmp";
  platform::LineReader text(textPath, platform::LineReader::LineEnds::Dos);
  if (!text.ok()) return false;
  platform::File index = platform::File::open(temporaryPath, platform::File::Mode::Write);
  if (!index.ok()) return false;
  bool written = true;
  std::string line;
  std::int64_t lineStart = 0;
  while (written && text.next(line)) {
    if (isPackHeaderLine(line)) written = index.write(packIndexLine(line, lineStart) + "\r\n");
    // After a line is read, offset() is where the next one starts; a header is indexed with the
    // value saved before it was read.
    lineStart = text.offset();
  }
  written = written && text.complete() && index.sync();
  // close() stands first so that the file is closed on every path, before it is renamed or
  // deleted.
  if (!index.close() || !written || !platform::renameFile(temporaryPath, indexPath) ||
      !platform::syncDirectoryOf(indexPath)) {
    // Deleting may record a failure of its own, so the first one is saved and put back.
    platform::IoFailure failure = platform::lastFailure();
    platform::deleteFile(temporaryPath);
    platform::noteFailure(failure.hostPath, failure.code);
    return false;
  }
  BaseJournal fresh;
  return writeBaseJournal(conferenceDir, fresh);
}
