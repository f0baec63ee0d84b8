#include "tolvar/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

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
      : context_(context), users_(users), place_(place) {}

  bool open();
  // Moved means the message's record and index line are in the batch; the
  // batch is written by writeBatch(), which the pass calls when it is full
  // and at its end.
  Outcome importMessage(long number);
  bool batchFull() const {
    return batchMessages_ >= kBatchMessages || text_.pending.size() >= kBatchBytes;
  }
  // Writes the batch: false, with the batch undone, on a failure.
  bool writeBatch();
  // Syncs both files and notes that the bookkeeping is due; false on a failure.
  bool finish();

 private:
  void addRecord(long number, const std::string& storedMessage);
  void fileError(const std::string& errorText);

  const ConferenceContext& context_;
  const UserList& users_;
  ProgressPlace& place_;
  AppendedFile text_;
  AppendedFile index_;
  BaseJournal journal_;
  platform::File note_;  // tolvar.jnl
  // A failed batch could not be cut off again.
  bool undoFailed_ = false;
  std::size_t batchMessages_ = 0;
  long batchHighest_ = 0;
  // The index is the one the note describes (the scan found it unchanged), so
  // what the pass appends is known as well.
  bool indexKnown_ = false;
  long appendedLines_ = 0;
  long appendedHighest_ = 0;
  std::string converted_;  // the text of the message at hand, kept for its room
};

void ImportPass::fileError(const std::string& errorText) {
  reportFileError(place_, context_.log, errorText, platform::lastFailure());
}

bool ImportPass::open() {
  journal_ = readBaseJournal(context_.directory);
  if (!index_.open(context_.directory + kMessageIndexName)) {
    fileError("ERROR " + index_.path + " cannot be written !");
    return false;
  }
  {
    platform::File reader = platform::File::open(index_.path, platform::File::Mode::Read);
    indexKnown_ = reader.ok() && journal_.knownIndex.length == index_.length &&
                  indexUnchanged(reader, journal_.knownIndex);
  }
  if (!text_.open(context_.directory + kMessageTextName)) {
    fileError("ERROR " + text_.path + " cannot be written !");
    return false;
  }
  return true;
}

// The record and its index line go into the batch; the first bytes the pass
// adds to each file complete a last line the host left without its end.
void ImportPass::addRecord(long number, const std::string& storedMessage) {
  FtsMsgHeader header;
  decodeFtsHeader(storedMessage, header);
  ImportedMessage message = importedMessageOf(header, context_.flags, context_.config->dayFirst);
  if (message.dateFaulty && context_.log)
    context_.log->line(logmark::kAlert, "  INFO ALERT - FTS " + context_.confName + " msg#" +
                                            console::numberJoined(number) + " date faulty!");
  UserNumbers users = lookupUserNumber(users_, message.recipientName, message.senderName);

  std::string& record = text_.pending;
  record += text_.lineEnd;
  text_.lineEnd.clear();
  MessageIndexLine line;
  line.number = number;
  line.recipientField = userField(users.recipient);
  line.senderField = userField(users.sender);
  line.offset = text_.end();
  index_.pending += index_.lineEnd;
  index_.lineEnd.clear();
  index_.pending += formatIndexLine(line) + "\r\n";

  BbsHeaderLine headerLine;
  headerLine.status = message.status;
  headerLine.recipientField = line.recipientField;
  headerLine.senderField = line.senderField;
  headerLine.number = number;
  record += formatHeaderLine(headerLine) + "\r\n";

  // Everything after the header line comes through the guard.
  HeaderLineGuard guard;
  guard.pass(recordHeadLines(message, context_.flags, context_.confName), record);
  converted_.clear();
  appendConvertedText(storedMessage, context_.flags, converted_);
  guard.pass(converted_, record);
  guard.pass(trailerLine(), record);
  guard.finish(record);
  ++batchMessages_;
  batchHighest_ = std::max(batchHighest_, number);
}

// The records first, then their index lines, each reaching the file before
// the next step; the note records both lengths first, so that a stop between
// them is undone by the next run. A failed write is undone at once.
bool ImportPass::writeBatch() {
  if (batchMessages_ == 0) return true;
  journal_.textLength = text_.length;
  journal_.indexLength = index_.length;
  journal_.recordLength = static_cast<std::int64_t>(text_.pending.size());
  journal_.indexLineLength = static_cast<std::int64_t>(index_.pending.size());
  journal_.indexingDue = true;
  // The note is written before every batch: its file, opened with the
  // first, stays open for the pass.
  if (!note_.ok())
    note_ = platform::File::open(context_.directory + kBaseJournalName, platform::File::Mode::ReadWrite);
  bool written = note_.ok() && writeBaseJournal(note_, journal_);
  if (!written) {
    fileError("ERROR " + context_.directory + kBaseJournalName + " cannot be written !");
  } else if (!text_.file.write(text_.pending) || !text_.file.flush()) {
    written = false;
    fileError("ERROR " + text_.path + " cannot be written !");
    if (!text_.file.truncate(text_.length)) undoFailed_ = true;
  } else if (!index_.file.write(index_.pending) || !index_.file.flush()) {
    written = false;
    fileError("ERROR " + index_.path + " cannot be written !");
    // The record is cut only once its lines are: a record without its lines
    // is what the note lets the next run cut off, lines without their record
    // are not.
    if (!index_.file.truncate(index_.length) || !text_.file.truncate(text_.length))
      undoFailed_ = true;
  }
  if (written) {
    text_.length = text_.end();
    index_.length = index_.end();
    appendedLines_ += static_cast<long>(batchMessages_);
    appendedHighest_ = std::max(appendedHighest_, batchHighest_);
  }
  batchHighest_ = 0;
  text_.pending.clear();
  index_.pending.clear();
  batchMessages_ = 0;
  return written;
}

Outcome ImportPass::importMessage(long number) {
  place_.showNumber(number);
  const std::string path = context_.directory + text::digits(number) + ".msg";
  std::string storedMessage;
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
  addRecord(number, charset::storedMessageInCodePage437(storedMessage));
  return Outcome::Moved;
}

bool ImportPass::finish() {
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
  // What a failed batch left behind is still in flight: the note on the
  // disk says so, and the next run cuts it off.
  if (undoFailed_) return true;
  journal_.textLength = text_.length;
  journal_.indexLength = index_.length;
  journal_.recordLength = 0;
  journal_.indexLineLength = 0;
  // The next run need not read the index again when nobody changes it.
  KnownIndex known;
  if (indexKnown_) {
    platform::File reader = platform::File::open(index_.path, platform::File::Mode::Read);
    if (reader.ok()) {
      known = describeIndex(reader, index_.length,
                            static_cast<long>(journal_.knownIndex.lineEnds) + appendedLines_,
                            std::max(static_cast<long>(journal_.knownIndex.highestNumber),
                                     appendedHighest_));
    }
  }
  journal_.knownIndex = known;
  if (!writeBaseJournal(note_, journal_) || !note_.close()) {
    // The note still says what the last record was, and that it is whole.
    fileError("ERROR " + context_.directory + kBaseJournalName + " cannot be written !");
  }
  return true;
}

}  // namespace

PassResult importConference(const ConferenceContext& context, const NumberList& importList) {
  PassResult result;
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
  if (result.moved > 0 && !pass.finish()) {
    // Not on disk for sure: nothing of this pass vouches for a higher number.
    for (NumberOutcome& entry : result.outcomes)
      if (entry.outcome == Outcome::Moved) entry.outcome = Outcome::Retry;
    going = false;
  }
  result.stopped = !going;
  place.back();
  result.rowsBelow = place.rowsBelow();
  return result;
}
