// The sysop's mistakes, tried on a copy of the sample BBS as a batch job
// meets them: standard output and standard error on pipes of their own.
// Each mistake is told on every channel a sysop may read: the screen's
// line, the batch job's stderr (what cron mails) and Tolvar.log, with the
// exit status that says how the run went.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/conference.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;

// What one run left on each channel, filled by runProgram. A run that could not be started keeps
// the default status and empty texts, so the checks fail on it rather than on stale data.
struct ProgramRun {
  // The exit status of the shell command, or -1 when the pipe did not open or the command ended
  // without a normal exit. No test here expects -1.
  int status = -1;
  std::vector<std::string> screen;  // the rows of stdout
  std::string errors;               // stderr, whole
  std::vector<std::string> log;     // Tolvar.log, each line without its date and time
};

// Cuts the text at each `end`. Empty lines in the middle are kept, but a final `end` adds no empty
// line after it: "a\r\n\r\nb\r\n" gives "a", "" and "b". A last line without its `end` is still
// returned, and an empty text gives no lines. `end` must not be empty, or the search would stay at
// the same place.
std::vector<std::string> splitAt(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t stop = text.find(end, at);
    // A last line without an end mark runs to the end of the text. The step past the mark then
    // puts `at` beyond the size, which ends the loop.
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return lines;
}

// Runs the real binary through the shell with the tree's root as its current folder, then collects
// stdout from the pipe, stderr from a file and the log from the tree. It returns only after the
// program has ended, so the tests can look at the tree's files straight afterwards.
ProgramRun runProgram(const TempTree& tree, const std::string& program) {
  // The stderr file lies in a temporary tree of its own, so the BBS folder under test gets no file
  // from the test itself. It has to live until the file has been read below.
  TempTree errorDir;
  // popen hands over stdout alone, so stderr is redirected to keep the two apart. The input is
  // /dev/null, so a program that reads its standard input meets the end of file at once instead of
  // waiting. The quotes keep paths with blanks whole.
  const std::string command = "cd '" + tree.root().string() + "' && '" +
                              (fs::path(BRIDGE_BINARY_DIR) / program).string() + "' </dev/null 2>'" +
                              errorDir.path("stderr").string() + "'";
  ProgramRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command to end, so the stderr file and Tolvar.log are read only after
  // this line.
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.screen = splitAt(out, "\n");
  run.errors = errorDir.read("stderr");
  for (std::string line : splitAt(tree.read("Tolvar.log"), "\r\n")) {
    // The mark and a blank take the first 2 characters and the date and time the next 19, so "#
    // 06-01-1992 21:05:09  ERROR x" becomes "#   ERROR x". The expected lines can then be fixed
    // texts. A line of 21 characters or fewer is left as it is, since it has no text after a time.
    if (line.size() > 21) line.erase(2, 19);  // "mm-dd-yyyy hh:mm:ss"
    run.log.push_back(line);
  }
  return run;
}

// Looks for a whole line, not a part of one, so the mark and the blanks in front of a log line
// count too.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The sample's Tolvar.cfg with line `number` (from 1) replaced by `line`, or
// `line` added at the end when `number` is 0.
void editConfig(const TempTree& tree, std::size_t number, const std::string& line) {
  std::vector<std::string> lines = splitAt(tree.read("Tolvar.cfg"), "\r\n");
  if (number == 0) {
    lines.push_back(line);
  } else {
    // at() throws when the file has fewer lines than `number`, so a sample that got shorter fails
    // the test instead of being written past its end.
    lines.at(number - 1) = line;
  }
  std::string bytes;
  // Each line gets its CR LF back, the last one too, because splitAt took them off. Replacing a
  // line never shifts the others, so the line numbers in the expected warnings hold.
  for (const std::string& l : lines) bytes += l + "\r\n";
  tree.write("Tolvar.cfg", bytes);
}

