#include "purnox/purnox_run.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/base_recovery.h"
#include "common/bbs_lock.h"
#include "common/conference.h"
#include "common/config.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/exit_status.h"
#include "console/number_print.h"
#include "platform/change_guard.h"
#include "platform/dos_path.h"
#include "platform/run_lock.h"
#include "platform/memory.h"
#include "purnox/trim.h"
#include "purnox/trim_row.h"

namespace {

using console::numberItem;

constexpr const char* kStartCredit = "for Dunmere and FidoNet";
constexpr const char* kClosingCredit = "    Old mail packed away, new mail kept.";

// Colours: foreground, background.
constexpr int kBannerFg = 14, kBannerBg = 2;
constexpr int kHeadingFg = 14, kRuleFg = 2, kNormalFg = 7, kBlack = 0;

struct KillTotals {
  long stored = 0;
  long bbs = 0;
};

// A keep count as the sysop wrote its number: -5 as "-5", -2.5 as "-2.5".
std::string keepCountText(double keep) {
  std::ostringstream out;
  out.precision(15);
  out << keep;
  return out.str();
}

std::string memoryItems() {
  const platform::MemoryFigures memory = platform::memoryFigures();
  return numberItem(memory.freeTextStorage) + numberItem(memory.freeMemory);
}

void showStartScreen(console::Screen& screen) {
  screen.clear();
  screen.setColour(kBannerFg, kBannerBg);
  screen.write(std::string("---Purnox ") + kPurnoxVersion + "   'BBS message base packer'");
  screen.tabTo(50);
  screen.write(kStartCredit);
  screen.lineEnd();
  screen.tabTo(49);
  screen.write("compiled on 01 Jun 92 st:" + numberItem(platform::freeTextStorage()));
  screen.lineEnd();
  screen.writeLine(std::string(console::kScreenColumns, '-'));
  screen.setColour(kHeadingFg, kBlack);
  screen.writeLine("Reading Tolvar configuration file...");
}

void showPackerHeader(console::Screen& screen) {
  screen.setColour(kHeadingFg, kBlack);
  screen.writeLine(std::string(45, ' ') + "number of kills");
  screen.writeLine("    #   Conference name  # of messages kept  FTS         BBS            HiMark  ");
  screen.setColour(kRuleFg, kBlack);
  screen.writeLine("    -------------------- ------------------- -----------------------------------");
  screen.setColour(kNormalFg, kBlack);
}

// What the trim steps of one conference hand on to the next.
struct TrimWork {
  std::int64_t highest = 0;  // what is old is measured against it
  KeepCount keep;
};

// The keep count, the state file and the recovery of what a stopped run of
// either program left, before anything else touches the conference; its
// error lines stand above the row. False when nothing is trimmed.
bool prepareTrim(console::Screen& screen, RunLog& log, const AreaEntry& configured,
                 const std::string& conferenceDir, TrimRow& row, TrimWork& work,
                 bool check = false) {
  AreaEntry area;
  splitAreaText(configured.text, area);
  ConfStateRecord state;
  readStateRecord(conferenceDir + kStateFileName, state);
  work.highest = state.highest;
  work.keep = readKeepCount(area.keepText);
  const bool recovered =
      !work.keep.named || (check ? previewRecovery(conferenceDir, screen, log)
                                 : recoverConference(conferenceDir, screen, log));
  row.begin(area.confNumberText, area.name, work.keep.countText);
  if (!work.keep.named || !recovered) {
    row.end();
    return false;
  }
  // Fewer than no messages cannot be kept; read literally it would delete
  // every message of the conference, new mail included.
  if (work.keep.keep < 0) {
    row.showError("ERROR keep count " + keepCountText(work.keep.keep) + " for conference #" +
                  area.confNumberText + " - nothing trimmed !");
    return false;
  }
  return true;
}

// The message base, when its index holds more lines than are kept. A
// leftover message.bak is reported whether or not a pack is due: after a
// pack that stopped, the index may be short while the text is in danger.
PackResult packBase(const std::string& conferenceDir, const TrimWork& work) {
  PackResult pack;
  if (backupExists(conferenceDir)) {
    pack.status = PackStatus::BackupExists;
  } else if (countIndexLines(conferenceDir) > work.keep.keep) {
    pack = packMessageBase(conferenceDir, work.highest, work.keep.keep);
  }
  return pack;
}

void showPackError(TrimRow& row, const PackResult& pack, const std::string& conferenceDir) {
  if (pack.status == PackStatus::Packed) return;
  const std::string errorText = packErrorText(pack.status, conferenceDir);
  if (pack.failure.code != 0 && pack.status != PackStatus::BackupExists) {
    row.showFileError(errorText, pack.failure);
  } else {
    row.showError(errorText);
  }
}

void trimArea(console::Screen& screen, RunLog& log, const AreaEntry& configured,
              const std::string& conferenceDir, KillTotals& totals) {
  TrimRow row(screen, log);
  // The conference's names are looked up in one listing of its folder.
  platform::NameCache names;
  TrimWork work;
  if (!prepareTrim(screen, log, configured, conferenceDir, row, work)) return;
  // The base is packed first: no stored message goes before the packed base
  // that no longer needs it is on disk.
  const PackResult pack = packBase(conferenceDir, work);
  const bool baseSafe = pack.status == PackStatus::Packed;
  const long bbsKills = baseSafe ? pack.dropped : 0;
  StoredTrim trim;
  if (baseSafe) trim = trimStoredMessages(conferenceDir, work.highest, work.keep.keep);
  totals.stored += trim.deleted;
  totals.bbs += bbsKills;
  row.showKills(trim.deleted, bbsKills, work.highest);
  showPackError(row, pack, conferenceDir);
  for (const StoredTrim::Failure& failure : trim.failures)
    row.showFileError("ERROR can't delete " + failure.path + " !", failure.failure);
}

// A check of one area: what a pack would drop and the trim would delete,
// with nothing changed.
void checkTrimArea(console::Screen& screen, RunLog& log, const AreaEntry& configured,
                   const std::string& conferenceDir, KillTotals& totals) {
  TrimRow row(screen, log);
  platform::NameCache names;
  TrimWork work;
  if (!prepareTrim(screen, log, configured, conferenceDir, row, work, true)) return;
  PackResult pack;
  if (backupExists(conferenceDir)) {
    pack.status = PackStatus::BackupExists;
  } else if (countIndexLines(conferenceDir) > work.keep.keep) {
    pack = countPackDrops(conferenceDir, work.highest, work.keep.keep);
  }
  const bool baseSafe = pack.status == PackStatus::Packed;
  const long bbsKills = baseSafe ? pack.dropped : 0;
  StoredTrim trim;
  if (baseSafe) trim = trimStoredMessages(conferenceDir, work.highest, work.keep.keep, true);
  totals.stored += trim.deleted;
  totals.bbs += bbsKills;
  row.showKills(trim.deleted, bbsKills, work.highest);
  showPackError(row, pack, conferenceDir);
}

void showClosingLines(console::Screen& screen) {
  screen.lineEnd();
  screen.setColour(kRuleFg, kBlack);
  screen.writeLine(kClosingCredit);
  screen.writeLine(std::string("    Purnox ") + kPurnoxVersion +
                   "..................(free memory:" + memoryItems() + ")");
  screen.setColour(kNormalFg, kBlack);
}

// A run that stopped early: its error goes to Tolvar.log as well.
int stopEarly(console::Screen& screen, const platform::Clock& clock) {
  logEarlyStop(clock, screen);
  return console::kExitStoppedEarly;
}

}  // namespace


