#include "tolvar/area_run.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/base_journal.h"
#include "common/base_recovery.h"
#include "common/conference.h"
#include "common/dir_listing.h"
#include "common/fts_address.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "tolvar/area_row.h"
#include "tolvar/conference_scan.h"
#include "tolvar/export.h"
#include "tolvar/high_water.h"
#include "tolvar/import.h"
#include "tolvar/indexing.h"
#include "tolvar/pair_check.h"
#include "tolvar/pass_result.h"

namespace {

// What one conference's steps hand on to the next.
struct ConferenceWork {
  std::string statePath;
  ConfStateRecord record;  // as read; storeHighest writes it back
  BaseJournal note;        // the conference's note as recovery left it
  ConferenceScan scan;
  std::vector<NumberOutcome> outcomes;  // of every number the scan found new
  std::vector<std::string> pairAlerts;  // shown once the area's lines are complete
  bool stopped = false;  // a write failed: the steps after it wait for the next run
};

std::string transferLine(long count, std::string_view what, const ConferenceContext& context) {
  return "  exported" + console::numberItem(count) + std::string(what) + context.confName + " (" +
         context.confNumberText + ")";
}

// The lock flag, the state file, an older version's message.bak and the
// recovery of what a stopped run left, before anything else touches the
// conference. False when the conference waits.
bool prepareConference(ConferenceContext& context, const AreaEntry& area, AreaRow& row,
                       ConferenceWork& work) {
  if (hasLockFlag(area.flags)) {
    row.begin(area, area.name);
    row.end();
    return false;
  }
  context.originAddress = parseFtsAddress(area.originAddress);
  work.statePath = context.directory + kStateFileName;
  readStateRecord(work.statePath, work.record);
  // A state file cut short is read zero-padded; its name ends at the first
  // NUL so that no NUL byte reaches Tolvar.log or the echo log.
  context.confName =
      area.name.empty() ? text::trimRight(trimAtNul(work.record.name)) : area.name;

  // After a pack that an older version stopped midway message.txt may hold
  // only part of the text; records appended to it now would make the repair
  // from message.bak harder. The stored messages wait, the state file stays
  // as it is.
  if (backupExists(context.directory)) {
    row.begin(area, context.confName);
    row.showError("ERROR " + context.directory + kMessageBackupName +
                  " exists - conference not processed !");
    return false;
  }
  // Recovery's error lines stand above the row. The conference's note, as
  // recovery left it: what an earlier scan learnt of the index, and whether
  // the bookkeeping is due.
  const bool recovered =
      recoverConference(context.directory, *context.screen, *context.log, &work.note);
  row.begin(area, context.confName);
  if (!recovered) {
    row.end();
    return false;
  }
  return true;
}

// What the scan learnt of the index goes into the note before the passes,
// which keep it. False when the conference waits: a scan that could not read
// knows nothing of what is new.
bool noteScan(const ConferenceContext& context, AreaRow& row, ConferenceWork& work) {
  const ConferenceScan& scan = work.scan;
  if (scan.readFailed) {
    row.showFileError("ERROR " + scan.failedPath + " cannot be read !", scan.failure);
    return false;
  }
  if (scan.knownIndex == work.note.knownIndex) return true;
  work.note.knownIndex = scan.knownIndex;
  if (writeBaseJournal(context.directory, work.note)) return true;
  row.showFileError("ERROR " + context.directory + kBaseJournalName + " cannot be written !",
                    platform::lastFailure());
  return false;
}

// A pass's outcomes join the conference's, moved rather than copied: a
// large import has many.
void takeOutcomes(PassResult& pass, ConferenceWork& work) {
  if (work.outcomes.empty()) {
    work.outcomes.swap(pass.outcomes);
  } else {
    work.outcomes.insert(work.outcomes.end(), pass.outcomes.begin(), pass.outcomes.end());
  }
  std::vector<NumberOutcome>().swap(pass.outcomes);
}

// Numbers new on both sides stay where they are; two messages under one
// number go into Tolvar.log now and below the area's lines at its end.
void settlePairs(const ConferenceContext& context, ConferenceWork& work) {
  std::int64_t searchPosition = 0;
  for (long number : work.scan.pairedList) {
    const std::string alert = checkPairedNumber(context, number, searchPosition,
                                                work.scan.newBbsOffsets.find(number));
    if (!alert.empty()) {
      context.log->line(logmark::kAlert, "  INFO ALERT  " + context.confName + "  " + alert);
      work.pairAlerts.push_back(alert);
    }
    work.outcomes.push_back({number, Outcome::Present});
  }
}

// FTS > BBS, then the bookkeeping of what the base gained, now or in a run
// that stopped before it got there.
void importAndIndex(const ConferenceContext& context, AreaRow& row, RunTotals& totals,
                    ConferenceWork& work) {
  const NumberList& importList = work.scan.importList;
  if (importList.empty()) {
    if (work.note.indexingDue) work.stopped = !indexConference(context);
    return;
  }
  row.importStarted(static_cast<long>(importList.size()));
  PassResult imported = importConference(context, importList);
  takeOutcomes(imported, work);
  work.stopped = imported.stopped;
  ProgressPlace& indexingPlace = row.importEnded(imported);
  if (!work.stopped && (imported.moved > 0 || work.note.indexingDue)) {
    ConferenceContext indexing = context;
    indexing.progress = &indexingPlace;
    indexing.appended = &imported.appended;
    work.stopped = !indexConference(indexing);
  }
  row.indexingEnded();
  if (imported.moved > 0) {
    context.log->line(logmark::kTransfer,
                      transferLine(imported.moved, "*.msg messages from ", context));
  }
  totals.bbsTotal += imported.moved;
}

// BBS > FTS, after the conference's name is in the echo log: without it the
// mail processor would never send what the export writes. The numbers wait
// for the next run when an earlier step stopped or the name is not listed.
void announceAndExport(const ConferenceContext& context, EchoLog& echoLog, AreaRow& row,
                       RunTotals& totals, ConferenceWork& work) {
  const NumberList& exportList = work.scan.exportList;
  if (exportList.empty()) return;
  PassResult exported;
  if (work.stopped) {
    for (long number : exportList) exported.outcomes.push_back({number, Outcome::Retry});
  } else if (!echoLog.add(context.confName)) {
    row.showFileError("ERROR " + echoLog.path() + " cannot be written - BBS messages of " +
                          context.confName + " not exported !",
                      echoLog.failure());
    for (long number : exportList) exported.outcomes.push_back({number, Outcome::Retry});
  } else {
    row.exportStarted(static_cast<long>(exportList.size()));
    exported = exportConference(context, exportList, &work.scan.newBbsOffsets);
    row.exportEnded(exported);
    if (exported.moved > 0) {
      context.log->line(logmark::kTransfer,
                        transferLine(exported.moved, "BBS messages from ", context));
    }
    totals.storedTotal += exported.moved;
  }
  takeOutcomes(exported, work);
}

// The new highest number into tolvar.dat, then the high-water stored message
// that keeps tossers numbering above it.
void storeHighest(const ConferenceContext& context, AreaRow& row, long highest,
                  long highestStored, ConferenceWork& work) {
  if (highest != work.record.highest) {
    work.record.highest = static_cast<std::int32_t>(highest);
    if (!writeStateRecord(work.statePath, work.record)) {
      row.showFileError("ERROR " + work.statePath + " cannot be written !",
                        platform::lastFailure());
    }
  }
  if (!work.stopped && !keepHighWater(context, highest, highestStored)) {
    row.showFileError(
        "ERROR " + context.directory + text::digits(highest) + ".msg cannot be written !",
        platform::lastFailure());
  }
}

}  // namespace

