/*
 * Keeps a grid of coloured character cells with a cursor, and reports to the output, if there is
 * one, what happens to it. Text runs from write through put into the cells; rows leave the top
 * through scrollUp or all together through clear, and both hand them to the output and keep their
 * text in scrolledOff_. Errors and warnings are stored beside the grid. A detail attaches to the
 * newest error, so the error line must be written first.
 */
#include "console/screen.h"

#include <algorithm>

namespace console {

namespace {

constexpr Cell kBlank{};

int clamped(int value, int low, int high) { return std::clamp(value, low, high); }

bool rowIsBlank(const Row& row) {
  return std::all_of(row.begin(), row.end(), [](const Cell& c) { return c.ch == ' '; });
}

}  // namespace

std::string rowText(const Row& row) {
  std::string text;
  text.reserve(row.size());
  for (const Cell& c : row) text.push_back(static_cast<char>(c.ch));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Screen::Screen(ScreenOutput* output) : output_(output) {
  for (Row& row : rows_) row.fill(kBlank);
}

void Screen::clear() {
  // Blank rows between rows with text are kept: text on rows 1 and 3 sends off three rows, the
  // second one empty.
  int lastShown = kScreenRows;
  while (lastShown > 0 && rowIsBlank(rows_[lastShown - 1])) --lastShown;
  for (int r = 0; r < lastShown; ++r) {
    if (output_) output_->rowCleared(rows_[r]);
    // The qualifier is needed because the member rowText(int) hides the function that takes a Row.
    scrolledOff_.push_back(console::rowText(rows_[r]));
  }
  Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  for (Row& row : rows_) row.fill(blank);
  row_ = 1;
  column_ = 1;
  if (output_) output_->screenCleared();
  notify();
}

void Screen::setColour(int fg, int bg) {
  fg_ = clamped(fg, 0, 15);
  bg_ = clamped(bg, 0, 7);
  notify();
}

// The top row must be handed over before the move, which overwrites it with the row below.
void Screen::scrollUp() {
  if (output_) output_->rowScrolledOff(rows_[0]);
  scrolledOff_.push_back(console::rowText(rows_[0]));
  std::move(rows_.begin() + 1, rows_.end(), rows_.begin());
  // The new bottom row takes the current background, as the DOS screen does.
  Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  rows_[kScreenRows - 1].fill(blank);
}

void Screen::put(unsigned char ch) {
  // The wrap waits until another character arrives, so a full bottom row does not scroll the
  // screen by itself.
  if (column_ > kScreenColumns) {
    column_ = 1;
    if (row_ == kScreenRows) {
      scrollUp();
    } else {
      ++row_;
    }
  }
  rows_[row_ - 1][column_ - 1] =
      Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  ++column_;
}

void Screen::write(std::string_view text) {
  for (char c : text) {
    unsigned char ch = static_cast<unsigned char>(c);
    if (ch == '\r') {
      column_ = 1;
    } else if (ch == '\n') {
      column_ = 1;
      if (row_ == kScreenRows) {
        scrollUp();
      } else {
        ++row_;
      }
    } else {
      put(ch);
    }
  }
  // The output hears of the change once per call, not once per character.
  notify();
}

void Screen::lineEnd() { write("\n"); }

void Screen::writeLine(std::string_view text) {
  write(text);
  lineEnd();
}

void Screen::tabTo(int column) {
  column = clamped(column, 1, kScreenColumns);
  std::string spaces;
  // From column 10, tabTo(5) writes a line end and 4 spaces, which leaves the cursor at column 5;
  // from column 3 it writes 2 spaces. The spaces overwrite what stood there.
  if (column_ > column) {
    spaces.push_back('\n');
    spaces.append(static_cast<std::size_t>(column - 1), ' ');
  } else {
    spaces.append(static_cast<std::size_t>(column - column_), ' ');
  }
  write(spaces);
}

void Screen::clearToRowEnd() {
  // At column 81 the row is full and no cell is left to blank.
  if (column_ > kScreenColumns) return;
  Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  Row& row = rows_[row_ - 1];
  std::fill(row.begin() + (column_ - 1), row.end(), blank);
  notify();
}

void Screen::settle() {
  // With the cursor on row 1 this passes 0: no row is final yet.
  if (output_) output_->rowsSettled(*this, row_ - 1);
}

void Screen::setCursor(int row, int column) {
  row_ = clamped(row, 1, kScreenRows);
  // 81 is where the cursor stands after a full row; a position read there
  // can be set again.
  column_ = clamped(column, 1, kScreenColumns + 1);
  notify();
}

void Screen::hideCursor() {
  cursorHidden_ = true;
  notify();
}

void Screen::beep() {
  if (output_) output_->beep();
}

// Positions outside the grid are moved to its nearest edge, so the index is always valid.
const Cell& Screen::cell(int row, int column) const {
  return rows_[clamped(row, 1, kScreenRows) - 1][clamped(column, 1, kScreenColumns) - 1];
}

std::string Screen::rowText(int row) const { return console::rowText(rowCells(row)); }

const Row& Screen::rowCells(int row) const { return rows_[clamped(row, 1, kScreenRows) - 1]; }

std::vector<std::string> Screen::transcript() const {
  std::vector<std::string> rows = scrolledOff_;
  int lastShown = kScreenRows;
  while (lastShown > 0 && rowIsBlank(rows_[lastShown - 1])) --lastShown;
  for (int r = 1; r <= lastShown; ++r) rows.push_back(rowText(r));
  return rows;
}

void Screen::finish() {
  if (finished_) return;
  // Set before the output is called, so that a further call, even one made from there, returns at
  // once.
  finished_ = true;
  if (output_) output_->finish(*this);
}

void Screen::notify() {
  if (output_) output_->changed(*this);
}

void Screen::countError(std::string_view text) { errors_.push_back({std::string(text), {}}); }

const std::string& Screen::firstError() const {
  // Static, so that the returned reference stays valid when there is no error to refer to.
  static const std::string kNone;
  return errors_.empty() ? kNone : errors_.front().text;
}

void Screen::noteErrorDetail(const ErrorDetail& detail) {
  // A second detail for the same error replaces the first, and without any error the detail is
  // dropped.
  if (!errors_.empty()) errors_.back().detail = detail;
}

void Screen::noteWarning(std::string_view text) {
  // Stored even when no batch output is set, so warningsShown stays complete.
  warnings_.emplace_back(text);
  if (batchOut_ == nullptr) return;
  const std::string line = batchProgram_ + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), batchOut_);
  std::fflush(batchOut_);
}

void Screen::sendBatchLinesTo(std::string_view program, std::FILE* out) {
  batchProgram_ = std::string(program);
  batchOut_ = out;
}

void writeErrorLine(Screen& screen, std::string_view text) {
  // Counting first makes this the newest error, the one a following writeErrorDetail attaches to.
  screen.countError(text);
  screen.setColour(12, 0);
  screen.writeLine(text);
  screen.setColour(7, 0);
}

std::string errorDetailLine(const ErrorDetail& detail) {
  return "     " + detail.hostPath + ": " + detail.reason;
}

void writeErrorDetail(Screen& screen, const ErrorDetail& detail) {
  screen.noteErrorDetail(detail);
  screen.writeLine(errorDetailLine(detail));
}

void showWarning(Screen& screen, std::string_view text) {
  // Read before the colour changes, so that a warning in the middle of coloured output does not
  // alter what follows.
  const int fg = screen.foreground();
  const int bg = screen.background();
  screen.setColour(14, 0);
  screen.writeLine(text);
  screen.setColour(fg, bg);
  screen.noteWarning(text);
}

}  // namespace console
