#include "common/tail_repair.h"

#include <algorithm>

#include "common/message_base.h"

namespace {

using Plan = TailRepairPlan;

Plan refuse(std::string reason) {
  Plan plan;
  plan.action = Plan::Action::Refuse;
  plan.reason = std::move(reason);
  return plan;
}

// A file's bytes from `from` on, read at absolute offsets.
struct Bytes {
  std::string_view all;
  std::int64_t from = 0;

  std::int64_t end() const { return from + static_cast<std::int64_t>(all.size()); }
  std::string_view at(std::int64_t offset, std::int64_t count) const {
    if (offset < from || count <= 0 || offset >= end()) return {};
    return all.substr(static_cast<std::size_t>(offset - from), static_cast<std::size_t>(count));
  }
};

std::string_view lineEndPrefix(int length) { return std::string_view("\r\n").substr(2 - length); }

// The line end the import puts in front of its first bytes when the file's
// last line has none (see tolvar/import.cc).
int neededPrefix(const Bytes& file, std::int64_t at) {
  if (at <= 0) return 0;
  const std::int64_t from = std::max<std::int64_t>(0, at - 2);
  const std::string_view before = file.at(from, at - from);
  if (before.ends_with("\r\n")) return 0;
  if (before.ends_with("\r")) return 1;
  return 2;
}

// What the note says of one message in flight.
struct Expected {
  std::int64_t recordAt = 0;
  std::int64_t recordLength = 0;
  std::int64_t headerAt = 0;  // after the line-end prefix of the first record
  std::string firstLine;      // that prefix, the header line and its CR LF
  std::uint64_t hash = 0;
  int noteVersion = kBaseJournalVersion;  // which hash `hash` is
  char status = ';';
  std::int64_t lineAt = 0;
  int linePrefix = 0;
  std::string line;  // the index line's prefix, the line and its CR LF
};

std::int64_t length(const std::string& bytes) { return static_cast<std::int64_t>(bytes.size()); }

// "\r" for one byte, else blanks ended by CR LF: a line end in place.
std::string lineEndStub(std::int64_t size) {
  if (size == 1) return "\r";
  return std::string(static_cast<std::size_t>(size - 2), ' ') + "\r\n";
}

bool isStub(std::string_view bytes) {
  if (bytes == "\r") return true;
  if (bytes.size() < 2 || !bytes.ends_with("\r\n")) return false;
  return std::all_of(bytes.begin(), bytes.end() - 2, [](char c) { return c == ' '; });
}

// The bytes of a record (or the start of one) that the mending left: its
// prefix, then a line end in place of what was there.
bool isMendedStub(std::string_view bytes, std::int64_t prefix) {
  if (static_cast<std::int64_t>(bytes.size()) <= prefix) return false;
  return isStub(bytes.substr(static_cast<std::size_t>(prefix)));
}

enum class Have { Absent, Begun, Whole, Foreign };

// How much of record `e` stands in the text before `limit`.
Have recordHave(const Expected& e, const Bytes& text, std::int64_t limit) {
  const std::int64_t avail = std::clamp<std::int64_t>(limit - e.recordAt, 0, e.recordLength);
  if (avail == 0) return Have::Absent;
  const std::string_view bytes = text.at(e.recordAt, avail);
  if (static_cast<std::int64_t>(bytes.size()) != avail) return Have::Foreign;
  const std::size_t statusAt = static_cast<std::size_t>(e.headerAt - e.recordAt);
  if (avail == e.recordLength) {
    if (recordHashOfVersion(e.noteVersion, bytes) == e.hash) return Have::Whole;
    // Marked dropped by an earlier mending.
    if (statusAt < bytes.size() && bytes[statusAt] == kDroppedStatus) {
      std::string original(bytes);
      original[statusAt] = e.status;
      if (recordHashOfVersion(e.noteVersion, original) == e.hash) return Have::Whole;
    }
    return Have::Foreign;
  }
  if (isMendedStub(bytes, static_cast<std::int64_t>(statusAt))) return Have::Begun;
  const std::size_t n = std::min(bytes.size(), e.firstLine.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == e.firstLine[i]) continue;
    if (i == statusAt && bytes[i] == kDroppedStatus) continue;
    return Have::Foreign;
  }
  return Have::Begun;
}

bool isBlankedLine(std::string_view bytes, const Expected& e) {
  if (bytes.size() != e.line.size()) return false;
  const std::size_t prefix = static_cast<std::size_t>(e.linePrefix);
  return bytes.substr(0, prefix) == lineEndPrefix(e.linePrefix) &&
         isStub(bytes.substr(prefix)) && bytes.ends_with("\r\n");
}

