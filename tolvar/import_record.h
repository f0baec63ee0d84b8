#pragma once
// The lines of a record that the import writes into message.txt, built from
// the stored message's header. The header line (first) and the body lines
// are written by the import pass and the text conversion.

#include <cstdint>
#include <string>
#include <string_view>

#include "tolvar/fts_msg_header.h"

// What the record shows of a stored message.
struct ImportedMessage {
  char status = ';';           // "P" only for a private message in an area with flag P
  std::string recipientName;   // trimmed; empty when the field holds no NUL
  std::string senderName;
  std::string subject;         // not trimmed
  std::string dateText;
  std::string timeText;
  bool dateFaulty = false;     // the log gets the faulty-date alert
  std::int16_t destNet = 0;
  std::int16_t destNode = 0;
  std::int16_t origNet = 0;
  std::int16_t origNode = 0;
  std::int16_t replyTo = 0;
  std::uint16_t attribute = 0;
  bool operator==(const ImportedMessage&) const = default;
};

ImportedMessage importedMessageOf(const FtsMsgHeader& header, std::string_view flags,
                                  bool dayFirst);
// The same into `message`, every field set: its strings keep their room
// from one message to the next.
void importedMessageOf(const FtsMsgHeader& header, std::string_view flags, bool dayFirst,
                       ImportedMessage& message);

// Lines 2 to 7 of the record, each with CR LF: recipient, sender (with
// "Refer#:" at column 50 for a reply), subject, date line, the status line
// when the attribute word read as a signed number is above 0, one space.
std::string recordHeadLines(const ImportedMessage& message, std::string_view flags,
                            std::string_view confName);
// What the head lines take from the area's flags, read once for all the
// messages of an import.
struct HeadLineForm {
  bool netmail = false;  // flag N: the names carry their net/node
};
HeadLineForm headLineFormOf(std::string_view flags);
// The same lines, appended to `out`.
void appendRecordHeadLines(const ImportedMessage& message, const HeadLineForm& form,
                           std::string_view confName, std::string& out);

// The record's last line, with CR LF: three spaces, character 254,
// " Via Tolvar " and the version.
const std::string& trailerLine();
