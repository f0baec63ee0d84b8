#include "platform/read_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_path.h"

namespace platform {

std::string unreadableReason(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  int error = 0;
  struct stat info;
  if (::stat(host.c_str(), &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (std::FILE* file = std::fopen(host.c_str(), "rb")) {
    std::fclose(file);
    return "";
  } else {
    error = errno;
  }
  return host + ": " + std::strerror(error);
}

std::string unusableReason(std::string_view dosPath, long long minimumSize) {
  std::string reason = unreadableReason(dosPath);
  if (!reason.empty()) return reason;
  struct stat info;
  const std::string host = hostPath(dosPath);
  if (::stat(host.c_str(), &info) != 0 || info.st_size >= minimumSize) return "";
  if (info.st_size == 0) return host + ": the file is empty";
  return host + ": the file holds " + std::to_string(info.st_size) + " bytes, less than " +
         std::to_string(minimumSize);
}

}  // namespace platform
