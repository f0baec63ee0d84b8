/*
 * Turns the configured areas into a table of conferences and tries to give each conference a
 * message index and a state file. conf.dat is parsed into groups first; lookupConferences then
 * walks the areas in order, matches each to a group and repairs or creates files in its folder, or
 * in a check just tells what a run would do. In a folder the index is rebuilt before the state
 * file is made, since the new state may take its number from the index's end. An area without a
 * conference stops the walk, while a failed write is shown and passed over.
 */
#include "common/conference.h"

#include <cstring>

#include "common/index_rebuild.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/file_error.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/read_check.h"

namespace {

constexpr std::size_t kStateNameLength = 20;
constexpr std::size_t kGroupLines = 5;

// Works on the unsigned value, so a negative number keeps its bit pattern: -2 is stored as FE FF
// FF FF. `out` must already reach four bytes past `at`.
void putInt32(std::string& out, std::size_t at, std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t getInt32(std::string_view in, std::size_t at) {
  std::uint32_t u = 0;
  // Without the step through unsigned char, a byte such as FE would be sign-extended where char is
  // signed and spoil the bits above it.
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

bool missingOrEmpty(std::string_view dosPath) { return platform::fileLength(dosPath) <= 0; }

// The error line, then the host path that was tried and what is wrong with it.
void showHostFileError(console::Screen& screen, std::string_view errorLine,
                       std::string_view dosPath) {
  console::writeErrorLine(screen, errorLine);
  const platform::FileProblem problem = platform::unusableFile(dosPath, 1);
  if (!problem.found()) return;
  screen.setColour(12, 0);
  console::writeErrorDetail(screen, {problem.hostPath, problem.reason});
  screen.setColour(7, 0);
}

}  // namespace

std::string encodeStateRecord(const ConfStateRecord& record) {
  // The name takes bytes 0 to 19, the two numbers 20 to 27 and the reserved bytes 28 to 99. The
  // name is brought to exactly 20 bytes before the replace, since a shorter one would shrink the
  // record and shift the later fields.
  std::string out(kStateRecordSize, '\0');
  std::string name(text::left(record.name, kStateNameLength));
  name.resize(kStateNameLength, ' ');
  out.replace(0, kStateNameLength, name);
  putInt32(out, 20, record.confNumber);
  putInt32(out, 24, record.highest);
  std::memcpy(out.data() + 28, record.reserved.data(), record.reserved.size());
  return out;
}

ConfStateRecord decodeStateRecord(std::string_view bytes) {
  // Padding first keeps the fixed offsets below inside the string. Of 21 input bytes, the last
  // becomes the low byte of confNumber and highest reads as 0.
  std::string padded(text::left(bytes, kStateRecordSize));
  padded.resize(kStateRecordSize, '\0');
  ConfStateRecord record;
  record.name = padded.substr(0, kStateNameLength);
  record.confNumber = getInt32(padded, 20);
  record.highest = getInt32(padded, 24);
  std::memcpy(record.reserved.data(), padded.data() + 28, record.reserved.size());
  return record;
}

std::string conferenceDirectory(const RunConfig& config, const ConferenceEntry& conference) {
  // The directory text must bring its own closing backslash, as in GENERAL\, because file names
  // follow directly. For conference 0 it is empty, which leaves the host directory itself.
  return config.dunmereDir + "\\" + conference.directoryText;
}

bool readStateRecord(std::string_view dosPath, ConfStateRecord& record) {
  platform::File file = platform::File::open(dosPath, platform::File::Mode::Read);
  if (!file.ok()) {
    // Clears whatever the caller's record held, so a failed open leaves no stale numbers in it.
    record = ConfStateRecord{};
    return false;
  }
  record = decodeStateRecord(file.readAt(0, kStateRecordSize));
  return true;
}

bool writeStateRecord(std::string_view dosPath, const ConfStateRecord& record) {
  // Whole or not at all: a state file cut short would read as highest 0.
  return platform::replaceFile(dosPath, encodeStateRecord(record));
}

std::vector<ConferenceGroup> parseConferenceList(std::string_view bytes) {
  std::vector<std::string> lines;
  platform::splitLines(bytes, platform::LineReader::LineEnds::Any, lines);
  std::vector<ConferenceGroup> groups;
  // Groups are found by position alone: a blank line counts, and one line too many would shift the
  // groups after it. Eleven lines give groups at 0, 5 and 10, the last with an empty line2.
  for (std::size_t i = 0; i < lines.size(); i += kGroupLines) {
    ConferenceGroup group;
    group.line1 = lines[i];
    if (i + 1 < lines.size()) group.line2 = lines[i + 1];
    groups.push_back(group);
  }
  return groups;
}

bool readConferenceList(console::Screen& screen, const RunConfig& config,
                        std::vector<ConferenceGroup>& groups) {
  const std::string path = config.dunmereDir + "\\conf.dat";
  std::string bytes;
  if (missingOrEmpty(path) || !platform::readFile(path, bytes)) {
    showHostFileError(screen, "+++ ERROR can't find conf.dat file !", path);
    return false;
  }
  groups = parseConferenceList(bytes);
  return true;
}

bool checkHostFiles(console::Screen& screen, const RunConfig& config,
                    std::vector<ConferenceGroup>& groups) {
  const std::string users = config.dunmereDir + "\\quellin.usr";
  if (missingOrEmpty(users)) {
    showHostFileError(screen, "+++ ERROR can't find quellin.usr file !", users);
    return false;
  }
  return readConferenceList(screen, config, groups);
}

bool findConference(const AreaEntry& area, const std::vector<ConferenceGroup>& groups,
                    ConferenceEntry& conference) {
  conference = ConferenceEntry{};
  conference.name = area.name;
  // The semicolon is part of the key, so area 1 passes over "11;Eleven", and "01" does not match
  // "1;General". The first matching group wins.
  const std::string key = area.confNumberText + ";";
  for (const ConferenceGroup& group : groups) {
    // Area 0 ignores the group's text and its own configured name. Being inside the loop, the test
    // needs a list of at least one group to succeed.
    if (area.confNumberText == "0") {
      conference.name = "MainBoard";
      return true;
    }
    if (group.line1.compare(0, key.size(), key) == 0) {
      conference.directoryText = group.line2;
      // A name from the configuration goes first; a blank one takes what follows the semicolon, so
      // "1;General" gives General.
      if (conference.name.empty()) conference.name = group.line1.substr(group.line1.find(';') + 1);
      return true;
    }
  }
  return false;
}

bool lookupConferences(console::Screen& screen, const RunConfig& config,
                       const std::vector<ConferenceGroup>& groups, ConfigForm form,
                       std::vector<ConferenceEntry>& table, bool changeNothing) {
  table.clear();
  // The conference folders are resolved once for the few names asked after
  // in each.
  platform::NameCache folders(platform::NameCache::Kind::Folders);
  for (const AreaEntry& area : config.areas) {
    ConferenceEntry conference;
    if (!findConference(area, groups, conference)) {
      console::writeErrorLine(screen, "+++ ERROR can't find conference #" + area.confNumberText + " (" +
                            area.name + ") in conf.data file !");
      return false;
    }
    const std::string directory = conferenceDirectory(config, conference);
    // A text without its index would show no message at all: the index is
    // rebuilt from it (before a new state file reads the index's end).
    const std::string indexPath = directory + kMessageIndexName;
    // Taken once, before a rebuild can make the file, and still true after it. The last step
    // therefore uses createIfMissing, which must not empty a rebuilt index.
    const bool indexMissing = !platform::fileExists(indexPath);
    if (changeNothing) {
      if (indexMissing && platform::fileLength(directory + kMessageTextName) > 0)
        screen.writeLine(" #  A run would rebuild message.ndx from message.txt for conference: " +
                         conference.name);
      if (missingOrEmpty(directory + kStateFileName)) {
        conference.stateMissing = true;
        conference.startHighest =
            form == ConfigForm::Tolvar ? static_cast<std::int32_t>(lastIndexNumber(directory)) : 0;
        screen.writeLine(" #  A run would create a new Tolvar.dat file for conference: " +
                         conference.name);
      }
      table.push_back(conference);
      continue;
    }
    if (indexMissing && platform::fileLength(directory + kMessageTextName) > 0) {
      if (rebuildMessageIndex(directory)) {
        screen.writeLine(" #  Rebuilt message.ndx from message.txt for conference: " +
                         conference.name);
      } else {
        console::showFileError(screen, "+++ ERROR " + indexPath + " cannot be written !",
                      platform::lastFailure());
      }
    }
    const std::string statePath = directory + kStateFileName;
    // A state file with content stays as it is, whatever name or number it holds. When two areas
    // share a conference, the second finds the file the first one made.
    if (missingOrEmpty(statePath)) {
      ConfStateRecord record;
      record.name = conference.name;
      record.confNumber = static_cast<std::int32_t>(area.confNumber);
      // For an index that ends with message 25, Tolvar starts at 25 and Purnox at 0.
      record.highest =
          form == ConfigForm::Tolvar ? static_cast<std::int32_t>(lastIndexNumber(directory)) : 0;
      // Usually a conference directory that does not exist; the run goes on
      // and the area simply finds nothing, but the sysop must see why. The
      // new file is told only once it is there.
      if (writeStateRecord(statePath, record)) {
        screen.writeLine(" #  Created new Tolvar.dat file for conference: " + conference.name);
      } else {
        console::showFileError(screen, "+++ ERROR " + statePath + " cannot be written !",
                      platform::lastFailure());
      }
    }
    // An index found above is there still; only a missing one is made.
    if (indexMissing && !platform::createIfMissing(indexPath)) {
      console::showFileError(screen, "+++ ERROR " + indexPath + " cannot be written !",
                    platform::lastFailure());
    }
    // Reached after a failed write too, so that entry n of the table still belongs to area n.
    table.push_back(conference);
  }
  return true;
}

// Looks for the line break before the last line and reads the six characters after it. The window
// stops short of the closing CR LF, which would otherwise be the one found. If the last line is 23
// bytes long, the break before it lies 26 bytes into the piece and the number starts at 28. An
// index of one line has no earlier break and gives 0.
long lastIndexNumberOf(std::string_view bytes) {
  const std::size_t length = bytes.size();
  std::string_view piece;
  std::string_view window;
  if (length >= 51) {
    piece = bytes.substr(length - 51, 50);
    window = piece.substr(0, 47);
  } else if (length >= 4) {
    piece = bytes.substr(0, length - 1);
    window = piece.substr(0, length - 3);
  } else {
    return 0;
  }
  std::size_t p = text::findLast(window, "\r\n");
  if (p <= 5) return 0;
  return static_cast<long>(text::readWhole(text::mid(piece, p + 2, 6)));
}

long lastIndexNumber(std::string_view conferenceDir) {
  const std::string path = std::string(conferenceDir) + kMessageIndexName;
  platform::File file = platform::File::open(path, platform::File::Mode::Read);
  if (!file.ok()) return 0;
  const std::int64_t length = file.length();
  if (length < 4) return 0;
  // Only the last 51 bytes decide; a large index is not read whole.
  const std::int64_t start = length > 51 ? length - 51 : 0;
  // The tail gives the same answer as the whole file, because lastIndexNumberOf counts its piece
  // from the end.
  return lastIndexNumberOf(file.readAt(start, static_cast<std::size_t>(length - start)));
}

void showStatusHeader(console::Screen& screen) {
  screen.setColour(14, 0);
  screen.writeLine("                           Origin            total number of                    ");
  screen.writeLine("    #   Conference name    Address   Flags   FTS         BBS            Highest ");
  screen.setColour(2, 0);
  screen.writeLine("    -------------------- ----------- ------- -----------------------------------");
  screen.setColour(7, 0);
}

// Leaves the cursor right after the flags, on the same row, so the caller can add the remaining
// columns. The tab stops count from 1: after " *  12" the name starts in column 9.
void writeRowPrefix(console::Screen& screen, std::string_view confNumberText,
                    std::string_view name, std::string_view originAddress,
                    std::string_view flags) {
  screen.setColour(7, 0);
  screen.write(" *  ");
  screen.write(confNumberText);
  screen.tabTo(9);
  screen.write(name);
  screen.tabTo(26);
  screen.write(originAddress);
  screen.tabTo(38);
  screen.write(flags);
}
