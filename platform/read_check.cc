#include "platform/read_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace platform
