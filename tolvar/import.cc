#include "tolvar/import.h"

#include <cstdint>
#include <string>

#include "common/message_base.h"
#include "common/text.h"
#include "console/number_print.h"
#include "tolvar/charset.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/header_line_guard.h"
#include "tolvar/import_record.h"
#include "tolvar/text_conversion.h"
#include "tolvar/user_lookup.h"

namespace {

constexpr int kErrorColour = 12;
constexpr int kNormalColour = 7;

// A line in colour 12 below the progress number, which the next number does
// not overwrite; the log gets the same text after "# ".
void reportError(const ConferenceContext& context, const std::string& what) {
  console::Screen& screen = *context.screen;
  screen.setColour(kErrorColour, 0);
  screen.lineEnd();
  screen.write(" +++ ERROR " + what);
  screen.setColour(kNormalColour, 0);
  if (context.log) context.log->line(logmark::kError, "  ERROR " + what);
}

// What a text file needs at its end before a line can be appended: a host
// file whose last line has no line end would otherwise swallow the first
// appended line (an index line merged into the one before it, a header line
// that no reader sees).
std::string missingLineEnd(std::string_view dosPath) {
  platform::File file = platform::File::open(dosPath, platform::File::Mode::Read);
  if (!file.ok()) return "";
  const std::int64_t length = file.length();
  if (length <= 0) return "";
  const std::string last = file.readAt(length >= 2 ? length - 2 : 0, 2);
  if (last.ends_with("\r\n")) return "";
  if (last.ends_with("\r")) return "\n";
  return "\r\n";
}

struct CursorPlace {
  int row = 1;
  int column = 1;
};

// Rows the screen moved up while `lines` more rows were written from `from`.
int rowsScrolled(const CursorPlace& from, int lines, const console::Screen& screen) {
  int expected = from.row + lines;
  int scrolled = expected - screen.row();
  return scrolled > 0 ? scrolled : 0;
}

// Shows an error line below the progress place and below the error lines
// already shown there (`errorRows` of them), so that none hides another;
// `progress` and `errorRows` follow the screen when it scrolls.
void showErrorBelow(const ConferenceContext& context, const std::string& what,
                    CursorPlace& progress, int& errorRows) {
  console::Screen& screen = *context.screen;
  if (errorRows > 0) screen.setCursor(progress.row + errorRows, console::kScreenColumns);
  CursorPlace before{screen.row(), screen.column()};
  reportError(context, what);
  std::size_t length = 11 + what.size();  // " +++ ERROR " and the text
  int rows = 1 + static_cast<int>((length - 1) / console::kScreenColumns);
  progress.row -= rowsScrolled(before, rows, screen);
  errorRows += rows;
  if (progress.row < 1) {  // the progress row itself scrolled away
    errorRows -= 1 - progress.row;
    progress.row = 1;
  }
}

class ImportPass {
 public:
  ImportPass(const ConferenceContext& context, platform::File& index, const UserList& users)
      : context_(context), index_(index), users_(users) {}

  void importMessage(long number);
  // Rows below the progress place that hold this pass's error lines.
  int errorRows() const { return errorRows_; }

 private:
  bool writeRecord(long number, const std::string& storedMessage, std::string& failure);

  const ConferenceContext& context_;
  platform::File& index_;
  const UserList& users_;
  int errorRows_ = 0;
};

void ImportPass::importMessage(long number) {
  console::Screen& screen = *context_.screen;
  CursorPlace progress{screen.row(), screen.column()};
  screen.write(" #" + console::numberItem(number));

  const std::string path = context_.directory + text::digits(number) + ".msg";
  std::string storedMessage;
  // A missing file is not created: it is faulty like a short one.
  bool readable = platform::fileExists(path) && platform::readFile(path, storedMessage);
  if (!readable || storedMessage.size() <= kFtsHeaderSize) {
    showErrorBelow(context_, path + " is faulty !", progress, errorRows_);
  } else if (std::string failure;
             !writeRecord(number, charset::storedMessageInCodePage437(storedMessage), failure)) {
    showErrorBelow(context_, failure, progress, errorRows_);
  }
  screen.setCursor(progress.row, progress.column);
}

bool ImportPass::writeRecord(long number, const std::string& storedMessage,
                             std::string& failure) {
  FtsMsgHeader header;
  decodeFtsHeader(storedMessage, header);
  ImportedMessage message =
      importedMessageOf(header, context_.flags, context_.config->dayFirst);
  if (message.dateFaulty && context_.log)
    context_.log->line(logmark::kAlert, "  INFO ALERT - FTS " + context_.confName + " msg#" +
                                            console::numberJoined(number) + " date faulty!");
  UserNumbers users = lookupUserNumber(users_, message.recipientName, message.senderName);

  const std::string textPath = context_.directory + kMessageTextName;
  const std::string textLineEnd = missingLineEnd(textPath);
  platform::File messageText = platform::File::open(textPath, platform::File::Mode::Append);
  if (!messageText.ok()) {
    failure = textPath + " cannot be written !";
    return false;
  }

  const std::int64_t recordAt =
      messageText.length() + static_cast<std::int64_t>(textLineEnd.size());
  messageText.write(textLineEnd);

  MessageIndexLine indexLine;
  indexLine.number = number;
  indexLine.recipientField = userField(users.recipient);
  indexLine.senderField = userField(users.sender);
  indexLine.offset = recordAt;
  index_.write(formatIndexLine(indexLine) + "\r\n");

  BbsHeaderLine headerLine;
  headerLine.status = message.status;
  headerLine.recipientField = indexLine.recipientField;
  headerLine.senderField = indexLine.senderField;
  headerLine.number = number;
  messageText.write(formatHeaderLine(headerLine) + "\r\n");

  // Everything after the header line comes through the guard.
  HeaderLineGuard guard;
  messageText.write(guard.pass(recordHeadLines(message, context_.flags, context_.confName)));
  convertMessageText(storedMessage, context_.flags, [&](std::string_view piece) {
    messageText.write(guard.pass(piece));
  });
  messageText.write(guard.pass(trailerLine()));
  messageText.write(guard.finish());
  messageText.close();
  return true;
}

}  // namespace

int importConference(const ConferenceContext& context, const NumberList& importList) {
  UserList users = loadUserList(context.config->dunmereDir + "\\" + kUserListName);
  const std::string indexPath = context.directory + kMessageIndexName;
  const std::string indexLineEnd = missingLineEnd(indexPath);
  platform::File index = platform::File::open(indexPath, platform::File::Mode::Append);
  if (!index.ok()) {
    console::Screen& screen = *context.screen;
    CursorPlace progress{screen.row(), screen.column()};
    int errorRows = 0;
    showErrorBelow(context, indexPath + " cannot be written !", progress, errorRows);
    screen.setCursor(progress.row, progress.column);
    return errorRows;
  }
  index.write(indexLineEnd);
  ImportPass pass(context, index, users);
  for (long number : importList) pass.importMessage(number);
  index.close();
  return pass.errorRows();
}
