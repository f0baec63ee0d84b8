// Runs the built programs the way a sysop's batch job does, on a copy of the
// sample BBS, and checks what a second run leaves alone.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/terminal_restore.h"
#include "tests/support/pty_child.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;

struct RunResult {
  int status = -1;
  std::string screen;
};

// Standard error goes with the screen unless `errorsTo` names a file.
RunResult runProgram(const fs::path& dir, const std::string& program, const std::string& args = "",
                     const fs::path& errorsTo = {}) {
  const std::string errors = errorsTo.empty() ? "&1" : "'" + errorsTo.string() + "'";
  const std::string command = "cd '" + dir.string() + "' && '" +
                              (fs::path(BRIDGE_BINARY_DIR) / program).string() + "' " + args +
                              " </dev/null 2>" + errors;
  RunResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.screen.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Standard output and standard error apart; stderr goes to a file outside
// `dir`, so that `dir` shows every file the program touched.
struct SeparateRun {
  int status = -1;
  std::string out;
  std::string errors;
};

SeparateRun runProgramApart(const fs::path& dir, const std::string& program,
                            const std::string& args) {
  TempTree errorDir;
  const fs::path errorFile = errorDir.path("stderr");
  const RunResult run = runProgram(dir, program, args, errorFile);
  return SeparateRun{run.status, run.screen, errorDir.read("stderr")};
}

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(const TempTree& tree) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
    const std::string relative = fs::relative(entry.path(), tree.root()).string();
    files[relative] = entry.is_regular_file() ? tree.read(relative) : "<dir>";
  }
  return files;
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Programs, VersionAndHelpTouchNoFile) {
  TempTree tree;
  for (const auto& [program, version] : {std::pair{"tolvar", "Tolvar v1.0c\n"},
                                         std::pair{"purnox", "Purnox v1.0Beta2\n"},
                                         std::pair{"wendrick", "Wendrick v1.0\n"}}) {
    SCOPED_TRACE(program);
    RunResult shown = runProgram(tree.root(), program, "--version");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.screen, version);
    shown = runProgram(tree.root(), program, "--help");
    EXPECT_EQ(shown.status, 0);
    // The usage line, the options, the exit statuses and the manual page.
    const std::string usage =
        std::string("Usage: ") + program +
        (std::string(program) == "wendrick" ? " [--help | --version]\n"
                                            : " [--help | --version | --check]\n");
    EXPECT_EQ(shown.screen.rfind(usage, 0), 0u) << shown.screen;
    EXPECT_NE(shown.screen.find("  --version  show the version and end\n"), std::string::npos);
    EXPECT_NE(shown.screen.find("Exit status: 0 "), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find(" 64 usage"), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find("Manual: " + std::string(program) + "(1)"), std::string::npos);
    for (std::size_t at = 0, end; at < shown.screen.size(); at = end + 1) {
      end = shown.screen.find('\n', at);
      EXPECT_LE(end - at, 80u) << shown.screen.substr(at, end - at);
    }
  }
  EXPECT_TRUE(fs::is_empty(tree.root()));
}

// An argument the programs do not know ends them with 64 and the usage line
// on stderr before they touch a file: on the sample BBS Wendrick would
// otherwise move quellin.log, Tolvar move the mail and Purnox pack.
TEST(Programs, UnknownArgumentIsAUsageErrorThatTouchesNoFile) {
  TempTree tree;
  fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
           fs::copy_options::recursive);
  const auto before = snapshot(tree);
  struct Case {
    const char* args;      // as the shell gets them
    const char* reported;  // the argument the error line names
  };
  const Case cases[] = {
      {"--dry-run", "--dry-run"},  {"-h", "-h"},           {"help", "help"},
      {"--help --bogus", "--bogus"}, {"--version=2", "--version=2"},
      {"--", "--"},                {"''", ""},             {"--VERSION", "--VERSION"},
  };
  for (const char* program : {"tolvar", "purnox", "wendrick"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.args);
      const SeparateRun run = runProgramApart(tree.root(), program, c.args);
      EXPECT_EQ(run.status, 64);
      EXPECT_EQ(run.out, "");
      const std::string usage = std::string(program) == "wendrick" ? " [--help | --version]"
                                                                   : " [--help | --version | --check]";
      EXPECT_EQ(run.errors, std::string(program) + ": unknown argument \"" + c.reported +
                                "\"\nUsage: " + program + usage + "\n");
    }
  }
  EXPECT_EQ(snapshot(tree), before);
}

