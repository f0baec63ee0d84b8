#include "tolvar/indexing.h"

#include "tolvar/progress_place.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "common/base_journal.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/read_window.h"

namespace {

constexpr std::size_t kLongestHeaderLine = 19;

long numberAt(std::string_view content, std::size_t at0, std::size_t count) {
  return static_cast<long>(text::readWhole(content.substr(std::min(at0, content.size()), count)));
}

// Writes what changed in `content` back over the file, from the first byte
// that differs, and syncs it; the file keeps its length or grows.
bool writeBack(std::string_view dosPath, std::string_view before, std::string_view content) {
  if (content == before) return true;
  std::size_t first = 0;
  while (first < before.size() && first < content.size() && before[first] == content[first]) ++first;
  platform::File file = platform::File::open(dosPath, platform::File::Mode::ReadWrite);
  if (!file.ok()) return false;
  bool written = file.writeAt(static_cast<std::int64_t>(first), content.substr(first)) && file.sync();
  return file.close() && written;
}

// The file's bytes; a missing file is created empty (`created` says so).
bool readRecordFile(std::string_view dosPath, std::string& content, bool& created) {
  created = platform::fileLength(dosPath) < 0;
  return platform::createIfMissing(dosPath) && platform::readFile(dosPath, content);
}

// A file made now is on the disk under its name before the note says the
// bookkeeping is done.
bool nameDurable(std::string_view dosPath, bool created) {
  return !created || platform::syncDirectoryOf(dosPath);
}

// The line's user and number: the user's first place, and the higher number.
void addAddressedLine(std::string_view line, MessageTextHighs& highs) {
  std::string user(text::mid(line, 4, 4));
  const long number = static_cast<long>(text::readWhole(text::mid(line, 14)));
  auto [place, isNew] = highs.placeOfUser.try_emplace(userFieldKey(user), highs.addressed.size());
  if (isNew) {
    highs.addressed.push_back({std::move(user), number});
  } else if (number > highs.addressed[place->second].highest) {
    highs.addressed[place->second].highest = number;
  }
}

}  // namespace

std::uint64_t userFieldKey(std::string_view field) {
  std::uint64_t key = static_cast<std::uint64_t>(field.size()) << 32;
  for (std::size_t i = 0; i < field.size() && i < 4; ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(field[i])) << (8 * i);
  return key;
}

void addHeaderLine(std::string_view line, MessageTextHighs& highs) {
  if (!isHeaderLine(line) || text::trimRightView(line).size() > kLongestHeaderLine) return;
  // The fields parseHeaderLine reads, read where they stand.
  const char status = line[0];
  const long number = static_cast<long>(text::readWhole(text::mid(line, 14)));
  if (status == kPublicStatus && number > highs.highestPublic) highs.highestPublic = number;
  if (status == kPrivateStatus && number > highs.highestPrivate) highs.highestPrivate = number;
  if (text::readWhole(text::mid(line, 4, 4)) > 0) addAddressedLine(line, highs);
}

void addHighs(const MessageTextHighs& more, MessageTextHighs& highs) {
  highs.highestPublic = std::max(highs.highestPublic, more.highestPublic);
  highs.highestPrivate = std::max(highs.highestPrivate, more.highestPrivate);
  // Users keep the place of their first line: those of `more` come after.
  // Room for all of them is made at once.
  highs.addressed.reserve(highs.addressed.size() + more.addressed.size());
  highs.placeOfUser.reserve(highs.placeOfUser.size() + more.addressed.size());
  for (const AddressedUser& user : more.addressed) {
    auto [place, isNew] = highs.placeOfUser.try_emplace(userFieldKey(user.userField), highs.addressed.size());
    if (isNew) {
      highs.addressed.push_back(user);
    } else if (user.highest > highs.addressed[place->second].highest) {
      highs.addressed[place->second].highest = user.highest;
    }
  }
}

