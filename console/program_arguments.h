#pragma once
// The three programs take no arguments; "--help" and "--version" print their
// text to standard output and end the program before any file is touched.
// Any other argument is a usage error, also reported before any file is
// touched.

#include <optional>
#include <string>
#include <string_view>

namespace console {

// Exit status of a usage error (EX_USAGE of sysexits).
constexpr int kUsageErrorStatus = 64;

// The exit status when the arguments end the program before its run: 0 after
// "--help" or "--version" has printed its text to standard output, 64 after
// an unknown argument has been reported on standard error with the usage
// line. No value when there are no arguments and the program runs.
std::optional<int> answerInfoArguments(int argc, char** argv, std::string_view programName,
                                       std::string_view versionLine, std::string_view usageText);

// "Usage: tolvar [--help | --version]": the line shown after a usage error.
std::string usageLine(std::string_view programName);

}  // namespace console
