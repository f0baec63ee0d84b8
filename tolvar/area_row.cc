/*
 * Draws an area's row in pieces while the highest number is still unknown. Each line that needs
 * that number leaves a Mark in highestMarks_ just before it ends, and showHighest later fills them
 * all in. A transfer works the same way on a smaller scale: transferStarted keeps the place and
 * the listed count, and showMoved corrects that count once the pass is over. The calls must
 * therefore come in order: started, ended, for an import also indexingEnded, and showHighest last.
 */
#include "tolvar/area_row.h"

#include "common/conference.h"
#include "console/number_print.h"

namespace {

using console::numberItem;

constexpr unsigned char kRightPointingAngle = 175;

// Columns of the status table.
constexpr int kMarksColumn = 42;
// Number items start with a blank, so the first digit stands one column further right, here in
// column 46.
constexpr int kStoredColumn = 45;  // also where a transfer line begins
constexpr int kBbsColumn = 57;
constexpr int kHighestColumn = 72;
constexpr int kTotalsTitleColumn = 26;

// Colours: a transfer line's text, the progress of its pass, the rest.
constexpr int kTransferFg = 2, kProgressFg = 10, kNormalFg = 7, kTotalsFg = 14, kBlack = 0;

}  // namespace

void AreaRow::begin(const AreaEntry& area, std::string_view confName) {
  writeRowPrefix(screen_, area.confNumberText, confName, area.originAddress, area.flags);
}

void AreaRow::end() { endOpenLine(); }

void AreaRow::showScanMarks(const ConferenceScan& scan) {
  screen_.tabTo(kMarksColumn);
  screen_.write("-");
  if (scan.nextStoredMissing) {
    screen_.write(std::string(1, static_cast<char>(kRightPointingAngle)));
    screen_.write(">");
  }
}

void AreaRow::showCounts(long storedFileCount, long bbsLineCount) {
  screen_.tabTo(kStoredColumn);
  screen_.write(numberItem(storedFileCount));
  screen_.tabTo(kBbsColumn);
  screen_.write(numberItem(bbsLineCount));
  screen_.tabTo(kHighestColumn);
  highestMarks_.push_back(here());
  screen_.lineEnd();
}

void AreaRow::importStarted(long listed) { transferStarted(listed, "FTS > BBS"); }

// The pass must have put the cursor back on the transfer line, because " + indexing" is written
// where the cursor stands. The returned reference points into this row and is replaced by the next
// importEnded.
ProgressPlace& AreaRow::importEnded(const PassResult& imported) {
  showMoved(imported.moved);
  screen_.setColour(kTransferFg, kBlack);
  screen_.write(" + indexing");
  screen_.setColour(kNormalFg, kBlack);
  // Starts with the import's rowsBelow, so that error lines of the indexing go under those of the
  // import instead of over them.
  indexingPlace_.emplace(screen_, imported.rowsBelow);
  return *indexingPlace_;
}

// Needs an earlier importEnded, which fills indexingPlace_. The cursor goes back to the import
// line to finish it, then down past the error lines of both passes.
void AreaRow::indexingEnded() {
  indexingPlace_->back();
  screen_.setColour(kNormalFg, kBlack);
  screen_.tabTo(kHighestColumn);
  highestMarks_.push_back(here());
  screen_.lineEnd();
  goBelow(indexingPlace_->rowsBelow());
}

void AreaRow::exportStarted(long listed) { transferStarted(listed, "BBS > FTS"); }

void AreaRow::exportEnded(const PassResult& exported) {
  showMoved(exported.moved);
  screen_.setColour(kNormalFg, kBlack);
  screen_.tabTo(kHighestColumn);
  highestMarks_.push_back(here());
  screen_.lineEnd();
  goBelow(exported.rowsBelow);
}

void AreaRow::showWouldMove(std::string_view direction, const NumberList& numbers) {
  transferStarted(static_cast<long>(numbers.size()), direction);
  screen_.setColour(kNormalFg, kBlack);
  screen_.tabTo(kHighestColumn);
  highestMarks_.push_back(here());
  screen_.lineEnd();
  std::string line = std::string(kStoredColumn - 1, ' ') + "numbers:";
  for (const std::string& range : numberRanges(numbers)) {
    // Keeps a line within 79 columns, counting the blank before the range. The first line already
    // holds 52 characters, which leaves 26 for ranges and their separating blanks after the first
    // one.
    if (line.size() + 1 + range.size() > 79) {
      screen_.writeLine(line);
      line = std::string(kStoredColumn + 8, ' ');
    }
    line += " " + range;
  }
  screen_.writeLine(line);
}

