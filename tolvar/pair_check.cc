/*
 * Tells whether a stored .msg file and a BBS message with the same number are one message.
 * checkPairedNumber loads both by number, lets sameMessage compare them, and turns a difference
 * into an alert text for its caller.
 */
#include "tolvar/pair_check.h"

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"
#include "tolvar/bbs_message_fields.h"

namespace {

constexpr std::size_t kToLine = 2;
constexpr std::size_t kFromLine = 3;
constexpr std::size_t kSubjectLine = 4;

}  // namespace

bool sameMessage(const FtsMsgHeader& stored, const MessageLineBuffer& bbs) {
  const std::string to = text::trim(fieldText(stored.toUserName));
  const std::string from = text::trim(fieldText(stored.fromUserName));
  const std::string subject = text::trimRight(fieldText(stored.subject));
  // The BBS name needs only to begin with the stored one, so "John Smith 2:254/108" matches "John
  // Smith"; the subject must be equal as a whole.
  return bbsNameField(bbs.line(kToLine)).starts_with(to) &&
         bbsNameField(bbs.line(kFromLine)).starts_with(from) &&
         bbsSubjectField(bbs.line(kSubjectLine)) == subject;
}

std::string checkPairedNumber(const ConferenceContext& context, long number,
                              std::int64_t& searchPosition, std::int64_t indexOffset) {
  const std::string numberText = text::digits(number);
  std::string bytes;
  FtsMsgHeader stored;
  if (!platform::readFile(context.directory + numberText + ".msg", bytes) ||
      !decodeFtsHeader(bytes, stored)) {
    return "";  // nothing to compare; the import would refuse such a file too
  }
  MessageLineBuffer bbs;
  if (!findBbsMessage(context.directory + kMessageTextName, numberText, bbs, searchPosition,
                      nullptr, indexOffset)) {
    // Without a BBS message there is no pair to compare, so the result is the same empty text as
    // for a match.
    return "";
  }
  if (sameMessage(stored, bbs)) return "";
  const std::string storedSubject = fieldText(stored.subject);
  const std::string bbsSubject = bbsSubjectField(bbs.line(kSubjectLine));
  return "message #" + numberText + " is two messages: BBS \"" + bbsSubject + "\", " +
         numberText + ".msg \"" + storedSubject + "\" - neither moved !";
}
