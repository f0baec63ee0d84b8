/*
 * Carries out one run of the program, from the start screen to the exit status. A real run reads
 * the configuration, takes the BBS lock, checks the host's files and looks up the conferences; a
 * failure in any of these leaves through stopEarly. Then it opens the run log and the echo log,
 * hands each area to runArea, and closes with the totals. Errors from then on do not end the run:
 * the screen counts them, and that count chooses the exit status. A check takes a path of its own,
 * with file changes refused.
 */
#include "tolvar/mail_bridge.h"

#include <string>
#include <vector>

#include "common/bbs_lock.h"
#include "common/conference.h"
#include "common/config.h"
#include "common/run_log.h"
#include "console/exit_status.h"
#include "console/number_print.h"
#include "platform/change_guard.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/run_lock.h"
#include "tolvar/area_row.h"
#include "tolvar/area_check.h"
#include "tolvar/area_run.h"
#include "tolvar/conference_context.h"
#include "tolvar/echo_log.h"
#include "tolvar/message_serial_file.h"

namespace {

using console::numberItem;

// Unsigned because 191 does not fit a signed char; it is cast to char where the log's start line
// is put together.
constexpr unsigned char kBoxCorner = 191;

void showStartScreen(console::Screen& screen) {
  screen.clear();
  screen.setColour(14, 2);
  screen.write(std::string("---") + "Tolvar " + kTolvarVersion);
  // Columns count from 1: the text after this call begins at the 26th character of the row.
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
  const platform::MemoryFigures memory = platform::memoryFigures();
  screen.write(std::string("    Tolvar ") + kTolvarVersion + "..............(free memory:" +
               numberItem(memory.freeTextStorage) + numberItem(memory.freeMemory) + ")");
  screen.lineEnd();
  screen.setColour(7, 0);
}

// What the passes of area `i` (counted from 0) are handed.
ConferenceContext areaContext(const RunConfig& config, std::size_t i,
                              const ConferenceEntry& conference, console::Screen& screen,
                              RunLog& log, const platform::Clock& clock) {
  // Numbers and flags come from the configured area, the directory from the conference found for
  // it. The context keeps pointers to the configuration, screen, log and clock, so all of them
  // must outlive it. serials is not set here; runMailBridge adds it for a real run.
  const AreaEntry& area = config.areas[i];
  ConferenceContext context;
  context.areaIndex = i + 1;
  context.confNumberText = area.confNumberText;
  context.confNumber = area.confNumber;
  context.directory = conferenceDirectory(config, conference);
  context.flags = area.flags;
  context.config = &config;
  context.screen = &screen;
  context.log = &log;
  context.clock = &clock;
  return context;
}

// A run that stopped early: its error goes to Tolvar.log as well.
int stopEarly(console::Screen& screen, const platform::Clock& clock) {
  // For stops before runMailBridge has opened its own RunLog. The check does not come through
  // here, since it writes no log.
  logEarlyStop(clock, screen);
  return console::kExitStoppedEarly;
}

}  // namespace


namespace {

// `tolvar --check`: what a run would read and do, with nothing changed: no
// lock, no log, no echo log, and the file layer refuses every change.
int checkMailBridge(console::Screen& screen, const platform::Clock& clock,
                    const RunConfig& config) {
  std::vector<ConferenceGroup> groups;
  if (!checkHostFiles(screen, config, groups)) return console::kExitStoppedEarly;
  std::vector<ConferenceEntry> conferences;
  if (!lookupConferences(screen, config, groups, ConfigForm::Tolvar, conferences, true))
    return console::kExitStoppedEarly;
  showStatusHeader(screen);
  screen.settle();
  RunTotals totals;
  RunLog noLog(clock);  // never opened: the check writes no log
  // areas and conferences are walked with one index, so this relies on lookupConferences having
  // filled in one entry for each area, in the same order.
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    ConferenceContext context = areaContext(config, i, conferences[i], screen, noLog, clock);
    checkArea(context, config.areas[i], conferences[i], totals);
    screen.settle();
  }
  showTotalsRow(screen, totals);
  screen.lineEnd();
  screen.setColour(2, 0);
  screen.writeLine("    Checked only: nothing was changed; a run would do the above.");
  screen.setColour(7, 0);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}

}  // namespace

int runMailBridge(console::Screen& screen, const platform::Clock& clock, bool check) {
  showStartScreen(screen);

  RunConfig config;
  if (check) {
    // Switched on before the configuration is read, so that it covers the whole check. The status
    // is kept in a variable so that both outcomes pass the call that switches it off; otherwise a
    // later run in the same process would be refused its changes.
    platform::refuseChanges(true);
    const int status = readConfig(screen, ConfigForm::Tolvar, config)
                           ? checkMailBridge(screen, clock, config)
                           : console::kExitStoppedEarly;
    platform::refuseChanges(false);
    return status;
  }
  if (!readConfig(screen, ConfigForm::Tolvar, config)) return stopEarly(screen, clock);
  // A local of the whole function, so it is not destroyed before the closing lines have been
  // shown. It is taken before the host's files are looked at, so that what is read there is read
  // under the lock.
  platform::RunLock lock;
  if (!takeBbsLock(screen, lock)) return stopEarly(screen, clock);
  std::vector<ConferenceGroup> groups;
  if (!checkHostFiles(screen, config, groups)) return stopEarly(screen, clock);
  std::vector<ConferenceEntry> conferences;
  if (!lookupConferences(screen, config, groups, ConfigForm::Tolvar, conferences))
    return stopEarly(screen, clock);

  showStatusHeader(screen);
  screen.settle();
  RunTotals totals;
  RunLog log(clock, &screen);
  log.open(kRunLogName);
  log.line(logmark::kRun, "  Tolvar start. ----------------------------" +
                              std::string(1, static_cast<char>(kBoxCorner)));
  log.noteStops("Tolvar");
  log.catchUp(screen);
  EchoLog echoLog;
  // A failure here does not stop the run. Imports still go ahead, while messages that would have
  // to be listed in the echo log are kept back for a later run.
  if (!echoLog.open(config.echoLogName)) {
    reportFileError(screen, log, "ERROR " + config.echoLogName + " cannot be written !",
                    echoLog.failure());
  }

  MessageSerialState serials;  // Tolvar.ser, read once for the run
  for (std::size_t i = 0; i < config.areas.size(); ++i) {
    ConferenceContext context = areaContext(config, i, conferences[i], screen, log, clock);
    // One object for the run's areas, so each area goes on from what the areas before it left
    // there.
    context.serials = &serials;
    runArea(context, config.areas[i], totals, echoLog);
    screen.settle();  // the area's rows are complete
  }

  showTotalsRow(screen, totals);
  // The isOpen test avoids a second error for a log that never opened. Closing can fail too, so it
  // comes before the exit status is worked out from the error count.
  if (echoLog.isOpen() && !echoLog.close()) {
    reportFileError(screen, log, "ERROR " + config.echoLogName + " cannot be written !",
                    platform::lastFailure());
  }

  log.line(logmark::kRun, "  Total messages. FTS:" + numberItem(totals.storedTotal) + "   BBS:" +
                              numberItem(totals.bbsTotal));
  const platform::MemoryFigures memory = platform::memoryFigures();
  log.line(logmark::kRun, "  Tolvar end.     mem:" + numberItem(memory.freeTextStorage) +
                              numberItem(memory.freeMemory));
  log.close();
  showClosingLines(screen);
  return screen.errorCount() > 0 ? console::kExitWithErrors : console::kExitDone;
}
