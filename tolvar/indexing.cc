#include "tolvar/indexing.h"

#include <algorithm>

#include "common/message_base.h"
#include "common/text.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kLongestHeaderLine = 19;

long numberAt(std::string_view content, std::size_t at0, std::size_t count) {
  return static_cast<long>(text::readWhole(content.substr(std::min(at0, content.size()), count)));
}

// Writes `content` over the file from its start when it differs from what
// was read; the file keeps its length or grows.
void writeBack(std::string_view dosPath, std::string_view before, std::string_view content) {
  if (content == before) return;
  platform::File file = platform::File::open(dosPath, platform::File::Mode::ReadWrite);
  if (file.ok()) file.writeAt(0, content);
}

// The file's bytes; a missing file is created empty.
std::string readRecordFile(std::string_view dosPath) {
  std::string content;
  platform::createIfMissing(dosPath);
  platform::readFile(dosPath, content);
  return content;
}

}  // namespace

void addHeaderLine(std::string_view line, MessageTextHighs& highs) {
  if (!isHeaderLine(line) || text::trimRight(line).size() > kLongestHeaderLine) return;
  BbsHeaderLine header = parseHeaderLine(line);
  if (header.status == kPublicStatus && header.number > highs.highestPublic)
    highs.highestPublic = header.number;
  if (header.status == kPrivateStatus && header.number > highs.highestPrivate)
    highs.highestPrivate = header.number;
  if (text::readWhole(header.recipientField) > 0) highs.addressed.emplace_back(line);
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

std::string updatedMailWaiting(std::string content, const std::vector<std::string>& addressed) {
  for (const std::string& line : addressed) {
    const std::string user(text::mid(line, 4, 4));
    const long number = static_cast<long>(text::readWhole(text::mid(line, 14)));
    bool found = false;
    for (std::size_t at = 0; at + 1 < content.size(); at += kBaseRecordSize) {
      if (content.compare(at, 4, user) != 0) continue;
      found = true;
      const std::size_t highestAt = at + kMailWaitingHighestAt;
      const long stored = numberAt(content, highestAt, 6);
      if (number <= stored) break;
      if (highestAt + 6 > content.size()) {
        // Cut short by the end of the file: completed, with its end-of-file byte.
        content.resize(at);
        content += formatMailWaitingRecord({user, number});
        content += kEndOfFile;
      } else {
        content.replace(highestAt, 6, numberField(number));
      }
      break;
    }
    if (found) continue;
    // Only the end-of-file byte that ends the file goes; any other byte the
    // file holds is kept.
    if (!content.empty() && content.back() == kEndOfFile) content.pop_back();
    content += formatMailWaitingRecord({user, number});
    content += kEndOfFile;
  }
  return content;
}

void indexConference(const ConferenceContext& context) {
  MessageTextHighs highs;
  {
    platform::LineReader reader(context.directory + kMessageTextName,
                                platform::LineReader::LineEnds::Dos);
    std::string line;
    while (reader.ok() && reader.next(line)) addHeaderLine(line, highs);
  }

  const std::string confHighPath = context.config->dunmereDir + "\\" + kConfHighName;
  const std::string confHighs = readRecordFile(confHighPath);
  writeBack(confHighPath, confHighs,
            updatedConfHighs(confHighs, context.confNumber, highs.highestPublic,
                             highs.highestPrivate));

  const std::string waitingPath = context.directory + kMailWaitingName;
  const std::string waiting = readRecordFile(waitingPath);
  writeBack(waitingPath, waiting, updatedMailWaiting(waiting, highs.addressed));
}
