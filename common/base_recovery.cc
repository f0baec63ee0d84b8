#include "common/base_recovery.h"

#include <algorithm>
#include <cerrno>

#include "common/base_journal.h"
#include "common/conference.h"
#include "common/message_base.h"
#include "common/pack_switch.h"
#include "common/tail_repair.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/files.h"

namespace {

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() &&
         platform::sameNameIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

// Temporary files of ours: N.msg.tmp of an export, tolvar.dat.tmp of a state
// file, tolvar.jnl.tmp and message.swap.tmp.
bool isOwnTemporary(std::string_view name) {
  return endsWithIgnoringCase(name, ".msg.tmp") ||
         platform::sameNameIgnoringCase(name, std::string(kStateFileName) + kStagedSuffix) ||
         platform::sameNameIgnoringCase(name, std::string(kPackSwitchName) + kStagedSuffix);
}

void alert(RunLog& log, const std::string& conferenceDir, std::string_view what) {
  log.line(logmark::kAlert, "  INFO ALERT  " + conferenceDir + "  " + std::string(what));
}

// The bytes of a file from `from` (at most 2 before `at`) to its end.
bool readTail(const std::string& dosPath, std::int64_t at, std::string& bytes, std::int64_t& from) {
  bytes.clear();
  from = std::max<std::int64_t>(0, at - 2);
  platform::File file = platform::File::open(dosPath, platform::File::Mode::Read);
  if (!file.ok()) return platform::lastFailure().code == ENOENT && at == 0;
  const std::int64_t length = file.length();
  if (length < 0) return false;
  if (length > from) bytes = file.readAt(from, static_cast<std::size_t>(length - from));
  return !file.readFailed();
}

// Applies a plan's changes to one file and brings them to the disk.
bool changeFile(const std::string& dosPath, const TailRepairPlan& plan, bool inIndex,
                std::int64_t cutTo) {
  platform::File file = platform::File::open(dosPath, platform::File::Mode::ReadWrite);
  if (!file.ok()) return false;
  bool done = true;
  if (plan.action == TailRepairPlan::Action::CutBack) {
    done = file.length() <= cutTo || file.truncate(cutTo);
  } else {
    for (const TailRepairPlan::Overwrite& change : plan.overwrites)
      if (change.inIndex == inIndex) done = done && file.writeAt(change.offset, change.bytes);
  }
  done = done && file.sync();
  return file.close() && done;
}

// A stopped import as the files and its note show it, and the plan for it.
struct TailState {
  BaseJournal journal;
  TailRepairPlan plan;
  std::int64_t textEnd = 0;   // the files' lengths as read
  std::int64_t indexEnd = 0;
};

// Reads the note and the files' ends, and plans; false, with the error line
// shown, when the conference must wait.
bool planTail(const std::string& conferenceDir, console::Screen& screen, RunLog& log,
              TailState& state) {
  const std::string notePath = conferenceDir + kBaseJournalName;
  const JournalFile note = readJournalFile(conferenceDir);
  if (note.state == JournalFile::State::Unreadable) {
    reportFileError(screen, log, "ERROR " + notePath + " cannot be read !", note.failure);
    return false;
  }
  if (note.state == JournalFile::State::Damaged) {
    // Without a note it can trust, recovery cannot tell what a stopped run
    // left: nothing is changed until the sysop has looked.
    reportFileError(screen, log, "ERROR " + notePath + " is damaged - conference not processed !",
                    platform::IoFailure{platform::hostPath(notePath), EINVAL, note.damage});
    return false;
  }
  state.journal = note.journal;
  if (!state.journal.inFlight()) return true;
  const std::string textPath = conferenceDir + kMessageTextName;
  const std::string indexPath = conferenceDir + kMessageIndexName;
  std::string text;
  std::string index;
  std::int64_t textFrom = 0;
  std::int64_t indexFrom = 0;
  if (!readTail(textPath, state.journal.textLength, text, textFrom)) {
    reportFileError(screen, log, "ERROR " + textPath + " cannot be read !", platform::lastFailure());
    return false;
  }
  // The whole index: no line of it before the note's place may point into
  // what recovery changes.
  if (!readTail(indexPath, 0, index, indexFrom)) {
    reportFileError(screen, log, "ERROR " + indexPath + " cannot be read !", platform::lastFailure());
    return false;
  }
  state.textEnd = textFrom + static_cast<std::int64_t>(text.size());
  state.indexEnd = indexFrom + static_cast<std::int64_t>(index.size());
  state.plan = planTailRepair(state.journal, note.entries, text, textFrom, index, indexFrom);
  if (state.plan.action != TailRepairPlan::Action::Refuse) return true;
  reportFileError(screen, log,
                  "ERROR " + textPath + " does not fit tolvar.jnl - conference not processed !",
                  platform::IoFailure{platform::hostPath(notePath), EINVAL, state.plan.reason});
  return false;
}

// `left` gets the note as the repair leaves it on the disk.
bool repairTail(const std::string& conferenceDir, console::Screen& screen, RunLog& log,
                BaseJournal& left) {
  TailState state;
  if (!planTail(conferenceDir, screen, log, state)) return false;
  BaseJournal& journal = state.journal;
  if (!journal.inFlight()) {
    left = journal;
    return true;
  }
  const std::string notePath = conferenceDir + kBaseJournalName;
  const std::string textPath = conferenceDir + kMessageTextName;
  const std::string indexPath = conferenceDir + kMessageIndexName;
  const TailRepairPlan& plan = state.plan;
  switch (plan.action) {
    case TailRepairPlan::Action::Nothing:
    case TailRepairPlan::Action::Refuse:
      break;
    case TailRepairPlan::Action::CutBack:
    case TailRepairPlan::Action::Mend:
      // The index first: the note can put right a record without its line,
      // not a line without its record. Both reach the disk before the note
      // lets go of them.
      if (!changeFile(indexPath, plan, true, plan.indexLength)) {
        reportFileError(screen, log, "ERROR " + indexPath + " cannot be written !",
                        platform::lastFailure());
        return false;
      }
      if (!changeFile(textPath, plan, false, plan.textLength)) {
        reportFileError(screen, log, "ERROR " + textPath + " cannot be written !",
                        platform::lastFailure());
        return false;
      }
      if (plan.action == TailRepairPlan::Action::CutBack) {
        alert(log, conferenceDir, "removed a record that a stopped run left without its index line");
        journal.textLength = plan.textLength;
        journal.indexLength = plan.indexLength;
      } else {
        if (plan.droppedRecords > 0)
          alert(log, conferenceDir,
                "marked" + console::numberItem(plan.droppedRecords) +
                    "records of a stopped import dropped; the host had written after them");
        journal.textLength = state.textEnd;
        journal.indexLength = state.indexEnd;
      }
      journal.knownIndex = KnownIndex{};
      break;
  }
  journal.recordLength = 0;
  journal.indexLineLength = 0;
  journal.entryCount = 0;
  journal.layoutHash = 0;
  journal.textPrefix = 0;
  journal.indexPrefix = 0;
  journal.version = kBaseJournalVersion;
  if (!writeBaseJournal(conferenceDir, journal)) {
    reportFileError(screen, log, "ERROR " + notePath + " cannot be written !",
                    platform::lastFailure());
    return false;
  }
  // As a reader of the note would find it.
  decodeBaseJournal(encodeBaseJournal(journal), left);
  return true;
}

}  // namespace

