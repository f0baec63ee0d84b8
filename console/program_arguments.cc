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

std::string usageLine(std::string_view programName, bool takesCheck) {
  return "Usage: " + std::string(programName) +
         (takesCheck ? " [--help | --version | --check]" : " [--help | --version]");
}

ProgramArguments readProgramArguments(int argc, char** argv, std::string_view programName,
                                      std::string_view versionLine, std::string_view usageText,
                                      bool takesCheck) {
  ProgramArguments arguments;
  std::string_view answer;
  // Every argument is checked before anything is printed: "--help --dry-run"
  // is a usage error too, not a help text followed by a run.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version" || argument == "--help") {
      if (answer.empty()) answer = argument == "--version" ? versionLine : usageText;
      continue;
    }
    if (argument == "--check" && takesCheck) {
      arguments.check = true;
      continue;
    }
    writeAll(stderr, std::string(programName) + ": unknown argument \"" + std::string(argument) +
                         "\"\n" + usageLine(programName, takesCheck) + "\n");
    arguments.endWith = kUsageErrorStatus;
    return arguments;
  }
  // A text asked for is the answer, whatever else was given.
  if (!answer.empty()) {
    writeAll(stdout, answer);
    arguments.endWith = 0;
  }
  return arguments;
}

std::optional<int> answerInfoArguments(int argc, char** argv, std::string_view programName,
                                       std::string_view versionLine, std::string_view usageText) {
  return readProgramArguments(argc, argv, programName, versionLine, usageText, false).endWith;
}

}  // namespace console