// A screen row that is longer than the screen continues on the next rows.
bool showsLine(const std::vector<std::string>& rows, const std::string& line) {
  // Each row is tried as the start of the line. A line of 100 characters is found as a full row of
  // 80 followed by a row of 20.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text;
    for (std::size_t j = i; j < rows.size() && text.size() < line.size(); ++j) {
      text += rows[j];
      // Only a full row can continue on the next one. Without this stop, two short lines that
      // follow each other could pass for one long line.
      if (rows[j].size() < 80) break;
    }
    // The joined text must equal the line exactly, so a longer message that merely begins with it
    // on a short row does not count.
    if (text == line) return true;
  }
  return false;
}

struct Mistake {
  const char* title;
  const char* program;
  std::function<void(const TempTree&)> make;
  // The cases expect 0 when there are only warnings, 1 when the run went on to its end with
  // errors, and 2 when it stopped early.
  int status;
  std::vector<std::string> screen;  // lines shown (a long one over several rows)
  std::string errors;               // all of stderr; @ stands for the BBS folder
  std::vector<std::string> log;     // lines of Tolvar.log, mark and text
};

// The line number and the rest of the text are added in each case. On stderr the program's name
// comes before it, and in the log the mark "!" stands in place of "+++".
const std::string kWarning = "+++ WARNING Tolvar.cfg line ";