// The exit status tells a batch job what happened; off a terminal, a
// status other than 0 also leaves one line on stderr.
TEST(Programs, ExitStatusesTellTheBatchJobWhatHappened) {
  struct Case {
    const char* title;
    const char* program;
    std::function<void(const TempTree&)> spoil;
    int status;
    const char* errors;
  };
  const Case cases[] = {
      {"all done", "tolvar", [](const TempTree&) {}, 0, ""},
      {"a conference with an error", "tolvar",
       [](const TempTree& t) { t.write("bbs/GENERAL/message.bak", "old text"); }, 1,
       "tolvar: 1 error, see Tolvar.log\n"},
      // A stopped run names the cause: the error line and the file, whose
      // path is made absolute since cron starts jobs elsewhere (@ here).
      {"no configuration", "tolvar", [](const TempTree& t) { fs::remove(t.path("Tolvar.cfg")); },
       2, "tolvar: stopped: +++ ERROR reading Tolvar.cnf file !\n"
          "tolvar: @/Tolvar.cfg: No such file or directory\n"},
      {"no conference list", "tolvar", [](const TempTree& t) { fs::remove(t.path("bbs/conf.dat")); },
       2, "tolvar: stopped: +++ ERROR can't find conf.dat file !\n"
          "tolvar: @/bbs/conf.dat: No such file or directory\n"},
      {"pack done", "purnox", [](const TempTree&) {}, 0, ""},
      {"a pack with an error", "purnox",
       [](const TempTree& t) { t.write("bbs/GENERAL/message.bak", "old text"); }, 1,
       "purnox: 1 error, see Tolvar.log\n"},
      {"no conference list for the pack", "purnox",
       [](const TempTree& t) { fs::remove(t.path("bbs/conf.dat")); }, 2,
       "purnox: stopped: +++ ERROR can't find conf.dat file !\n"
       "purnox: @/bbs/conf.dat: No such file or directory\n"},
      {"session checked", "wendrick", [](const TempTree&) {}, 0, ""},
      {"BBS.log cannot be written", "wendrick",
       [](const TempTree& t) { fs::create_directory(t.path("BBS.log")); }, 1,
       "wendrick: 1 error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempTree tree;
    fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
             fs::copy_options::recursive);
    c.spoil(tree);
    const SeparateRun run = runProgramApart(tree.root(), c.program, "");
    EXPECT_EQ(run.status, c.status) << run.out;
    std::string errors = c.errors;
    for (std::size_t at; (at = errors.find('@')) != std::string::npos;)
      errors.replace(at, 1, fs::canonical(tree.root()).string());
    EXPECT_EQ(run.errors, errors);
  }
}

