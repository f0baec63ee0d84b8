#include "tolvar/mail_bridge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/base_journal.h"
#include "common/base_recovery.h"
#include "common/bbs_lock.h"
#include "common/conference.h"
#include "common/config.h"
#include "common/dir_listing.h"
#include "common/fts_address.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/exit_status.h"
#include "console/number_print.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/run_lock.h"
#include "tolvar/conference_context.h"
#include "tolvar/conference_scan.h"
#include "tolvar/echo_log.h"
#include "tolvar/export.h"
#include "tolvar/high_water.h"
#include "tolvar/import.h"
#include "tolvar/indexing.h"
#include "tolvar/message_serial_file.h"
#include "tolvar/pair_check.h"
#include "tolvar/progress_place.h"

namespace {

using console::numberItem;

constexpr unsigned char kBoxCorner = 191;

void showStartScreen(console::Screen& screen) {
  screen.clear();
  screen.setColour(14, 2);
  screen.write(std::string("---") + "Tolvar " + kTolvarVersion);
  screen.tabTo(26);
  screen.write("'BBS mail interface'");
  screen.tabTo(50);
  screen.write("FTS-0001 <> message base");
  screen.lineEnd();
  screen.tabTo(49);
  screen.write("compiled on 01 Jun 92 st:" + numberItem(platform::freeTextStorage()));
  screen.lineEnd();
  screen.writeLine(std::string(80, '-'));
  screen.setColour(14, 0);
  screen.writeLine("Reading Tolvar configuration file...");
}

void showClosingLines(console::Screen& screen) {
  screen.lineEnd();
  screen.setColour(2, 0);
  screen.writeLine("    Thank you for using Tolvar, the BBS mail interface.");
  screen.write(std::string("    Tolvar ") + kTolvarVersion + "..............(free memory:" +
               numberItem(platform::freeTextStorage()) + numberItem(platform::freeMemory()) +
               ")");
  screen.lineEnd();
  screen.setColour(7, 0);
}

std::string transferLine(long count, std::string_view what, const ConferenceContext& context) {
  return "  exported" + numberItem(count) + std::string(what) + context.confName + " (" +
         context.confNumberText + ")";
}

// A row of the status table that a later step writes into again; it follows
// the screen when rows scroll off the top.
struct RowMark {
  int row = 0;
  std::size_t goneAt = 0;

