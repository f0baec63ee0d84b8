#include "tolvar/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/base_journal.h"
#include "common/message_base.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/dos_path.h"
#include "platform/read_check.h"
#include "tolvar/charset.h"
#include "tolvar/conference_scan.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/header_line_guard.h"
#include "tolvar/import_record.h"
#include "tolvar/progress_place.h"
#include "tolvar/text_conversion.h"
#include "tolvar/user_lookup.h"

namespace {

// What a text file needs at its end before a line can be appended: a host
// file whose last line has no line end would otherwise swallow the first
// appended line (an index line merged into the one before it, a header line
// that no reader sees).
std::string missingLineEnd(platform::File& file, std::int64_t length) {
  if (length <= 0) return "";
  const std::string last = file.readAt(length >= 2 ? length - 2 : 0, 2);
  if (last.ends_with("\r\n")) return "";
  if (last.ends_with("\r")) return "\n";
  return "\r\n";
}

// Records and index lines are appended in batches of up to this many bytes
// of text or this many messages: one note, one write to each file.
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr std::size_t kBatchMessages = 64;

// One of the two files the pass appends to, with the length it has on disk
// and the bytes of the batch not yet written.
struct AppendedFile {
  std::string path;
  platform::File file;
  std::int64_t length = 0;
  std::string lineEnd;  // still missing at its end; goes in front of the first append
  std::string pending;

  // Where the next bytes will stand once the batch is written.
  std::int64_t end() const { return length + static_cast<std::int64_t>(pending.size()); }

  bool open(const std::string& dosPath) {
    path = dosPath;
    file = platform::File::open(dosPath, platform::File::Mode::Append);
    if (!file.ok()) return false;
    length = file.length();
    if (length < 0) return false;
    // Append mode cannot read; the end is read through a second handle.
    platform::File reader = platform::File::open(dosPath, platform::File::Mode::Read);
    lineEnd = reader.ok() ? missingLineEnd(reader, length) : "";
    return true;
  }
};

class ImportPass {
 public:
  ImportPass(const ConferenceContext& context, const UserList& users, ProgressPlace& place)
      : context_(context), users_(users), place_(place), headLineForm_(headLineFormOf(context.flags)) {}

  bool open();
  // Moved means the message's record and index line are in the batch; the
  // batch is written by writeBatch(), which the pass calls when it is full
  // and at its end.
  Outcome importMessage(long number);
  bool batchFull() const {
    return batchEntries_.size() >= kBatchMessages || text_.pending.size() >= kBatchBytes;
  }
  // Notes the batch and writes it: false, with the batch undone, on a failure.
  bool writeBatch();
  // Syncs both files and lets the note go; false on a failure.
  bool finish();
  // A failed batch could not be taken off again, or the note could not be
  // set back: the next run takes off everything this pass appended.
  bool allInDoubt() const { return undoFailed_; }
  // The records written so far, for the indexing.
  const AppendedRecords& appended() const { return appended_; }

 private:
  void addRecord(long number, const std::string& storedMessage, Byte8D byte8D);
  void fileError(const std::string& errorText);
  bool writeNote();