TEST(Programs, SampleBatchMovesMailOnceAndASecondRunFindsNothingNew) {
  TempTree tree;
  fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
           fs::copy_options::recursive);

  EXPECT_EQ(runProgram(tree.root(), "wendrick").status, 0);
  const RunResult first = runProgram(tree.root(), "tolvar");
  ASSERT_EQ(first.status, 0) << first.screen;
  EXPECT_NE(first.screen.find("Thank you for using Tolvar"), std::string::npos) << first.screen;
  const std::string generalText = tree.read("bbs/GENERAL/message.txt");
  const std::string logAfterFirst = tree.read("Tolvar.log");
  EXPECT_GT(countOf(logAfterFirst, " *.msg messages from "), 0u);
  EXPECT_GT(countOf(logAfterFirst, " BBS messages from "), 0u);
  // Each conference that exported is named in the echo log, in area order.
  EXPECT_EQ(tree.read("Echotoss.log"), "MainBoard\r\nGeneral\r\nNetmail\r\n");
  EXPECT_TRUE(tree.exists("bbs/5.msg"));
  EXPECT_TRUE(tree.exists("bbs/GENERAL/11.msg"));
  EXPECT_TRUE(tree.exists("bbs/NETMAIL/4.msg"));

  // The batch job removes the echo log once the mail processor has read it.
  std::filesystem::remove(tree.path("Echotoss.log"));
  const RunResult second = runProgram(tree.root(), "tolvar");
  ASSERT_EQ(second.status, 0) << second.screen;
  EXPECT_EQ(tree.read("bbs/GENERAL/message.txt"), generalText);
  const std::string secondLog = tree.read("Tolvar.log").substr(logAfterFirst.size());
  EXPECT_EQ(countOf(secondLog, " messages from "), 0u) << secondLog;
  EXPECT_EQ(tree.read("Echotoss.log"), "");

  const RunResult pack = runProgram(tree.root(), "purnox");
  ASSERT_EQ(pack.status, 0) << pack.screen;
  EXPECT_NE(pack.screen.find("Old mail packed away, new mail kept."), std::string::npos);
  // General keeps 3 messages: its old stored messages and BBS records go.
  EXPECT_NE(pack.screen.find("Total kills:        10          9"), std::string::npos) << pack.screen;
  EXPECT_NE(tree.read("Tolvar.log").find("  Total kills. FTS: 10    BBS: 9 \r\n"), std::string::npos);
  EXPECT_TRUE(tree.exists("bbs/GENERAL/1.msg"));
  EXPECT_FALSE(tree.exists("bbs/GENERAL/2.msg"));
  EXPECT_TRUE(tree.exists("bbs/GENERAL/12.msg"));
}

// Standard output here is a pipe: the screen comes as its rows of text, in
// UTF-8, without escape sequences, each column where the screen has it.
TEST(Programs, SampleRunOnAPipeShowsTheScreenAtItsColumns) {
  TempTree tree;
  fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
           fs::copy_options::recursive);
  const RunResult run = runProgram(tree.root(), "tolvar");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.screen.find('\x1b'), std::string::npos);

  std::vector<std::string> rows;
  for (std::size_t at = 0; at < run.screen.size();) {
    std::size_t end = run.screen.find('\n', at);
    if (end == std::string::npos) end = run.screen.size();
    rows.push_back(run.screen.substr(at, end - at));
    at = end + 1;
  }
  const std::string kBlank45(45, ' ');
  const std::vector<std::string> expected = {
      "---Tolvar v1.0c          'BBS mail interface'    FTS-0001 <> message base",
      "",  // the memory figure varies; checked below
      std::string(80, '-'),
      "Default Origin:  The Sample BBS, somewhere on the network",
      "AKA's:           2:254/108  1:234/5",
      "Dunmere dir:     bbs",
      "echotoss log:    Echotoss.log",
      "Fido list:       bbs\\Fidouser.lst",
      "Date format:     MM:DD:YY",
      "Areas found:     4",
      " #  Created new Tolvar.dat file for conference: Sysops only",
      "                           Origin            total number of",
      "    #   Conference name    Address   Flags   FTS         BBS            Highest",
      "    -------------------- ----------- ------- -----------------------------------",
      " *  0   MainBoard        2:254/108   P   -\xC2\xBB> 1 BBS > FTS                5",
      " *  1   General          2:254/108   EO  -   4 FTS > BBS + indexing     13",
      kBlank45 + "1 BBS > FTS                13",
      " *  2   Netmail          2:254/108   NP  -   2 FTS > BBS + indexing     5",
      kBlank45 + "2 BBS > FTS                5",
      " *  3   Sysops only      2:254/108   L",
      "                         Total messages:     19          23",
      "",
      "    Thank you for using Tolvar, the BBS mail interface.",
  };
  ASSERT_GE(rows.size(), expected.size() + 1) << run.screen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i == 1) continue;
    EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
  }
  EXPECT_EQ(rows[1].rfind(std::string(48, ' ') + "compiled on 01 Jun 92 st: ", 0), 0u) << rows[1];
  EXPECT_EQ(rows[expected.size()].rfind("    Tolvar v1.0c..............(free memory: ", 0), 0u)
      << rows[expected.size()];
}