namespace {

// `purnox --check`: what a run would trim, with nothing changed: no lock, no
// log, and the file layer refuses every change.
int checkPurnox(console::Screen& screen, const platform::Clock& clock, const RunConfig& config) {
  std::vector<ConferenceGroup> groups;
  if (!readConferenceList(screen, config, groups)) return console::kExitStoppedEarly;
  std::vector<ConferenceEntry> table;
  if (!lookupConferences(screen, config, groups, ConfigForm::Purnox, table, true))
    return console::kExitStoppedEarly;
  showPackerHeader(screen);
  screen.settle();
  KillTotals totals;
  RunLog noLog(clock);  // never opened: the check writes no log
  for (std::size_t i = 0; i < config.areas.size() && i < table.size(); ++i) {
    checkTrimArea(screen, noLog, config.areas[i], conferenceDirectory(config, table[i]), totals);
    screen.settle();
  }
  showKillTotalsRow(screen, totals.stored, totals.bbs);
  screen.lineEnd();
  screen.setColour(kRuleFg, kBlack);
  screen.writeLine("    Checked only: nothing was changed; a run would do the above.");
  screen.setColour(kNormalFg, kBlack);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}

}  // namespace

int runPurnox(console::Screen& screen, const platform::Clock& clock, bool check) {
  showStartScreen(screen);

  RunConfig config;
  if (check) {
    platform::refuseChanges(true);
    const int status = readConfig(screen, ConfigForm::Purnox, config)
                           ? checkPurnox(screen, clock, config)
                           : console::kExitStoppedEarly;
    platform::refuseChanges(false);
    return status;
  }
  if (!readConfig(screen, ConfigForm::Purnox, config)) return stopEarly(screen, clock);
  platform::RunLock lock;
  if (!takeBbsLock(screen, lock)) return stopEarly(screen, clock);
  std::vector<ConferenceGroup> groups;
  if (!readConferenceList(screen, config, groups)) return stopEarly(screen, clock);
  std::vector<ConferenceEntry> table;
  if (!lookupConferences(screen, config, groups, ConfigForm::Purnox, table))
    return stopEarly(screen, clock);
  groups.clear();

  showPackerHeader(screen);
  screen.settle();
  KillTotals totals;
  RunLog log(clock, &screen);
  log.open();
  log.line(logmark::kRun, "  Purnox start. kill! kill! kill! kill! kill!");
  log.noteStops("Purnox");
  log.catchUp(screen);

  for (std::size_t i = 0; i < config.areas.size() && i < table.size(); ++i) {
    trimArea(screen, log, config.areas[i], conferenceDirectory(config, table[i]), totals);
    screen.settle();  // the area's rows are complete
  }

  showKillTotalsRow(screen, totals.stored, totals.bbs);
  log.line(logmark::kRun, "  Total kills. FTS:" + numberItem(totals.stored) + "   BBS:" +
                              numberItem(totals.bbs));
  log.line(logmark::kRun, "  Purnox end.     mem:" + memoryItems());
  log.close();
  showClosingLines(screen);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}
