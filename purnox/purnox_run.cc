#include "purnox/purnox_run.h"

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
#include "platform/dos_path.h"
#include "platform/run_lock.h"
#include "platform/memory.h"
#include "purnox/trim.h"

namespace {

using console::numberItem;

constexpr const char* kStartCredit = "for Dunmere and FidoNet";
constexpr const char* kClosingCredit = "    Old mail packed away, new mail kept.";

// Colours: foreground, background.
constexpr int kBannerFg = 14, kBannerBg = 2;
constexpr int kHeadingFg = 14, kRuleFg = 2, kNormalFg = 7, kBlack = 0;

// Columns of the status table.
constexpr int kNameColumn = 9;
constexpr int kCountColumn = 26;
constexpr int kStoredColumn = 45;
constexpr int kBbsColumn = 57;
constexpr int kHighestColumn = 72;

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
  return numberItem(platform::freeTextStorage()) + numberItem(platform::freeMemory());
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

void trimArea(console::Screen& screen, RunLog& log, const AreaEntry& configured,
              const std::string& conferenceDir, KillTotals& totals) {
  AreaEntry area;
  splitAreaText(configured.text, area);
  // The conference's names are looked up in one listing of its folder.
  platform::NameCache names;
  ConfStateRecord state;
  readStateRecord(conferenceDir + kStateFileName, state);
  const std::int64_t highest = state.highest;
  const KeepCount keep = readKeepCount(area.keepText);

  // What a stopped run of either program left is put right first; its error
  // lines stand above the row.
  const bool recovered = !keep.named || recoverConference(conferenceDir, screen, log);

  screen.setColour(kNormalFg, kBlack);
  screen.write(" *  " + area.confNumberText);
  screen.tabTo(kNameColumn);
  screen.write(area.name);
  screen.tabTo(kCountColumn);
  screen.write(keep.countText);
  if (!keep.named || !recovered) {
    screen.lineEnd();
    return;
  }
  // Fewer than no messages cannot be kept; read literally it would delete
  // every message of the conference, new mail included.
  if (keep.keep < 0) {
    screen.lineEnd();
    reportConferenceError(screen, log,
              "ERROR keep count " + keepCountText(keep.keep) + " for conference #" +
                  area.confNumberText + " - nothing trimmed !");
    return;
  }

  // The base is packed first: no stored message goes before the packed base
  // that no longer needs it is on disk.
  PackResult pack;
  long bbsKills = 0;
  // A leftover message.bak is reported whether or not a pack is due: after a
  // pack that stopped, the index may be short while the text is in danger.
  if (backupExists(conferenceDir)) {
    pack.status = PackStatus::BackupExists;
  } else if (countIndexLines(conferenceDir) > keep.keep) {
    pack = packMessageBase(conferenceDir, highest, keep.keep);
    if (pack.status == PackStatus::Packed) bbsKills = pack.dropped;
  }
  const bool baseSafe = pack.status == PackStatus::Packed;
  StoredTrim trim;
  if (baseSafe) trim = trimStoredMessages(conferenceDir, highest, keep.keep);
  totals.stored += trim.deleted;
  screen.tabTo(kStoredColumn);
  screen.write(numberItem(trim.deleted));
  screen.tabTo(kBbsColumn);
  screen.write(numberItem(bbsKills));
  screen.tabTo(kHighestColumn);
  screen.write(numberItem(highest));
  screen.lineEnd();
  totals.bbs += bbsKills;
  if (pack.status != PackStatus::Packed) {
    const std::string errorText = packErrorText(pack.status, conferenceDir);
    if (pack.failure.code != 0 && pack.status != PackStatus::BackupExists) {
      reportFileError(screen, log, errorText, pack.failure);
    } else {
      reportConferenceError(screen, log, errorText);
    }
  }
  for (const StoredTrim::Failure& failure : trim.failures)
    reportFileError(screen, log, "ERROR can't delete " + failure.path + " !", failure.failure);
}

void showTotals(console::Screen& screen, RunLog& log, const KillTotals& totals) {
  screen.setColour(kHeadingFg, kBlack);
  screen.write("    ");
  screen.tabTo(kCountColumn);
  screen.write("Total kills:");
  screen.tabTo(kStoredColumn);
  screen.write(numberItem(totals.stored));
  screen.tabTo(kBbsColumn);
  screen.write(numberItem(totals.bbs));
  screen.lineEnd();

  log.line(logmark::kRun, "  Total kills. FTS:" + numberItem(totals.stored) + "   BBS:" +
                              numberItem(totals.bbs));
  log.line(logmark::kRun, "  Purnox end.     mem:" + memoryItems());
  log.close();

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


int runPurnox(console::Screen& screen, const platform::Clock& clock) {
  showStartScreen(screen);

  RunConfig config;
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

  showTotals(screen, log, totals);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}