// Index line `e` stands whole (as written, or blanked by an earlier mending).
bool lineWhole(const Expected& e, const Bytes& index, bool& blanked) {
  const std::string_view bytes = index.at(e.lineAt, length(e.line));
  blanked = isBlankedLine(bytes, e);
  return bytes == e.line || blanked;
}

// How many bytes at the line's place agree with it.
std::int64_t lineAgreement(const Expected& e, const Bytes& index) {
  const std::string_view bytes = index.at(e.lineAt, length(e.line));
  std::size_t same = 0;
  while (same < bytes.size() && bytes[same] == e.line[same]) ++same;
  return static_cast<std::int64_t>(same);
}

// An index line as the host writes it: number (6), ";", user (4), ";",
// user (4), ";", offset digits; it must point at a header line of the same
// number and users at or after `from` and at most `upTo`.
bool isHostLine(std::string_view line, const Bytes& text, std::int64_t from, std::int64_t upTo,
                std::int64_t& offset) {
  if (line.size() < 18 || line.size() > 17 + 18 || line[6] != ';' || line[11] != ';' ||
      line[16] != ';')
    return false;
  offset = 0;
  for (std::size_t i = 17; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    offset = offset * 10 + (line[i] - '0');
  }
  const long number = indexLineNumber(line);
  if (number <= 0 || offset < from || offset > upTo || offset >= text.end()) return false;
  const std::string_view rest = text.at(offset, text.end() - offset);
  const std::string_view header = rest.substr(0, rest.find('\r'));
  if (!isHeaderLine(header)) return false;
  const BbsHeaderLine parsed = parseHeaderLine(header);
  return parsed.number == number && parsed.recipientField == line.substr(7, 4) &&
         parsed.senderField == line.substr(12, 4);
}

// An index line before the note's place that points at or after the
// note's place in the text: then what stands there is not only the import's.
bool baseIndexPointsPast(const Bytes& index, std::int64_t indexStart, std::int64_t textStart) {
  std::string_view lines = index.at(0, indexStart);
  while (!lines.empty()) {
    const std::size_t end = lines.find('\r');
    const std::string_view line = lines.substr(0, end);
    std::int64_t offset = 0;
    std::size_t digits = 0;
    for (std::size_t i = 17; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18;
         ++i, ++digits)
      offset = offset * 10 + (line[i] - '0');
    if (digits > 0 && offset >= textStart) return true;
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
    if (lines.starts_with("\n")) lines.remove_prefix(1);
  }
  return false;
}

// A note of the earlier version knew only the lengths: its cut is made
// only when the bytes at those places begin as the import wrote them.
Plan planEarlierNote(const BaseJournal& note, const Bytes& text, const Bytes& index) {
  const TailDecision decision = decideTailRepair(note, text.end(), index.end());
  if (decision.repair == TailRepair::Nothing) return Plan{};
  if (decision.repair == TailRepair::Unknown)
    return refuse("message.txt or message.ndx changed after an import of an earlier version stopped");
  std::string_view record = text.at(note.textLength, text.end() - note.textLength);
  if (record.starts_with("\r\n")) {
    record.remove_prefix(2);
  } else if (record.starts_with("\n")) {
    record.remove_prefix(1);
  }
  const std::string_view shape = ";;;xxxx;xxxx;";
  for (std::size_t i = 0; i < record.size() && i < shape.size(); ++i) {
    const bool fits = i == 0 ? (record[0] == ';' || record[0] == 'P')
                             : (shape[i] == 'x' || record[i] == shape[i]);
    if (!fits) return refuse("the bytes after the stopped import's place are not a record of it");
  }
  if (decision.repair == TailRepair::CutBoth &&
      index.at(note.indexLength, index.end() - note.indexLength).find("\r\n") !=
          std::string_view::npos)
    return refuse("message.ndx holds whole lines after the stopped import's place");
  Plan plan;
  plan.action = Plan::Action::CutBack;
  plan.textLength = decision.textLength;
  plan.indexLength = decision.indexLength;
  return plan;
}

// Writes `bytes` at `offset` unless they stand there already.
void overwrite(Plan& plan, const Bytes& file, bool inIndex, std::int64_t offset,
               std::string bytes) {
  if (bytes.empty() || file.at(offset, length(bytes)) == bytes) return;
  plan.overwrites.push_back({inIndex, offset, std::move(bytes)});
}

}  // namespace

