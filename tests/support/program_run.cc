/*
 * Runs a program through the shell with its two output streams kept apart, and takes snapshots of
 * a folder that can be compared before and after a run. Standard output is read from the pipe to
 * its end before pclose collects the status; standard error is read back from its file afterwards.
 */
#include "tests/support/program_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/temp_tree.h"

namespace testing_support {

namespace fs = std::filesystem;

ProgramOutput runBuiltProgram(const fs::path& dir, const std::string& program,
                              const std::string& args) {
  TempTree errorDir;
  // `args` goes to the shell unquoted, so one string can carry several arguments.
  const std::string command = "cd '" + dir.string() + "' && '" +
                              (fs::path(BRIDGE_BINARY_DIR) / program).string() + "' " + args +
                              " </dev/null 2>'" + errorDir.path("stderr").string() + "'";
  ProgramOutput run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.errors = errorDir.read("stderr");
  return run;
}

// A file rewritten with the same bytes still shows as changed, through its time.
std::map<std::string, std::string> filesAndTimes(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info;
    ::lstat(entry.path().c_str(), &info);
    std::string seen = std::to_string(info.st_mtim.tv_sec) + "." +
                       std::to_string(info.st_mtim.tv_nsec) + " ";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      seen += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      seen += "<folder>";
    }
    files[fs::relative(entry.path(), root).string()] = seen;
  }
  return files;
}

}  // namespace testing_support