std::string updatedConfHighs(std::string content, long confNumber, long highestPublic,
                             long highestPrivate) {
  const std::string key = confHighKey(confNumber);
  const std::size_t found = content.find(key);
  if (found != std::string::npos) {
    long storedPublic = numberAt(content, found + kConfHighPublicAt, 6);
    long storedPrivate = numberAt(content, found + kConfHighPrivateAt, 6);
    if (found + kConfHighPrivateAt + 6 > content.size()) {
      // The record is cut short by the end of the file: it is completed,
      // keeping the higher of each pair of numbers.
      if (highestPublic > storedPublic || highestPrivate > storedPrivate) {
        content.resize(found);
        content += formatConfHighRecord({confNumber, std::max(highestPublic, storedPublic),
                                         std::max(highestPrivate, storedPrivate)});
      }
      return content;
    }
    if (highestPublic > storedPublic)
      content.replace(found + kConfHighPublicAt, 6, numberField(highestPublic));
    if (highestPrivate > storedPrivate)
      content.replace(found + kConfHighPrivateAt, 6, numberField(highestPrivate));
    return content;
  }

  // The first record is conference 0's; the conference number of a record
  // stands in its bytes 1-3.
  const std::string record = formatConfHighRecord({confNumber, highestPublic, highestPrivate});
  for (std::size_t at = kBaseRecordSize + 1; at + 1 < content.size(); at += kBaseRecordSize) {
    if (numberAt(content, at, 3) > confNumber) {
      content.insert(at - 1, record);
      return content;
    }
  }
  content += record;
  return content;
}

std::string updatedMailWaiting(std::string content, const std::vector<std::string>& addressedLines) {
  MessageTextHighs highs;
  for (const std::string& line : addressedLines) addAddressedLine(line, highs);
  return updatedMailWaiting(std::move(content), highs.addressed);
}

namespace {

// The first record of each user field in dunletr.dat. A record starts at
// every 20th byte, with at least two bytes of it in the file; its user field
// is its first four bytes, fewer in a record cut short. Changes to the file
// from some byte on are told with forget(byte) before and learn(byte) after:
// only the records whose user field reaches that byte can change.
class MailWaitingPlaces {
 public:
  explicit MailWaitingPlaces(const std::string& content) : content_(content) {
    first_.reserve(content.size() / kBaseRecordSize + 1);
    learn(0);
  }

  // The first record holding the user field, or npos.
  std::size_t find(std::string_view userField) const {
    if (userField.size() > kFieldLength) return std::string::npos;
    const auto found = first_.find(userFieldKey(userField));
    return found == first_.end() ? std::string::npos : found->second;
  }

  void forget(std::size_t byte) {
    for (std::size_t at = firstRecordReaching(byte); at + 1 < content_.size(); at += kBaseRecordSize) {
      const auto found = first_.find(keyAt(at));
      if (found != first_.end() && found->second == at) first_.erase(found);
    }
  }

  void learn(std::size_t byte) {
    for (std::size_t at = firstRecordReaching(byte); at + 1 < content_.size(); at += kBaseRecordSize)
      first_.try_emplace(keyAt(at), at);
  }

 private:
  static constexpr std::size_t kFieldLength = 4;

  std::uint64_t keyAt(std::size_t at) const {
    return userFieldKey(std::string_view(content_).substr(at, kFieldLength));
  }
  // The first record whose user field holds `byte` or a later one.
  static std::size_t firstRecordReaching(std::size_t byte) {
    const std::size_t from = byte < kFieldLength ? 0 : byte - (kFieldLength - 1);
    return (from + kBaseRecordSize - 1) / kBaseRecordSize * kBaseRecordSize;
  }

  const std::string& content_;
  std::unordered_map<std::uint64_t, std::size_t> first_;
};

}  // namespace

std::string updatedMailWaiting(std::string content, const std::vector<AddressedUser>& addressed) {
  MailWaitingPlaces places(content);
  for (const AddressedUser& entry : addressed) {
    const std::string& user = entry.userField;
    const long number = entry.highest;
    const std::size_t at = places.find(user);
    if (at != std::string::npos) {
      const std::size_t highestAt = at + kMailWaitingHighestAt;
      const long stored = numberAt(content, highestAt, 6);
      if (number <= stored) continue;
      if (highestAt + 6 > content.size()) {
        // Cut short by the end of the file: completed, with its end-of-file byte.
        places.forget(at);
        content.resize(at);
        content += formatMailWaitingRecord({user, number});
        content += kEndOfFile;
        places.learn(at);
      } else {
        // The number lies outside every user field.
        content.replace(highestAt, 6, numberField(number));
      }
      continue;
    }
    // Only the end-of-file byte that ends the file goes; any other byte the
    // file holds is kept.
    std::size_t end = content.size();
    if (end > 0 && content.back() == kEndOfFile) --end;
    places.forget(end);
    content.resize(end);
    content += formatMailWaitingRecord({user, number});
    content += kEndOfFile;
    places.learn(end);
  }
  return content;
}