std::vector<std::string> numberRanges(const NumberList& numbers) {
  std::vector<std::string> ranges;
  // There is no step in the loop head: i jumps past the range just written. For 4 7 8, i = 0 gives
  // "4", then i = 1 runs j to 2 and gives "7-8". An empty list gives no ranges.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    std::string range = std::to_string(numbers[i]);
    if (j > i) {
      range += '-';
      range += std::to_string(numbers[j]);
    }
    ranges.push_back(std::move(range));
    i = j + 1;
  }
  return ranges;
}

// The marks are kept, so a second call writes into the same lines again.
void AreaRow::showHighest(long highest) {
  for (const Mark& mark : highestMarks_) {
    screen_.setColour(kNormalFg, kBlack);
    writeInto(mark, kHighestColumn, numberItem(highest));
  }
}

void AreaRow::showError(std::string_view errorText) {
  endOpenLine();
  reportConferenceError(screen_, log_, errorText);
}

void AreaRow::showFileError(std::string_view errorText, const platform::IoFailure& failure) {
  endOpenLine();
  reportFileError(screen_, log_, errorText, failure);
}

void AreaRow::showAlerts(const std::vector<std::string>& alerts) {
  // Alerts go to the screen only, not to log_, and an open line is not ended first, so the cursor
  // must already be at the start of a line.
  for (const std::string& alert : alerts) console::writeErrorLine(screen_, " +++ ALERT " + alert);
}

AreaRow::Mark AreaRow::here() const { return {screen_.row(), screen_.rowsGone()}; }

// Writes `item` at `column` of a marked line, unless it has left the
// screen, and puts the cursor back.
void AreaRow::writeInto(const Mark& mark, int column, const std::string& item) {
  const long rowsGoneSince = static_cast<long>(screen_.rowsGone() - mark.goneAt);
  // A mark made in row 20 is found in row 17 after 3 rows have scrolled off. After 20 rows the
  // result is 0, and nothing is written.
  const long row = static_cast<long>(mark.row) - rowsGoneSince;
  if (row < 1) return;
  const int cursorRow = screen_.row();
  const int cursorColumn = screen_.column();
  screen_.setCursor(static_cast<int>(row), column);
  screen_.write(item);
  screen_.setCursor(cursorRow, cursorColumn);
}

void AreaRow::transferStarted(long listed, std::string_view direction) {
  screen_.setColour(kTransferFg, kBlack);
  screen_.tabTo(kStoredColumn);
  // Taken after the tab, so that the mark names the row in which the count really stands.
  transferMark_ = here();
  listed_ = listed;
  screen_.write(numberItem(listed) + std::string(direction));
  screen_.setColour(kProgressFg, kBlack);
}

// The count of a transfer line as it really moved; written over the count
// the line showed before the pass, padded so that no digit of it is left.
void AreaRow::showMoved(long moved) {
  if (moved == listed_) return;
  screen_.setColour(kTransferFg, kBlack);
  std::string item = numberItem(moved);
  // With 12 listed and 1 moved, " 1 " is one character shorter than " 12 " and becomes "  1 ",
  // which covers both old digits and leaves the direction text in place.
  const std::size_t width = numberItem(listed_).size();  // never less than moved's
  if (item.size() < width) item.insert(0, width - item.size(), ' ');
  writeInto(transferMark_, kStoredColumn, item);
}

// A line in the making (the row, or a transfer line) ends before a line of
// its own is written.
void AreaRow::endOpenLine() {
  if (screen_.column() > 1) screen_.lineEnd();
}

// Moves the cursor below the rows a pass filled with its lines.
void AreaRow::goBelow(int rows) {
  // lineEnd only moves the cursor here; the text of the rows it passes stays.
  for (int i = 0; i < rows; ++i) screen_.lineEnd();
}

void showTotalsRow(console::Screen& screen, const RunTotals& totals) {
  screen.setColour(kTotalsFg, kBlack);
  screen.write("    ");
  screen.tabTo(kTotalsTitleColumn);
  screen.write("Total messages:");
  screen.tabTo(kStoredColumn);
  screen.write(numberItem(totals.storedTotal));
  screen.tabTo(kBbsColumn);
  screen.write(numberItem(totals.bbsTotal));
  screen.lineEnd();
}
