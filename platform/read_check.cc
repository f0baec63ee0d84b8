/*
 * Finds out why a file named by a DOS path cannot be used, and gives its host path with a reason.
 * A stat and a trial open come first; the size is compared only when they find nothing wrong. The
 * text forms are built from the same result, so an empty string means no problem.
 */
#include "platform/read_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace platform {

namespace {

FileProblem unreadableFile(std::string_view dosPath) {
  FileProblem problem{hostPath(dosPath), ""};
  int error = 0;
  struct stat info;
  if (::stat(problem.hostPath.c_str(), &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    // Caught before the open, since fopen with "rb" can succeed on a directory.
    error = EISDIR;
  } else if (std::FILE* file = std::fopen(problem.hostPath.c_str(), "rb")) {
    std::fclose(file);
    return problem;
  } else {
    error = errno;
  }
  problem.reason = std::strerror(error);
  return problem;
}

std::string asText(const FileProblem& problem) {
  return problem.found() ? problem.hostPath + ": " + problem.reason : "";
}

}  // namespace

FileProblem unusableFile(std::string_view dosPath, long long minimumSize) {
  FileProblem problem = unreadableFile(dosPath);
  if (problem.found()) return problem;
  struct stat info;
  // A size equal to the minimum passes: for 20, a file of 20 bytes is fine and one of 19 is not.
  if (::stat(problem.hostPath.c_str(), &info) != 0 || info.st_size >= minimumSize) return problem;
  problem.reason = sizeShortfall(info.st_size, minimumSize);
  return problem;
}

std::string sizeShortfall(long long size, long long minimumSize) {
  if (size == 0) return "the file is empty";
  return "the file holds " + std::to_string(size) + " bytes, less than " +
         std::to_string(minimumSize);
}

std::string unreadableReason(std::string_view dosPath) { return asText(unreadableFile(dosPath)); }

std::string unusableReason(std::string_view dosPath, long long minimumSize) {
  return asText(unusableFile(dosPath, minimumSize));
}

std::string absoluteHostPath(std::string_view hostPath) {
  // An empty path stays empty instead of turning into the working folder.
  if (hostPath.empty() || hostPath.front() == '/') return std::string(hostPath);
  std::vector<char> folder(4096);
  // ERANGE means the folder's name did not fit, so the buffer doubles from 4096 to 8192 and so on.
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return std::string(hostPath);  // as it stands: better than nothing
    folder.resize(folder.size() * 2);
  }
  std::string path(folder.data());
  // In the root folder "/" no second slash is added: "a.txt" gives "/a.txt".
  if (path.empty() || path.back() != '/') path += '/';
  path += hostPath;
  return path;
}

}  // namespace platform