namespace {

enum class FileMatch { Same, Differs, Unreadable };

// Whether the file holds exactly `length` bytes with the hash `hash`, as a
// switch note of `version` hashes them.
FileMatch fileMatches(const std::string& dosPath, std::int64_t length, std::uint64_t hash,
                      int version) {
  platform::File file = platform::File::open(dosPath, platform::File::Mode::Read);
  if (!file.ok()) return platform::lastFailure().code == ENOENT ? FileMatch::Differs
                                                                : FileMatch::Unreadable;
  if (file.length() != length) return FileMatch::Differs;
  SwitchFileHasher hasher(version);
  constexpr std::size_t kBlock = 1 << 20;
  std::string block;
  for (std::int64_t at = 0; at < length; at += static_cast<std::int64_t>(block.size())) {
    block = file.readAt(at, kBlock);
    if (file.readFailed()) return FileMatch::Unreadable;
    if (block.empty()) return FileMatch::Differs;
    hasher.add(block);
  }
  return hasher.value() == hash ? FileMatch::Same : FileMatch::Differs;
}

// Where one file of a switch stands; false when it cannot be read.
bool judgeFileOnDisk(const std::string& newPath, const std::string& ownPath, std::int64_t length,
                     std::uint64_t hash, int version, SwitchFile& judged) {
  const bool newThere = platform::fileLength(newPath) >= 0;
  const FileMatch match = fileMatches(newThere ? newPath : ownPath, length, hash, version);
  if (match == FileMatch::Unreadable) return false;
  judged = ::judgeSwitchFile(newThere, match == FileMatch::Same);
  return true;
}

bool removeAndSync(const std::string& dosPath) {
  return platform::deleteFile(dosPath) && platform::syncDirectoryOf(dosPath);
}

// A switch that began, as its note and the files show it, and the plan for
// it; false, with the error line shown, when the conference must wait.
struct SwitchState {
  PackSwitch note;
  SwitchPlan plan;
};

bool planSwitch(const std::string& conferenceDir, console::Screen& screen, RunLog& log,
                SwitchState& state) {
  const std::string switchPath = conferenceDir + kPackSwitchName;
  std::string bytes;
  if (!platform::readFile(switchPath, bytes)) {
    reportFileError(screen, log, "ERROR " + switchPath + " cannot be read !", platform::lastFailure());
    return false;
  }
  if (!decodePackSwitch(bytes, state.note)) {
    reportFileError(screen, log, "ERROR " + switchPath + " is damaged - conference not processed !",
                    platform::IoFailure{platform::hostPath(switchPath), EINVAL,
                                        "not a whole switch note of a pack"});
    return false;
  }
  const std::string textPath = conferenceDir + kMessageTextName;
  SwitchFile text = SwitchFile::Lost;
  SwitchFile index = SwitchFile::Lost;
  if (!judgeFileOnDisk(conferenceDir + kPackTextName, textPath, state.note.textLength,
                       state.note.textHash, state.note.version, text) ||
      !judgeFileOnDisk(conferenceDir + kPackIndexName, conferenceDir + kMessageIndexName,
                       state.note.indexLength, state.note.indexHash, state.note.version, index)) {
    reportFileError(screen, log, "ERROR can't finish the pack of " + textPath + " !",
                    platform::lastFailure());
    return false;
  }
  state.plan = planPackSwitch(text, index);
  if (state.plan.action != SwitchPlan::Action::Refuse) return true;
  reportFileError(screen, log,
                  "ERROR " + switchPath + " does not fit its files - conference not processed !",
                  platform::IoFailure{platform::hostPath(switchPath), EINVAL, state.plan.reason});
  return false;
}

// A switch that began: finished, given up, or left for the sysop.
bool recoverPackSwitch(const std::string& conferenceDir, console::Screen& screen, RunLog& log) {
  SwitchState state;
  if (!planSwitch(conferenceDir, screen, log, state)) return false;
  const SwitchPlan& plan = state.plan;
  const std::string textPath = conferenceDir + kMessageTextName;
  if (plan.action == SwitchPlan::Action::Finish) {
    if (!switchPackedBase(conferenceDir, state.note, plan.renameText, plan.renameIndex)) {
      reportFileError(screen, log, "ERROR can't finish the pack of " + textPath + " !",
                      platform::lastFailure());
      return false;
    }
    alert(log, conferenceDir, "finished the switch of a pack that was stopped");
    return true;
  }
  if ((plan.removeNewText && !removeAndSync(conferenceDir + kPackTextName)) ||
      (plan.removeNewIndex && !removeAndSync(conferenceDir + kPackIndexName)) ||
      !removeAndSync(conferenceDir + kPackSwitchName)) {
    reportFileError(screen, log, "ERROR can't delete what a stopped pack of " + textPath + " left !",
                    platform::lastFailure());
    return false;
  }
  alert(log, conferenceDir, "gave up a pack that was stopped (" + plan.reason +
                                "); the base stays as it was");
  return true;
}

// Our own temporary files in the folder.
std::vector<std::string> ownTemporaries(const std::string& conferenceDir) {
  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::searchDirectory(conferenceDir, "*.tmp", false))
    if (isOwnTemporary(entry.name)) names.push_back(entry.name);
  return names;
}

}  // namespace

