/*
 * Turns a switch note into text and back, and decides how a switch that stopped midway goes on.
 * The caller judges each new file with judgeSwitchFile and hands both states to planPackSwitch,
 * which answers with an action and flags. Nothing here opens, renames or removes a file; that is
 * left to the caller.
 */
#include "common/pack_switch.h"

#include <cinttypes>
#include <cstdio>

SwitchFileHasher::SwitchFileHasher(int version) : version_(version) {}

// One hasher is fed, chosen by version, and value() must choose by the same test.
void SwitchFileHasher::add(std::string_view bytes) {
  if (version_ == 1) {
    words_.add(bytes);
  } else {
    lanes_.add(bytes);
  }
}

std::uint64_t SwitchFileHasher::value() const { return version_ == 1 ? words_.value() : lanes_.value(); }

std::uint64_t switchFileHash(int version, std::string_view bytes) {
  SwitchFileHasher hasher(version);
  hasher.add(bytes);
  return hasher.value();
}

std::string encodePackSwitch(const PackSwitch& note) {
  char line[160];
  std::snprintf(line, sizeof line, "tolvar switch %d text %019" PRId64 " %016" PRIx64
                " index %019" PRId64 " %016" PRIx64,
                note.version, note.textLength, note.textHash, note.indexLength, note.indexHash);
  // Copied out because the buffer is used again for the check, which covers this text but not the
  // journal line before it.
  const std::string files = line;
  std::snprintf(line, sizeof line, " check %016" PRIx64 "\r\n", contentHash(files));
  return encodeBaseJournal(note.journal) + files + line;
}

bool decodePackSwitch(std::string_view bytes, PackSwitch& note) {
  note = PackSwitch{};
  PackSwitch read;
  const std::size_t end = bytes.find("\r\n");
  if (end == std::string_view::npos || !decodeBaseJournal(bytes, read.journal)) return false;
  const std::string files(bytes.substr(end + 2));
  // sscanf tolerates short numbers and extra blanks and does not read the check, so its result is
  // provisional until the note is encoded again and compared.
  if (std::sscanf(files.c_str(),
                  "tolvar switch %1d text %19" SCNd64 " %16" SCNx64 " index %19" SCNd64
                  " %16" SCNx64,
                  &read.version, &read.textLength, &read.textHash, &read.indexLength,
                  &read.indexHash) != 5 ||
      read.version < 1 || read.version > kSwitchVersion || read.textLength < 0 ||
      read.indexLength < 0)
    return false;
  // Every byte as it was written, the check included.
  if (!bytes.starts_with(encodePackSwitch(read))) return false;
  note = read;
  return true;
}

SwitchFile judgeSwitchFile(bool newNameThere, bool asNoted) {
  if (newNameThere) return asNoted ? SwitchFile::New : SwitchFile::Damaged;
  return asNoted ? SwitchFile::Switched : SwitchFile::Lost;
}

SwitchPlan planPackSwitch(SwitchFile text, SwitchFile index) {
  SwitchPlan plan;
  using F = SwitchFile;
  if (text == F::Damaged || index == F::Damaged) {
    plan.reason = text == F::Damaged ? "message.txt.new is not the file the pack wrote"
                                     : "message.ndx.new is not the file the pack wrote";
    return plan;
  }
  const auto there = [](F file) { return file == F::New || file == F::Switched; };
  // Both new files exist under one name or the other, so the switch can be completed. With the
  // text Switched and the index New, just the index is renamed.
  if (there(text) && there(index)) {
    plan.action = SwitchPlan::Action::Finish;
    plan.renameText = text == F::New;
    plan.renameIndex = index == F::New;
    return plan;
  }
  // The old index is still in place, so the old base can stay. Had the index been switched, the
  // case would fall through to Refuse.
  if (text == F::Lost && index != F::Switched) {
    plan.action = SwitchPlan::Action::Abandon;
    plan.removeNewIndex = index == F::New;
    plan.reason = "the packed message.txt never reached the disk";
    return plan;
  }
  if (index == F::Lost && text == F::New) {
    plan.action = SwitchPlan::Action::Abandon;
    plan.removeNewText = true;
    plan.reason = "the packed message.ndx never reached the disk";
    return plan;
  }
  // Two pairs are left, Lost with Switched and Switched with Lost: half the base is new and its
  // partner is gone. The action stays at its default, Refuse.
  plan.reason = text == F::Lost
                    ? "message.ndx is the packed one but message.txt is not"
                    : "message.txt is the packed one but message.ndx is not; deleting message.ndx "
                      "lets the next run rebuild it from message.txt";
  return plan;
}