  const ConferenceContext& context_;
  const UserList& users_;
  ProgressPlace& place_;
  const HeadLineForm headLineForm_;  // the same for every message of the area
  AppendedFile text_;
  AppendedFile index_;
  // The note of the pass: where both files stood before it, and everything
  // it appends, message by message, noted (and on the disk) before the
  // bytes are written.
  BaseJournal journal_;
  std::string notePath_;
  platform::File note_;  // tolvar.jnl, open for the pass once the first batch is noted
  bool nameDue_ = false;
  std::vector<JournalEntry> batchEntries_;
  bool undoFailed_ = false;
  long batchHighest_ = 0;
  // The index is the one the note describes (the scan found it unchanged), so
  // what the pass appends is known as well.
  bool indexKnown_ = false;
  // Its word sum too, carried on over every line the pass appends.
  bool indexSummed_ = false;
  IndexWordSum indexSum_;
  long appendedLines_ = 0;
  long appendedHighest_ = 0;
  std::string converted_;  // the text of the message at hand, kept for its room
  std::string headLines_;  // its head lines, likewise
  std::string storedMessage_;  // the N.msg at hand, kept for its room
  FtsMsgHeader header_;        // its header, likewise
  ImportedMessage message_;    // and what its record shows of it
  std::string path_;           // its path, likewise
  AppendedRecords appended_;
  // Where the batch's header lines stand in the text it appends.
  struct LinePlace {
    std::size_t at;
    std::size_t length;
  };
  std::vector<LinePlace> batchHeaderLines_;
  std::int64_t batchFrom_ = -1;  // where the batch's first header line will stand
};

void ImportPass::fileError(const std::string& errorText) {
  reportFileError(place_, context_.log, errorText, platform::lastFailure());
}

bool ImportPass::open() {
  journal_ = readBaseJournal(context_.directory);
  notePath_ = context_.directory + kBaseJournalName;
  if (!index_.open(context_.directory + kMessageIndexName)) {
    fileError("ERROR " + index_.path + " cannot be written !");
    return false;
  }
  {
    platform::File reader = platform::File::open(index_.path, platform::File::Mode::Read);
    std::string tail;
    indexKnown_ = reader.ok() && journal_.knownIndex.length == index_.length &&
                  indexUnchanged(reader, journal_.knownIndex, &tail);
    indexSummed_ = indexKnown_ && journal_.knownIndex.wordSumKnown;
    if (indexSummed_) indexSum_ = indexWordSumAfter(journal_.knownIndex, tail);
  }
  if (!text_.open(context_.directory + kMessageTextName)) {
    fileError("ERROR " + text_.path + " cannot be written !");
    return false;
  }
  journal_.version = kBaseJournalVersion;
  journal_.textLength = text_.length;
  journal_.indexLength = index_.length;
  journal_.textPrefix = static_cast<int>(text_.lineEnd.size());
  journal_.indexPrefix = static_cast<int>(index_.lineEnd.size());
  journal_.recordLength = 0;
  journal_.indexLineLength = 0;
  journal_.entryCount = 0;
  journal_.layoutHash = 0;
  return true;
}

// The record and its index line go into the batch; the first bytes the pass
// adds to each file complete a last line the host left without its end.
void ImportPass::addRecord(long number, const std::string& storedMessage, Byte8D byte8D) {
  FtsMsgHeader& header = header_;
  decodeFtsHeader(storedMessage, header);
  ImportedMessage& message = message_;
  importedMessageOf(header, context_.flags, context_.config->dayFirst, message);
  if (message.dateFaulty && context_.log)
    context_.log->line(logmark::kAlert, "  INFO ALERT - FTS " + context_.confName + " msg#" +
                                            console::numberJoined(number) + " date faulty!");
  UserNumbers users = lookupUserNumber(users_, message.recipientName, message.senderName);

  std::string& record = text_.pending;
  const std::size_t recordStart = record.size();
  record += text_.lineEnd;
  text_.lineEnd.clear();
  MessageIndexLine line;
  line.number = number;
  line.recipientField = userField(users.recipient);
  line.senderField = userField(users.sender);
  line.offset = text_.end();
  index_.pending += index_.lineEnd;
  index_.lineEnd.clear();
  appendIndexLine(index_.pending, line);
  index_.pending += "\r\n";

  BbsHeaderLine headerLine;
  headerLine.status = message.status;
  headerLine.recipientField = line.recipientField;
  headerLine.senderField = line.senderField;
  headerLine.number = number;
  if (batchHeaderLines_.empty()) batchFrom_ = text_.length + static_cast<std::int64_t>(record.size());
  const std::size_t headerAt = record.size();
  appendHeaderLine(record, headerLine);
  batchHeaderLines_.push_back({headerAt, record.size() - headerAt});
  record += "\r\n";

  // Everything after the header line comes through the guard. The text is
  // converted straight into the record and handed to the guard only when a
  // line of it would read as a header line: otherwise the guard would pass
  // it unchanged, and the trailer line after it too.
  HeaderLineGuard guard;
  headLines_.clear();
  appendRecordHeadLines(message, headLineForm_, context_.confName, headLines_);
  guard.pass(headLines_, record);
  const std::size_t textAt = record.size();
  appendConvertedText(storedMessage, context_.flags, record, byte8D);
  const std::string_view text = std::string_view(record).substr(textAt);
  if (!guard.atLineStart() || !text.ends_with("\r\n") || holdsHeaderLikeLine(text)) {
    converted_.assign(text);
    record.resize(textAt);
    guard.pass(converted_, record);
    guard.pass(trailerLine(), record);
    guard.finish(record);
  } else {
    record += trailerLine();
  }

  JournalEntry entry;
  entry.number = number;
  entry.status = message.status;
  entry.recipientField = line.recipientField;
  entry.senderField = line.senderField;
  entry.recordLength = static_cast<std::int64_t>(record.size() - recordStart);
  entry.recordHash = recordHash(std::string_view(record).substr(recordStart));
  batchEntries_.push_back(std::move(entry));
  batchHighest_ = std::max(batchHighest_, number);
}

// The note of everything the pass has appended so far, the batch included:
// its entries, then its first line, then the disk (and, with the first
// entries, the note's name in its folder).
bool ImportPass::writeNote() {
  if (!note_.ok()) {
    note_ = platform::File::open(notePath_, platform::File::Mode::ReadWrite);
    if (!note_.ok()) return false;
    // The note's name may be new on the disk (made now, or by the scan's
    // note before the passes): it is made durable with the first entries.
    nameDue_ = true;
  }
  std::string entries;
  std::uint64_t layoutHash = journal_.layoutHash;
  for (const JournalEntry& entry : batchEntries_) {
    const std::size_t at = entries.size();
    entries += encodeJournalEntry(entry);
    layoutHash = addEncodedToLayoutHash(layoutHash, std::string_view(entries).substr(at));
  }
  BaseJournal next = journal_;
  next.recordLength = text_.end() - journal_.textLength;
  next.indexLineLength = index_.end() - journal_.indexLength;
  next.entryCount = journal_.entryCount + static_cast<std::int64_t>(batchEntries_.size());
  next.layoutHash = layoutHash;
  next.indexingDue = true;
  const std::int64_t entriesAt =
      kJournalEntriesAt + journal_.entryCount * static_cast<std::int64_t>(kJournalEntrySize);
  if (!note_.writeAt(entriesAt, entries) || !writeBaseJournal(note_, next) || !note_.sync())
    return false;
  if (nameDue_) {
    if (!platform::syncDirectoryOf(notePath_)) return false;
    nameDue_ = false;
  }
  journal_ = next;
  return true;
}

// The note first, on the disk, then the records and their index lines; a
// stop anywhere after that is put right by the next run. A failed write is
// undone at once.
bool ImportPass::writeBatch() {
  if (batchEntries_.empty()) return true;
  const BaseJournal before = journal_;
  bool written = true;
  if (!writeNote()) {
    written = false;
    fileError("ERROR " + notePath_ + " cannot be written !");
  } else if (!text_.file.write(text_.pending) || !text_.file.flush()) {
    written = false;
    fileError("ERROR " + text_.path + " cannot be written !");
  } else if (!index_.file.write(index_.pending) || !index_.file.flush()) {
    written = false;
    fileError("ERROR " + index_.path + " cannot be written !");
  }
  if (!written) {
    // The index is cut before the text: the note can put right a record
    // without its line, not a line without its record. Then the note says
    // again what the files hold.
    if (!index_.file.truncate(index_.length) || !text_.file.truncate(text_.length)) {
      undoFailed_ = true;
    } else if (journal_.entryCount != before.entryCount) {
      journal_ = before;
      if (!writeBaseJournal(note_, journal_) || !note_.sync()) undoFailed_ = true;
    }
  } else {
    text_.length = text_.end();
    if (indexSummed_) indexSum_.add(index_.pending);
    index_.length = index_.end();
    if (appended_.from < 0) appended_.from = batchFrom_;
    appended_.to = text_.length;
    for (const LinePlace& line : batchHeaderLines_)
      addHeaderLine(std::string_view(text_.pending).substr(line.at, line.length), appended_.highs);
    appendedLines_ += static_cast<long>(batchEntries_.size());
    appendedHighest_ = std::max(appendedHighest_, batchHighest_);
  }
  batchHighest_ = 0;
  text_.pending.clear();
  index_.pending.clear();
  batchEntries_.clear();
  batchHeaderLines_.clear();
  return written;
}

Outcome ImportPass::importMessage(long number) {
  place_.showNumber(number);
  std::string& path = path_;
  path.assign(context_.directory);
  path += text::digits(number);
  path += ".msg";
  std::string& storedMessage = storedMessage_;
  if (!platform::readFile(path, storedMessage)) {
    const platform::IoFailure failure = platform::lastFailure();
    // A file that vanished or cannot be read now may be there for the next run.
    reportFileError(place_, context_.log,
                    "ERROR " + path + (failure.code == ENOENT ? " is missing !" : " cannot be read !"),
                    failure);
    return Outcome::Retry;
  }
  if (storedMessage.size() <= kFtsHeaderSize) {
    const long long size = static_cast<long long>(storedMessage.size());
    reportFileError(place_, context_.log, "ERROR " + path + " is faulty !",
                    console::ErrorDetail{platform::hostPath(path),
                                         platform::sizeShortfall(size, kFtsHeaderSize + 1)});
    return Outcome::Refused;
  }
  // Text in a declared set loses its soft returns on the way into code page
  // 437, where 8Dh is a letter; other text keeps them for the conversion.
  charset::CodePage437Message message = charset::storedMessageInCodePage437(std::move(storedMessage));
  addRecord(number, message.bytes, message.softReturnsGone ? Byte8D::Letter : Byte8D::SoftReturn);
  storedMessage = std::move(message.bytes);  // its room serves the next message
  return Outcome::Moved;
}

bool ImportPass::finish() {
  if (undoFailed_) return false;
  if (!text_.file.sync()) {
    fileError("ERROR " + text_.path + " cannot be written !");
    return false;
  }
  if (!index_.file.sync()) {
    fileError("ERROR " + index_.path + " cannot be written !");
    return false;
  }
  if (!text_.file.close()) {
    fileError("ERROR " + text_.path + " cannot be written !");
    return false;
  }
  if (!index_.file.close()) {
    fileError("ERROR " + index_.path + " cannot be written !");
    return false;
  }
  // Everything is on the disk: the note lets go of it. Should that write be
  // lost, the note still describes exactly what the files hold.
  journal_.textLength = text_.length;
  journal_.indexLength = index_.length;
  journal_.recordLength = 0;
  journal_.indexLineLength = 0;
  journal_.entryCount = 0;
  journal_.layoutHash = 0;
  journal_.textPrefix = 0;
  journal_.indexPrefix = 0;
  // The next run need not read the index again when nobody changes it.
  KnownIndex known;
  if (indexKnown_) {
    platform::File reader = platform::File::open(index_.path, platform::File::Mode::Read);
    if (reader.ok()) {
      known = describeIndex(reader, index_.length,
                            static_cast<long>(journal_.knownIndex.lineEnds) + appendedLines_,
                            std::max(static_cast<long>(journal_.knownIndex.highestNumber),
                                     appendedHighest_));
      known.wordSumKnown = indexSummed_ && indexSum_.length() == index_.length;
      if (known.wordSumKnown) known.wordSum = indexSum_.value();
    }
  }
  journal_.knownIndex = known;
  if (!note_.ok() || !writeBaseJournal(note_, journal_) || !note_.close())
    fileError("ERROR " + notePath_ + " cannot be written !");
  return true;
}

}  // namespace

