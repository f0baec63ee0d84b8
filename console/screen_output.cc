#include "console/screen_output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "console/terminal_restore.h"

namespace console {

namespace {

// Unicode of each code page 437 character; 0 shows as a blank and the control
// codes as the glyphs the DOS screen shows for them.
constexpr std::uint16_t kCp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32-39
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40-47
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48-55
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56-63
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64-71
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72-79
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80-87
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88-95
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96-103
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104-111
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112-119
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120-127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128-135
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136-143
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144-151
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152-159
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160-167
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168-175
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176-183
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184-191
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192-199
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200-207
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208-215
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216-223
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224-231
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232-239
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240-247
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248-255
};

// The DOS palette lists blue before red; ANSI lists red first.
constexpr int kAnsiOfDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void writeText(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// Rows of the screen up to the last one that is not blank.
int lastRowShown(const Screen& screen) {
  int last = kScreenRows;
  while (last > 0 && screen.rowText(last).empty()) --last;
  return last;
}

// The ANSI selection of a DOS colour pair.
std::string ansiColour(int fg, int bg) {
  int foreground = fg < 8 ? 30 + kAnsiOfDosColour[fg] : 90 + kAnsiOfDosColour[fg - 8];
  int background = 40 + kAnsiOfDosColour[bg & 7];
  return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

// A cell that no screen holds, so that every cell is drawn the first time.
constexpr Cell kUnknownCell{0, 255, 255};

}  // namespace

std::string cp437ToUtf8(unsigned char ch) {
  std::string out;
  appendUtf8(out, kCp437Unicode[ch]);
  return out;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The printable ASCII bytes stand for themselves: their runs are copied whole.
  const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && printable(text[end])) ++end;
    out.append(text.substr(at, end - at));
    if (end == text.size()) break;
    appendUtf8(out, kCp437Unicode[static_cast<unsigned char>(text[end])]);
    at = end + 1;
  }
  return out;
}

// ---- TerminalOutput ----

TerminalOutput::TerminalOutput(std::FILE* out, OutputOptions options)
    : out_(out), options_(options) {
  for (Row& row : shown_) row.fill(kUnknownCell);
}

TerminalOutput::~TerminalOutput() {
  // An end that skipped finish() still leaves the terminal usable.
  if (!first_ && !finished_ && !rows_) {
    std::fputs(restoreSequence(freshRow_).c_str(), out_);
    std::fflush(out_);
    if (options_.guard) releaseTerminal();
  }
}

void TerminalOutput::moveTo(int row, int column) {
  if (row == terminalRow_ && column == terminalColumn_) return;
  std::fprintf(out_, "\x1b[%d;%dH", row, column);
  terminalRow_ = row;
  terminalColumn_ = column;
}

void TerminalOutput::selectColour(int fg, int bg) {
  if (!options_.colour) return;
  if (fg == terminalFg_ && bg == terminalBg_) return;
  writeText(out_, ansiColour(fg, bg));
  terminalFg_ = fg;
  terminalBg_ = bg;
}

void TerminalOutput::switchToRows() {
  // Reset, show the cursor, clear: the rows on the screen come as text when
  // they scroll off and at the end, like every row after them.
  std::fputs("\x18\x1b[0m\x1b[r\x1b[?25h\x1b[H\x1b[2J", out_);
  std::fflush(out_);
  if (options_.guard) releaseTerminal();
  useRows();
}

void TerminalOutput::useRows() {
  // Rows of text write escape sequences only for colour; only then is there
  // something to restore.
  OutputOptions rows = options_;
  rows.guard = options_.guard && options_.colour;
  rows_ = std::make_unique<TranscriptOutput>(out_, rows);
}

bool TerminalOutput::drawing() {
  if (rows_) return false;
  if (!options_.guard || !terminalResized()) return true;
  int columns = 0;
  int rows = 0;
  if (!terminalSize(fileno(out_), columns, rows) || screenFits(columns, rows)) return true;
  // With nothing drawn yet the whole run simply goes as rows.
  if (first_) {
    useRows();
  } else {
    switchToRows();
  }
  return false;
}

void TerminalOutput::changed(const Screen& screen) {
  if (!drawing()) return;
  if (first_) {
    first_ = false;
    if (options_.guard) guardTerminal(fileno(out_), freshRow_);
    // The screen is the first 25 rows of the terminal; scrolling stays inside them.
    std::fputs("\x1b[?25l\x1b[1;25r\x1b[0m\x1b[2J", out_);
    terminalCursorHidden_ = true;
    terminalRow_ = terminalColumn_ = 0;
    terminalFg_ = terminalBg_ = -1;
  }
  std::string glyph;
  for (int r = 1; r <= kScreenRows; ++r) {
    const Row& cells = screen.rowCells(r);
    Row& shown = shown_[r - 1];
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = cells[c - 1];
      if (cell == shown[c - 1]) continue;
      if (!terminalCursorHidden_) {
        std::fputs("\x1b[?25l", out_);
        terminalCursorHidden_ = true;
      }
      moveTo(r, c);
      selectColour(cell.fg & 15, cell.bg & 7);
      glyph = cp437ToUtf8(cell.ch);
      writeText(out_, glyph);
      shown[c - 1] = cell;
      // After the last column the terminal's own wrap rules apply; place anew.
      terminalColumn_ = c < kScreenColumns ? c + 1 : 0;
    }
  }
  int column = screen.column() > kScreenColumns ? kScreenColumns : screen.column();
  moveTo(screen.row(), column);
  if (terminalCursorHidden_ != screen.cursorHidden()) {
    std::fputs(screen.cursorHidden() ? "\x1b[?25l" : "\x1b[?25h", out_);
    terminalCursorHidden_ = screen.cursorHidden();
  }
  freshRow_ = lastRowShown(screen) + 1;
  if (options_.guard) setRestoreRow(freshRow_);
  std::fflush(out_);
}