  static RowMark here(const console::Screen& screen) { return {screen.row(), screen.rowsGone()}; }
  // The row now, or 0 when it has left the screen.
  int rowNow(const console::Screen& screen) const {
    const long now = static_cast<long>(row) - static_cast<long>(screen.rowsGone() - goneAt);
    return now >= 1 ? static_cast<int>(now) : 0;
  }
};

// Writes `item` at `column` of a marked row and puts the cursor back.
void writeInto(console::Screen& screen, const RowMark& mark, int column, const std::string& item) {
  const int row = mark.rowNow(screen);
  if (row == 0) return;
  const int cursorRow = screen.row();
  const int cursorColumn = screen.column();
  screen.setCursor(row, column);
  screen.write(item);
  screen.setCursor(cursorRow, cursorColumn);
}

// The count of a transfer line as it really moved; written over the count
// the line showed before the pass, padded so that no digit of it is left.
void showMovedCount(console::Screen& screen, const RowMark& mark, long listed, long moved) {
  std::string item = numberItem(moved);
  const std::size_t width = numberItem(listed).size();  // never less than moved's
  if (item.size() < width) item.insert(0, width - item.size(), ' ');
  writeInto(screen, mark, 45, item);
}

// Moves the cursor below the rows a pass filled with its error lines.
void goBelow(console::Screen& screen, int rows) {
  for (int i = 0; i < rows; ++i) screen.lineEnd();
}

// One configured area: its row of the status table and, unless it is
// flagged "L", the scan and the passes.
void runArea(ConferenceContext& context, const AreaEntry& area, RunTotals& totals,
             EchoLog& echoLog) {
  console::Screen& screen = *context.screen;
  if (hasLockFlag(area.flags)) {
    writeRowPrefix(screen, area.confNumberText, area.name, area.originAddress, area.flags);
    screen.lineEnd();
    return;
  }
  context.originAddress = parseFtsAddress(area.originAddress);
  // The conference's names are looked up in one listing of its folder.
  platform::NameCache names;

  const std::string statePath = context.directory + kStateFileName;
  ConfStateRecord record;
  readStateRecord(statePath, record);
  // A state file cut short is read zero-padded; its name ends at the first
  // NUL so that no NUL byte reaches Tolvar.log or the echo log.
  context.confName = area.name.empty() ? text::trimRight(trimAtNul(record.name)) : area.name;

  // After a pack that an older version stopped midway message.txt may hold
  // only part of the text; records appended to it now would make the repair
  // from message.bak harder. The stored messages wait, the state file stays
  // as it is.
  if (backupExists(context.directory)) {
    writeRowPrefix(screen, area.confNumberText, context.confName, area.originAddress, area.flags);
    screen.lineEnd();
    reportConferenceError(screen, *context.log,
                          "ERROR " + context.directory + kMessageBackupName +
                              " exists - conference not processed !");
    return;
  }
  // What a stopped run left is put right first; its error lines stand above
  // the row.
  const bool recovered = recoverConference(context.directory, screen, *context.log);
  writeRowPrefix(screen, area.confNumberText, context.confName, area.originAddress, area.flags);
  if (!recovered) {
    screen.lineEnd();
    return;
  }

  // The conference's note, as recovery left it: what an earlier scan learnt
  // of the index, and whether the bookkeeping is due.
  BaseJournal note = readBaseJournal(context.directory);
  const ConferenceScan scan = scanConference(context, record.highest, note.knownIndex);
  if (scan.readFailed) {
    // Nothing is known of what is new: the conference waits for the next run.
    screen.lineEnd();
    reportFileError(screen, *context.log, "ERROR " + scan.failedPath + " cannot be read !",
                    scan.failure);
    return;
  }
  // What the scan learnt goes into the note before the passes, which keep it.
  if (!(scan.knownIndex == note.knownIndex)) {
    note.knownIndex = scan.knownIndex;
    if (!writeBaseJournal(context.directory, note)) {
      screen.lineEnd();
      reportFileError(screen, *context.log,
                      "ERROR " + context.directory + kBaseJournalName + " cannot be written !",
                      platform::lastFailure());
      return;
    }
  }
  std::vector<NumberOutcome> outcomes;
  // Shown below the area's rows once they are complete.
  std::vector<std::string> pairAlerts;
  {
    std::int64_t searchPosition = 0;
    for (long number : scan.pairedList) {
      std::string alert =
          checkPairedNumber(context, number, searchPosition, scan.newBbsOffsets.find(number));
      if (!alert.empty()) {
        context.log->line(logmark::kAlert, "  INFO ALERT  " + context.confName + "  " + alert);
        pairAlerts.push_back(" +++ ALERT " + alert);
      }
      outcomes.push_back({number, Outcome::Present});
    }
  }
  const long importCount = static_cast<long>(scan.importList.size());
  const long exportCount = static_cast<long>(scan.exportList.size());
  std::vector<RowMark> highestRows;

  if (importCount == 0 && exportCount == 0) {
    screen.tabTo(45);
    screen.write(numberItem(scan.storedFileCount));
    screen.tabTo(57);
    screen.write(numberItem(scan.bbsLineCount));
    screen.tabTo(72);
    highestRows.push_back(RowMark::here(screen));
    screen.lineEnd();
  }
  bool stopped = false;
  bool indexed = false;
  if (importCount > 0) {
    screen.setColour(2, 0);
    screen.tabTo(45);
    const RowMark row = RowMark::here(screen);
    screen.write(numberItem(importCount) + "FTS > BBS");
    screen.setColour(10, 0);
    const PassResult imported = importConference(context, scan.importList);
    outcomes.insert(outcomes.end(), imported.outcomes.begin(), imported.outcomes.end());
    stopped = imported.stopped;
    if (imported.moved != importCount) {
      screen.setColour(2, 0);
      showMovedCount(screen, row, importCount, imported.moved);
    }
    screen.setColour(2, 0);
    screen.write(" + indexing");
    screen.setColour(7, 0);
    // Its error lines go below the import's.
    ProgressPlace place(screen, imported.rowsBelow);
    if (!stopped) {
      // The bookkeeping runs when the base gained messages, now or in a run
      // that stopped before it got there.
      if (imported.moved > 0 || note.indexingDue) {
        ConferenceContext indexing = context;
        indexing.progress = &place;
        indexing.appended = &imported.appended;
        stopped = !indexConference(indexing);
      }
      indexed = true;
    }
    place.back();
    screen.setColour(7, 0);
    screen.tabTo(72);
    highestRows.push_back(RowMark::here(screen));
    screen.lineEnd();
    goBelow(screen, place.rowsBelow());
    if (imported.moved > 0) {
      context.log->line(logmark::kTransfer,
                        transferLine(imported.moved, "*.msg messages from ", context));
    }
    totals.bbsTotal += imported.moved;
  }
  if (!indexed && !stopped && note.indexingDue) {
    stopped = !indexConference(context);
  }
  if (exportCount > 0) {
    PassResult exported;
    if (stopped) {
      for (long number : scan.exportList) exported.outcomes.push_back({number, Outcome::Retry});
    } else if (!echoLog.add(context.confName)) {
      // Without its name in the echo log the mail processor would never
      // send what the export writes: the messages wait for the next run.
      if (screen.column() > 1) screen.lineEnd();
      reportFileError(screen, *context.log,
                      "ERROR " + echoLog.path() + " cannot be written - BBS messages of " +
                          context.confName + " not exported !",
                      echoLog.failure());
      for (long number : scan.exportList) exported.outcomes.push_back({number, Outcome::Retry});
    } else {
      screen.setColour(2, 0);
      screen.tabTo(45);
      const RowMark row = RowMark::here(screen);
      screen.write(numberItem(exportCount) + "BBS > FTS");
      screen.setColour(10, 0);
      exported = exportConference(context, scan.exportList, &scan.newBbsOffsets);
      if (exported.moved != exportCount) {
        screen.setColour(2, 0);
        showMovedCount(screen, row, exportCount, exported.moved);
      }
      screen.setColour(7, 0);
      screen.tabTo(72);
      highestRows.push_back(RowMark::here(screen));
      screen.lineEnd();
      goBelow(screen, exported.rowsBelow);
      if (exported.moved > 0) {
        context.log->line(logmark::kTransfer,
                          transferLine(exported.moved, "BBS messages from ", context));
      }
      totals.storedTotal += exported.moved;
    }
    outcomes.insert(outcomes.end(), exported.outcomes.begin(), exported.outcomes.end());
  }

  // Only now, with everything it vouches for on disk, the new highest number.
  const long highest = handledHighest(scan.highest, outcomes);
  for (const RowMark& row : highestRows) {
    screen.setColour(7, 0);
    writeInto(screen, row, 72, numberItem(highest));
  }
  if (highest != record.highest) {
    record.highest = static_cast<std::int32_t>(highest);
    if (!writeStateRecord(statePath, record)) {
      reportFileError(screen, *context.log, "ERROR " + statePath + " cannot be written !",
                      platform::lastFailure());
    }
  }
  long highestStored = scan.highestStored;
  for (const NumberOutcome& entry : outcomes)
    if (entry.outcome == Outcome::Moved) highestStored = std::max(highestStored, entry.number);
  if (!stopped && !keepHighWater(context, highest, highestStored)) {
    reportFileError(screen, *context.log,
                    "ERROR " + context.directory + text::digits(highest) + ".msg cannot be written !",
                    platform::lastFailure());
  }
  for (const std::string& alert : pairAlerts) console::writeErrorLine(screen, alert);
  totals.bbsTotal += scan.bbsLineCount;
  totals.storedTotal += scan.storedFileCount;
}

// A run that stopped early: its error goes to Tolvar.log as well.
int stopEarly(console::Screen& screen, const platform::Clock& clock) {
  logEarlyStop(clock, screen);
  return console::kExitStoppedEarly;
}

}  // namespace