// The sample run on a terminal as the sysop has it: its size, TERM and
// NO_COLOR decide between the drawn screen and rows of text, and colour.
TEST(Programs, SampleRunOnATerminalFitsItsSizeAndSettings) {
  struct Case {
    const char* title;
    int columns, rows;
    std::optional<std::string> term;
    std::optional<std::string> noColour;
    bool drawn;
    bool colour;
  };
  const Case cases[] = {
      {"80x25", 80, 25, "xterm", std::nullopt, true, true},
      {"120x40, NO_COLOR empty", 120, 40, "xterm-256color", "", true, false},
      {"60x15", 60, 15, "xterm", std::nullopt, false, true},
      {"80x24, NO_COLOR=1", 80, 24, "screen", "1", false, false},
      {"TERM=dumb", 80, 25, "dumb", std::nullopt, false, false},
      {"TERM unset", 80, 25, std::nullopt, std::nullopt, false, false},
  };
  const std::string header =
      "    #   Conference name    Address   Flags   FTS         BBS            Highest";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempTree tree;
    fs::copy(fs::path(BRIDGE_SOURCE_DIR) / "examples" / "sample-bbs", tree.root(),
             fs::copy_options::recursive);
    const std::string program = (fs::path(BRIDGE_BINARY_DIR) / "tolvar").string();
    testing_support::PtyChild child(c.columns, c.rows, [&] {
      if (::chdir(tree.root().c_str()) != 0) ::_exit(126);
      if (c.term) {
        ::setenv("TERM", c.term->c_str(), 1);
      } else {
        ::unsetenv("TERM");
      }
      if (c.noColour) {
        ::setenv("NO_COLOR", c.noColour->c_str(), 1);
      } else {
        ::unsetenv("NO_COLOR");
      }
      ::execl(program.c_str(), "tolvar", static_cast<char*>(nullptr));
      ::_exit(127);
    });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.readToEnd());
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string& out = child.output();
    EXPECT_NE(out.find("Thank you for using Tolvar"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[1;25r") != std::string::npos, c.drawn) << out;
    EXPECT_EQ(out.find("\x1b[0;93;42m") != std::string::npos, c.colour) << out;  // the banner
    if (c.drawn) {
      // The last bytes restore the terminal, the cursor below the closing lines.
      const std::size_t at = out.rfind("\x18\x1b[0m\x1b[r\x1b[");
      ASSERT_NE(at, std::string::npos) << out;
      bool restored = false;
      for (int row = 1; row <= console::kBelowScreenRow; ++row)
        restored = restored || out.substr(at) == console::restoreSequence(row);
      EXPECT_TRUE(restored) << out.substr(at);
      continue;
    }
    // Rows of text: the status table's header as a row of its own, and no
    // escape sequence at all but colours.
    std::string plain = out;
    for (std::size_t at; (at = plain.find("\x1b[0")) != std::string::npos;)
      plain.erase(at, plain.find('m', at) - at + 1);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << out;
    EXPECT_NE(plain.find("\n" + header + "\n"), std::string::npos) << plain;
    if (!c.colour) {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    }
  }
}

}  // namespace
