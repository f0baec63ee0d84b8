#pragma once
// The three programs take no arguments; "--help" and "--version" print their
// text to standard output and end the program before any file is touched.

#include <string_view>

namespace console {

// True when an argument was "--help" or "--version" and its text has been
// printed; the caller then ends with exit status 0. Other arguments are
// ignored.
bool answerInfoArguments(int argc, char** argv, std::string_view versionLine,
                         std::string_view usageText);

}  // namespace console