int runMailBridge(console::Screen& screen, const platform::Clock& clock) {
  showStartScreen(screen);

  RunConfig config;
  if (!readConfig(screen, ConfigForm::Tolvar, config)) return stopEarly(screen, clock);
  platform::RunLock lock;
  if (!takeBbsLock(screen, lock)) return stopEarly(screen, clock);
  std::vector<ConferenceGroup> groups;
  if (!checkHostFiles(screen, config, groups)) return stopEarly(screen, clock);
  std::vector<ConferenceEntry> conferences;
  if (!lookupConferences(screen, config, groups, ConfigForm::Tolvar, conferences))
    return stopEarly(screen, clock);

  showStatusHeader(screen);
  RunTotals totals;
  RunLog log(clock, &screen);
  log.open(kRunLogName);
  log.line(logmark::kRun, "  Tolvar start. ----------------------------" +
                              std::string(1, static_cast<char>(kBoxCorner)));
  EchoLog echoLog;
  if (!echoLog.open(config.echoLogName)) {
    reportFileError(screen, log, "ERROR " + config.echoLogName + " cannot be written !",
                    echoLog.failure());
  }

  MessageSerialState serials;  // Tolvar.ser, read once for the run
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    const AreaEntry& area = config.areas[i];
    ConferenceContext context;
    context.areaIndex = i + 1;
    context.confNumberText = area.confNumberText;
    context.confNumber = area.confNumber;
    context.directory = conferenceDirectory(config, conferences[i]);
    context.flags = area.flags;
    context.config = &config;
    context.screen = &screen;
    context.log = &log;
    context.clock = &clock;
    context.serials = &serials;
    runArea(context, area, totals, echoLog);
  }

  screen.setColour(14, 0);
  screen.write("    ");
  screen.tabTo(26);
  screen.write("Total messages:");
  screen.tabTo(45);
  screen.write(numberItem(totals.storedTotal));
  screen.tabTo(57);
  screen.write(numberItem(totals.bbsTotal));
  screen.lineEnd();
  if (echoLog.isOpen() && !echoLog.close()) {
    reportFileError(screen, log, "ERROR " + config.echoLogName + " cannot be written !",
                    platform::lastFailure());
  }

  log.line(logmark::kRun, "  Total messages. FTS:" + numberItem(totals.storedTotal) + "   BBS:" +
                              numberItem(totals.bbsTotal));
  log.line(logmark::kRun, "  Tolvar end.     mem:" + numberItem(platform::freeTextStorage()) +
                              numberItem(platform::freeMemory()));
  log.close();
  showClosingLines(screen);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}
