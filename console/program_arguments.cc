#include "console/program_arguments.h"

#include <cstdio>

namespace console {

bool answerInfoArguments(int argc, char** argv, std::string_view versionLine,
                         std::string_view usageText) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const std::string_view text = argument == "--version" ? versionLine
                                  : argument == "--help"  ? usageText
                                                          : std::string_view();
    if (text.empty()) continue;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

}  // namespace console
