#include "tolvar/export.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/files.h"
#include "platform/staged_files.h"
#include "tolvar/bbs_message_fields.h"
#include "tolvar/chunked_search.h"
#include "tolvar/fts_msg_header.h"
#include "tolvar/message_serial.h"
#include "tolvar/message_serial_file.h"
#include "tolvar/netmail_lookup.h"
#include "tolvar/progress_place.h"
#include "tolvar/stored_message_lines.h"

namespace {

// The conference's own origin text, a file named "origin" without an
// extension; files of up to 3 bytes are ignored.
constexpr std::string_view kOriginFileName = "origin.   ";
constexpr std::int64_t kOriginFileMinimum = 4;
constexpr std::size_t kOriginTextWidth = 55;

// Lines of a BBS message record: 1 header, 2 "To:", 3 "From:", 4
// "Subject:", 5 "Date:", 6 not used, body from 7 on.
constexpr std::size_t kHeaderLine = 1;
constexpr std::size_t kToLine = 2;
constexpr std::size_t kFromLine = 3;
constexpr std::size_t kSubjectLine = 4;
constexpr std::size_t kDateLine = 5;
constexpr std::size_t kFirstBodyLine = 7;

constexpr std::uint16_t kAttributeLocal = 256;
constexpr std::uint16_t kAttributePrivate = 1;

// The conference's origin text into `origin`. An origin file that is there
// but cannot be read (a file of another user's link among them) is an
// error: its text is not replaced by the default, the export waits.
bool readOriginText(const ConferenceContext& context, ProgressPlace& place, std::string& origin) {
  origin = context.config->defaultOrigin;
  const std::string path = context.directory + std::string(kOriginFileName);
  platform::File file = platform::File::open(path, platform::File::Mode::Read);
  if (!file.ok() && platform::lastFailure().code == ENOENT) return true;
  const std::int64_t length = file.ok() ? file.length() : -1;
  // The first line holds the text; a longer one is cut to its width anyway.
  const std::string start = length >= kOriginFileMinimum ? file.readAt(0, 4096) : std::string();
  if (!file.ok() || length < 0 || file.readFailed()) {
    reportFileError(place, context.log, "ERROR " + path + " cannot be read !",
                    platform::lastFailure());
    return false;
  }
  if (length < kOriginFileMinimum) return true;
  const std::string_view first = std::string_view(start).substr(0, start.find_first_of("\r\n"));
  origin = std::string(text::left(first, kOriginTextWidth));
  return true;
}

bool holdsByteAbove127(std::string_view bytes) {
  // Eight bytes at a time: any of them above 127 sets its top bit.
  std::size_t i = 0;
  std::uint64_t tops = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    tops |= word;
  }
  for (; i < bytes.size(); ++i) tops |= static_cast<unsigned char>(bytes[i]);
  return (tops & 0x8080808080808080ULL) != 0;
}

