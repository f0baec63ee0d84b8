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
constexpr std::string_view kStatusLabel = "         Status: ";
constexpr std::size_t kTimeColumn = 30;
constexpr std::size_t kReferColumn = 50;
constexpr std::size_t kConfColumn = 50;
constexpr char kTrailerMark = static_cast<char>(254);

// A line built piece by piece, padded to columns; a padding that has to break
// the line starts a new one, and later padding counts from there.
class PaddedLine {
 public:
  explicit PaddedLine(std::string_view start) : text_(start) {}
  PaddedLine& add(std::string_view piece) {
    text_ += piece;
    return *this;
  }
  PaddedLine& padTo(std::size_t column) {
    std::string padding = padToColumn(std::string_view(text_).substr(lineStart_), column);
    if (padding.starts_with("\r\n")) lineStart_ = text_.size() + 2;
    text_ += padding;
    return *this;
  }
  std::string done() const { return text_ + "\r\n"; }

 private:
  std::string text_;
  std::size_t lineStart_ = 0;
};

std::string netNode(std::int16_t net, std::int16_t node) {
  return "  (" + text::digits(net) + "/" + text::digits(node) + ")";
}

}  // namespace

ImportedMessage importedMessageOf(const FtsMsgHeader& header, std::string_view flags,
                                  bool dayFirst) {
  ImportedMessage message;
  message.status = (header.attribute & kPrivateAttribute) && hasFlag(flags, 'P')
                       ? kPrivateStatus
                       : kPublicStatus;
  message.recipientName = text::trim(fieldText(header.toUserName));
  message.senderName = text::trim(fieldText(header.fromUserName));
  message.subject = fieldText(header.subject);
  ImportDateTexts texts = importDateTexts(header.dateTime, dayFirst);
  message.dateText = texts.date;
  message.timeText = texts.time;
  message.dateFaulty = texts.faulty;
  message.destNet = header.destNet;
  message.destNode = header.destNode;
  message.origNet = header.origNet;
  message.origNode = header.origNode;
  message.replyTo = header.replyTo;
  message.attribute = header.attribute;
  return message;
}

std::string recordHeadLines(const ImportedMessage& message, std::string_view flags,
                            std::string_view confName) {
  const bool netmail = hasFlag(flags, 'N');
  PaddedLine to(kToLabel);
  to.add(message.recipientName);
  if (netmail) to.add(netNode(message.destNet, message.destNode));

  PaddedLine from(kFromLabel);
  from.add(message.senderName);
  if (netmail) from.add(netNode(message.origNet, message.origNode));
  if (message.replyTo != 0)
    from.padTo(kReferColumn).add("Refer#:").add(console::numberItem(message.replyTo));

  PaddedLine subject(kSubjectLabel);
  subject.add(message.subject);

  PaddedLine date(kDateLabel);
  date.add(message.dateText).padTo(kTimeColumn).add("Time:  ").add(message.timeText);
  date.padTo(kConfColumn).add("Conf: ").add(confName);

  std::string lines = to.done() + from.done() + subject.done() + date.done();
  if (static_cast<std::int16_t>(message.attribute) > 0)
    lines += std::string(kStatusLabel) + attributeNames(message.attribute) + "\r\n";
  lines += " \r\n";
  return lines;
}

std::string trailerLine() {
  return std::string("   ") + kTrailerMark + " Via Tolvar " + kTolvarVersion + "\r\n";
}