bool switchPackedBase(const std::string& conferenceDir, const PackSwitch& note, bool renameText,
                      bool renameIndex) {
  const std::string switchPath = conferenceDir + kPackSwitchName;
  // The text is in place, on the disk, before the index follows it: an index
  // switched over a text that was not would point into the wrong records.
  if (renameText && (!platform::replaceByRename(conferenceDir + kPackTextName,
                                                conferenceDir + kMessageTextName) ||
                     !platform::syncDirectoryOf(switchPath)))
    return false;
  if (renameIndex && (!platform::replaceByRename(conferenceDir + kPackIndexName,
                                                 conferenceDir + kMessageIndexName) ||
                      !platform::syncDirectoryOf(switchPath)))
    return false;
  // The note of the packed base is on the disk before the switch note goes:
  // the old note's places are those of the old text.
  platform::File noteFile =
      platform::File::open(conferenceDir + kBaseJournalName, platform::File::Mode::ReadWrite);
  if (!noteFile.ok()) return false;
  const bool noted = writeBaseJournal(noteFile, note.journal) && noteFile.sync();
  if (!noteFile.close() || !noted) return false;
  return removeAndSync(switchPath);
}

bool recoverConference(const std::string& conferenceDir, console::Screen& screen, RunLog& log,
                       BaseJournal* note) {
  if (platform::fileExists(conferenceDir + kPackSwitchName)) {
    if (!recoverPackSwitch(conferenceDir, screen, log)) return false;
  } else {
    for (const char* name : {kPackTextName, kPackIndexName}) {
      const std::string path = conferenceDir + name;
      if (!platform::fileExists(path)) continue;
      if (!platform::deleteFile(path)) {
        reportFileError(screen, log, "ERROR can't delete " + path + " !", platform::lastFailure());
        return false;
      }
    }
  }
  BaseJournal left;
  if (!repairTail(conferenceDir, screen, log, left)) return false;
  if (note != nullptr) *note = left;
  for (const std::string& name : ownTemporaries(conferenceDir)) {
    if (!platform::deleteFile(conferenceDir + name)) {
      reportFileError(screen, log, "ERROR can't delete " + conferenceDir + name + " !",
                      platform::lastFailure());
      return false;
    }
  }
  return true;
}

