#include "console/program_arguments.h"

#include <cstdio>
#include <string>

namespace console {

namespace {

void writeAll(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace

std::string usageLine(std::string_view programName) {
  return "Usage: " + std::string(programName) + " [--help | --version]";
}

std::optional<int> answerInfoArguments(int argc, char** argv, std::string_view programName,
                                       std::string_view versionLine, std::string_view usageText) {
  std::string_view answer;
  // Every argument is checked before anything is printed: "--help --dry-run"
  // is a usage error too, not a help text followed by a run.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version" || argument == "--help") {
      if (answer.empty()) answer = argument == "--version" ? versionLine : usageText;
      continue;
    }
    writeAll(stderr, std::string(programName) + ": unknown argument \"" + std::string(argument) +
                         "\"\n" + usageLine(programName) + "\n");
    return kUsageErrorStatus;
  }
  if (argc <= 1) return std::nullopt;
  writeAll(stdout, answer);
  return 0;
}

}  // namespace console
