/*
 * Turns a stored message's header into the values a record shows and lays these out as the
 * record's head lines. The import pass first fills an ImportedMessage with importedMessageOf,
 * looks up the users by its names, and then has appendRecordHeadLines write the lines into a
 * buffer it clears itself. The area's flags are read once into a HeadLineForm for the whole pass.
 * The trailer line depends on no message.
 */
#include "tolvar/import_record.h"

#include "common/config.h"
#include "common/message_base.h"
#include "common/text.h"
#include "console/number_print.h"
#include "tolvar/attribute_names.h"
#include "tolvar/conference_context.h"
#include "tolvar/fts_date.h"

namespace {

// The labels put every value in column 19.
constexpr std::string_view kToLabel = "             To:  ";
constexpr std::string_view kFromLabel = "           From:  ";
constexpr std::string_view kSubjectLabel = "        Subject:  ";
constexpr std::string_view kDateLabel = "           Date:  ";
// One blank shorter than the other labels: the text from attributeNames begins with a blank of its
// own, which brings the first name to column 19 too.
constexpr std::string_view kStatusLabel = "         Status: ";
constexpr std::size_t kTimeColumn = 30;
constexpr std::size_t kReferColumn = 50;
constexpr std::size_t kConfColumn = 50;
// The cast keeps the byte FEh even where char is signed and the value becomes -2.
constexpr char kTrailerMark = static_cast<char>(254);

// A line built piece by piece at the end of `out`, padded to columns; a
// padding that has to break the line starts a new one, and later padding
// counts from there.
class PaddedLine {
 public:
  PaddedLine(std::string& out, std::string_view start) : out_(out), lineStart_(out.size()) { out_ += start; }
  PaddedLine& add(std::string_view piece) {
    out_ += piece;
    return *this;
  }
  // The column counts from 1 and includes the label. A "From:" label of 18 characters and a name
  // of 32 fill column 50 already, so the padding ends that line and puts 49 blanks on the next.
  PaddedLine& padTo(std::size_t column) {
    lineStart_ = appendPaddingToColumn(out_, lineStart_, column);
    return *this;
  }
  void done() { out_ += "\r\n"; }

 private:
  // Must stay declared before lineStart_: members are initialized in this order, and lineStart_
  // takes its value from out_.size().
  std::string& out_;
  std::size_t lineStart_;
};

// "  (net/node)", appended to the line.
void addNetNode(PaddedLine& line, std::int16_t net, std::int16_t node) {
  line.add("  (").add(text::digits(net)).add("/").add(text::digits(node)).add(")");
}

}  // namespace

ImportedMessage importedMessageOf(const FtsMsgHeader& header, std::string_view flags,
                                  bool dayFirst) {
  ImportedMessage message;
  importedMessageOf(header, flags, dayFirst, message);
  return message;
}

// Each field has to be assigned here, also when it is empty or 0: the import pass reuses one
// message, and a field left out would show the value of the message before.
void importedMessageOf(const FtsMsgHeader& header, std::string_view flags, bool dayFirst,
                       ImportedMessage& message) {
  // Only the private bit is tested, so 8001h in an area with flag P is private although bit 15 is
  // set.
  message.status = (header.attribute & kPrivateAttribute) && hasFlag(flags, 'P')
                       ? kPrivateStatus
                       : kPublicStatus;
  message.recipientName.assign(text::trimView(fieldValue(header.toUserName)));
  message.senderName.assign(text::trimView(fieldValue(header.fromUserName)));
  message.subject.assign(fieldValue(header.subject));
  ImportDateTexts texts = importDateTexts(header.dateTime, dayFirst);
  message.dateText.swap(texts.date);
  message.timeText.swap(texts.time);
  message.dateFaulty = texts.faulty;
  message.destNet = header.destNet;
  message.destNode = header.destNode;
  message.origNet = header.origNet;
  message.origNode = header.origNode;
  message.replyTo = header.replyTo;
  message.attribute = header.attribute;
}

HeadLineForm headLineFormOf(std::string_view flags) {
  HeadLineForm form;
  form.netmail = hasFlag(flags, 'N');
  return form;
}

void appendRecordHeadLines(const ImportedMessage& message, const HeadLineForm& form,
                           std::string_view confName, std::string& out) {
  const bool netmail = form.netmail;
  PaddedLine to(out, kToLabel);
  to.add(message.recipientName);
  if (netmail) addNetNode(to, message.destNet, message.destNode);
  to.done();

  // Built only after to.done(): a PaddedLine takes the end of `out` at its construction as its
  // column 1.
  PaddedLine from(out, kFromLabel);
  from.add(message.senderName);
  if (netmail) addNetNode(from, message.origNet, message.origNode);
  // Any number but 0 counts, negative ones too: -2 gives "Refer#:-2 ".
  if (message.replyTo != 0)
    from.padTo(kReferColumn).add("Refer#:").add(console::numberItem(message.replyTo));
  from.done();

  PaddedLine subject(out, kSubjectLabel);
  subject.add(message.subject);
  subject.done();

  PaddedLine date(out, kDateLabel);
  // With "01-06-92" the line is 26 characters long, so 3 blanks bring "Time:" to column 30; with
  // "9:05pm" it reaches 42, and 7 blanks bring "Conf:" to column 50.
  date.add(message.dateText).padTo(kTimeColumn).add("Time:  ").add(message.timeText);
  date.padTo(kConfColumn).add("Conf: ").add(confName);
  date.done();

  // 0100h is 256 and gets a status line; 8001h reads as -32767 and gets none, like 0.
  if (static_cast<std::int16_t>(message.attribute) > 0) {
    out += kStatusLabel;
    out += attributeNames(message.attribute);
    out += "\r\n";
  }
  out += " \r\n";
}

std::string recordHeadLines(const ImportedMessage& message, std::string_view flags,
                            std::string_view confName) {
  std::string lines;
  appendRecordHeadLines(message, headLineFormOf(flags), confName, lines);
  return lines;
}

const std::string& trailerLine() {
  // The same for every record: built once.
  static const std::string line = std::string("   ") + kTrailerMark + " Via Tolvar " + kTolvarVersion + "\r\n";
  return line;
}
