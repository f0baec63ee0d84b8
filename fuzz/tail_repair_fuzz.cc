// Recovery of an import that stopped: the note (tolvar.jnl) read from any
// bytes, and the plan made for files an import left in any state, with the
// host's writing after it and bytes damaged anywhere. Properties:
//  - no byte before the import's place, and none of the host's, is changed;
//  - a recovery never removes a record that a kept index line points at:
//    each line of the repaired index that pointed at a header line still
//    points at the same live header line, and a cut leaves only lines that
//    point before the cut;
//  - the host's message is never cut away;
//  - files that only a stop shaped (no damage) are always put right, never
//    refused;
//  - a plan applied once needs nothing more.
//
// Input byte 0: records in flight (1-6); byte 1: bit 0 the host writes a
// message after the stop, bit 1 a byte is damaged, bit 2 the host's last
// line lacks its line end; bytes 2-3 and 4-5: how much of the records and
// of the index lines reached the disk; bytes 6-7: where the damage is. The
// rest is the records' body text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/base_journal.h"
#include "common/message_base.h"
#include "common/tail_repair.h"
#include "fuzz/fuzz_support.h"
#include "tolvar/header_line_guard.h"

using fuzz_support::check;

namespace {

std::string indexLineOf(long number, const std::string& recipient, std::int64_t offset) {
  MessageIndexLine line;
  line.number = number;
  line.recipientField = recipient;
  line.senderField = "0003";
  line.offset = offset;
  return formatIndexLine(line) + "\r\n";
}

// The offset an index line gives from column 18; -1 when none.
long long lineOffset(const std::string& line) {
  long long offset = 0;
  std::size_t digits = 0;
  for (std::size_t i = 17; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 12;
       ++i, ++digits)
    offset = offset * 10 + (line[i] - '0');
  return digits > 0 ? offset : -1;
}

// An index line that is not blanks and points at a header line.
struct Pointing {
  std::size_t end = 0;  // where the line ends in the index
  std::string line;
  std::string header;
};

std::vector<Pointing> pointedHeaders(const std::string& text, const std::string& index) {
  std::vector<Pointing> found;
  for (const fuzz_support::DosLine& line : fuzz_support::dosLines(index)) {
    if (line.text.find_first_not_of(' ') == std::string::npos) continue;
    const long long offset = lineOffset(line.text);
    if (offset < 0 || offset >= static_cast<long long>(text.size())) continue;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::string header = text.substr(at, text.find('\r', at) - at);
    if (isHeaderLine(header)) found.push_back({line.offset + line.text.size(), line.text, header});
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Any bytes as a note: read as a note or as damage, never more.
  {
    const JournalFile raw = decodeJournalFile(input);
    if (raw.state == JournalFile::State::Read && raw.journal.entryCount > 0)
      check(raw.entries.size() == static_cast<std::size_t>(raw.journal.entryCount),
            "a read note has all its entries", input);
  }
  if (size < 8) return 0;
  const int count = 1 + data[0] % 6;
  const bool hostWrites = data[1] & 1;
  const bool damaged = data[1] & 2;
  const bool unendedHostLine = data[1] & 4;
  const std::size_t textPart = static_cast<std::size_t>(data[2] | data[3] << 8);
  const std::size_t indexPart = static_cast<std::size_t>(data[4] | data[5] << 8);
  const std::size_t damageAt = static_cast<std::size_t>(data[6] | data[7] << 8);
  const std::string_view body = input.substr(8);

  // The base: two host records; then the import's records as it builds them.
  std::string text = ";;;0000;0001;1\r\n  first\r\n;;;0000;0001;2\r\n  second";
  if (!unendedHostLine) text += "\r\n";
  std::string index = indexLineOf(1, "0000", 0) + indexLineOf(2, "0000", 16);
  BaseJournal note;
  note.textLength = static_cast<std::int64_t>(text.size());
  note.indexLength = static_cast<std::int64_t>(index.size());
  note.textPrefix = unendedHostLine ? 2 : 0;
  std::vector<JournalEntry> entries;
  std::string records;
  std::string lines;
  const std::size_t piece = body.size() / static_cast<std::size_t>(count) + 1;
  for (int r = 0; r < count; ++r) {
    const long number = 3 + r;
    const std::string recipient = r % 2 ? "0005" : "0000";
    std::string record = r == 0 && unendedHostLine ? "\r\n" : "";
    const std::int64_t headerAt = note.textLength + static_cast<std::int64_t>(records.size() + record.size());
    record += (r % 3 == 2 ? "P;;" : ";;;") + recipient + ";0003;" + std::to_string(number) + "\r\n";
    HeaderLineGuard guard;
    guard.pass("             To:  All\r\n", record);
    guard.pass(body.substr(std::min(body.size(), piece * static_cast<std::size_t>(r)), piece), record);
    guard.pass("\r\n   \xFE Via Tolvar v1.0c\r\n", record);
    guard.finish(record);
    JournalEntry entry;
    entry.number = number;
    entry.status = r % 3 == 2 ? 'P' : ';';
    entry.recipientField = recipient;
    entry.senderField = "0003";
    entry.recordLength = static_cast<std::int64_t>(record.size());
    entry.recordHash = recordHash(record);
    entries.push_back(entry);
    note.layoutHash = addToLayoutHash(note.layoutHash, entry);
    lines += indexLineOf(number, recipient, headerAt);
    records += record;
  }
  note.recordLength = static_cast<std::int64_t>(records.size());
  note.indexLineLength = static_cast<std::int64_t>(lines.size());
  note.entryCount = count;

  // What reached the disk, then what the host wrote after it.
  const std::size_t ourText = textPart % (records.size() + 1);
  const std::size_t ourIndex = indexPart % (lines.size() + 1);
  text += records.substr(0, ourText);
  index += lines.substr(0, ourIndex);
  std::size_t hostRecordAt = std::string::npos;
  std::size_t hostLineAt = std::string::npos;
  if (hostWrites) {
    hostRecordAt = text.size();
    hostLineAt = index.size();
    text += ";;;0007;0001;241\r\n  A caller's message.\r\n";
    std::string hostLine = indexLineOf(241, "0007", static_cast<std::int64_t>(hostRecordAt));
    hostLine.replace(12, 4, "0001");
    index += hostLine;
  }
  const std::string hostRecord = hostWrites ? text.substr(hostRecordAt) : "";
  const std::string hostLine = hostWrites ? index.substr(hostLineAt) : "";
  if (damaged) {
    std::string& file = damageAt & 1 ? index : text;
    if (!file.empty()) file[(damageAt >> 1) % file.size()] ^= 0x11;
  }

  const TailRepairPlan plan = planTailRepair(note, entries, text, 0, index, 0);
  const std::size_t textStart = static_cast<std::size_t>(note.textLength);
  const std::size_t indexStart = static_cast<std::size_t>(note.indexLength);
  using Action = TailRepairPlan::Action;
  if (!damaged) check(plan.action != Action::Refuse, "a stop alone is always put right", plan.reason);

  if (plan.action == Action::CutBack) {
    check(plan.textLength == note.textLength && plan.indexLength == note.indexLength,
          "a cut goes back to the import's place");
    for (const fuzz_support::DosLine& line : fuzz_support::dosLines(index.substr(0, indexStart)))
      check(lineOffset(line.text) < static_cast<long long>(textStart),
            "a line kept points before the cut", line.text);
    const bool hostIntact = hostWrites && text.compare(hostRecordAt, hostRecord.size(), hostRecord) == 0 &&
                            index.compare(hostLineAt, hostLine.size(), hostLine) == 0;
    check(!hostIntact, "the host's message is never cut away", index);
    const TailRepairPlan again = planTailRepair(note, entries, text.substr(0, textStart), 0,
                                                index.substr(0, indexStart), 0);
    check(again.action == Action::CutBack || again.action == Action::Nothing, "a cut needs nothing more");
  }

  if (plan.action == Action::Mend) {
    for (const TailRepairPlan::Overwrite& change : plan.overwrites) {
      const std::size_t at = static_cast<std::size_t>(change.offset);
      const std::size_t end = at + change.bytes.size();
      if (change.inIndex) {
        check(at >= indexStart && end <= index.size(), "index changes stay in the import's part");
        check(!hostWrites || end <= hostLineAt || damaged, "the host's index line is kept");
      } else {
        check(at >= textStart && end <= text.size(), "text changes stay in the import's part");
        check(!hostWrites || end <= hostRecordAt || damaged, "the host's record is kept");
      }
    }
    const std::string newText = withOverwrites(text, 0, false, plan);
    const std::string newIndex = withOverwrites(index, 0, true, plan);
    check(newText.size() == text.size() && newIndex.size() == index.size(), "mending moves nothing");
    // Each line after the base that stands points at a live header line of
    // its own number; every line that did so before, of the base or the
    // host's, still does.
    const std::vector<Pointing> after = pointedHeaders(newText, newIndex);
    for (const Pointing& now : after) {
      if (now.end - now.line.size() < indexStart) continue;  // the base's, as it was
      check(now.header[0] != kDroppedStatus, "a line that stands points at a live record", now.line);
      check(parseHeaderLine(now.header).number == indexLineNumber(now.line),
            "a line that stands points at its own record", now.line);
    }
    for (const Pointing& old : pointedHeaders(text, index)) {
      const std::size_t start = old.end - old.line.size();
      const bool baseOrHost = old.end <= indexStart || (hostWrites && start >= hostLineAt);
      if (!baseOrHost || old.header[0] == kDroppedStatus ||
          parseHeaderLine(old.header).number != indexLineNumber(old.line))
        continue;
      bool stands = false;
      for (const Pointing& now : after)
        stands = stands || (now.end == old.end && now.line == old.line && now.header == old.header);
      check(stands, "a line of the base or the host's stands as it stood", old.line);
    }
    const TailRepairPlan again = planTailRepair(note, entries, newText, 0, newIndex, 0);
    check(again.action != Action::Mend || again.overwrites.empty(), "mended once is mended",
          newIndex);
  }
  return 0;
}
