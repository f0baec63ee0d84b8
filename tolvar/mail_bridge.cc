#include "tolvar/mail_bridge.h"

#include <string>
#include <vector>

#include "common/conference.h"
#include "common/config.h"
#include "common/dir_listing.h"
#include "common/fts_address.h"
#include "common/message_base.h"
#include "common/run_log.h"
#include "common/text.h"
#include "console/number_print.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tolvar/conference_context.h"
#include "tolvar/conference_scan.h"
#include "tolvar/export.h"
#include "tolvar/import.h"
#include "tolvar/indexing.h"
#include "tolvar/message_serial_file.h"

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

// One configured area: its row of the status table and, unless it is
// flagged "L", the scan and the passes.
void runArea(ConferenceContext& context, const AreaEntry& area, RunTotals& totals,
             platform::File& echoLog) {
  console::Screen& screen = *context.screen;
  if (hasLockFlag(area.flags)) {
    writeRowPrefix(screen, area.confNumberText, area.name, area.originAddress, area.flags);
    screen.lineEnd();
    return;
  }
  context.originAddress = parseFtsAddress(area.originAddress);

  ConfStateRecord record;
  readStateRecord(context.directory + kStateFileName, record);
  // A state file cut short is read zero-padded; its name ends at the first
  // NUL so that no NUL byte reaches Tolvar.log or the echo log.
  context.confName = area.name.empty() ? text::trimRight(trimAtNul(record.name)) : area.name;

  writeRowPrefix(screen, area.confNumberText, context.confName, area.originAddress, area.flags);
  // After a pack that stopped midway message.txt may hold only part of the
  // text; records appended to it now would make the repair from message.bak
  // harder. The stored messages wait, the state file stays as it is.
  if (backupExists(context.directory)) {
    screen.lineEnd();
    reportConferenceError(screen, *context.log,
                          "ERROR " + context.directory + kMessageBackupName +
                              " exists - conference not processed !");
    return;
  }
  const ConferenceScan scan = scanConference(context, record);
  const long importCount = static_cast<long>(scan.importList.size());
  const long exportCount = static_cast<long>(scan.exportList.size());

  if (importCount == 0 && exportCount == 0) {
    screen.tabTo(45);
    screen.write(numberItem(scan.storedFileCount));
    screen.tabTo(57);
    screen.write(numberItem(scan.bbsLineCount));
    screen.tabTo(72);
    screen.write(numberItem(scan.highest));
    screen.lineEnd();
  }
  if (importCount > 0) {
    screen.setColour(2, 0);
    screen.tabTo(45);
    screen.write(numberItem(importCount) + "FTS > BBS");
    screen.setColour(10, 0);
    const int errorRows = importConference(context, scan.importList);
    screen.setColour(2, 0);
    screen.write(" + indexing");
    screen.setColour(7, 0);
    indexConference(context);
    screen.setColour(7, 0);
    screen.tabTo(72);
    screen.write(numberItem(scan.highest));
    screen.lineEnd();
    for (int i = 0; i < errorRows; ++i) screen.lineEnd();  // keep the error lines in view
    context.log->line(logmark::kTransfer, transferLine(importCount, "*.msg messages from ", context));
    totals.bbsTotal += importCount;
  }
  if (exportCount > 0) {
    screen.setColour(2, 0);
    screen.tabTo(45);
    screen.write(numberItem(exportCount) + "BBS > FTS");
    screen.setColour(10, 0);
    exportConference(context, scan.exportList);
    screen.setColour(7, 0);
    screen.tabTo(72);
    screen.write(numberItem(scan.highest));
    screen.lineEnd();
    echoLog.write(context.confName + "\r\n");
    echoLog.flush();
    context.log->line(logmark::kTransfer, transferLine(exportCount, "BBS messages from ", context));
    totals.storedTotal += exportCount;
  }
  totals.bbsTotal += scan.bbsLineCount;
  totals.storedTotal += scan.storedFileCount;
}

}  // namespace

void runMailBridge(console::Screen& screen, const platform::Clock& clock) {
  showStartScreen(screen);

  RunConfig config;
  if (!readConfig(screen, ConfigForm::Tolvar, config)) return;
  std::vector<ConferenceGroup> groups;
  if (!checkHostFiles(screen, config, groups)) return;
  std::vector<ConferenceEntry> conferences;
  if (!lookupConferences(screen, config, groups, ConfigForm::Tolvar, conferences)) return;

  showStatusHeader(screen);
  RunTotals totals;
  RunLog log(clock);
  log.open(kRunLogName);
  log.line(logmark::kRun, "  Tolvar start. ----------------------------" +
                              std::string(1, static_cast<char>(kBoxCorner)));
  platform::File echoLog = platform::File::open(config.echoLogName, platform::File::Mode::Write);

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
  echoLog.close();

  log.line(logmark::kRun, "  Total messages. FTS:" + numberItem(totals.storedTotal) + "   BBS:" +
                              numberItem(totals.bbsTotal));
  log.line(logmark::kRun, "  Tolvar end.     mem:" + numberItem(platform::freeTextStorage()) +
                              numberItem(platform::freeMemory()));
  log.close();
  showClosingLines(screen);
}