// Each row of the table makes one mistake in a fresh copy of the sample, runs one program and
// compares all the channels. Warnings stand in full on stderr, errors that let the run go on are
// only counted there with a pointer to Tolvar.log, and an error that stops the run is given with
// its cause.
TEST(Mistakes, EachIsToldOnTheScreenOnStderrAndInTolvarLog) {
  const std::string aera = "aera,1,,2:254/108,EO,3 messages";
  const std::string blank = "area 1,,2:254/108,EO,3 messages";
  const std::string twice = "area,1,Again,2:254/108,E";
  const std::string tab = "area\t1,,2:254/108,EO,3 messages";
  // The file gets the tab byte itself, while the screen, stderr and the log are all expected to
  // show these two characters in its place.
  const std::string tabShown = "area^I1,,2:254/108,EO,3 messages";
  const std::string three = "area,1,,2:254/108,EO,three messages";
  // Some of the functions below hold references to the strings above, so those strings must stay
  // alive until the loop has run the last case.
  const std::vector<Mistake> mistakes = {
      {"a mistyped key", "tolvar", [&](const TempTree& t) { editConfig(t, 9, aera); }, 0,
       {kWarning + "9, unknown key, ignored: \"" + aera + "\""},
       "tolvar: " + kWarning + "9, unknown key, ignored: \"" + aera + "\"\n",
       {"!   WARNING Tolvar.cfg line 9, unknown key, ignored: \"" + aera + "\""}},
      {"a blank for the first comma", "tolvar", [&](const TempTree& t) { editConfig(t, 9, blank); },
       0, {kWarning + "9, unknown key, ignored: \"" + blank + "\""},
       "tolvar: " + kWarning + "9, unknown key, ignored: \"" + blank + "\"\n",
       {"!   WARNING Tolvar.cfg line 9, unknown key, ignored: \"" + blank + "\""}},
      {"a mistyped word without a comma", "purnox",
       [](const TempTree& t) { editConfig(t, 0, "dayfrist"); }, 0,
       {kWarning + "12, unknown key, ignored: \"dayfrist\""},
       "purnox: " + kWarning + "12, unknown key, ignored: \"dayfrist\"\n",
       {"!   WARNING Tolvar.cfg line 12, unknown key, ignored: \"dayfrist\""}},
      // Worked on once and counted once: the totals of the sample.
      {"the same conference twice", "tolvar", [&](const TempTree& t) { editConfig(t, 0, twice); },
       0,
       {kWarning + "12, conference 1 is on line 9 already, line left out: \"" + twice + "\"",
        "Areas found:     4", "                         Total messages:     19          23"},
       "tolvar: " + kWarning + "12, conference 1 is on line 9 already, line left out: \"" + twice +
           "\"\n",
       {"!   WARNING Tolvar.cfg line 12, conference 1 is on line 9 already, line left out: \"" +
        twice + "\""}},
      // A control byte is shown as the sysop would type it, not as a glyph.
      {"a tab in a line", "tolvar", [&](const TempTree& t) { editConfig(t, 9, tab); }, 0,
       {kWarning + "9, unknown key, ignored: \"" + tabShown + "\""},
       "tolvar: " + kWarning + "9, unknown key, ignored: \"" + tabShown + "\"\n",
       {"!   WARNING Tolvar.cfg line 9, unknown key, ignored: \"" + tabShown + "\""}},
      {"a keep count in words", "purnox", [&](const TempTree& t) { editConfig(t, 9, three); }, 0,
       {kWarning + "9, keep count is not \"<number> messages\", nothing trimmed: \"" + three + "\""},
       "purnox: " + kWarning + "9, keep count is not \"<number> messages\", nothing trimmed: \"" +
           three + "\"\n",
       {"!   WARNING Tolvar.cfg line 9, keep count is not \"<number> messages\", nothing trimmed: \"" +
        three + "\""}},
      {"a stored message too short", "tolvar",
       [](const TempTree& t) { t.write("bbs/GENERAL/9.msg", std::string(100, 'h')); }, 1,
       {" +++ ERROR bbs\\GENERAL\\9.msg is faulty !",
        "     bbs/GENERAL/9.msg: the file holds 100 bytes, less than 191"},
       "tolvar: 1 error, see Tolvar.log\n",
       {"#   ERROR bbs\\GENERAL\\9.msg is faulty !",
        "#      bbs/GENERAL/9.msg: the file holds 100 bytes, less than 191"}},
      {"a BBS message whose record is gone", "tolvar",
       [](const TempTree& t) { t.write("bbs/message.txt", t.read("bbs/message.txt").substr(0, 770)); },
       1, {"+++ ERROR message #5 not found in BBS."}, "tolvar: 1 error, see Tolvar.log\n",
       {"#   ERROR message #5 not found in BBS."}},
      {"a pack without message.txt", "purnox",
       [](const TempTree& t) { fs::remove(t.path("bbs/GENERAL/message.txt")); }, 1,
       {" +++ ERROR bbs\\GENERAL\\message.txt not found - conference not packed !",
        "     bbs/GENERAL/message.txt: No such file or directory"},
       "purnox: 1 error, see Tolvar.log\n",
       {"#   ERROR bbs\\GENERAL\\message.txt not found - conference not packed !",
        "#      bbs/GENERAL/message.txt: No such file or directory"}},
      // A conference folder that is gone: no word of a state file made there,
      // and the errors shown before the log was open are in it too.
      {"a conference folder that is gone", "tolvar",
       [](const TempTree& t) { fs::remove_all(t.path("bbs/SYSOPS")); }, 1,
       {"+++ ERROR bbs\\SYSOPS\\tolvar.dat cannot be written !"},
       "tolvar: 2 errors, see Tolvar.log\n",
       {"#   ERROR bbs\\SYSOPS\\tolvar.dat cannot be written !",
        "#   ERROR bbs\\SYSOPS\\message.ndx cannot be written !"}},
      {"no configuration", "tolvar", [](const TempTree& t) { fs::remove(t.path("Tolvar.cfg")); },
       2, {"+++ ERROR reading Tolvar.cnf file !", "     Tolvar.cfg: No such file or directory"},
       "tolvar: stopped: +++ ERROR reading Tolvar.cnf file !\n"
       "tolvar: @/Tolvar.cfg: No such file or directory\n",
       {"#   ERROR reading Tolvar.cnf file !", "#      Tolvar.cfg: No such file or directory"}},
      {"an empty configuration", "purnox", [](const TempTree& t) { t.write("Tolvar.cfg", ""); }, 2,
       {"+++ ERROR reading Tolvar.cnf file !", "     Tolvar.cfg: the file is empty"},
       "purnox: stopped: +++ ERROR reading Tolvar.cnf file !\npurnox: @/Tolvar.cfg: the file is empty\n",
       {"#   ERROR reading Tolvar.cnf file !", "#      Tolvar.cfg: the file is empty"}},
      {"an empty user list of the host", "tolvar",
       [](const TempTree& t) { t.write("bbs/quellin.usr", ""); }, 2,
       {"+++ ERROR can't find quellin.usr file !", "     bbs/quellin.usr: the file is empty"},
       "tolvar: stopped: +++ ERROR can't find quellin.usr file !\n"
       "tolvar: @/bbs/quellin.usr: the file is empty\n",
       {"#   ERROR can't find quellin.usr file !", "#      bbs/quellin.usr: the file is empty"}},
      // The warning that explains the error goes with it.
      {"a mistyped address key", "tolvar",
       [](const TempTree& t) {
         editConfig(t, 2, "adress,2:254/108");
         editConfig(t, 3, "; no second address");
       },
       2,
       {kWarning + "2, unknown key, ignored: \"adress,2:254/108\"",
        "+++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS"},
       "tolvar: " + kWarning + "2, unknown key, ignored: \"adress,2:254/108\"\n"
       "tolvar: stopped: +++ ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS\n",
       {"!   WARNING Tolvar.cfg line 2, unknown key, ignored: \"adress,2:254/108\"",
        "#   ERROR in Tolvar.cfg ! - Your must enter atleast one ADDRESS"}},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(std::string(m.program) + ": " + m.title);
    TempTree tree;
    // The copy is made anew for each case, so no case sees another's changes and the sample in the
    // source folder stays as it is.
    fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
             fs::copy_options::recursive);
    m.make(tree);
    const ProgramRun run = runProgram(tree, m.program);
    EXPECT_EQ(run.status, m.status) << joined(run.screen);
    for (const std::string& line : m.screen)
      EXPECT_TRUE(showsLine(run.screen, line)) << line << "\n" << joined(run.screen);
    // A copy, because the table is constant and the folder's name is known only now. Stderr names
    // files by their full path with links resolved, hence canonical, while the screen and the log
    // show them relative to the BBS folder.
    std::string errors = m.errors;
    for (std::size_t at; (at = errors.find('@')) != std::string::npos;)
      errors.replace(at, 1, fs::canonical(tree.root()).string());
    // Stderr is compared whole, so one line too many fails the case. The screen and the log are
    // only searched for the given lines, in whatever order they stand.
    EXPECT_EQ(run.errors, errors);
    for (const std::string& line : m.log)
      EXPECT_TRUE(holds(run.log, line)) << line << "\n" << joined(run.log);
  }
}

