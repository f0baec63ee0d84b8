#include "purnox/message_base_pack.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/dir_listing.h"
#include "common/message_base.h"
#include "common/text.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "purnox/message_line_stream.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kIndexNumberColumns = 6;

// Makes the renames, creations and deletions in the directory of `dosFile`
// durable, so that the order in which they reach the disk is the order in
// which they were made.
void syncDirectoryOf(const std::string& dosFile) {
  std::filesystem::path dir = std::filesystem::path(platform::hostPath(dosFile)).parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool reached(const PackHook& hook, PackPoint point) { return !hook || hook(point); }

// `dosPath` (which ends in `name`) spelt as the file is named on disk, so that
// a MESSAGE.TXT the host wrote is written back as MESSAGE.TXT.
std::string spelledAsOnDisk(const std::string& dosPath, std::string_view name) {
  std::string onDisk = std::filesystem::path(platform::hostPath(dosPath)).filename().string();
  if (onDisk.size() < name.size() || dosPath.size() < name.size()) return dosPath;
  std::string tail = onDisk.substr(onDisk.size() - name.size());
  if (!platform::sameNameIgnoringCase(tail, name)) return dosPath;
  return dosPath.substr(0, dosPath.size() - name.size()) + tail;
}

}  // namespace

bool isPackHeaderLine(std::string_view line) {
  return isHeaderLine(line) && text::trimRight(line).size() <= kPackHeaderBound;
}

std::string_view headerNumberText(std::string_view headerLine) { return text::mid(headerLine, 14); }

std::string packIndexLine(std::string_view headerLine, std::int64_t offset) {
  std::string number = text::trim(headerNumberText(headerLine));
  std::string line;
  if (number.size() < kIndexNumberColumns) line.assign(kIndexNumberColumns - number.size(), ' ');
  line += number;
  line += ';';
  line += text::mid(headerLine, 4, 4);
  line += ';';
  line += text::mid(headerLine, 9, 4);
  line += ';';
  line += text::digits(offset);
  return line;
}

PackResult packMessageBase(const std::string& conferenceDir, std::int64_t highest,
                           double keep, const PackHook& hook) {
  const std::string textPath = spelledAsOnDisk(conferenceDir + kMessageTextName, kMessageTextName);
  const std::string indexPath = conferenceDir + kMessageIndexName;
  const std::string backupPath = conferenceDir + kMessageBackupName;

  // Nothing may replace a message.bak left from an earlier pack.
  if (backupExists(conferenceDir)) return {PackStatus::BackupExists};
  if (!platform::fileExists(textPath)) return {PackStatus::TextMissing};
  if (!platform::renameFile(textPath, backupPath)) return {PackStatus::RenameFailed};
  syncDirectoryOf(backupPath);
  if (!reached(hook, PackPoint::AfterRename)) return {PackStatus::Stopped};

  // Until the copy starts the old text can simply be put back.
  auto putBack = [&]() {
    bool back = platform::renameFile(backupPath, textPath);
    syncDirectoryOf(textPath);
    return PackResult{back ? PackStatus::CreateFailed : PackStatus::WriteFailed};
  };
  MessageLineStream backup(backupPath);
  if (!backup.ok()) return putBack();
  platform::File newText = platform::File::open(textPath, platform::File::Mode::Write);
  if (!newText.ok()) return putBack();
  platform::File newIndex = platform::File::open(indexPath, platform::File::Mode::Write);
  if (!newIndex.ok()) {
    newText.close();
    platform::deleteFile(textPath);
    return putBack();
  }

  // Records numbered below this are old.
  const double keepFrom = static_cast<double>(highest) - keep;
  bool dropping = true;  // lines before the first header line belong to no record
  bool firstRecordWritten = false;
  std::int64_t offset = 0;
  long dropped = 0;
  bool written = true;
  std::string line;
  while (written && backup.next(line)) {
    if (isPackHeaderLine(line)) {
      double number = text::readNumber(headerNumberText(line));
      if (number < keepFrom || line[0] == kDroppedStatus) {
        dropping = true;
        ++dropped;
        continue;
      }
      dropping = false;
      std::string indexLine = packIndexLine(line, offset);
      indexLine += kLineEnd;
      written = newIndex.write(indexLine) && newText.write(line) && newText.write(kLineEnd);
      offset += static_cast<std::int64_t>(line.size() + kLineEnd.size());
      if (!firstRecordWritten) {
        firstRecordWritten = true;
        if (!reached(hook, PackPoint::AfterFirstRecord)) return {PackStatus::Stopped};
      }
    } else if (!dropping) {
      written = newText.write(line) && newText.write(kLineEnd);
      offset += static_cast<std::int64_t>(line.size() + kLineEnd.size());
    }
  }
  if (!written) return {PackStatus::WriteFailed};
  if (!backup.complete()) return {PackStatus::ReadFailed};
  if (!reached(hook, PackPoint::AfterCopy)) return {PackStatus::Stopped};

  // The new files reach the disk before the old text is given up.
  if (!newText.sync() || !newIndex.sync()) return {PackStatus::WriteFailed};
  newText.close();
  newIndex.close();
  syncDirectoryOf(textPath);
  if (!reached(hook, PackPoint::BeforeBackupDelete)) return {PackStatus::Stopped};

  bool deleted = platform::deleteFile(backupPath);
  syncDirectoryOf(textPath);
  return {deleted ? PackStatus::Packed : PackStatus::BackupNotDeleted, dropped};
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
    case PackStatus::RenameFailed:
      return "ERROR can't rename " + dir + kMessageTextName + " - conference not packed !";
    case PackStatus::CreateFailed:
      return "ERROR can't create " + dir + kMessageTextName + " - conference not packed !";
    case PackStatus::ReadFailed:
      return "ERROR reading " + dir + kMessageBackupName + " - old text kept in " +
             kMessageBackupName + " !";
    case PackStatus::WriteFailed:
      return "ERROR writing " + dir + kMessageTextName + " - old text kept in " +
             kMessageBackupName + " !";
    case PackStatus::BackupNotDeleted:
      return "ERROR can't delete " + dir + kMessageBackupName + " !";
    case PackStatus::Stopped:
      return "ERROR pack of " + dir + kMessageTextName + " stopped - old text kept in " +
             kMessageBackupName + " !";
  }
  return "";
}

long countIndexLines(std::string_view conferenceDir) {
  MessageLineStream index(std::string(conferenceDir) + kMessageIndexName);
  long lines = 0;
  std::string line;
  while (index.next(line)) ++lines;
  return lines;
}
