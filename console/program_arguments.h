#pragma once
// The three programs take no arguments; "--help" and "--version" print their
// text to standard output and end the program before any file is touched.
// Tolvar and Purnox also take "--check": the run reads everything it would
// read and shows what it would do, and changes nothing. Any other argument
// is a usage error, also reported before any file is touched.

#include <optional>
#include <string>
#include <string_view>

namespace console {

// Exit status of a usage error (EX_USAGE of sysexits).
constexpr int kUsageErrorStatus = 64;

struct ProgramArguments {
  // The program ends at once with this status: 0 after "--help" or
  // "--version" has printed its text to standard output, 64 after an
  // unknown argument has been reported on standard error with the usage
  // line.
  std::optional<int> endWith;
  bool check = false;  // "--check" was given (and is taken)
};

ProgramArguments readProgramArguments(int argc, char** argv, std::string_view programName,
                                      std::string_view versionLine, std::string_view usageText,
                                      bool takesCheck);

// The same for a program without "--check": the status to end with, none
// when the program runs.
std::optional<int> answerInfoArguments(int argc, char** argv, std::string_view programName,
                                       std::string_view versionLine, std::string_view usageText);

// "Usage: tolvar [--help | --version | --check]": the line shown after a
// usage error.
std::string usageLine(std::string_view programName, bool takesCheck = false);

}  // namespace console