namespace {

// Below the progress place when the pass has one, else at the cursor.
void reportIndexingError(const ConferenceContext& context, const std::string& errorText) {
  const platform::IoFailure failure = platform::lastFailure();
  if (context.progress == nullptr) {
    // A line in the making (the area's row) ends first.
    if (context.screen->column() > 1) context.screen->lineEnd();
    reportFileError(*context.screen, *context.log, errorText, failure);
    return;
  }
  reportFileError(*context.progress, context.log, errorText, failure);
}

}  // namespace

bool indexConference(const ConferenceContext& context) {
  BaseJournal journal = readBaseJournal(context.directory);
  const std::string textPath = context.directory + kMessageTextName;
  const std::string confHighPath = context.config->dunmereDir + "\\" + kConfHighName;
  const std::string waitingPath = context.directory + kMailWaitingName;
  std::string confHighs;
  std::string waiting;
  const bool waitingExisted = platform::fileLength(waitingPath) >= 0;
  bool confHighsCreated = false;
  bool waitingCreated = false;
  if (!readRecordFile(confHighPath, confHighs, confHighsCreated)) {
    reportIndexingError(context, "ERROR " + confHighPath + " cannot be written !");
    return false;
  }
  if (!readRecordFile(waitingPath, waiting, waitingCreated)) {
    reportIndexingError(context, "ERROR " + waitingPath + " cannot be written !");
    return false;
  }

  // The files account for every header line before `indexedTo` already. A
  // note that does not fit the text, or files that lost what the note
  // vouches for, are not trusted: then all of the text is read.
  const std::int64_t textLength = std::max<std::int64_t>(0, platform::fileLength(textPath));
  const bool noteFits = journal.indexedTo >= 0 && journal.indexedTo <= textLength &&
                        confHighs.find(confHighKey(context.confNumber)) != std::string::npos &&
                        waitingExisted;
  const std::int64_t from = noteFits ? journal.indexedTo : 0;
  MessageTextHighs highs;
  std::int64_t readTo = from;
  {
    platform::File text = platform::File::open(textPath, platform::File::Mode::Read);
    std::int64_t start = from;
    // Read up to a CR at the end of the file, the text may since have got
    // the LF that completes it: that LF ends the line read then.
    if (text.ok() && start > 0 && text.readAt(start - 1, 2) == "\r\n") ++start;
    // The import's own records are known; only what stands before and after
    // them is read, and all of it when they are not where the import left
    // them.
    const AppendedRecords* appended = context.appended;
    const bool skipAppended = appended != nullptr && appended->from >= start &&
                              appended->to >= appended->from && appended->to <= textLength;
    const auto readLines = [&](std::int64_t at, std::int64_t until) {
      platform::DosLines lines(text, at);
      std::string_view line;
      while ((until < 0 || lines.offset() < until) && lines.next(line)) addHeaderLine(line, highs);
      if (!lines.complete()) return false;
      readTo = lines.offset();
      return true;
    };
    bool read = true;
    if (text.ok() && skipAppended) {
      if (appended->from > start) read = readLines(start, appended->from);
      addHighs(appended->highs, highs);
      readTo = appended->to;
      if (read && textLength > appended->to) read = readLines(appended->to, -1);
    } else if (text.ok()) {
      read = readLines(start, -1);
    }
    if (text.ok() && !read) {
      reportIndexingError(context, "ERROR " + textPath + " cannot be read !");
      return false;
    }
  }

  const std::string newConfHighs = updatedConfHighs(confHighs, context.confNumber,
                                                    highs.highestPublic, highs.highestPrivate);
  if (!writeBack(confHighPath, confHighs, newConfHighs) ||
      !nameDurable(confHighPath, confHighsCreated)) {
    reportIndexingError(context, "ERROR " + confHighPath + " cannot be written !");
    return false;
  }

  const std::string newWaiting = updatedMailWaiting(waiting, highs.addressed);
  if (!writeBack(waitingPath, waiting, newWaiting) ||
      !nameDurable(waitingPath, waitingCreated)) {
    reportIndexingError(context, "ERROR " + waitingPath + " cannot be written !");
    return false;
  }

  journal.indexedTo = readTo;
  journal.indexingDue = false;
  if (!writeBaseJournal(context.directory, journal)) {
    reportIndexingError(context, "ERROR " + context.directory + kBaseJournalName + " cannot be written !");
    return false;
  }
  return true;
}