void TerminalOutput::rowScrolledOff(const Row& row) {
  if (!drawing()) {
    rows_->rowScrolledOff(row);
    return;
  }
  if (first_) return;  // nothing drawn yet
  std::fputs("\x1b[S", out_);
  for (int r = 0; r + 1 < kScreenRows; ++r) shown_[r] = shown_[r + 1];
  shown_[kScreenRows - 1].fill(kUnknownCell);
}

void TerminalOutput::rowCleared(const Row& row) {
  if (rows_) rows_->rowCleared(row);
}

void TerminalOutput::rowsSettled(const Screen& screen, int lastRow) {
  if (!drawing()) rows_->rowsSettled(screen, lastRow);
}

void TerminalOutput::screenCleared() {
  if (rows_) rows_->screenCleared();
}

void TerminalOutput::beep() {
  if (!options_.bell) return;
  std::fputc('\a', out_);
  std::fflush(out_);
}

void TerminalOutput::finish(const Screen& screen) {
  if (finished_) return;
  changed(screen);
  finished_ = true;
  if (rows_) {
    rows_->finish(screen);
    return;
  }
  std::fputs(restoreSequence(freshRow_).c_str(), out_);
  std::fflush(out_);
  if (options_.guard) releaseTerminal();
}

// ---- TranscriptOutput ----

TranscriptOutput::TranscriptOutput(std::FILE* out, OutputOptions options)
    : out_(out), options_(options) {
  if (options_.guard) guardTerminal(fileno(out_), kRowsRestoreRow);
}

void TranscriptOutput::writeRow(const Row& row) {
  const std::string text = rowText(row);
  if (!options_.colour) {
    writeText(out_, cp437ToUtf8(text) + "\n");
    return;
  }
  // Text in the normal colour keeps the terminal's own colours.
  std::string out;
  int fg = 7;
  int bg = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Cell& cell = row[i];
    const int cellFg = cell.fg & 15;
    const int cellBg = cell.bg & 7;
    if (cellFg != fg || cellBg != bg) {
      out += cellFg == 7 && cellBg == 0 ? std::string("\x1b[0m") : ansiColour(cellFg, cellBg);
      fg = cellFg;
      bg = cellBg;
    }
    appendUtf8(out, kCp437Unicode[cell.ch]);
  }
  if (fg != 7 || bg != 0) out += "\x1b[0m";
  writeText(out_, out + "\n");
}

void TranscriptOutput::rowScrolledOff(const Row& row) {
  if (written_ <= gone_) {
    writeRow(row);
    written_ = gone_ + 1;
    std::fflush(out_);
  }
  ++gone_;
}

void TranscriptOutput::rowsSettled(const Screen& screen, int lastRow) {
  const std::size_t upTo = gone_ + static_cast<std::size_t>(std::clamp(lastRow, 0, kScreenRows));
  if (written_ >= upTo) return;
  for (std::size_t at = written_; at < upTo; ++at)
    writeRow(screen.rowCells(static_cast<int>(at - gone_) + 1));
  written_ = upTo;
  std::fflush(out_);
}

void TranscriptOutput::screenCleared() {
  // Settled blank rows below the last one with text are gone without a
  // rowCleared; the new screen's rows are all unwritten.
  written_ = gone_;
}

void TranscriptOutput::beep() {
  if (!options_.bell) return;
  std::fputc('\a', out_);
  std::fflush(out_);
}

void TranscriptOutput::finish(const Screen& screen) {
  const int last = lastRowShown(screen);
  for (int r = static_cast<int>(written_ - gone_) + 1; r <= last; ++r) writeRow(screen.rowCells(r));
  std::fflush(out_);
  if (options_.guard) releaseTerminal();
}

std::unique_ptr<ScreenOutput> outputFor(std::FILE* out, const OutputChoice& choice,
                                        bool isTerminal) {
  OutputOptions options{.colour = choice.colour, .bell = choice.bell, .guard = false};
  if (choice.form == ScreenForm::Drawn) {
    options.guard = isTerminal;
    return std::make_unique<TerminalOutput>(out, options);
  }
  // Rows of text write escape sequences only for colour; only then is there
  // something to restore.
  options.guard = isTerminal && choice.colour;
  return std::make_unique<TranscriptOutput>(out, options);
}

std::unique_ptr<ScreenOutput> outputForStdout() {
  const TerminalFacts facts = terminalFactsOf(STDOUT_FILENO);
  return outputFor(stdout, chooseOutput(facts), facts.isTerminal);
}

std::unique_ptr<ScreenOutput> lineOutputFor(std::FILE* out) {
  const TerminalFacts facts = terminalFactsOf(fileno(out));
  OutputChoice choice = chooseOutput(facts);
  choice.form = ScreenForm::Rows;
  return outputFor(out, choice, facts.isTerminal);
}

}  // namespace console
