#pragma once
// An area's row of Tolvar's status table and the lines below it. The steps
// of the area's run say what happened; the row alone knows its columns and
// colours, which lines a pass keeps below its progress number, and how the
// Highest column is written back into rows that may have scrolled since.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/run_log.h"
#include "console/screen.h"
#include "platform/files.h"
#include "tolvar/conference_context.h"
#include "tolvar/conference_scan.h"
#include "tolvar/pass_result.h"
#include "tolvar/progress_place.h"

class AreaRow {
 public:
  AreaRow(console::Screen& screen, RunLog& log) : screen_(screen), log_(log) {}

  // Number, name, address and flags; the row stays open.
  void begin(const AreaEntry& area, std::string_view confName);
  // The conference's work ends before the scan: the row ends here.
  void end();
  // From column 42: "-", then 175 and ">" when the stored message after
  // highest is missing.
  void showScanMarks(const ConferenceScan& scan);
  // Nothing to move: the counts the scan found; Highest follows.
  void showCounts(long storedFileCount, long bbsLineCount);

  // "FTS > BBS" with the count listed; the import's progress follows it.
  void importStarted(long listed);
  // What the import moved, if not all, over the listed count; then
  // " + indexing". Returns the place below which the indexing shows its
  // lines, under the import's.
  ProgressPlace& importEnded(const PassResult& imported);
  // The import line ends; Highest follows.
  void indexingEnded();
  // "BBS > FTS" with the count listed; the export's progress follows it.
  void exportStarted(long listed);
  // What the export moved, if not all; the line ends, Highest follows.
  void exportEnded(const PassResult& exported);

  // A check: the transfer line a run would start ("FTS > BBS" or
  // "BBS > FTS" with the count), ended; Highest follows. Below it, the
  // numbers that would move, as ranges.
  void showWouldMove(std::string_view direction, const NumberList& numbers);

  // Highest, in every line of the row, wherever it stands now.
  void showHighest(long highest);
  // An error of the conference on a line of its own (the open row ends
  // first), also in Tolvar.log.
  void showError(std::string_view errorText);
  void showFileError(std::string_view errorText, const platform::IoFailure& failure);
  // The pair alerts, below everything else of the area.
  void showAlerts(const std::vector<std::string>& alerts);

 private:
  // A line of the row that a later step writes into again; it follows the
  // screen when rows scroll off the top.
  struct Mark {
    int row = 0;
    std::size_t goneAt = 0;
  };
  Mark here() const;
  void writeInto(const Mark& mark, int column, const std::string& item);
  void transferStarted(long listed, std::string_view direction);
  void showMoved(long moved);
  void endOpenLine();
  void goBelow(int rows);

  console::Screen& screen_;
  RunLog& log_;
  std::vector<Mark> highestMarks_;
  Mark transferMark_;  // where the count of the current transfer line stands
  long listed_ = 0;
  std::optional<ProgressPlace> indexingPlace_;
};

// Ascending numbers as ranges of consecutive ones: 9 10 12 13 14 gives
// "9-10", "12-14".
std::vector<std::string> numberRanges(const NumberList& numbers);

// The closing row of the table: the run's totals under FTS and BBS.
void showTotalsRow(console::Screen& screen, const RunTotals& totals);