// The stored message of one BBS message, from its record lines.
std::string storedMessageBytes(const ConferenceContext& context, const MessageLineBuffer& lines,
                               long number, std::uint32_t serial,
                               std::string_view areaOriginText) {
  const RunConfig& config = *context.config;
  const bool netmail = hasFlag(context.flags, 'N');
  const bool echomail = hasFlag(context.flags, 'E');

  FtsAddress origin = context.originAddress;
  NetmailDestination destination{origin.zone, origin.net, origin.node, origin.point, false};
  bool zoneGiven = false;
  bool netGiven = false;

  const bool privateMessage = lines.line(kHeaderLine).starts_with("P;") && hasFlag(context.flags, 'P');
  std::string toName = bbsNameField(lines.line(kToLine));

  if (netmail && text::contains(lines.line(kToLine), "/")) {
    const ToLineAddress address = parseToLineAddress(lines.line(kToLine));
    toName = address.toName;
    destination.node = address.node;
    destination.point = address.point;
    destination.net = address.net;
    netGiven = true;
    if (address.zoneGiven) {
      destination.zone = address.zone;
      zoneGiven = true;
    }
  }

  // Into another zone the message leaves from our address in that zone,
  // the last configured one when there are several.
  if (zoneGiven && destination.zone != origin.zone) {
    for (const std::string& configured : config.addresses) {
      if (!hasAddressShape(configured)) continue;
      FtsAddress candidate = parseFtsAddress(configured);
      if (candidate.zone == destination.zone) origin = candidate;
    }
  }

  FtsMsgHeader header;
  header.toUserName = toName;
  header.fromUserName = bbsNameField(lines.line(kFromLine));
  header.subject = bbsSubjectField(lines.line(kSubjectLine));
  header.dateTime = ftsDateTimeField(lines.line(kDateLine), config.dayFirst);

  if (netmail && !netGiven) lookupNetmailAddress(context, toName, number, destination);
  // Netmail names both ends by zone: a tosser that finds no INTL guesses
  // the zone, often wrongly, as the header's zone fields are optional.
  if (netmail || origin.zone != destination.zone) destination.intlFlag = true;

  header.destZone = destination.zone;
  header.destNet = destination.net;
  header.destNode = destination.node;
  header.destPoint = destination.point;
  header.origZone = origin.zone;
  header.origNet = origin.net;
  header.origNode = origin.node;
  header.origPoint = origin.point;
  header.attribute = kAttributeLocal | (privateMessage ? kAttributePrivate : 0);

  const platform::DateTime now = context.clock->now();
  const std::size_t joinThreshold =
      hasFlag(context.flags, 'F') ? msgline::kShortJoinThreshold : msgline::kJoinThreshold;
  std::string text;
  for (std::size_t i = kFirstBodyLine; i <= lines.count(); ++i) {
    msgline::appendBodyLine(text, lines.line(i), joinThreshold);
  }
  text += msgline::separator();
  if (echomail) text += msgline::tearLine(kTolvarVersion);
  text += msgline::originLine(areaOriginText, origin);
  if (echomail) {
    text += msgline::seenBy(origin);
    text += msgline::path(origin);
  }
  if (netmail) text += msgline::via(kTolvarVersion, origin, now);

  std::string bytes = encodeFtsHeader(header);
  const std::string_view headerTexts =
      std::string_view(bytes).substr(0, kFtsSubjectAt + kFtsSubjectSize);
  // The BBS writes code page 437; readers are told so once there is anything
  // beyond ASCII, in the text or in the names and subject.
  const bool beyondAscii = holdsByteAbove127(text) || holdsByteAbove127(headerTexts);
  bytes += msgline::productId(kTolvarVersion);
  bytes += msgline::messageId(origin, serialText(serial));
  if (beyondAscii) bytes += msgline::characterSet();
  if (destination.intlFlag) {
    bytes += msgline::zoneCrossing(numericForm(destination.zone, destination.net, destination.node),
                                   origin);
  }
  if (origin.point > 0) bytes += msgline::originPoint(origin.point);
  if (destination.point > 0) bytes += msgline::destinationPoint(destination.point);
  bytes += text;
  return bytes;
}

// "INFO ALERT" for a message left alone, "ERROR" for one that could not be
// written; both say which message of which conference was not exported.
void logRefusal(const ConferenceContext& context, std::string_view mark, long number,
                std::string_view reason) {
  if (context.log == nullptr) return;
  const std::string label = mark == logmark::kError ? "  ERROR  " : "  INFO ALERT  ";
  context.log->line(mark, label + context.confName + "  msg#" + console::numberJoined(number) +
                              "  " + std::string(reason));
}

// The stored messages of a pass, written without their names (StagedFiles)
// and given them in batches, so that one sync serves many files.
class ExportBatch {
 public:
  ExportBatch(const ConferenceContext& context, ProgressPlace& place, PassResult& result)
      : context_(context), place_(place), result_(result) {}

  // False when the file could not be written: the pass ends.
  bool add(long number, const std::string& path, const std::string& bytes) {
    if (!staged_.add(path, bytes)) {
      refuseUnwritable(number, platform::lastFailure());
      result_.outcomes.push_back({number, Outcome::Retry});
      return false;
    }
    numbers_.push_back(number);
    if (staged_.size() >= kBatchSize) return commit();
    return true;
  }

  // False when a file could not be given its name.
  bool commit() {
    const std::vector<platform::StagedFiles::Committed> committed = staged_.commit();
    bool allWritten = true;
    for (std::size_t i = 0; i < committed.size(); ++i) {
      const long number = numbers_[i];
      switch (committed[i].result) {
        case platform::NewFileResult::Written:
          result_.outcomes.push_back({number, Outcome::Moved});
          ++result_.moved;
          if (number == 1) noteFirstMessage();
          if (committed[i].temporaryLeft) {
            const std::string temporary = context_.directory + text::digits(number) + ".msg.tmp";
            place_.showError("+++ ERROR can't delete " + temporary + " !");
            place_.showDetail(committed[i].failure);
            if (context_.log) {
              context_.log->line(logmark::kError, "  ERROR can't delete " + temporary + " !");
              context_.log->line(logmark::kError, console::failureDetailLine(committed[i].failure));
            }
          }
          break;
        case platform::NewFileResult::Exists:
          refuseExisting(number);
          result_.outcomes.push_back({number, Outcome::Present});
          break;
        case platform::NewFileResult::Failed:
          refuseUnwritable(number, committed[i].failure);
          result_.outcomes.push_back({number, Outcome::Retry});
          allWritten = false;
          break;
      }
    }
    numbers_.clear();
    return allWritten;
  }