PassResult importConference(const ConferenceContext& context, const NumberList& importList) {
  PassResult result;
  result.outcomes.reserve(importList.size());
  ProgressPlace place(*context.screen);
  UserList users = loadUserList(context.config->dunmereDir + "\\" + kUserListName);
  ImportPass pass(context, users, place);
  bool going = pass.open();
  std::size_t batchStart = 0;  // first outcome of the batch not yet written
  // A failed batch leaves its messages for the next run; a failed write
  // ends the conference's work, a stored message that could not be read does
  // not.
  const auto writeBatch = [&] {
    if (pass.writeBatch()) {
      for (std::size_t i = batchStart; i < result.outcomes.size(); ++i)
        if (result.outcomes[i].outcome == Outcome::Moved) ++result.moved;
    } else {
      for (std::size_t i = batchStart; i < result.outcomes.size(); ++i)
        if (result.outcomes[i].outcome == Outcome::Moved) result.outcomes[i].outcome = Outcome::Retry;
      going = false;
    }
    batchStart = result.outcomes.size();
  };
  for (long number : importList) {
    Outcome outcome = Outcome::Retry;
    if (going) outcome = pass.importMessage(number);
    result.outcomes.push_back({number, outcome});
    if (going && pass.batchFull()) writeBatch();
  }
  if (going) writeBatch();
  if ((result.moved > 0 || pass.allInDoubt()) && !pass.finish()) {
    // Not on disk for sure: nothing of this pass vouches for a higher number.
    for (NumberOutcome& entry : result.outcomes)
      if (entry.outcome == Outcome::Moved) entry.outcome = Outcome::Retry;
    result.moved = 0;
    going = false;
  }
  result.stopped = !going;
  if (going && result.moved > 0) result.appended = pass.appended();
  place.back();
  result.rowsBelow = place.rowsBelow();
  return result;
}
