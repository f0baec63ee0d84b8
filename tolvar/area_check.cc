/*
 * Walks one area through the steps of a run and turns each result into calls on an AreaRow. A
 * locked area, a leftover backup, a refused recovery and a failed scan each return early, before
 * the totals are touched. Otherwise the scan's lists decide the rest: paired numbers are checked
 * for alerts, the import and export lists become transfer lines, and all three can raise the
 * highest number. That number is shown after those lines because AreaRow writes it back into them.
 */
#include "tolvar/area_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/base_journal.h"
#include "common/base_recovery.h"
#include "common/dir_listing.h"
#include "common/fts_address.h"
#include "common/message_base.h"
#include "common/text.h"
#include "platform/dos_path.h"
#include "tolvar/area_row.h"
#include "tolvar/conference_scan.h"
#include "tolvar/pair_check.h"

void checkArea(ConferenceContext& context, const AreaEntry& area,
               const ConferenceEntry& conference, RunTotals& totals) {
  AreaRow row(*context.screen, *context.log);
  platform::NameCache names;
  if (hasLockFlag(area.flags)) {
    row.begin(area, area.name);
    row.end();
    return;
  }
  context.originAddress = parseFtsAddress(area.originAddress);
  ConfStateRecord record;
  // A check creates no state file, so the name and highest number come from the conference entry
  // instead.
  if (conference.stateMissing) {
    record.name = conference.name;
    record.highest = conference.startHighest;
  } else {
    readStateRecord(context.directory + kStateFileName, record);
  }
  context.confName = area.name.empty() ? text::trimRight(trimAtNul(record.name)) : area.name;
  if (backupExists(context.directory)) {
    row.begin(area, context.confName);
    row.showError("ERROR " + context.directory + kMessageBackupName +
                  " exists - conference not processed !");
    return;
  }
  // Comes before row.begin, so that a line written by the preview cannot land inside the open row.
  const bool recovers = previewRecovery(context.directory, *context.screen, *context.log);
  row.begin(area, context.confName);
  if (!recovers) {
    row.end();
    return;
  }
  const BaseJournal note = readBaseJournal(context.directory);
  const ConferenceScan scan = scanConference(context, record.highest, note.knownIndex);
  row.showScanMarks(scan);
  if (scan.readFailed) {
    row.showFileError("ERROR " + scan.failedPath + " cannot be read !", scan.failure);
    return;
  }
  std::vector<std::string> alerts;
  std::int64_t searchPosition = 0;
  for (long number : scan.pairedList) {
    const std::string alert =
        checkPairedNumber(context, number, searchPosition, scan.newBbsOffsets.find(number));
    if (!alert.empty()) alerts.push_back(alert);
  }
  long highest = scan.highest;
  if (scan.importList.empty() && scan.exportList.empty()) {
    row.showCounts(scan.storedFileCount, scan.bbsLineCount);
  }
  if (!scan.importList.empty()) {
    row.showWouldMove("FTS > BBS", scan.importList);
    // back() is the largest number only while the list is ascending: highest 9 with imports 10 and
    // 12 gives 12.
    highest = std::max(highest, scan.importList.back());
  }
  if (!scan.exportList.empty()) {
    row.showWouldMove("BBS > FTS", scan.exportList);
    highest = std::max(highest, scan.exportList.back());
  }
  for (long number : scan.pairedList) highest = std::max(highest, number);
  row.showHighest(highest);
  row.showAlerts(alerts);
  // Counts as they would stand after the moves: 5 BBS lines and 2 imports add 7.
  totals.bbsTotal += scan.bbsLineCount + static_cast<long>(scan.importList.size());
  totals.storedTotal += scan.storedFileCount + static_cast<long>(scan.exportList.size());
}
