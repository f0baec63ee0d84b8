#include "purnox/message_base_pack.h"

#include <algorithm>
#include <cerrno>

#include "common/base_journal.h"
#include "common/base_recovery.h"
#include "common/dir_listing.h"
#include "common/message_base.h"
#include "common/pack_switch.h"
#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/read_window.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The old text is read in blocks small enough to stay in the processor's
// cache from the read to the search for header lines in them; the new one is
// written in large blocks.
constexpr std::size_t kReadBlock = 256 * 1024;
constexpr std::size_t kWriteBlock = 1024 * 1024;
// The kept text is hashed in pieces of about this size as it is gathered,
// while its bytes are still in the processor's nearest caches.
constexpr std::size_t kHashPiece = 16 * 1024;
// The new index lines are gathered to about this size before they are written.
constexpr std::size_t kIndexBlock = 256 * 1024;

// The number of a header line, as readNumber reads it: most are digits
// alone, summed here in one pass; readNumber reads the others.
double headerNumber(std::string_view line) {
  const std::string_view number = headerNumberText(line);
  constexpr std::size_t kExactDigits = 15;  // summed whole, exactly as readNumber does
  std::int64_t value = 0;
  std::size_t i = 0;
  const std::size_t limit = std::min(number.size(), kExactDigits);
  while (i < limit && static_cast<unsigned char>(number[i] - '0') < 10) value = value * 10 + (number[i++] - '0');
  const bool digitsAlone =
      i > 0 && (i == number.size() || (number[i] != '.' && (number[i] < '0' || number[i] > '9')));
  return digitsAlone ? static_cast<double>(value) : text::readNumber(number);
}

PackResult failed(PackStatus status) {
  PackResult result;
  result.status = status;
  result.failure = platform::lastFailure();
  return result;
}

}  // namespace

PackResult packMessageBase(const std::string& conferenceDir, std::int64_t highest,
                           double keep) {
  const std::string textPath = conferenceDir + kMessageTextName;
  const std::string newTextPath = conferenceDir + kPackTextName;
  const std::string newIndexPath = conferenceDir + kPackIndexName;

  // Nothing may replace a message.bak left from an earlier pack.
  if (backupExists(conferenceDir)) return PackResult{PackStatus::BackupExists, 0, {}};
  if (!platform::fileExists(textPath)) {
    // Its detail line names the host path that was tried.
    const int code = platform::directoryExists(textPath) ? EISDIR : ENOENT;
    return PackResult{PackStatus::TextMissing, 0, {platform::hostPath(textPath), code, ""}};
  }

  platform::File oldText = platform::File::open(textPath, platform::File::Mode::Read);
  if (!oldText.ok()) return failed(PackStatus::ReadFailed);
  platform::File newText = platform::File::open(newTextPath, platform::File::Mode::Write);
  platform::File newIndex;
  if (newText.ok()) newIndex = platform::File::open(newIndexPath, platform::File::Mode::Write);
  // Until the switch file exists the old base is untouched; what was begun
  // is removed again.
  auto giveUp = [&](PackStatus status) {
    PackResult result = failed(status);
    newText.close();
    newIndex.close();
    platform::deleteFile(newTextPath);
    platform::deleteFile(newIndexPath);
    return result;
  };
  if (!newText.ok() || !newIndex.ok()) return giveUp(PackStatus::WriteFailed);

  // The note says how far the bookkeeping has read the text; that place
  // moves with the records kept.
  BaseJournal journal = readBaseJournal(conferenceDir);
  const std::int64_t indexedTo = journal.indexedTo;
  std::int64_t newIndexedTo = -1;

  // Records numbered below this are old.
  const double keepFrom = static_cast<double>(highest) - keep;
  bool dropping = true;  // lines before the first header line belong to no record
  std::int64_t offset = 0;
  std::int64_t indexLength = 0;
  long dropped = 0;
  bool written = true;
  std::string_view line;
  std::string indexOut;
  indexOut.reserve(kIndexBlock + 256);
  // The kept lines are gathered here and handed to the file in large writes.
  std::string textOut;
  textOut.reserve(kWriteBlock + kWriteBlock / 4);
  std::size_t textHashed = 0;  // the bytes of textOut the hash has taken
  // What the switch note says of the new files, so that only these very
  // files are ever switched in.
  SwitchFileHasher textHash;
  SwitchFileHasher indexHash;
  platform::DosLines text(oldText, 0, kReadBlock);
  while (written) {
    if (dropping) {
      // Lines of a dropped record are only looked at for the next header line.
      const bool more = text.skipToPossibleHeader();
      if (newIndexedTo < 0 && indexedTo >= 0 && text.offset() > indexedTo) newIndexedTo = offset;
      if (!more) break;
    }
    if (!text.next(line)) break;
    const std::int64_t lineStart = text.lineOffset();
    if (newIndexedTo < 0 && indexedTo >= 0 && lineStart >= indexedTo) newIndexedTo = offset;
    // Only a line with ";;" in columns 2-3 can be a header line.
    if (line.size() > 2 && line[1] == ';' && line[2] == ';' && isPackHeaderLine(line)) {
      double number = headerNumber(line);
      if (number < keepFrom || line[0] == kDroppedStatus) {
        dropping = true;
        ++dropped;
        continue;
      }
      dropping = false;
      const std::size_t indexBefore = indexOut.size();
      appendPackIndexLine(indexOut, line, offset);
      indexOut += kLineEnd;
      indexLength += static_cast<std::int64_t>(indexOut.size() - indexBefore);
      if (indexOut.size() >= kIndexBlock) {
        indexHash.add(indexOut);
        written = newIndex.write(indexOut);
        indexOut.clear();
      }
    } else if (dropping) {
      continue;
    }
    textOut.append(line);
    textOut.append(kLineEnd);
    offset += static_cast<std::int64_t>(line.size() + kLineEnd.size());
    // The record's further lines that end in CR LF are copied as they
    // stand, up to the next line that can be a header line; lines are
    // looked at one by one where the bookkeeping's place lies among them.
    std::string_view lines;
    for (;;) {
      if (textOut.size() - textHashed >= kHashPiece || textOut.size() >= kWriteBlock) {
        textHash.add(std::string_view(textOut).substr(textHashed));
        textHashed = textOut.size();
      }
      if (textOut.size() >= kWriteBlock) {
        written = written && newText.write(textOut) && newText.flush();
        textOut.clear();
        textHashed = 0;
      }
      if (!written || !text.takePlainLines(lines, newIndexedTo < 0 ? indexedTo : -1)) break;
      textOut.append(lines);
      offset += static_cast<std::int64_t>(lines.size());
    }
  }
  textHash.add(std::string_view(textOut).substr(textHashed));
  indexHash.add(indexOut);
  written = written && newText.write(textOut) && newIndex.write(indexOut);
  if (!written) return giveUp(PackStatus::WriteFailed);
  if (!text.complete() || text.offset() != oldText.length()) return giveUp(PackStatus::ReadFailed);
  if (!newText.sync() || !newIndex.sync() || !newText.close() || !newIndex.close())
    return giveUp(PackStatus::WriteFailed);

  PackSwitch note;
  note.journal = journal;
  note.journal.textLength = offset;
  note.journal.indexLength = indexLength;
  note.journal.recordLength = 0;
  note.journal.indexLineLength = 0;
  note.journal.entryCount = 0;
  note.journal.layoutHash = 0;
  note.journal.textPrefix = 0;
  note.journal.indexPrefix = 0;
  note.journal.version = kBaseJournalVersion;
  note.journal.knownIndex = KnownIndex{};  // the scan learns the new index anew
  if (indexedTo >= 0) note.journal.indexedTo = newIndexedTo >= 0 ? newIndexedTo : offset;
  note.textLength = offset;
  note.textHash = textHash.value();
  note.indexLength = indexLength;
  note.indexHash = indexHash.value();
  // The new files' names are on the disk before the switch note that names
  // them; from that note on the pack is finished, now or by the next run.
  if (!platform::syncDirectoryOf(newTextPath) ||
      !platform::replaceFile(conferenceDir + kPackSwitchName, encodePackSwitch(note)))
    return giveUp(PackStatus::WriteFailed);
  if (!switchPackedBase(conferenceDir, note, true, true)) return failed(PackStatus::SwitchStopped);
  PackResult result;
  result.dropped = dropped;
  return result;
}