// The mistyped keep count of the sample: nothing of the conference is lost.
TEST(Mistakes, AKeepCountWithALetterLosesNoMail) {
  // None of these has the exact form of a number, a blank and "messages": the capital M and the
  // bare 3 are refused just like the misspelled word.
  for (const char* keepText : {"three messages", "x3 messages", "3 Messages", "3", "3 mesages"}) {
    SCOPED_TRACE(keepText);
    TempTree tree;
    fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
             fs::copy_options::recursive);
    editConfig(tree, 9, std::string("area,1,,2:254/108,EO,") + keepText);
    // Taken before the run and compared byte for byte after it, so even a rewrite that kept each
    // message but changed its text or its index line would show.
    const std::string text = tree.read("bbs/GENERAL/message.txt");
    const std::string index = tree.read("bbs/GENERAL/message.ndx");
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(tree.path("bbs/GENERAL")))
      stored += entry.path().extension() == ".msg";
    const ProgramRun run = runProgram(tree, "purnox");
    EXPECT_EQ(run.status, 0) << joined(run.screen);
    EXPECT_EQ(tree.read("bbs/GENERAL/message.txt"), text);
    EXPECT_EQ(tree.read("bbs/GENERAL/message.ndx"), index);
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(tree.path("bbs/GENERAL")))
      left += entry.path().extension() == ".msg";
    EXPECT_EQ(left, stored);
    // Only the start of the warning is looked for, since its end quotes the line and so differs
    // with each keep count.
    EXPECT_NE(run.errors.find("purnox: +++ WARNING Tolvar.cfg line 9, keep count is not"),
              std::string::npos)
        << run.errors;
  }
}

}  // namespace
