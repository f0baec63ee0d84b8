#pragma once
// message.swap: what a pack writes once its new files (message.txt.new and
// message.ndx.new) are whole on the disk, before it renames them over the
// old ones. It holds the note (tolvar.jnl) that goes with the packed base,
// and the length and a hash of each new file, so that the run that finishes
// a switch a stopped pack began installs only the very files that pack
// wrote.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/base_journal.h"

// The version of the switch notes a pack writes. A note of version 1 (an
// older Purnox) hashes the new files with ContentHasher; one of version 2
// with LaneHasher. Both are read.
constexpr int kSwitchVersion = 2;

struct PackSwitch {
  int version = kSwitchVersion;
  BaseJournal journal;
  std::int64_t textLength = 0;
  std::uint64_t textHash = 0;
  std::int64_t indexLength = 0;
  std::uint64_t indexHash = 0;
  bool operator==(const PackSwitch&) const = default;
};

// The hash a switch note of `version` gives each new file: ContentHasher's
// for version 1, LaneHasher's for version 2. Bytes hashed in pieces give the
// hash of the whole.
class SwitchFileHasher {
 public:
  explicit SwitchFileHasher(int version = kSwitchVersion);
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  int version_;
  ContentHasher words_;
  LaneHasher lanes_;
};
std::uint64_t switchFileHash(int version, std::string_view bytes);

std::string encodePackSwitch(const PackSwitch& note);
// False when `bytes` is not a whole switch note (a damaged one).
bool decodePackSwitch(std::string_view bytes, PackSwitch& note);

// Where one of the two files of a switch stands.
enum class SwitchFile {
  New,       // the new file is there under its .new name, as noted
  Switched,  // no .new file, and the file under its own name is the new one
  Lost,      // no .new file, and the file under its own name is not the new one
  Damaged,   // a .new file that is not the one noted
};

// Where one file stands, from what was found: whether its .new name is
// there, and whether the file read (the .new one when it is there, else the
// one under its own name) has the length and hash the note gives.
SwitchFile judgeSwitchFile(bool newNameThere, bool asNoted);

// What the next run does with a switch that began.
struct SwitchPlan {
  enum class Action {
    Finish,   // rename what is New into place, write the note, drop message.swap
    Abandon,  // the new text (or index) never reached the disk, and nothing was
              // switched that needs it: remove the other .new file and
              // message.swap; the old base stays as it was
    Refuse,   // nothing is changed; the conference waits for the sysop
  };
  Action action = Action::Refuse;
  bool renameText = false;
  bool renameIndex = false;
  bool removeNewText = false;
  bool removeNewIndex = false;
  std::string reason;  // Refuse, Abandon: what was found
};
SwitchPlan planPackSwitch(SwitchFile text, SwitchFile index);