PackResult countPackDrops(const std::string& conferenceDir, std::int64_t highest, double keep) {
  const std::string textPath = conferenceDir + kMessageTextName;
  if (backupExists(conferenceDir)) return PackResult{PackStatus::BackupExists, 0, {}};
  platform::File text = platform::File::open(textPath, platform::File::Mode::Read);
  if (!text.ok()) {
    return failed(platform::lastFailure().code == ENOENT ? PackStatus::TextMissing
                                                         : PackStatus::ReadFailed);
  }
  const double keepFrom = static_cast<double>(highest) - keep;
  PackResult result;
  platform::DosLines lines(text, 0, kReadBlock);
  std::string_view line;
  while (lines.next(line)) {
    if (!(line.size() > 2 && line[1] == ';' && line[2] == ';' && isPackHeaderLine(line))) continue;
    if (headerNumber(line) < keepFrom || line[0] == kDroppedStatus)
      ++result.dropped;
  }
  if (!lines.complete()) return failed(PackStatus::ReadFailed);
  return result;
}

std::string packErrorText(PackStatus status, std::string_view conferenceDir) {
  const std::string dir(conferenceDir);
  switch (status) {
    case PackStatus::Packed:
      return "";
    case PackStatus::BackupExists:
      return "ERROR " + dir + kMessageBackupName + " exists - conference not packed !";
    case PackStatus::TextMissing:
      return "ERROR " + dir + kMessageTextName + " not found - conference not packed !";
    case PackStatus::ReadFailed:
      return "ERROR reading " + dir + kMessageTextName + " - conference not packed !";
    case PackStatus::WriteFailed:
      return "ERROR writing " + dir + kPackTextName + " - conference not packed !";
    case PackStatus::SwitchStopped:
      return "ERROR can't put the packed " + dir + kMessageTextName +
             " in place - the next run finishes it !";
  }
  return "";
}

long countIndexLines(std::string_view conferenceDir) {
  platform::File index = platform::File::open(std::string(conferenceDir) + kMessageIndexName,
                                              platform::File::Mode::Read);
  if (!index.ok()) return 0;
  platform::DosLineCount count;
  platform::ReadWindow window(index);
  do {
    count.add(window.bytes());
  } while (window.advance(window.bytes().size()));
  return count.lines();
}