void runArea(ConferenceContext& context, const AreaEntry& area, RunTotals& totals,
             EchoLog& echoLog) {
  AreaRow row(*context.screen, *context.log);
  // The conference's names are looked up in one listing of its folder.
  platform::NameCache names;
  ConferenceWork work;
  // Every message moves once, whatever stops the run: recovery comes before
  // anything else touches the conference, the scan's note before the
  // passes, the import's records before the indexing, the name in the echo
  // log before the first N.msg, and highest only after the passes, as far as
  // every number up to it was handled. What a failed write holds back waits
  // for the next run, and highest stays below it.
  if (!prepareConference(context, area, row, work)) return;
  work.scan = scanConference(context, work.record.highest, work.note.knownIndex);
  row.showScanMarks(work.scan);
  if (!noteScan(context, row, work)) return;
  settlePairs(context, work);
  if (work.scan.importList.empty() && work.scan.exportList.empty())
    row.showCounts(work.scan.storedFileCount, work.scan.bbsLineCount);
  importAndIndex(context, row, totals, work);
  announceAndExport(context, echoLog, row, totals, work);
  // The highest stored message once the passes are done: the scan's, or
  // one the export wrote.
  long highestStored = work.scan.highestStored;
  for (const NumberOutcome& entry : work.outcomes)
    if (entry.outcome == Outcome::Moved) highestStored = std::max(highestStored, entry.number);
  const long highest = handledHighest(work.scan.highest, std::move(work.outcomes));
  row.showHighest(highest);
  storeHighest(context, row, highest, highestStored, work);
  row.showAlerts(work.pairAlerts);
  totals.bbsTotal += work.scan.bbsLineCount;
  totals.storedTotal += work.scan.storedFileCount;
}