 private:
  static constexpr std::size_t kBatchSize = 256;

  // Tossers such as crashmail keep their high-water mark in 1.msg and never
  // send it (crashmail writes its mark over it); the sysop may want to send
  // the message by hand. A note, not an error.
  void noteFirstMessage() {
    console::Screen& screen = *context_.screen;
    const int fg = screen.foreground();
    const int bg = screen.background();
    screen.setColour(14, 0);
    place_.showLine("+++ NOTE message #1 is in 1.msg, which tossers such as crashmail never send.");
    screen.setColour(fg, bg);
    logRefusal(context_, logmark::kAlert, 1,
               "1.msg is the high-water mark of many tossers, which never send it !");
  }

  // The mail processor may have put a network message of this number into
  // the directory: it is left alone and the BBS message is not exported.
  void refuseExisting(long number) {
    const std::string fileName = text::digits(number) + ".msg";
    place_.showError("+++ ALERT message #" + text::digits(number) + " not exported: " + fileName +
                     " exists. ");
    logRefusal(context_, logmark::kAlert, number, fileName + " exists, BBS message not exported !");
  }

  void refuseUnwritable(long number, const platform::IoFailure& failure) {
    const std::string fileName = text::digits(number) + ".msg";
    place_.showError("+++ ERROR message #" + text::digits(number) + " not exported: " + fileName +
                     " cannot be written. ");
    place_.showDetail(failure);
    logRefusal(context_, logmark::kError, number,
               fileName + " cannot be written, BBS message not exported !");
    if (context_.log) context_.log->line(logmark::kError, console::failureDetailLine(failure));
  }

  const ConferenceContext& context_;
  ProgressPlace& place_;
  PassResult& result_;
  platform::StagedFiles staged_;
  std::vector<long> numbers_;
};

// The serials of this pass, recorded in the state file before any of them is
// used. On failure nothing is exported: a serial not on record could come
// round again.
bool reserveExportSerials(const ConferenceContext& context, ProgressPlace& place,
                          std::size_t count, SerialBlock& block) {
  MessageSerialState passState;
  MessageSerialState& state = context.serials != nullptr ? *context.serials : passState;
  std::string failure;
  if (reserveSerials(state, clockSerial(context.clock->now()), static_cast<std::uint32_t>(count),
                     block, failure)) {
    return true;
  }
  const std::string errorText = "ERROR " + failure + " - " + context.confName + " not exported !";
  place.showError(" +++ " + errorText);
  if (context.log != nullptr) context.log->line(logmark::kError, "  " + errorText);
  return false;
}

}  // namespace

PassResult exportConference(const ConferenceContext& conference, const NumberList& exportList,
                            const IndexOffsets* offsets) {
  PassResult result;
  ProgressPlace place(*conference.screen);
  ConferenceContext context = conference;
  context.progress = &place;
  MessageText messageText(context.directory + kMessageTextName);
  std::string areaOriginText;
  MessageLineBuffer lines;
  std::int64_t searchPosition = 0;
  ExportBatch batch(context, place, result);
  SerialBlock serials;
  // Without serials that no message had before, nothing is exported: the
  // messages wait for the next run.
  bool going = readOriginText(context, place, areaOriginText) &&
               reserveExportSerials(context, place, exportList.size(), serials);

  for (std::size_t k = 1; k <= exportList.size(); ++k) {
    const long number = exportList[k - 1];
    if (!going) {
      result.outcomes.push_back({number, Outcome::Retry});
      continue;
    }
    const std::string numberText = text::digits(number);
    place.showNumber(number);
    const std::int64_t indexOffset = offsets != nullptr ? offsets->find(number) : -1;
    if (!messageText.find(numberText, lines, searchPosition, context.screen, indexOffset)) {
      place.showError("+++ ERROR message #" + numberText + " not found in BBS. ");
      if (context.log)
        context.log->line(logmark::kError, "  ERROR message #" + numberText + " not found in BBS.");
      result.outcomes.push_back({number, Outcome::Refused});
      continue;
    }
    const std::uint32_t serial = serials.first + static_cast<std::uint32_t>(k - 1);
    const std::string bytes = storedMessageBytes(context, lines, number, serial, areaOriginText);
    going = batch.add(number, context.directory + numberText + ".msg", bytes);
  }
  if (!batch.commit()) going = false;
  // Outcomes in list order, whatever order the batches gave them.
  std::sort(result.outcomes.begin(), result.outcomes.end(),
            [](const NumberOutcome& a, const NumberOutcome& b) { return a.number < b.number; });
  result.stopped = !going;
  place.back();
  result.rowsBelow = place.rowsBelow();
  return result;
}
