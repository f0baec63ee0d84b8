#include "common/base_recovery.h"

#include "common/base_journal.h"
#include "common/conference.h"
#include "common/message_base.h"
#include "common/text.h"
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

bool repairTail(const std::string& conferenceDir, console::Screen& screen, RunLog& log) {
  BaseJournal journal = readBaseJournal(conferenceDir);
  if (!journal.inFlight()) return true;
  const std::string textPath = conferenceDir + kMessageTextName;
  const std::string indexPath = conferenceDir + kMessageIndexName;
  const TailDecision decision = decideTailRepair(journal, std::max<std::int64_t>(0, platform::fileLength(textPath)),
                                                 std::max<std::int64_t>(0, platform::fileLength(indexPath)));
  switch (decision.repair) {
    case TailRepair::Nothing:
      break;
    case TailRepair::CutBoth:
      if (!platform::truncateFile(indexPath, decision.indexLength)) {
        reportFileError(screen, log, "ERROR " + indexPath + " cannot be written !",
                        platform::lastFailure());
        return false;
      }
      [[fallthrough]];
    case TailRepair::CutRecord:
      if (!platform::truncateFile(textPath, decision.textLength)) {
        reportFileError(screen, log, "ERROR " + textPath + " cannot be written !",
                        platform::lastFailure());
        return false;
      }
      alert(log, conferenceDir, "removed a record that a stopped run left without its index line");
      journal.knownIndex = KnownIndex{};
      break;
    case TailRepair::Unknown:
      alert(log, conferenceDir,
            "message.txt changed since a stopped import; its last record was left as it is");
      break;
  }
  journal.recordLength = 0;
  journal.indexLineLength = 0;
  if (!writeBaseJournal(conferenceDir, journal)) {
    reportFileError(screen, log, "ERROR " + conferenceDir + kBaseJournalName + " cannot be written !",
                    platform::lastFailure());
    return false;
  }
  return true;
}

bool removeOwnTemporaries(const std::string& conferenceDir, console::Screen& screen,
                          RunLog& log) {
  for (const platform::DirEntry& entry :
       platform::searchDirectory(conferenceDir, "*.tmp", false)) {
    if (!isOwnTemporary(entry.name)) continue;
    if (!platform::deleteFile(conferenceDir + entry.name)) {
      reportFileError(screen, log, "ERROR can't delete " + conferenceDir + entry.name + " !",
                      platform::lastFailure());
      return false;
    }
  }
  return true;
}

}  // namespace

bool finishPackSwitch(const std::string& conferenceDir) {
  const std::string switchPath = conferenceDir + kPackSwitchName;
  std::string note;
  if (!platform::readFile(switchPath, note)) return false;
  const std::string newText = conferenceDir + kPackTextName;
  const std::string newIndex = conferenceDir + kPackIndexName;
  if (platform::fileExists(newText) &&
      !platform::replaceByRename(newText, conferenceDir + kMessageTextName)) {
    return false;
  }
  if (platform::fileExists(newIndex) &&
      !platform::replaceByRename(newIndex, conferenceDir + kMessageIndexName)) {
    return false;
  }
  if (!platform::syncDirectoryOf(switchPath)) return false;
  BaseJournal journal;
  if (decodeBaseJournal(note, journal) && !writeBaseJournal(conferenceDir, journal)) return false;
  if (!platform::deleteFile(switchPath)) return false;
  return platform::syncDirectoryOf(switchPath);
}

bool recoverConference(const std::string& conferenceDir, console::Screen& screen, RunLog& log) {
  if (platform::fileExists(conferenceDir + kPackSwitchName)) {
    if (!finishPackSwitch(conferenceDir)) {
      reportFileError(screen, log,
                      "ERROR can't finish the pack of " + conferenceDir + kMessageTextName + " !",
                      platform::lastFailure());
      return false;
    }
    alert(log, conferenceDir, "finished the switch of a pack that was stopped");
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
  return repairTail(conferenceDir, screen, log) && removeOwnTemporaries(conferenceDir, screen, log);
}