bool previewRecovery(const std::string& conferenceDir, console::Screen& screen, RunLog& log) {
  const auto would = [&](const std::string& what) {
    screen.writeLine(" #  A run would first " + what + " in " + conferenceDir);
  };
  if (platform::fileExists(conferenceDir + kPackSwitchName)) {
    SwitchState state;
    if (!planSwitch(conferenceDir, screen, log, state)) return false;
    if (state.plan.action == SwitchPlan::Action::Finish) {
      // The packed base comes with a note of its own.
      would("finish the switch of a pack that was stopped");
      return true;
    } else {
      would("give up a pack that was stopped (" + state.plan.reason + ")");
    }
  } else if (platform::fileExists(conferenceDir + kPackTextName) ||
             platform::fileExists(conferenceDir + kPackIndexName)) {
    would("remove the new files of a pack that had not begun its switch");
  }
  TailState tail;
  if (!planTail(conferenceDir, screen, log, tail)) return false;
  if (tail.plan.action == TailRepairPlan::Action::CutBack) {
    would("take off what a stopped import left");
  } else if (tail.plan.action == TailRepairPlan::Action::Mend && tail.plan.droppedRecords > 0) {
    would("mark" + console::numberItem(tail.plan.droppedRecords) +
          "records of a stopped import dropped");
  }
  const std::size_t temporaries = ownTemporaries(conferenceDir).size();
  if (temporaries > 0)
    would("remove" + console::numberItem(static_cast<long>(temporaries)) + "temporary files");
  return true;
}
