// Runs the built programs the way a sysop's batch job does, on a copy of the
// sample BBS, and checks what a second run leaves alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;

struct RunResult {
  int status = -1;
  std::string screen;
};

RunResult runProgram(const fs::path& dir, const std::string& program, const std::string& args = "") {
  const std::string command = "cd '" + dir.string() + "' && '" +
                              (fs::path(BRIDGE_BINARY_DIR) / program).string() + "' " + args +
                              " </dev/null 2>&1";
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
    EXPECT_EQ(shown.screen.rfind(std::string("Usage: ") + program + "\n", 0), 0u);
  }
  EXPECT_TRUE(fs::is_empty(tree.root()));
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

}  // namespace
