/*
 * Writes one table row at a time at fixed columns. After begin the cursor stays on the row; then
 * showKills fills in the numbers and closes it, or end or an error closes it as it stands. No flag
 * records whether a row is open: that is read from the screen's cursor.
 */
#include "purnox/trim_row.h"

#include <string>

#include "console/number_print.h"

namespace {

using console::numberItem;

// Columns of the status table.
constexpr int kNameColumn = 9;
constexpr int kCountColumn = 26;  // also where the totals' title stands
constexpr int kStoredColumn = 45;
constexpr int kBbsColumn = 57;
constexpr int kHighestColumn = 72;

// Colours: foreground, background.
constexpr int kNormalFg = 7, kTotalsFg = 14, kBlack = 0;

}  // namespace

void TrimRow::begin(std::string_view confNumberText, std::string_view name,
                    std::string_view countText) {
  screen_.setColour(kNormalFg, kBlack);
  screen_.write(" *  " + std::string(confNumberText));
  screen_.tabTo(kNameColumn);
  screen_.write(name);
  screen_.tabTo(kCountColumn);
  screen_.write(countText);
}

void TrimRow::end() { endOpenLine(); }

void TrimRow::showKills(long storedKills, long bbsKills, std::int64_t highest) {
  screen_.tabTo(kStoredColumn);
  screen_.write(numberItem(storedKills));
  screen_.tabTo(kBbsColumn);
  screen_.write(numberItem(bbsKills));
  screen_.tabTo(kHighestColumn);
  screen_.write(numberItem(highest));
  screen_.lineEnd();
}

void TrimRow::showError(std::string_view errorText) {
  endOpenLine();
  reportConferenceError(screen_, log_, errorText);
}

void TrimRow::showFileError(std::string_view errorText, const platform::IoFailure& failure) {
  endOpenLine();
  reportFileError(screen_, log_, errorText, failure);
}

// Columns count from 1, so a column above 1 means the line has text. After showKills the row is
// already closed, and without this test a following error would leave an empty row before itself.
void TrimRow::endOpenLine() {
  if (screen_.column() > 1) screen_.lineEnd();
}

void showKillTotalsRow(console::Screen& screen, long storedKills, long bbsKills) {
  screen.setColour(kTotalsFg, kBlack);
  screen.write("    ");
  screen.tabTo(kCountColumn);
  screen.write("Total kills:");
  screen.tabTo(kStoredColumn);
  screen.write(numberItem(storedKills));
  screen.tabTo(kBbsColumn);
  screen.write(numberItem(bbsKills));
  screen.lineEnd();
}