TailRepairPlan planTailRepair(const BaseJournal& note, const std::vector<JournalEntry>& entries,
                              std::string_view textBytes, std::int64_t textFrom,
                              std::string_view indexBytes, std::int64_t indexFrom) {
  if (!note.inFlight()) return Plan{};
  const Bytes text{textBytes, textFrom};
  const Bytes index{indexBytes, indexFrom};
  const std::int64_t textStart = note.textLength;
  const std::int64_t indexStart = note.indexLength;
  if (textFrom > textStart || indexFrom != 0)
    return refuse("the note's places were not read");
  if (text.end() < textStart || index.end() < indexStart)
    return refuse("message.txt or message.ndx is shorter than before the stopped import");
  // No record an index line points at is ever cut or marked dropped.
  if (baseIndexPointsPast(index, indexStart, textStart))
    return refuse("an index line before the stopped import's place points at or after it");
  if (note.version == 1) return planEarlierNote(note, text, index);
  if (static_cast<std::int64_t>(entries.size()) != note.entryCount || entries.empty())
    return refuse("the note's entries do not match its first line");
  if (neededPrefix(text, textStart) != note.textPrefix ||
      neededPrefix(index, indexStart) != note.indexPrefix)
    return refuse("the bytes before the stopped import's place are not as its note says");

  std::vector<Expected> expected;
  std::int64_t recordAt = textStart;
  std::int64_t lineAt = indexStart;
  for (std::size_t r = 0; r < entries.size(); ++r) {
    const JournalEntry& entry = entries[r];
    Expected e;
    const int textPrefix = r == 0 ? note.textPrefix : 0;
    e.linePrefix = r == 0 ? note.indexPrefix : 0;
    e.recordAt = recordAt;
    e.recordLength = entry.recordLength;
    e.headerAt = recordAt + textPrefix;
    e.status = entry.status;
    e.hash = entry.recordHash;
    e.noteVersion = note.version;
    BbsHeaderLine header;
    header.status = entry.status;
    header.recipientField = entry.recipientField;
    header.senderField = entry.senderField;
    header.number = entry.number;
    e.firstLine = std::string(lineEndPrefix(textPrefix)) + formatHeaderLine(header) + "\r\n";
    MessageIndexLine line;
    line.number = entry.number;
    line.recipientField = entry.recipientField;
    line.senderField = entry.senderField;
    line.offset = e.headerAt;
    e.lineAt = lineAt;
    e.line = std::string(lineEndPrefix(e.linePrefix)) + formatIndexLine(line) + "\r\n";
    if (entry.number <= 0 || e.recordLength < length(e.firstLine))
      return refuse("entry " + std::to_string(r + 1) + " of the note cannot be a record");
    recordAt += e.recordLength;
    lineAt += length(e.line);
    expected.push_back(std::move(e));
  }
  if (recordAt - textStart != note.recordLength || lineAt - indexStart != note.indexLineLength)
    return refuse("the note's entries do not add up to its lengths");

  const std::size_t n = expected.size();
  const std::int64_t textEnd = text.end();
  const std::int64_t indexEnd = index.end();
  const std::int64_t wholeText = textStart + note.recordLength;
  const std::int64_t wholeIndex = indexStart + note.indexLineLength;

  // Leading index lines of ours that stand whole, and leading whole records.
  std::size_t wholeLines = 0;
  std::vector<bool> blanked(n, false);
  for (bool b = false; wholeLines < n && lineWhole(expected[wholeLines], index, b); ++wholeLines)
    blanked[wholeLines] = b;
  std::size_t wholeRecords = 0;
  while (wholeRecords < n && recordHave(expected[wholeRecords], text, textEnd) == Have::Whole)
    ++wholeRecords;

  if (wholeRecords == n && wholeLines == n && textEnd == wholeText && indexEnd == wholeIndex)
    return Plan{};

  // Only ours after the note's places: a prefix of what the import meant to
  // write, in each file.
  const std::int64_t partialLine =
      wholeLines < n ? lineAgreement(expected[wholeLines], index) : 0;
  const std::int64_t oursInIndex =
      wholeLines < n ? expected[wholeLines].lineAt + partialLine : wholeIndex;
  const bool onlyOursInIndex = indexEnd == oursInIndex;
  bool onlyOursInText = textEnd == wholeText;
  if (wholeRecords < n) {
    const Have next = recordHave(expected[wholeRecords], text, textEnd);
    onlyOursInText = next == Have::Absent || next == Have::Begun;
  }
  if (onlyOursInIndex && onlyOursInText) {
    Plan plan;
    plan.action = Plan::Action::CutBack;
    plan.textLength = textStart;
    plan.indexLength = indexStart;
    return plan;
  }

  // The host wrote after what the import left. Its first index line
  // follows ours, and begins where the part of our cut line ends (or after
  // the blanks an earlier mending put there).
  const std::int64_t lineStart = wholeLines < n ? expected[wholeLines].lineAt : wholeIndex;
  std::vector<std::int64_t> candidates;
  if (wholeLines < n) {
    const Expected& cut = expected[wholeLines];
    const std::string_view there = index.at(lineStart, indexEnd - lineStart);
    const std::size_t stubEnd = there.find('\r', static_cast<std::size_t>(cut.linePrefix));
    if (stubEnd != std::string_view::npos) {
      std::size_t size = stubEnd + 1;
      if (size < there.size() && there[size] == '\n') ++size;
      const std::string_view stub = there.substr(0, size);
      if (static_cast<std::int64_t>(size) < length(cut.line) &&
          stub.substr(0, static_cast<std::size_t>(cut.linePrefix)) ==
              lineEndPrefix(cut.linePrefix) &&
          isStub(stub.substr(static_cast<std::size_t>(cut.linePrefix))))
        candidates.push_back(static_cast<std::int64_t>(size));
    }
  }
  for (std::int64_t j = 0; j <= partialLine; ++j) candidates.push_back(j);
  std::int64_t ourLineBytes = -1;
  std::int64_t hostRecord = 0;
  for (std::int64_t j : candidates) {
    const std::string_view rest = index.at(lineStart + j, indexEnd - lineStart - j);
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) continue;
    if (isHostLine(rest.substr(0, end), text, textStart, wholeText, hostRecord)) {
      ourLineBytes = j;
      break;
    }
  }
  if (ourLineBytes < 0)
    return refuse("message.ndx holds lines after the stopped import that are neither its own "
                  "nor the host's");

  Plan plan;
  plan.action = Plan::Action::Mend;
  for (std::size_t r = 0; r < n; ++r) {
    const Expected& e = expected[r];
    const std::int64_t avail = std::clamp<std::int64_t>(hostRecord - e.recordAt, 0, e.recordLength);
    const std::int64_t prefix = e.headerAt - e.recordAt;
    bool kept = false;
    if (avail == e.recordLength) {
      if (recordHave(e, text, hostRecord) != Have::Whole)
        return refuse("record " + std::to_string(r + 1) + " of the stopped import is not as its "
                      "note says");
      const bool marked = text.at(e.headerAt, 1) == std::string_view(&kDroppedStatus, 1);
      if (r < wholeLines && !blanked[r] && !marked) {
        kept = true;
        ++plan.keptRecords;
      } else {
        overwrite(plan, text, false, e.headerAt, std::string(1, kDroppedStatus));
        ++plan.droppedRecords;
      }
    } else if (avail > 0) {
      if (recordHave(e, text, hostRecord) != Have::Begun)
        return refuse("record " + std::to_string(r + 1) + " of the stopped import is not as its "
                      "note says");
      const std::string_view bytes = text.at(e.recordAt, avail);
      const std::int64_t firstLine = length(e.firstLine);
      if (isMendedStub(bytes, prefix)) {
        ++plan.droppedRecords;
      } else if (avail >= firstLine) {
        overwrite(plan, text, false, e.headerAt, std::string(1, kDroppedStatus));
        const std::int64_t rest = avail - firstLine;
        if (rest == 1) {
          overwrite(plan, text, false, hostRecord - 1, "\r");
        } else if (rest >= 2 && !bytes.ends_with("\r\n")) {
          overwrite(plan, text, false, hostRecord - 2, "\r\n");
        }
        ++plan.droppedRecords;
      } else if (avail > prefix) {
        // Cut inside its header line: what there is of it becomes a line end.
        overwrite(plan, text, false, e.headerAt, lineEndStub(avail - prefix));
        ++plan.droppedRecords;
      }
    }
    if (r < wholeLines && !kept && !blanked[r]) {
      const std::int64_t from = e.lineAt + e.linePrefix;
      overwrite(plan, index, true, from,
                std::string(static_cast<std::size_t>(e.lineAt + length(e.line) - 2 - from), ' '));
    }
  }
  if (wholeLines < n && ourLineBytes > expected[wholeLines].linePrefix) {
    const Expected& cut = expected[wholeLines];
    const std::int64_t from = cut.lineAt + cut.linePrefix;
    const std::string_view part = index.at(from, ourLineBytes - cut.linePrefix);
    if (!isStub(part)) overwrite(plan, index, true, from, lineEndStub(ourLineBytes - cut.linePrefix));
  }
  return plan;
}

std::string withOverwrites(std::string bytes, std::int64_t from, bool inIndex,
                           const TailRepairPlan& plan) {
  for (const TailRepairPlan::Overwrite& change : plan.overwrites) {
    if (change.inIndex != inIndex) continue;
    const std::int64_t at = change.offset - from;
    if (at < 0 || at + length(change.bytes) > length(bytes)) continue;
    bytes.replace(static_cast<std::size_t>(at), change.bytes.size(), change.bytes);
  }
  return bytes;
}
