#include "common/base_journal.h"

#include <cstdio>
#include <cinttypes>

#include "platform/files.h"

namespace {

constexpr std::string_view kJournalTag = "tolvar journal 1";

std::int64_t fieldAfter(std::string_view bytes, std::string_view name, bool& ok) {
  std::string key(1, ' ');
  key += name;
  key += ' ';
  std::size_t at = bytes.find(key);
  if (at == std::string_view::npos) {
    ok = false;
    return 0;
  }
  at += key.size();
  bool negative = at < bytes.size() && bytes[at] == '-';
  if (negative) ++at;
  std::int64_t value = 0;
  std::size_t digits = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && digits < 19) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0) ok = false;
  return negative ? -value : value;
}

}  // namespace

std::int64_t knownIndexHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return static_cast<std::int64_t>(hash >> 2);
}

std::string encodeBaseJournal(const BaseJournal& journal) {
  const KnownIndex& known = journal.knownIndex;
  char line[512];
  std::snprintf(line, sizeof line,
                "%s text %019" PRId64 " index %019" PRId64 " record %019" PRId64
                " line %019" PRId64 " indexed %019" PRId64 " due %d"
                " known %019" PRId64 " ends %019" PRId64 " max %019" PRId64 " changed %019" PRId64
                " head %019" PRId64 " tail %019" PRId64 "\r\n",
                std::string(kJournalTag).c_str(), journal.textLength, journal.indexLength,
                journal.recordLength, journal.indexLineLength,
                journal.indexedTo < 0 ? std::int64_t{-1} : journal.indexedTo,
                journal.indexingDue ? 1 : 0, known.known() ? known.length : std::int64_t{-1},
                known.lineEnds, known.highestNumber, known.changedNs, known.headHash, known.tailHash);
  return line;
}

bool decodeBaseJournal(std::string_view bytes, BaseJournal& journal) {
  journal = BaseJournal{};
  if (!bytes.starts_with(kJournalTag)) return false;
  bool ok = true;
  BaseJournal read;
  read.textLength = fieldAfter(bytes, "text", ok);
  read.indexLength = fieldAfter(bytes, "index", ok);
  read.recordLength = fieldAfter(bytes, "record", ok);
  read.indexLineLength = fieldAfter(bytes, "line", ok);
  read.indexedTo = fieldAfter(bytes, "indexed", ok);
  read.indexingDue = fieldAfter(bytes, "due", ok) != 0;
  if (!ok || read.textLength < 0 || read.indexLength < 0 || read.recordLength < 0 ||
      read.indexLineLength < 0) {
    return false;
  }
  if (read.indexedTo < 0) read.indexedTo = -1;
  // A note without them (or with them garbled) knows nothing of the index.
  bool knownOk = true;
  KnownIndex known;
  known.length = fieldAfter(bytes, "known", knownOk);
  known.lineEnds = fieldAfter(bytes, "ends", knownOk);
  known.highestNumber = fieldAfter(bytes, "max", knownOk);
  known.changedNs = fieldAfter(bytes, "changed", knownOk);
  known.headHash = fieldAfter(bytes, "head", knownOk);
  known.tailHash = fieldAfter(bytes, "tail", knownOk);
  if (knownOk && known.length > 0 && known.lineEnds >= 0) read.knownIndex = known;
  journal = read;
  return true;
}

BaseJournal readBaseJournal(const std::string& conferenceDir) {
  BaseJournal journal;
  std::string bytes;
  if (platform::readFile(conferenceDir + kBaseJournalName, bytes)) decodeBaseJournal(bytes, journal);
  return journal;
}

bool writeBaseJournal(const std::string& conferenceDir, const BaseJournal& journal) {
  platform::File file =
      platform::File::open(conferenceDir + kBaseJournalName, platform::File::Mode::ReadWrite);
  if (!file.ok()) return false;
  const bool written = file.writeAt(0, encodeBaseJournal(journal));
  return file.close() && written;
}

bool writeBaseJournal(platform::File& noteFile, const BaseJournal& journal) {
  return noteFile.writeAt(0, encodeBaseJournal(journal));
}

TailDecision decideTailRepair(const BaseJournal& journal, std::int64_t textLength,
                              std::int64_t indexLength) {
  TailDecision decision;
  decision.textLength = journal.textLength;
  decision.indexLength = journal.indexLength;
  if (!journal.inFlight()) return decision;
  const std::int64_t wholeText = journal.textLength + journal.recordLength;
  const std::int64_t wholeIndex = journal.indexLength + journal.indexLineLength;
  if (textLength == journal.textLength && indexLength == journal.indexLength) return decision;
  if (textLength == wholeText && indexLength == wholeIndex) return decision;
  if (textLength > journal.textLength && textLength <= wholeText &&
      indexLength == journal.indexLength) {
    decision.repair = TailRepair::CutRecord;
  } else if (textLength == wholeText && indexLength > journal.indexLength &&
             indexLength < wholeIndex) {
    decision.repair = TailRepair::CutBoth;
  } else {
    decision.repair = TailRepair::Unknown;
  }
  return decision;
}
