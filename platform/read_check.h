#pragma once
// Why a file cannot be read, for the line below an error line that tells the
// sysop which host path was tried and what the system said.

#include <string>
#include <string_view>

namespace platform {

// "" when `dosPath` names a regular file that can be opened for reading;
// otherwise its host path, ": " and the system's reason ("bbs/Fidouser.lst:
// No such file or directory"). Nothing is created.
std::string unreadableReason(std::string_view dosPath);

// The same for a file that must also hold at least `minimumSize` bytes:
// "bbs/conf.dat: the file is empty", "Tolvar.cfg: the file holds 7 bytes".
std::string unusableReason(std::string_view dosPath, long long minimumSize);

}  // namespace platform
