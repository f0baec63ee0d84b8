#pragma once
// A model of the 80 x 25 colour text screen the programs write to. Every
// screen operation acts on the model; a ScreenOutput (terminal or transcript)
// shows it. Tests read the model, or the transcript, directly.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace console {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  unsigned char ch = ' ';  // code page 437
  std::uint8_t fg = 7;     // 0-15
  std::uint8_t bg = 0;     // 0-7
  bool operator==(const Cell&) const = default;
};

using Row = std::array<Cell, kScreenColumns>;

// The row's characters with trailing blanks removed (code page 437 bytes).
std::string rowText(const Row& row);

class Screen;

// The line under an error line that tells which file was tried on this host
// and why it failed.
struct ErrorDetail {
  std::string hostPath;  // as it was tried, relative to the working folder or absolute
  std::string reason;    // the system's reason, or what is wrong with the file
  bool empty() const { return hostPath.empty() && reason.empty(); }
  bool operator==(const ErrorDetail&) const = default;
};

// An error line the screen showed, with its detail line when it had one.
struct ShownError {
  std::string text;
  ErrorDetail detail;
};

// Receives what happens on the screen, to show it somewhere.
class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  // The top row is about to leave the screen by scrolling.
  virtual void rowScrolledOff(const Row& row) { (void)row; }
  // A row that clear() is about to blank; by default it counts as scrolled
  // off, so that a transcript keeps what was seen.
  virtual void rowCleared(const Row& row) { rowScrolledOff(row); }
  // The model changed (cells, cursor or colour); called after each operation.
  virtual void changed(const Screen& screen) { (void)screen; }
  // Rows 1 to `lastRow` of the screen are final: no later step changes them.
  virtual void rowsSettled(const Screen& screen, int lastRow) {
    (void)screen;
    (void)lastRow;
  }
  // clear() blanked the screen, after rowCleared for each row that showed text.
  virtual void screenCleared() {}
  virtual void beep() {}
  // The program ends: show the rows still on the screen, restore the terminal.
  virtual void finish(const Screen& screen) { (void)screen; }
};

class Screen {
 public:
  // `output` may be null (tests that read the model only); it is not owned.
  explicit Screen(ScreenOutput* output = nullptr);

  // Blanks in the current colour, cursor to row 1, column 1. What the screen
  // showed (up to its last row that is not blank) leaves through the output's
  // rowScrolledOff and the transcript first, so nothing seen is lost there.
  void clear();
  void setColour(int fg, int bg);
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  // Writes code page 437 bytes at the cursor in the current colour. Past
  // column 80 the text continues on the next row: after the 80th character
  // the cursor stands at column 81 of the same row, and the row wraps when the
  // next character is written (a line end there moves to the next row once,
  // so an 80-character line and its line end take one row). A CR (13) moves the cursor
  // to column 1 of its row; an LF (10) ends the line. Writing does not clear
  // the rest of the row.
  void write(std::string_view text);
  // Cursor to column 1 of the next row; on the last row the screen scrolls up.
  void lineEnd();
  // write() then lineEnd().
  void writeLine(std::string_view text);
  // Spaces up to column n; when the cursor already stands past column n the
  // line is ended first and spaces are written up to column n of the next row.
  void tabTo(int column);
  // Blanks the cursor's row from the cursor to its end in the current colour;
  // the cursor stays. Text written over an earlier one leaves none of it.
  void clearToRowEnd();
  // Every row above the cursor's row is final: an output that writes rows
  // as text may write them now, so that a log of a long run grows as it goes.
  void settle();

  int row() const { return row_; }        // 1-25
  int column() const { return column_; }  // 1-80, 81 after the last column
  void setCursor(int row, int column);
  void hideCursor();
  bool cursorHidden() const { return cursorHidden_; }

  // The tone (BEL on a terminal, nothing otherwise).
  void beep();

  const Cell& cell(int row, int column) const;  // 1-based
  // The row's characters with trailing blanks removed (code page 437 bytes).
  std::string rowText(int row) const;
  const Row& rowCells(int row) const;

  // Every row that scrolled off, then the rows still on the screen up to the
  // last one that is not blank: what a person saw, as code page 437 text.
  // Kept for tests; the transcript output writes the same rows to stdout.
  std::vector<std::string> transcript() const;
  // How many rows have left the screen so far (by scrolling or clear()), so
  // that a place on the screen can be followed when the screen moves up.
  std::size_t rowsGone() const { return scrolledOff_.size(); }

  // Ends the program's use of the screen (see ScreenOutput::finish); only
  // the first call does anything.
  void finish();

  // Every error line shown is counted here (writeErrorLine does it), so that
  // the exit status and the summary for a batch job come from what the
  // screen showed. `text` is the error line.
  void countError(std::string_view text);
  int errorCount() const { return static_cast<int>(errors_.size()); }
  const std::string& firstError() const;
  // The detail line shown under the last error line.
  void noteErrorDetail(const ErrorDetail& detail);
  // Every error line shown, in order, with its detail.
  const std::vector<ShownError>& errorsShown() const { return errors_; }

  // Every warning line shown is kept here (showWarning does it), so that the
  // run log can take them once it is open; when a batch job gets the
  // screen's lines on `batchOut`, each warning also goes there at once.
  void noteWarning(std::string_view text);
  const std::vector<std::string>& warningsShown() const { return warnings_; }

  // Off a terminal nobody sees the screen: warnings go to `out` (standard
  // error) as "program: text" lines too. Null (the default) sends none.
  void sendBatchLinesTo(std::string_view program, std::FILE* out);

 private:
  void put(unsigned char ch);
  void scrollUp();
  void notify();

  ScreenOutput* output_;
  std::array<Row, kScreenRows> rows_{};
  std::vector<std::string> scrolledOff_;
  int row_ = 1;
  int column_ = 1;
  int fg_ = 7;
  int bg_ = 0;
  bool cursorHidden_ = false;
  bool finished_ = false;
  std::vector<ShownError> errors_;
  std::vector<std::string> warnings_;
  std::string batchProgram_;
  std::FILE* batchOut_ = nullptr;
};

// An error line: colour 12 on 0 (light red), the text and a line end, then
// the colour back to 7 on 0.
void writeErrorLine(Screen& screen, std::string_view text);

// "     " + host path + ": " + reason: the detail line as the screen shows it.
std::string errorDetailLine(const ErrorDetail& detail);
// The detail line under the error line just shown, in the current colour;
// noted as that error's detail.
void writeErrorDetail(Screen& screen, const ErrorDetail& detail);

// A warning line: colour 14 on 0 (yellow), the text and a line end, then the
// colour the screen had; noted as a warning (Screen::noteWarning).
void showWarning(Screen& screen, std::string_view text);

}  // namespace console
