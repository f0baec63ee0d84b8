// The switch of a stopped pack: the switch note (message.swap) read from
// any bytes, and the plan made for new files in any state (whole, cut,
// emptied, garbled, missing, already renamed). Properties: a switch never
// installs a file other than the one its note names (so never one shorter
// than the note says), a pack is given up only while both files under
// their own names are the old ones, and a note read back is the note
// written.
//
// Input byte 0: what became of message.txt.new (low nibble) and of
// message.ndx.new (high nibble); byte 1: where a garbled byte is. The rest
// is the new text, then the new index (split in the middle).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base_journal.h"
#include "common/pack_switch.h"
#include "fuzz/fuzz_support.h"

using fuzz_support::check;

namespace {

// One file of the switch as the disk holds it.
struct SwitchedFile {
  bool newThere = true;
  std::string underNewName;
  std::string underOwnName;
};

SwitchedFile after(int what, const std::string& packed, std::size_t garbleAt) {
  SwitchedFile file{true, packed, "the old file\r\n"};
  switch (what % 6) {
    case 1: file.underNewName.resize(packed.size() / 2); break;
    case 2: file.underNewName.clear(); break;
    case 3:
      if (!packed.empty()) file.underNewName[garbleAt % packed.size()] ^= 0x20;
      break;
    case 4: file.newThere = false; break;  // never reached the disk
    case 5:                                // already renamed into place
      file.newThere = false;
      file.underOwnName = packed;
      break;
    default: break;
  }
  return file;
}

bool asNoted(const std::string& bytes, std::int64_t length, std::uint64_t hash) {
  return static_cast<std::int64_t>(bytes.size()) == length && switchFileHash(kSwitchVersion, bytes) == hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  PackSwitch read;
  if (decodePackSwitch(input, read))
    check(encodePackSwitch(read) == input.substr(0, encodePackSwitch(read).size()),
          "a switch note reads back as written", input);
  if (size < 2) return 0;
  const std::string_view rest = input.substr(2);
  const std::string packedText(rest.substr(0, rest.size() / 2));
  const std::string packedIndex(rest.substr(rest.size() / 2));
  PackSwitch note;
  note.textLength = static_cast<std::int64_t>(packedText.size());
  note.textHash = switchFileHash(note.version, packedText);
  note.indexLength = static_cast<std::int64_t>(packedIndex.size());
  note.indexHash = switchFileHash(note.version, packedIndex);
  PackSwitch back;
  check(decodePackSwitch(encodePackSwitch(note), back) && back == note, "the note round-trips");

  const SwitchedFile text = after(data[0] & 15, packedText, data[1]);
  const SwitchedFile index = after(data[0] >> 4, packedIndex, data[1]);
  const auto judged = [](const SwitchedFile& file, std::int64_t length, std::uint64_t hash) {
    return judgeSwitchFile(file.newThere,
                           asNoted(file.newThere ? file.underNewName : file.underOwnName, length, hash));
  };
  const SwitchPlan plan = planPackSwitch(judged(text, note.textLength, note.textHash),
                                         judged(index, note.indexLength, note.indexHash));
  if (plan.action == SwitchPlan::Action::Finish) {
    const std::string installedText = plan.renameText ? text.underNewName : text.underOwnName;
    const std::string installedIndex = plan.renameIndex ? index.underNewName : index.underOwnName;
    check(!plan.renameText || text.newThere, "only a file that is there is renamed");
    check(!plan.renameIndex || index.newThere, "only a file that is there is renamed");
    check(asNoted(installedText, note.textLength, note.textHash), "the text installed is the pack's");
    check(asNoted(installedIndex, note.indexLength, note.indexHash), "the index installed is the pack's");
  }
  if (plan.action == SwitchPlan::Action::Abandon) {
    check(!asNoted(text.underOwnName, note.textLength, note.textHash) ||
              packedText == text.underOwnName,
          "a pack is given up only over the old text");
    check(!asNoted(index.underOwnName, note.indexLength, note.indexHash) ||
              packedIndex == index.underOwnName,
          "a pack is given up only over the old index");
    check(!plan.removeNewText || text.newThere, "only a file that is there is removed");
    check(!plan.removeNewIndex || index.newThere, "only a file that is there is removed");
  }
  return 0;
}
