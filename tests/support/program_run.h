#pragma once
// Runs a built program (tolvar, purnox, wendrick) as a batch job does: in a
// folder, with no input, standard output and standard error apart.

#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

struct ProgramOutput {
  int status = -1;     // the exit status; -1 when it did not exit
  std::string out;     // standard output, whole
  std::string errors;  // standard error, whole
};

// Standard error goes to a file outside `dir`, so that `dir` shows every
// file the program touched.
ProgramOutput runBuiltProgram(const std::filesystem::path& dir, const std::string& program,
                              const std::string& args = "");

// Every file and folder below `root`: the bytes of each file, and of each
// folder a mark, with the time of its last change.
std::map<std::string, std::string> filesAndTimes(const std::filesystem::path& root);

}  // namespace testing_support
