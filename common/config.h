#pragma once
// Tolvar.cfg: the settings of Tolvar and Purnox.

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

// One "area," line of the configuration.
struct AreaEntry {
  std::string text;            // the area text: after "area,", trailing spaces removed
  std::string confNumberText;  // before the 1st comma, as written
  long confNumber = 0;         // the same read as a number, rounded
  std::string name;            // between the 1st and 2nd comma
  std::string originAddress;   // between the 2nd and 3rd comma
  std::string flags;           // after the 3rd comma up to the 4th or the end
  std::string keepText;        // after the 4th comma
  std::size_t lineNumber = 0;  // its line in Tolvar.cfg, counted from 1 (0: not from a file)
};

struct RunConfig {
  std::vector<std::string> addresses;  // the first is the main address
  std::string defaultOrigin;
  std::string echoLogName = "Echotoss.log";
  std::string dunmereDir;
  bool dayFirst = false;
  std::string userListPath;
  std::vector<AreaEntry> areas;
};

// Tolvar reads every key; Purnox only "origin,", "dunmere," and "area,".
enum class ConfigForm { Tolvar, Purnox };

constexpr const char* kConfigFileName = "Tolvar.cfg";

// Splits an area text at its first four commas. False when it has fewer than
// three commas; the fields found are still filled.
bool splitAreaText(std::string_view areaText, AreaEntry& area);

// True when `flags` holds `letter`, ignoring case ("L" is the exception and
// is tested with hasLockFlag).
bool hasFlag(std::string_view flags, char letter);
// The uppercase "L" alone marks an area Tolvar leaves alone.
bool hasLockFlag(std::string_view flags);

// Parses the file's bytes. Fills `config` and returns "" when the file is
// usable, or the text of the error line that ends the run (the no-address
// error, a malformed area line, an address without ":" or "/"). An area
// line whose conference number text an earlier area line has already is
// left out, whatever it holds: a conference is worked on once per run.
std::string parseConfig(std::string_view bytes, ConfigForm form, RunConfig& config);

// Lines of the file that are likely mistakes, each as the text of a warning
// line that quotes it, in file order:
// - a line that begins with a letter, or with a word and a comma, and is not
//   a known key (any key of the file counts as known, also one that this
//   form ignores): "aera,", "area 1,", "dayfrist";
// - an area line for a conference that an earlier area line has (left out);
// - a "dunmere," or (Tolvar) "fidolist," setting in effect that names a
//   folder or file that does not exist;
// - (Purnox) an area line whose keep text is not "<number> messages".
// Blank lines and lines that begin with ";", "#", a space or another sign
// are comments and give none. Paths are looked up from the current
// directory. Control bytes of a quoted line are shown as "^I" and the like.
std::vector<std::string> configWarnings(std::string_view bytes, ConfigForm form);

// Reads Tolvar.cfg from the current directory and shows the size error or
// the summary, followed by the warnings (console::showWarning); a run that
// ends on a configuration error shows the warnings before the error line.
// The cursor stands at row 4 when called; the summary's first row is
// cleared of the start screen's text. False ends the run.
bool readConfig(console::Screen& screen, ConfigForm form, RunConfig& config);
